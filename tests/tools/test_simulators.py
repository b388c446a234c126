"""The simulators of tools/ and tools/simctl, run as processes on free loopback ports and seen
through real sockets and pseudo-terminals, as the station and a technician see them."""

import argparse
import json
import os
import queue
import re
import socket
import subprocess
import sys
import tempfile
import threading
import time
import tty
import unittest
import urllib.error
import urllib.request

ROOT = os.environ.get("KARVO_SOURCE_ROOT") or os.path.abspath(
    os.path.join(os.path.dirname(__file__), "..", ".."))
TOOLS = os.path.join(ROOT, "tools")
WAIT = 20.0  # generous: the machine may be busy


def drain(stream, sink, first=None):
    for line in stream:
        if first is not None and "ready" in line:
            first.put(line)
            first = None
        sink.append(line)


class Sim:
    """A simulator process and the key=value fields of its ready line."""

    def __init__(self, script, *args):
        self.proc = subprocess.Popen([sys.executable, os.path.join(TOOLS, script), *args],
                                     stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                                     stderr=subprocess.PIPE, text=True)
        ready = queue.Queue()
        self.out, self.err = [], []
        self.threads = [threading.Thread(target=drain, args=(self.proc.stdout, self.out, ready), daemon=True),
                        threading.Thread(target=drain, args=(self.proc.stderr, self.err), daemon=True)]
        for t in self.threads:
            t.start()
        try:
            self.line = ready.get(timeout=WAIT).strip()
        except queue.Empty:
            self.stop()
            raise AssertionError("%s did not start: %s" % (script, "".join(self.err)))
        head, _, folder = self.line.partition(" folder=")
        self.fields = dict(kv.split("=", 1) for kv in head.split()[2:])
        if folder:
            self.fields["folder"] = folder

    def port(self, key):
        return int(self.fields[key])

    def stop(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(10)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait(5)
        for t in self.threads:
            t.join(5)
        self.proc.stdout.close()
        self.proc.stderr.close()
        return "".join(self.err)


def control(port, line):
    with socket.create_connection(("127.0.0.1", port), timeout=WAIT) as conn:
        conn.sendall(line.encode() + b"\n")
        answer = b""
        while not answer.endswith(b"\n"):
            chunk = conn.recv(4096)
            if not chunk:
                break
            answer += chunk
    return answer.decode().strip()


class Received:
    """Everything read from a TCP connection or a pseudo-terminal, with when each piece came."""

    def __init__(self, read):
        self.read = read
        self.chunks = []  # (monotonic time, bytes)
        self.lock = threading.Condition()
        self.thread = threading.Thread(target=self.run, daemon=True)
        self.thread.start()

    @classmethod
    def tcp(cls, port):
        conn = socket.create_connection(("127.0.0.1", port), timeout=WAIT)
        conn.settimeout(None)
        r = cls(lambda: conn.recv(65536))
        r.end, r.release = lambda: conn.shutdown(socket.SHUT_RDWR), conn.close
        return r

    @classmethod
    def pty(cls, path):
        """Ends when the simulator closes its side: stop the simulator before close()."""
        fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(fd)
        r = cls(lambda: os.read(fd, 65536))
        r.end, r.release = lambda: None, lambda: os.close(fd)
        return r

    def close(self):
        # The reader stops before its descriptor goes, so it never reads a reused one.
        try:
            self.end()
        except OSError:
            pass
        self.thread.join(WAIT)
        self.release()

    def run(self):
        while True:
            try:
                data = self.read()
            except OSError:
                data = b""
            with self.lock:
                if data:
                    self.chunks.append((time.monotonic(), data))
                self.lock.notify_all()
            if not data:
                return

    def data(self):
        with self.lock:
            return b"".join(d for _, d in self.chunks)

    def wait_for(self, needle, start=0, count=1):
        """Offset of the count-th needle at or after start; fails after WAIT seconds."""
        deadline = time.monotonic() + WAIT
        with self.lock:
            while True:
                data = b"".join(d for _, d in self.chunks)
                at = start - len(needle)
                for _ in range(count):
                    at = data.find(needle, at + len(needle))
                    if at < 0:
                        break
                if at >= 0:
                    return at
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("%r never came; got %r" % (needle, data[-300:]))
                self.lock.wait(left)

    def arrival(self, offset):
        """When the byte at offset was read."""
        with self.lock:
            seen = 0
            for when, data in self.chunks:
                seen += len(data)
                if offset < seen:
                    return when
        raise AssertionError("nothing read at offset %d" % offset)


# A capture as the station's scale diagnostics log writes it: the reading "\x02S0002485\x03\r\n"
# arrives in two pieces 300 ms apart, then binary bytes; bad lines are mixed in.
PIECE_A, PIECE_B, PIECE_C = b"\x02S0002", b"485\x03\r\n", b"\x00\xff[end]"
CAPTURE = """# scale capture, line 1 is a comment
2026-12-15T06:29:59.950 EVENT port opened /dev/ttyS0 9600 8N1
2026-12-15T06:30:00.000 RX {a}

this line is not from the log
2026-12-15T06:30:00.300 RX {b}
2026-12-15T06:30:00.310 RX 0g12
2026-12-15T06:30:00.320 RX
2026-12-15T06:30:00.330 TX 0d0a
2026-13-40T06:30:00.340 RX 00
2026-12-15T06:30:00.450 RX {c}
2026-12-15T06:30:00.500 EVENT port closed
""".format(a=PIECE_A.hex(), b=PIECE_B.hex(), c=PIECE_C.hex())
BAD_LINES = (5, 7, 8, 9, 10)
REPLAYED = PIECE_A + PIECE_B + PIECE_C
DEMO_READING_12_5 = b"\x02S0000125\x03\r\n"


class TempDir(unittest.TestCase):
    def setUp(self):
        tmp = tempfile.TemporaryDirectory()
        self.addCleanup(tmp.cleanup)
        self.tmp = tmp.name

    def write(self, name, text):
        path = os.path.join(self.tmp, name)
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        return path

    def start(self, script, *args):
        sim = Sim(script, *args)
        self.addCleanup(sim.stop)
        return sim


class ScaleTiming(unittest.TestCase):
    """The gaps between generated readings."""

    def scale(self, *argv):
        sys.path.insert(0, TOOLS)
        self.addCleanup(sys.path.remove, TOOLS)
        import scale_sim
        args = argparse.Namespace(interval=0.05, seed=1, settle=3, jitter=0.0)
        for name, value in argv:
            setattr(args, name, value)
        return scale_sim.Scale(args)

    def test_jitter_moves_each_gap_within_its_bounds(self):
        scale = self.scale(("jitter", 0.02))
        gaps = [scale.gap() for _ in range(200)]
        self.assertTrue(all(0.03 <= g <= 0.07 for g in gaps), (min(gaps), max(gaps)))
        self.assertGreater(max(gaps) - min(gaps), 0.03)  # spread over the range, not one value
        self.assertEqual([self.scale(("jitter", 0.0)).gap() for _ in range(3)], [0.05] * 3)

    def test_jitter_never_gives_a_gap_of_zero_or_less(self):
        scale = self.scale(("interval", 0.01), ("jitter", 0.05))
        self.assertGreaterEqual(min(scale.gap() for _ in range(200)), 0.001)


class ScaleFraming(unittest.TestCase):
    """How generated readings are grouped into sends: the bytes never change."""

    FRAMES = [b"\x02S%07d\x03\r\n" % n for n in range(1, 41)]

    def framer(self, split=None, split_every=1, glue=1, chop=None):
        sys.path.insert(0, TOOLS)
        self.addCleanup(sys.path.remove, TOOLS)
        import scale_sim
        return scale_sim.Framer(argparse.Namespace(split=split, split_every=split_every, glue=glue, chop=chop))

    def sends(self, framer):
        out = []
        for frame in self.FRAMES:
            out.append(framer.sends(frame))
        out.append(framer.flush())
        return out

    def test_every_way_keeps_the_byte_stream(self):
        for kwargs in ({}, {"split": "5"}, {"split": "3,8", "split_every": 3}, {"glue": 3}, {"chop": 7}):
            with self.subTest(**kwargs):
                sends = self.sends(self.framer(**kwargs))
                self.assertEqual(b"".join(b"".join(s) for s in sends), b"".join(self.FRAMES))
                self.assertTrue(all(piece for s in sends for piece in s))  # no empty sends

    def test_split_cuts_at_the_offsets_of_the_chosen_readings(self):
        sends = self.sends(self.framer(split="5", split_every=2))
        self.assertEqual(sends[0], [self.FRAMES[0]])
        self.assertEqual(sends[1], [self.FRAMES[1][:5], self.FRAMES[1][5:]])
        self.assertEqual(self.sends(self.framer(split="3,8"))[0],
                         [self.FRAMES[0][:3], self.FRAMES[0][3:8], self.FRAMES[0][8:]])

    def test_glue_sends_readings_end_to_start(self):
        sends = self.sends(self.framer(glue=2))
        self.assertEqual(sends[0], [])
        self.assertEqual(sends[1], [self.FRAMES[0] + self.FRAMES[1]])

    def test_chop_repeats_for_a_seed_and_cuts_and_glues(self):
        framer = self.framer(chop=7)
        first = self.sends(framer)
        self.assertEqual(first, self.sends(self.framer(chop=7)))
        self.assertNotEqual(first, self.sends(self.framer(chop=8)))
        self.assertGreater(framer.cut, 5)
        self.assertGreater(framer.glued, 5)

    def test_bad_settings_are_refused(self):
        for kwargs in ({"split": "0"}, {"split": "4", "split_every": 0}, {"glue": 0}):
            with self.subTest(**kwargs), self.assertRaises(ValueError):
                self.framer(**kwargs)


class ScaleReplay(TempDir):
    def test_replay_over_tcp_and_pty_then_back_to_the_load(self):
        capture = self.write("cap.log", CAPTURE)
        for transport in ("tcp", "pty"):
            with self.subTest(transport=transport):
                where = ["--tcp", "0"] if transport == "tcp" else ["--tcp", "-1", "--pty"]
                sim = Sim("scale_sim.py", *where, "--control", "0", "--interval", "0.05", "--settle", "0",
                          "--verbose", "--no-stdin")
                got = None
                try:
                    got = (Received.tcp(sim.port("tcp")) if transport == "tcp"
                           else Received.pty(sim.fields["pty"]))
                    ctl = sim.port("control")
                    self.assertEqual(control(ctl, "load 12.5"), "ok")
                    got.wait_for(DEMO_READING_12_5)
                    self.assertTrue(control(ctl, "replay " + capture).startswith("ok replay readings=3 "))
                    at = got.wait_for(REPLAYED)  # in one piece: no generated reading in between
                    gap = got.arrival(at + len(PIECE_A)) - got.arrival(at + len(PIECE_A) - 1)
                    self.assertGreaterEqual(gap, 0.25)
                    got.wait_for(DEMO_READING_12_5, start=at + len(REPLAYED))  # the load it had before
                    self.assertIn("replaying=0", control(ctl, "status"))
                finally:
                    err = sim.stop()
                    if got:
                        got.close()
                for n in range(1, 14):
                    self.assertEqual("cap.log:%d:" % n in err, n in BAD_LINES, err)
                self.assertIn("EVENT port opened /dev/ttyS0 9600 8N1", err)

    def test_replay_at_start_waits_for_the_station_and_loops_at_its_speed(self):
        capture = self.write("cap.log", CAPTURE)
        sim = self.start("scale_sim.py", "--tcp", "0", "--replay", capture, "--replay-speed", "0.5", "--loop",
                         "--interval", "0.05", "--no-stdin")
        time.sleep(0.3)  # the capture must not start before someone listens
        got = Received.tcp(sim.port("tcp"))
        self.addCleanup(got.close)
        got.wait_for(REPLAYED, count=2)
        data = got.data()
        self.assertEqual(data[:2 * len(REPLAYED)], REPLAYED * 2)
        gap = got.arrival(len(PIECE_A)) - got.arrival(len(PIECE_A) - 1)
        self.assertGreaterEqual(gap, 0.5)  # 300 ms recorded, half speed

    def test_replay_stop_ends_a_long_capture(self):
        capture = self.write("long.log", "2026-12-15T06:30:00.000 RX 41\n2026-12-15T06:31:00.000 RX 42\n")
        sim = self.start("scale_sim.py", "--tcp", "0", "--control", "0", "--interval", "0.05", "--no-stdin")
        got = Received.tcp(sim.port("tcp"))
        self.addCleanup(got.close)
        ctl = sim.port("control")
        self.assertEqual(control(ctl, "load 12.5"), "ok")
        self.assertTrue(control(ctl, "replay " + capture).startswith("ok replay readings=2 seconds=60.000"))
        at = got.wait_for(b"A")
        self.assertIn("replaying=1", control(ctl, "status"))
        self.assertEqual(control(ctl, "replay stop"), "ok")
        got.wait_for(DEMO_READING_12_5, start=at)
        self.assertNotIn(b"B", got.data()[at:])

    def test_captures_that_cannot_be_replayed(self):
        sim = self.start("scale_sim.py", "--tcp", "0", "--control", "0", "--no-stdin")
        self.assertTrue(control(sim.port("control"), "replay " + os.path.join(self.tmp, "none.log"))
                        .startswith("error: cannot read"))
        events_only = self.write("events.log", "2026-12-15T06:30:00.000 EVENT port opened\n")
        for capture in (events_only, os.path.join(self.tmp, "none.log")):
            with self.subTest(capture=capture):
                run = subprocess.run([sys.executable, os.path.join(TOOLS, "scale_sim.py"), "--tcp", "0",
                                      "--no-stdin", "--replay", capture], capture_output=True, text=True,
                                     timeout=WAIT)
                self.assertEqual(run.returncode, 2)
                self.assertIn(capture, run.stderr)


class LabelPrinter(TempDir):
    def setUp(self):
        super().setUp()
        self.folder = os.path.join(self.tmp, "labels")
        self.sim = self.start("label_printer_sim.py", "--port", "0", "--control", "0", "--folder", self.folder)
        self.port = self.sim.port("port")
        self.ctl = self.sim.port("control")

    def send_job(self, data, timeout=WAIT):
        """Sends a job the way the station does and waits for the printer to close."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=timeout) as conn:
            conn.sendall(data)
            conn.shutdown(socket.SHUT_WR)
            while conn.recv(4096):
                pass

    def jobs(self):
        return sorted(os.listdir(self.folder))

    def test_ready_line(self):
        self.assertEqual(self.sim.fields["folder"], os.path.abspath(self.folder))
        self.assertRegex(self.sim.line, r"^label_printer_sim ready port=\d+ control=\d+ folder=")

    def test_fail_refuse_silent_then_ok(self):
        self.send_job(b"^XA^FDone^FS^XZ")
        self.assertEqual(self.jobs(), ["job-00001.prn"])

        self.assertEqual(control(self.ctl, "fail"), "ok")
        with self.assertRaises(ConnectionError):
            self.send_job(b"^XA^FDtwo^FS^XZ" * 100)
        self.assertEqual(control(self.ctl, "refuse"), "ok")
        with self.assertRaises(ConnectionRefusedError):
            self.send_job(b"^XA^FDthree^FS^XZ")
        self.assertEqual(control(self.ctl, "silent"), "ok")
        with self.assertRaises(socket.timeout):  # connected, never read
            self.send_job(b"^XA^FDfour^FS^XZ", timeout=0.5)
        self.assertEqual(self.jobs(), ["job-00001.prn"])
        self.assertIn("mode=silent", control(self.ctl, "status"))

        self.assertEqual(control(self.ctl, "ok"), "ok")
        self.send_job(b"^XA^FDfive^FS^XZ")
        deadline = time.monotonic() + WAIT
        while len(self.jobs()) < 3 and time.monotonic() < deadline:
            time.sleep(0.05)  # the job left waiting while silent is taken now as well
        with open(os.path.join(self.folder, "job-00002.prn"), "rb") as f:
            first_after = f.read()
        self.assertIn(first_after, (b"^XA^FDfour^FS^XZ", b"^XA^FDfive^FS^XZ"))
        self.assertEqual(self.jobs(), ["job-00001.prn", "job-00002.prn", "job-00003.prn"])
        self.assertRegex(control(self.ctl, "status"), r"^ok mode=normal pause=0 jobs=3 busy=0 held=0 port=%d$" % self.port)

    def test_pause_holds_each_job(self):
        self.assertEqual(control(self.ctl, "pause 0.6"), "ok")
        started = time.monotonic()
        self.send_job(b"^XA^XZ")
        self.assertGreaterEqual(time.monotonic() - started, 0.5)
        self.assertEqual(self.jobs(), ["job-00001.prn"])

    def ask_status(self, job=b""):
        """Sends a job (or nothing) followed by ~HS as the station does; the answer and whether
        the printer then closed."""
        with socket.create_connection(("127.0.0.1", self.port), timeout=WAIT) as conn:
            conn.sendall(job + b"~HS")
            conn.settimeout(1.0)
            answer = b""
            try:
                while answer.count(b"\x03") < 3:
                    chunk = conn.recv(4096)
                    if not chunk:
                        break
                    answer += chunk
                conn.shutdown(socket.SHUT_WR)
                while conn.recv(4096):
                    pass
                closed = True
            except socket.timeout:
                closed = False
        return answer, closed

    def test_status_answers_and_holding_modes(self):
        # Three frames, as ZPL printers answer: flags paper out (1st string, field 2), paused
        # (field 3), head open (2nd string, field 3); labels waiting in field 5.
        frames = r"^\x02030,(\d),(\d),1218,(\d{3}),0,0,0,000,0,0,0\x03\r\n\x02001,0,(\d),0,0,2,6,0,00000000,1,000\x03\r\n" \
                 r"\x021234,0\x03\r\n$"
        answer, closed = self.ask_status()
        self.assertEqual(re.match(frames, answer.decode("latin-1")).groups(), ("0", "0", "000", "0"))
        self.assertTrue(closed)
        self.assertEqual(self.jobs(), [], "a query alone is no job")

        modes = (("paused", ("0", "1", "0")), ("paperout", ("1", "0", "0")), ("headopen", ("0", "0", "1")))
        for number, (mode, flags) in enumerate(modes, start=1):
            with self.subTest(mode=mode):
                self.assertEqual(control(self.ctl, mode), "ok")
                answer, closed = self.ask_status(b"^XA^FD%s^XZ" % mode.encode())
                paper, pause, waiting, head = re.match(frames, answer.decode("latin-1")).groups()
                self.assertEqual((paper, pause, head), flags)
                self.assertEqual(waiting, "001")
                self.assertTrue(closed, "the job is read to its end and the connection closed")
                self.assertEqual(len(self.jobs()), number - 1, "held, not printed")
                self.assertIn("held=1", control(self.ctl, "status"))
                self.assertEqual(control(self.ctl, "ok"), "ok")
                self.assertEqual(len(self.jobs()), number)
                with open(os.path.join(self.folder, "job-%05d.prn" % number), "rb") as f:
                    self.assertEqual(f.read(), b"^XA^FD%s^XZ" % mode.encode(), "without the query")

    def test_noread_takes_the_connection_and_reads_it_once_ok(self):
        self.assertEqual(control(self.ctl, "noread"), "ok")
        answer, closed = self.ask_status(b"^XA^FDlate^XZ")
        self.assertEqual((answer, closed), (b"", False))
        self.assertIn("busy=1", control(self.ctl, "status"))
        self.assertEqual(control(self.ctl, "ok"), "ok")
        deadline = time.monotonic() + WAIT
        while not self.jobs() and time.monotonic() < deadline:
            time.sleep(0.05)
        with open(os.path.join(self.folder, "job-00001.prn"), "rb") as f:
            self.assertEqual(f.read(), b"^XA^FDlate^XZ")

    def test_bad_commands(self):
        for line in ("print", "pause", "pause soon", "fail now", "paused 3"):
            with self.subTest(line=line):
                self.assertTrue(control(self.ctl, line).startswith("error: "))


def simctl(*args, env=None, cwd=None):
    full = dict(os.environ)
    full.update(env or {})
    return subprocess.run([sys.executable, os.path.join(TOOLS, "simctl"), *args], capture_output=True,
                          text=True, env=full, cwd=cwd, timeout=WAIT)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class Simctl(TempDir):
    def test_scale(self):
        sim = self.start("scale_sim.py", "--tcp", "0", "--control", "0", "--interval", "0.05", "--settle", "1",
                         "--no-stdin")
        got = Received.tcp(sim.port("tcp"))
        self.addCleanup(got.close)
        by_env = {"KARVO_SIM_SCALE_CONTROL": sim.fields["control"]}
        run = simctl("scale", "load", "245.5", env=by_env)
        self.assertEqual((run.returncode, run.stdout), (0, "ok\n"), run.stderr)
        got.wait_for(b"\x02S0002455\x03\r\n")

        run = simctl("--scale-control", sim.fields["control"], "scale", "status",
                     env={"KARVO_SIM_SCALE_CONTROL": str(free_port())})  # the option wins
        self.assertIn("weight=245.500", run.stdout)

        run = simctl("scale", "raw", r"\x02S0000001\x03\r\n", env=by_env)
        self.assertEqual(run.returncode, 0, run.stderr)
        got.wait_for(b"\x02S0000001\x03\r\n")

        # A capture named relative to where the technician stands, not where the simulator runs.
        self.write("cap.log", CAPTURE)
        run = simctl("scale", "replay", "cap.log", "--speed", "4", env=by_env, cwd=self.tmp)
        self.assertTrue(run.stdout.startswith("ok replay readings=3"), run.stdout + run.stderr)
        got.wait_for(REPLAYED)

        run = simctl("scale", "interval", "soon", env=by_env)
        self.assertEqual(run.returncode, 1)
        self.assertIn("error", run.stdout)

    def test_service(self):
        sim = self.start("service_sim.py", "--port", "0", "--control-port", "0", "--quiet",
                         "--email", "tec@plant.example", "--password", "pw")
        base = "http://127.0.0.1:%d" % sim.port("port")
        env = {"KARVO_SIM_SERVICE_CONTROL": sim.fields["control"]}

        def call(path, value, token=None):
            req = urllib.request.Request(base + path, data=json.dumps(value).encode(), method="POST",
                                         headers={"Content-Type": "application/json",
                                                  **({"x-access-token": token} if token else {})})
            started = time.monotonic()
            try:
                with urllib.request.urlopen(req, timeout=WAIT) as answer:
                    return answer.status, json.loads(answer.read()), time.monotonic() - started
            except urllib.error.HTTPError as e:
                return e.code, json.loads(e.read() or b"null"), time.monotonic() - started

        def login():
            status, body, _ = call("/api/auth/get-token", {"email": "tec@plant.example", "password": "pw"})
            self.assertEqual(status, 200)  # logins are not hit by the rules
            return body["token"]

        operation = "/api/EnviaClassificacaoAbate"
        self.assertEqual(simctl("service", "error", "500", "times", "2", env=env).returncode, 0)
        token = login()
        self.assertEqual([call(operation, {"n": n}, token)[0] for n in range(3)], [500, 500, 200])

        log = simctl("service", "log", env=env)
        self.assertEqual(log.returncode, 0)
        lines = log.stdout.splitlines()
        self.assertEqual(len(lines), 4)
        self.assertRegex(lines[0], r"^1 POST /api/auth/get-token 200 ")
        self.assertEqual(lines[1], '2 POST %s 500 {"n": 0}' % operation)

        simctl("service", "error", "503", "times", "-1", "path", "Outra", env=env)
        self.assertEqual(simctl("service", "slow", "600", env=env).returncode, 0)
        status, _, took = call(operation, {}, token)
        self.assertEqual(status, 200)
        self.assertGreaterEqual(took, 0.5)
        self.assertEqual(call("/api/Outra", {}, token)[0], 503)
        self.assertEqual(simctl("service", "clear", env=env).returncode, 0)
        self.assertEqual(call("/api/Outra", {}, token)[0], 200)

        self.assertEqual(simctl("service", "down", env=env).returncode, 0)
        self.assertIn("listening=0", simctl("service", "status", env=env).stdout)
        with self.assertRaises(urllib.error.URLError):
            call(operation, {}, token)
        self.assertEqual(simctl("service", "up", env=env).returncode, 0)
        self.assertEqual(call(operation, {}, token)[0], 200)

    def test_printer(self):
        folder = os.path.join(self.tmp, "labels")
        sim = self.start("label_printer_sim.py", "--port", "0", "--control", "0", "--folder", folder)
        opts = ["--printer-control", sim.fields["control"]]
        run = simctl(*opts, "printer", "status")
        self.assertEqual(run.returncode, 0)
        self.assertTrue(run.stdout.startswith("ok mode=normal pause=0 jobs=0 "), run.stdout)
        self.assertEqual(simctl(*opts, "printer", "refuse").returncode, 0)
        with self.assertRaises(ConnectionRefusedError):
            socket.create_connection(("127.0.0.1", sim.port("port")), timeout=WAIT).close()
        self.assertIn("mode=refuse", simctl(*opts, "printer", "status").stdout)
        self.assertEqual(simctl(*opts, "printer", "paused").returncode, 0)
        self.assertIn("mode=paused", simctl(*opts, "printer", "status").stdout)

    def test_badge(self):
        sim = self.start("badge_sim.py", "--control", "0", "--no-stdin", "--start", r"\x02")
        got = Received.pty(sim.fields["pty"])
        opts = ["--badge-control", sim.fields["control"]]
        run = simctl(*opts, "badge", "1139XXXXXXXXA")
        self.assertEqual((run.returncode, run.stdout), (0, "ok\n"), run.stderr)
        got.wait_for(b"\x021139XXXXXXXXA\r\n")
        run = simctl("badge", "raw", r"X\x00Y\r", env={"KARVO_SIM_BADGE_CONTROL": sim.fields["control"]})
        self.assertEqual(run.returncode, 0, run.stderr)
        got.wait_for(b"X\x00Y\r")
        self.assertEqual(simctl(*opts, "badge", "1139XXXXXXXXA", "1140XXXXXXXXA").returncode, 2)
        sim.stop()
        got.close()

    def test_simulator_not_running(self):
        port = free_port()
        for which, name in (("scale", "scale simulator"), ("service", "service simulator"),
                            ("printer", "label printer simulator")):
            with self.subTest(which=which):
                run = simctl("--%s-control" % which, str(port), which, "status")
                self.assertEqual(run.returncode, 1)
                self.assertEqual(run.stdout, "")
                self.assertEqual(run.stderr, "%s not reachable on 127.0.0.1:%d: connection refused\n" % (name, port))

    def test_command_lines_that_make_no_sense(self):
        for args in (("scale", "weigh", "5"), ("scale", "load"), ("service", "error", "abc"),
                     ("service", "error", "500", "times", "0"), ("printer", "pause"), ("robot", "status")):
            with self.subTest(args=args):
                run = simctl(*args)
                self.assertEqual(run.returncode, 2)
                self.assertIn("simctl: error:", run.stderr)


if __name__ == "__main__":
    unittest.main()
