#!/usr/bin/env python3
"""Industrial scale simulator: streams weight readings over TCP (loopback) and/or a serial
pseudo-terminal, in a configurable layout, driven by commands.

Layouts (--layout):
  position  start char, status char, zero-padded weight with implied decimals, stop char, EOL
            (the demo workstation: "\\x02S0002485\\x03\\r\\n" = 248.5 kg stable; 'M' = in motion)
  sequence  weighing sequence number, a blank, zero-padded weight, EOL ("0007 002485\\r\\n");
            the sequence number grows with every new load
  bracket   "[248.5]" when stable, "[U248.5]" in motion, followed by EOL

Commands (stdin, the control port, or --scenario, separated by ';' or new lines):
  load W       put W kg on the scale: a few readings in motion, then stable; a negative W
               is a scale below zero ("-001205" in the position layout)
  unstable     the current weight starts moving
  stable       the current weight settles now
  off          take the load off (readings go to 0)
  garbage [N]  send N random bytes once (default 16)
  raw TEXT     send TEXT once (\\xNN, \\r, \\n escapes)
  drop         close every TCP connection (clients may connect again)
  pause        stop sending readings; resume: start again
  interval S   seconds between readings
  split P[,P..] [every N]
               cut each reading (or every Nth) at byte offsets P into separate sends, one
               --piece-gap apart, as a serial-to-Ethernet converter does; "split off" ends it
  glue N       send the end of each reading together with the start of the next, N readings
               per send (1 ends it)
  chop SEED    cut and glue readings at random points, repeatably from SEED; "chop off" ends it
  wait S       (scenarios) wait S seconds before the next command
  replay FILE  replay a capture of the station's scale diagnostics log (see below);
               "replay --speed X FILE" at another speed, "replay stop" ends it (and the --loop)
  status       print the state
  quit         stop the simulator

The control port takes one command per line and answers "ok" (or "error: ...") per line.
On start the simulator prints one line:
  scale_sim ready tcp=<port|-> pty=<path|-> control=<port|->

Cutting and gluing readings (--split, --glue, --chop or the commands above) changes only how
the bytes of generated readings are grouped into sends, never the bytes themselves; "status"
counts the readings sent, cut and glued. Raw bytes, garbage and replays go out as given.

Replaying a capture (--replay FILE, or the replay command): the station's scale diagnostics log
writes one line per event, fields separated by one blank:
  <local time yyyy-MM-ddTHH:mm:ss.zzz> RX <bytes received, lowercase hex, no separators>
  <local time> EVENT <free text>          (port opened/closed, errors: not replayed; --verbose
                                           echoes them on stderr at their time)
Lines starting with '#' and blank lines are ignored; any other line is reported on stderr with its
line number and skipped. The received bytes go to every client (TCP and pseudo-terminal) with the
recorded gaps divided by --replay-speed. Generated readings stop meanwhile; afterwards the scale goes
on from the state it had before (normally "off"). --replay waits for the first TCP client when
readings go over TCP; with --loop the capture plays again one reading interval after its end.
Scenario commands wait for a replay to end.

Examples:
  tools/scale_sim.py                                   # demo layout on 127.0.0.1:9101
  tools/scale_sim.py --tcp 0 --control 0 --pty --layout bracket
  tools/scale_sim.py --scenario "load 245.5; wait 3; off; wait 2" --loop
  tools/scale_sim.py --replay balanca-2026-12-15.log --replay-speed 2 --loop
  tools/scale_sim.py --split 5 --split-every 3          # every third reading in two pieces
  tools/scale_sim.py --chop 7 --piece-gap 0.03          # random cuts and glues, seed 7
"""

import argparse
import codecs
import collections
import datetime
import os
import random
import selectors
import socket
import sys
import time
import tty


def unescape(text):
    return codecs.decode(text.encode("latin-1", "backslashreplace"), "unicode_escape").encode("latin-1")


def parse_time(text):
    for layout in ("%Y-%m-%dT%H:%M:%S.%f", "%Y-%m-%dT%H:%M:%S"):
        try:
            return datetime.datetime.strptime(text, layout)
        except ValueError:
            pass
    return None


def read_capture(path, warn):
    """The events of a capture as (seconds from its first received bytes, bytes or None, text).
    Received bytes carry their data; EVENT lines carry None and their text. warn(msg) is told
    about every line that cannot be read."""
    with open(path, "rb") as f:
        raw = f.read()
    parsed = []
    for number, line in enumerate(raw.decode("utf-8", "replace").splitlines(), 1):
        line = line.rstrip("\r")
        if not line.strip() or line.startswith("#"):
            continue
        fields = line.split(" ", 2)
        when = parse_time(fields[0])
        kind = fields[1] if len(fields) > 1 else ""
        rest = fields[2] if len(fields) > 2 else ""
        data = None
        if when is not None and kind == "RX":
            try:
                data = bytes.fromhex(rest) if rest and rest.isalnum() else None
            except ValueError:
                data = None
            if data is not None:
                parsed.append((when, data, ""))
                continue
        elif when is not None and kind == "EVENT":
            parsed.append((when, None, rest))
            continue
        warn("%s:%d: line skipped, not a capture line: %s" % (path, number, line[:80]))
    received = [when for when, data, _ in parsed if data is not None]
    origin = received[0] if received else (parsed[0][0] if parsed else None)
    return [(max(0.0, (when - origin).total_seconds()), data, text) for when, data, text in parsed]


class Scale:
    def __init__(self, args):
        self.args = args
        self.weight = 0.0
        self.stable = True
        self.motion_left = 0
        self.sequence = 1
        self.paused = False
        self.interval = args.interval
        self.rng = random.Random(args.seed)
        self.gap_rng = random.Random(args.seed)

    def gap(self):
        """Seconds until the next reading: the interval, moved by up to --jitter either way."""
        if self.args.jitter <= 0:
            return self.interval
        return max(0.001, self.interval + self.gap_rng.uniform(-self.args.jitter, self.args.jitter))

    def load(self, w):
        self.weight = w
        self.motion_left = self.args.settle
        self.stable = self.args.settle == 0
        self.sequence += 1

    def off(self):
        self.load(0.0)

    def current(self):
        """Weight and stability of the next reading."""
        if self.stable:
            return self.weight, True
        if self.motion_left > 0:
            self.motion_left -= 1
            if self.motion_left == 0:
                self.stable = True
        jitter = self.rng.randint(-3, 3) * self.args.step
        # A load never swings below zero; a scale below zero (a negative load) swings about it.
        w = self.weight + jitter
        return (max(0.0, w) if self.weight >= 0 else w), False

    def reading(self):
        a = self.args
        w, stable = self.current()
        units = int(round(w * 10 ** a.decimals))
        eol = {"crlf": b"\r\n", "cr": b"\r", "lf": b"\n", "none": b""}[a.eol]
        if a.layout == "position":
            status = a.stable_char if stable else a.motion_char
            body = status.encode("latin-1") + ("%0*d" % (a.digits, units))[-a.digits:].encode()
            start = bytes([a.start]) if a.start else b""
            stop = bytes([a.stop]) if a.stop else b""
            return start + body + stop + eol
        if a.layout == "sequence":
            # A new weighing number only once the load has settled, as indicators do.
            seq = self.sequence % (10 ** a.seq_digits)
            return ("%0*d %0*d" % (a.seq_digits, seq, a.digits, units)).encode() + eol
        text = "%.*f" % (a.decimals, w)
        return ("[" + ("" if stable else "U") + text + "]").encode() + eol


class Framer:
    """Groups the bytes of generated readings into sends: whole, cut at chosen or random
    points, or glued to the next reading."""

    def __init__(self, args):
        self.cuts = []
        self.every = 1
        self.glue = 1
        self.rng = None
        self.held = b""
        self.frames = self.cut = self.glued = 0
        if args.split:
            self.set_split(args.split, args.split_every)
        self.set_glue(args.glue)
        if args.chop is not None:
            self.set_chop(args.chop)

    def set_split(self, text, every=1):
        cuts = sorted({int(p) for p in text.split(",") if p.strip()})
        if any(p <= 0 for p in cuts) or every < 1:
            raise ValueError("split: offsets above 0, every N with N at least 1")
        self.cuts, self.every = cuts, every

    def set_glue(self, n):
        if n < 1:
            raise ValueError("glue: N at least 1")
        self.glue = n

    def set_chop(self, seed):
        self.rng = None if seed is None else random.Random(seed)

    def cut_points(self, frame):
        if self.rng is not None:
            k = self.rng.choice((0, 1, 1, 2))
            return sorted(self.rng.sample(range(1, len(frame)), min(k, len(frame) - 1))) if len(frame) > 1 else []
        if self.cuts and self.frames % self.every == 0:
            return [p for p in self.cuts if p < len(frame)]
        return []

    def hold(self):
        if self.rng is not None:
            return self.rng.random() < 0.3
        return self.frames % self.glue != 0

    def sends(self, frame):
        """The sends that carry one more reading (the first goes at once, each next one piece
        gap later); the end of a glued reading waits for the next reading's start."""
        self.frames += 1
        cuts = self.cut_points(frame)
        if cuts:
            self.cut += 1
        parts = [frame[a:b] for a, b in zip([0] + cuts, cuts + [len(frame)])]
        if self.held:
            self.glued += 1
        parts[0] = self.held + parts[0]
        self.held = b""
        if self.hold():
            self.held = parts.pop()
        return [p for p in parts if p]

    def flush(self):
        """What a glued reading still holds back (sent on its own when readings stop)."""
        held, self.held = self.held, b""
        return [held] if held else []


class Simulator:
    def __init__(self, args):
        self.args = args
        self.scale = Scale(args)
        self.framer = Framer(args)
        self.outbox = collections.deque()  # (due on the monotonic clock, bytes) of cut readings
        self.sel = selectors.DefaultSelector()
        self.clients = []
        self.controls = {}
        self.pending = []  # scenario commands
        self.wait_until = 0.0
        self.running = True
        self.tcp = self.control = None
        self.pty_master = self.pty_slave = None
        self.pty_path = None
        self.replay = collections.deque()  # (due on the monotonic clock, bytes or None, event text) still to send
        self.replay_name = ""
        self.warned = set()
        self.loop = args.loop
        self.await_client = False

        if args.tcp is not None and args.tcp >= 0:
            self.tcp = self.listen(args.host, args.tcp, self.accept_client)
        if args.control is not None and args.control >= 0:
            self.control = self.listen(args.host, args.control, self.accept_control)
        if args.pty:
            self.pty_master, self.pty_slave = os.openpty()
            tty.setraw(self.pty_slave)  # no echo back to us while nobody has the port open
            os.set_blocking(self.pty_master, False)
            self.pty_path = os.ttyname(self.pty_slave)
            if args.pty_link:
                if os.path.lexists(args.pty_link):
                    os.unlink(args.pty_link)
                os.symlink(self.pty_path, args.pty_link)
            self.sel.register(self.pty_master, selectors.EVENT_READ, self.drain_pty)
        if not args.no_stdin:
            self.sel.register(sys.stdin, selectors.EVENT_READ, self.read_stdin)
        self.script = []
        if args.replay:
            self.script.append("replay " + args.replay)
            self.await_client = self.tcp is not None  # or the first bytes would go to nobody
        if args.scenario:
            self.script += self.split(args.scenario)
        self.pending = list(self.script)

    def listen(self, host, port, handler):
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        s.bind((host, port))
        s.listen(8)
        s.setblocking(False)
        self.sel.register(s, selectors.EVENT_READ, handler)
        return s

    # --- connections -------------------------------------------------------------------
    def accept_client(self, s):
        conn, _ = s.accept()
        conn.setblocking(False)
        conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)  # each send its own segment
        self.await_client = False
        self.clients.append(conn)
        self.sel.register(conn, selectors.EVENT_READ, self.read_client)

    def read_client(self, conn):
        try:
            data = conn.recv(4096)
        except OSError:
            data = b""
        if not data:
            self.close_client(conn)

    def close_client(self, conn):
        if conn in self.clients:
            self.clients.remove(conn)
            self.sel.unregister(conn)
            conn.close()

    def accept_control(self, s):
        conn, _ = s.accept()
        conn.setblocking(False)
        self.controls[conn] = b""
        self.sel.register(conn, selectors.EVENT_READ, self.read_control)

    def read_control(self, conn):
        try:
            data = conn.recv(4096)
        except OSError:
            data = b""
        if not data:
            self.sel.unregister(conn)
            del self.controls[conn]
            conn.close()
            return
        buf = self.controls[conn] + data
        *lines, rest = buf.split(b"\n")
        self.controls[conn] = rest
        for line in lines:
            answer = self.command(line.decode("utf-8", "replace"))
            try:
                conn.sendall((answer + "\n").encode())
            except OSError:
                pass

    def read_stdin(self, f):
        line = f.readline()
        if not line:
            self.sel.unregister(f)
            return
        answer = self.command(line)
        if answer != "ok":
            print(answer, flush=True)

    def drain_pty(self, fd):
        try:
            os.read(fd, 4096)  # what the station sends is not used
        except OSError:
            pass

    def send(self, data):
        for conn in list(self.clients):
            try:
                conn.sendall(data)
            except OSError:
                self.close_client(conn)
        if self.pty_master is not None:
            try:
                os.write(self.pty_master, data)
            except (BlockingIOError, OSError):
                pass  # nobody is reading: the reading is lost, as on a real line

    def send_reading(self, frame):
        """Sends a generated reading as the framer groups it; later pieces are queued."""
        now = time.monotonic()
        due = self.outbox[-1][0] + self.args.piece_gap if self.outbox else now
        for i, piece in enumerate(self.framer.sends(frame)):
            if i == 0 and not self.outbox:
                self.send(piece)
                due = now + self.args.piece_gap
            else:
                self.outbox.append((due, piece))
                due += self.args.piece_gap

    def step_outbox(self, now):
        while self.outbox and self.outbox[0][0] <= now:
            self.send(self.outbox.popleft()[1])
        return self.outbox[0][0] if self.outbox else None

    # --- commands ----------------------------------------------------------------------
    @staticmethod
    def split(text):
        return [c.strip() for c in text.replace("\n", ";").split(";") if c.strip()]

    def start_replay(self, arg):
        speed = self.args.replay_speed
        words = arg.split(None, 2)
        if len(words) == 3 and words[0] == "--speed":
            speed = float(words[1])
            arg = words[2]
        if not arg or speed <= 0:
            return "error: replay [--speed X] FILE, X above 0"
        try:
            st = os.stat(arg)
            seen = (arg, st.st_mtime_ns, st.st_size)
            events = read_capture(arg, lambda msg: seen in self.warned or print(
                "scale_sim: " + msg, file=sys.stderr, flush=True))
        except OSError as e:
            return "error: cannot read %s: %s" % (arg, e.strerror or e)
        self.warned.add(seen)  # a looping capture's bad lines are told once
        now = time.monotonic()
        self.replay = collections.deque((now + offset / speed, data, text) for offset, data, text in events)
        if self.loop and self.replay:
            # A pause of one reading interval before the capture starts again, readings held.
            self.replay.append((self.replay[-1][0] + self.scale.interval, None, None))
        self.replay_name = arg
        received = [e for e in events if e[1] is not None]
        return "ok replay readings=%d seconds=%.3f" % (
            len(received), (received[-1][0] / speed) if received else 0.0)

    def step_replay(self, now):
        """Sends what is due; answers the time of the next event (None when the replay is over)."""
        while self.replay and self.replay[0][0] <= now:
            _, data, text = self.replay.popleft()
            if data is not None:
                self.send(data)
            elif text is not None and self.args.verbose:
                print("scale_sim: replay %s: EVENT %s" % (self.replay_name, text), file=sys.stderr, flush=True)
        return self.replay[0][0] if self.replay else None

    def command(self, line):
        words = line.strip().split(None, 1)
        if not words:
            return "ok"
        verb, arg = words[0].lower(), (words[1] if len(words) > 1 else "")
        s = self.scale
        try:
            if verb == "load":
                s.load(float(arg))
            elif verb == "unstable":
                s.stable, s.motion_left = False, 0
            elif verb == "stable":
                s.stable, s.motion_left = True, 0
            elif verb == "off":
                s.off()
            elif verb == "garbage":
                n = int(arg) if arg else 16
                self.send(bytes(s.rng.randrange(256) for _ in range(n)))
            elif verb == "raw":
                self.send(unescape(arg))
            elif verb == "drop":
                for conn in list(self.clients):
                    self.close_client(conn)
            elif verb == "pause":
                s.paused = True
            elif verb == "resume":
                s.paused = False
            elif verb == "split":
                words = arg.split()
                if words == ["off"]:
                    self.framer.cuts = []
                elif len(words) == 1 or (len(words) == 3 and words[1] == "every"):
                    self.framer.set_split(words[0], int(words[2]) if len(words) == 3 else 1)
                else:
                    return "error: split P[,P..] [every N] | split off"
            elif verb == "glue":
                self.framer.set_glue(int(arg))
            elif verb == "chop":
                self.framer.set_chop(None if arg.strip() == "off" else int(arg))
            elif verb == "interval":
                s.interval = max(0.001, float(arg))
            elif verb == "replay":
                if arg.strip() == "stop":
                    self.replay.clear()
                    self.loop, self.pending, self.await_client = False, [], False
                else:
                    return self.start_replay(arg.strip())
            elif verb == "wait":
                self.wait_until = time.monotonic() + float(arg)
            elif verb == "status":
                f = self.framer
                return ("ok weight=%.3f stable=%d sequence=%d clients=%d paused=%d replaying=%d"
                        " frames=%d cut=%d glued=%d") % (
                    s.weight, s.stable, s.sequence, len(self.clients), s.paused, bool(self.replay),
                    f.frames, f.cut, f.glued)
            elif verb == "quit":
                self.running = False
            else:
                return "error: unknown command %r" % verb
        except ValueError as e:
            return "error: %s" % e
        return "ok"

    def run(self):
        print("scale_sim ready tcp=%s pty=%s control=%s" % (
            self.tcp.getsockname()[1] if self.tcp else "-",
            self.pty_path or "-",
            self.control.getsockname()[1] if self.control else "-"), flush=True)
        next_reading = time.monotonic()
        while self.running:
            now = time.monotonic()
            self.step_replay(now)  # first, so that commands waiting for its end run at once
            while (self.pending and now >= self.wait_until and not self.replay
                   and not self.await_client):
                answer = self.command(self.pending.pop(0))
                if answer.startswith("error"):
                    print("scale_sim: " + answer, file=sys.stderr, flush=True)
                if not self.pending and self.loop and self.script:
                    self.pending = list(self.script)
            next_replay = self.step_replay(now)
            if next_replay is not None or self.await_client:
                next_reading = now + self.scale.gap()  # generated readings wait for the replay
            elif now >= next_reading:
                if not self.scale.paused:
                    self.send_reading(self.scale.reading())
                else:
                    for piece in self.framer.flush():
                        self.outbox.append((now, piece))
                next_reading = now + self.scale.gap()
            next_piece = self.step_outbox(now)
            timeout = next_reading - now
            if next_replay is not None:
                timeout = next_replay - now
            elif self.await_client:
                timeout = 3600.0
            if self.pending and not self.replay and not self.await_client:
                timeout = min(timeout, max(0.0, self.wait_until - now))
            if next_piece is not None:
                timeout = min(timeout, next_piece - now)
            for key, _ in self.sel.select(max(0.0, timeout)):
                key.data(key.fileobj)
        if self.args.pty_link and os.path.islink(self.args.pty_link):
            os.unlink(self.args.pty_link)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    p.add_argument("--tcp", type=int, default=9101, help="TCP port for readings (0 = any free port, -1 = none)")
    p.add_argument("--control", type=int, default=-1, help="control port (0 = any free port; default none)")
    p.add_argument("--pty", action="store_true", help="also stream to a serial pseudo-terminal")
    p.add_argument("--pty-link", help="symlink to create for the pseudo-terminal (e.g. /tmp/karvo-scale)")
    p.add_argument("--layout", choices=["position", "sequence", "bracket"], default="position")
    p.add_argument("--start", type=int, default=2, help="start character code, position layout (0 = none)")
    p.add_argument("--stop", type=int, default=3, help="stop character code, position layout (0 = none)")
    p.add_argument("--stable-char", default="S", help="status character of a stable weight")
    p.add_argument("--motion-char", default="M", help="status character of a weight in motion")
    p.add_argument("--digits", type=int, default=7, help="digits of the weight field")
    p.add_argument("--decimals", type=int, default=1, help="implied decimal places")
    p.add_argument("--seq-digits", type=int, default=4, help="digits of the sequence number")
    p.add_argument("--eol", choices=["crlf", "cr", "lf", "none"], default="crlf")
    p.add_argument("--interval", type=float, default=0.2, help="seconds between readings")
    p.add_argument("--jitter", type=float, default=0.0, metavar="S",
                   help="move each gap between readings by a random amount of up to S seconds either way,"
                        " as a real scale's timing varies (default 0)")
    p.add_argument("--settle", type=int, default=3, help="readings in motion after a load change")
    p.add_argument("--step", type=float, default=0.5, help="size of the motion jitter in kg")
    p.add_argument("--split", metavar="P[,P..]",
                   help="cut each reading at these byte offsets into separate sends (see --split-every)")
    p.add_argument("--split-every", type=int, default=1, metavar="N", help="cut only every Nth reading (default 1)")
    p.add_argument("--glue", type=int, default=1, metavar="N",
                   help="send the end of a reading with the start of the next, N readings per send (default 1)")
    p.add_argument("--chop", type=int, metavar="SEED", help="cut and glue readings at random points, repeatably")
    p.add_argument("--piece-gap", type=float, default=0.02, metavar="S",
                   help="seconds between the sends of a cut reading (default 0.02)")
    p.add_argument("--seed", type=int, default=1, help="random seed (jitter, garbage)")
    p.add_argument("--scenario", help="commands to run at start, separated by ';'")
    p.add_argument("--loop", action="store_true", help="repeat the scenario (and the replay) forever")
    p.add_argument("--replay", metavar="FILE", help="replay a capture of the station's scale diagnostics log")
    p.add_argument("--replay-speed", type=float, default=1.0, metavar="X",
                   help="replay X times faster than recorded (default 1)")
    p.add_argument("--verbose", action="store_true", help="echo the capture's EVENT lines on stderr")
    p.add_argument("--no-stdin", action="store_true", help="do not read commands from stdin")
    args = p.parse_args()
    if args.tcp < 0 and not args.pty:
        p.error("nothing to stream to: give --tcp or --pty")
    if args.replay_speed <= 0:
        p.error("--replay-speed must be above 0")
    if args.piece_gap < 0:
        p.error("--piece-gap must not be negative")
    try:
        Framer(args)
    except ValueError as e:
        p.error(str(e))
    if args.replay:
        try:
            events = read_capture(args.replay, lambda msg: None)
        except OSError as e:
            p.error("cannot read %s: %s" % (args.replay, e.strerror or e))
        if not any(data is not None for _, data, _ in events):
            p.error("%s holds no received bytes to replay" % args.replay)
    sim = Simulator(args)
    try:
        sim.run()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
