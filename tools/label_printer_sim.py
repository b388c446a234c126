#!/usr/bin/env python3
"""A network label printer for the demo and for trying destinations: listens on a TCP port
(raw printing, as port 9100 printers do), takes one job per connection until the sender
closes its side, and writes each job to a numbered file in a folder (job-00001.prn, ...;
numbering goes on from the files already there).

    tools/label_printer_sim.py --port 9100 --folder /tmp/etiquetas
    (the station's printer destination is then "127.0.0.1:9100")

--silent accepts no connection at all (a printer that is off the network answers nothing),
--pause S holds each connection S seconds before reading (a busy printer).

It answers the ZPL host status query "~HS" wherever it appears in a job, at once, as ZPL
printers do: three frames <STX>...<ETX><CR><LF> whose flags tell paper out, paused, receive buffer
full (string 1), head open and ribbon out (string 2); the query itself is not part of the job
written. In the paused, paper-out and head-open modes jobs are taken and held, unprinted, until
"ok"; the status answer says why.

Commands, on the control port (--control PORT, 0 = any free port; one command per line, each
answered "ok" or "error: ..."):
  fail      reset each job's connection before the printer has taken a single byte of it
            (the connection attempt is answered with a reset: the sender gets a connection
            error; nothing is printed). A printer that resets only after taking the job is
            "reset" below: once every byte was acknowledged, the job is the printer's
  reset     read each job to its end, write it, then end the connection with a reset instead
            of an orderly close, a quarter of a second later (printers that do so have taken the
            whole job: it is printed)
  cut       take only the first bytes of each job with a small receive window, then reset the
            connection with the rest unread and unacknowledged (nothing is printed; send a job
            larger than a few hundred kilobytes so part of it is still on its way)
  refuse    stop listening: connections are refused
  silent    keep the port but accept nothing (senders wait until their time-out)
  pause S   hold each new job S seconds before reading it (0 = no hold)
  paused    the printer's pause key: jobs are read and held, not printed; ~HS says paused
  paperout  out of labels: jobs are read and held; ~HS says paper out
  headopen  print head open: jobs are read and held; ~HS says head open
  noread    take each connection and never read it (no status answer either), as a printer
            stuck with a full buffer
  ok        back to normal: listening, accepting and reading at once; held jobs are printed
            and connections left unread are read now
  status    answers "ok mode=<normal|fail|reset|cut|refuse|silent|paused|paperout|headopen|noread>
            pause=S jobs=<written> busy=<open jobs> held=<jobs held unprinted> port=P"
  quit      stop the printer

On start one line is written to standard output and flushed:
  label_printer_sim ready port=<port> control=<port|-> folder=<absolute path>
then one line per job written: "<file>: <n> bytes from <address>".
"""
import argparse
import os
import selectors
import socket
import struct
import sys
import time

CUT_RECEIVE_BUFFER = 4096  # the receive window of "cut": most of a large job stays unacknowledged
JOB_IDLE_TIMEOUT = 30.0  # a sender that sends nothing for this long ends its job
# "reset" waits this long after taking a job before it resets the connection: the kernel may
# hold back its last acknowledgement (delayed ACK, up to 40 ms and more on a busy machine), and a
# reset that overtakes it leaves the sender unable to know that every byte arrived.
RESET_AFTER_TAKEN = 0.25
STATUS_QUERY = b"~HS"
HOLDING_MODES = ("paused", "paperout", "headopen")


def host_status(mode, formats):
    """The three frames a ZPL printer answers to ~HS in that mode."""
    paper = 1 if mode == "paperout" else 0
    pause = 1 if mode == "paused" else 0
    head = 1 if mode == "headopen" else 0
    return (b"\x02030,%d,%d,1218,%03d,0,0,0,000,0,0,0\x03\r\n" % (paper, pause, min(formats, 999)) +
            b"\x02001,0,%d,0,0,2,6,0,00000000,1,000\x03\r\n" % head +
            b"\x021234,0\x03\r\n")


class Job:
    def __init__(self, conn, peer, read_from):
        self.conn = conn
        self.peer = peer
        self.read_from = read_from
        self.chunks = []
        self.reading = False
        self.last = read_from
        self.mode = "normal"
        self.tail = b""  # the last bytes read, for a status query cut in two by the reads
        self.label_bytes = 0  # bytes read that are not status queries


class Printer:
    def __init__(self, args):
        self.args = args
        self.folder = os.path.abspath(args.folder)
        os.makedirs(self.folder, exist_ok=True)
        existing = [n for n in os.listdir(self.folder) if n.startswith("job-") and n.endswith(".prn")]
        self.number = max([int(n[4:-4]) for n in existing if n[4:-4].isdigit()] or [0])
        self.written = 0
        self.hold = max(0.0, args.pause)
        self.sel = selectors.DefaultSelector()
        self.jobs = {}  # connection -> Job, reading or held
        self.controls = {}  # connection -> bytes of an unfinished command line
        self.resets_due = []  # (time, connection) of taken jobs whose reset is still to come
        self.held = []  # jobs taken in a holding mode, printed on "ok"
        self.running = True
        self.port = args.port
        self.server = None
        self.mode = "normal"
        self.accepting = False
        self.open_server()
        self.port = self.server.getsockname()[1]  # the same number again after "refuse"
        self.set_mode("silent" if args.silent else "normal")
        self.control = None
        if args.control is not None and args.control >= 0:
            self.control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.control.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.control.bind((args.host, args.control))
            self.control.listen(8)
            self.control.setblocking(False)
            self.sel.register(self.control, selectors.EVENT_READ, self.accept_control)

    # --- the printer port --------------------------------------------------------------
    def open_server(self):
        if self.server is not None:
            return
        s = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind((self.args.host, self.port))
        except OSError:
            s.close()
            raise
        s.listen(16)
        s.setblocking(False)
        self.server = s

    def set_mode(self, mode):
        """normal, reset and cut accept; silent keeps a port that accepts nothing; refuse and
        fail have no port (a connection attempt is answered with a reset)."""
        if mode in ("refuse", "fail"):
            if self.server is not None:
                if self.accepting:
                    self.sel.unregister(self.server)
                self.server.close()
                self.server = None
            self.accepting = False
        else:
            if self.mode == "cut" and mode != "cut":
                self.set_mode("refuse")  # a fixed receive buffer cannot be undone: a new socket
            self.open_server()
            if mode == "cut":
                # Accepted connections take the listening socket's receive buffer, and with it
                # the window they offer.
                self.server.setsockopt(socket.SOL_SOCKET, socket.SO_RCVBUF, CUT_RECEIVE_BUFFER)
            self.server.listen(0 if mode == "silent" else 16)
            want = mode != "silent"
            if want and not self.accepting:
                self.sel.register(self.server, selectors.EVENT_READ, self.accept_job)
            elif not want and self.accepting:
                self.sel.unregister(self.server)
            self.accepting = want
        self.mode = mode

    def accept_job(self, server):
        try:
            conn, peer = server.accept()
        except OSError:
            return
        conn.setblocking(False)
        now = time.monotonic()
        job = Job(conn, peer, float("inf") if self.mode == "noread" else now + self.hold)
        job.mode = self.mode
        self.jobs[conn] = job
        if self.hold <= 0 and self.mode != "noread":
            self.start_reading(job, now)

    def start_reading(self, job, now):
        job.reading = True
        job.last = now
        self.sel.register(job.conn, selectors.EVENT_READ, self.read_job)

    def read_job(self, conn):
        job = self.jobs[conn]
        try:
            data = conn.recv(65536)
        except BlockingIOError:
            return
        except OSError as e:
            print(f"connection from {job.peer[0]} ended: {e}", file=sys.stderr, flush=True)
            self.finish(job)
            return
        if not data:
            self.finish(job)
            return
        job.chunks.append(data)
        job.last = time.monotonic()
        self.answer_status(job)
        if job.mode == "cut":
            del self.jobs[conn]
            self.sel.unregister(conn)
            self.reset(conn)
            print(f"job from {job.peer[0]} cut after {len(data)} bytes (cut)", flush=True)

    def answer_status(self, job):
        """Answers the status queries in the bytes just read (one may straddle two reads), in
        the printer's mode now; the labels waiting are the held jobs and this one."""
        data = job.chunks[-1]
        seen = job.tail + data
        job.tail = seen[-(len(STATUS_QUERY) - 1):]
        queries = seen.count(STATUS_QUERY)
        job.label_bytes += len(data) - queries * len(STATUS_QUERY)
        for _ in range(queries):
            try:
                job.conn.sendall(host_status(self.mode, len(self.held) + (1 if job.label_bytes > 0 else 0)))
            except OSError:
                pass

    def finish(self, job):
        del self.jobs[job.conn]
        if job.reading:
            self.sel.unregister(job.conn)
        data = b"".join(job.chunks).replace(STATUS_QUERY, b"")
        if data and self.mode in HOLDING_MODES:
            self.held.append((data, job.peer[0]))
            print(f"job from {job.peer[0]} held ({self.mode}): {len(data)} bytes", flush=True)
        elif data:
            self.write_job(data, job.peer[0])
        # after the file is there: a sender that waits for the close finds it
        if job.mode == "reset":
            self.resets_due.append((time.monotonic() + RESET_AFTER_TAKEN, job.conn))
        else:
            job.conn.close()

    def write_job(self, data, peer):
        self.number += 1
        self.written += 1
        path = os.path.join(self.folder, f"job-{self.number:05d}.prn")
        with open(path + ".part", "wb") as f:
            f.write(data)
        os.replace(path + ".part", path)
        print(f"{path}: {len(data)} bytes from {peer}", flush=True)

    def resume(self):
        """Back to printing: held jobs come out in order, unread connections are read."""
        held, self.held = self.held, []
        for data, peer in held:
            self.write_job(data, peer)
        now = time.monotonic()
        for job in list(self.jobs.values()):
            if not job.reading:
                job.read_from = now
                job.mode = "normal"
                self.start_reading(job, now)

    @staticmethod
    def reset(conn):
        conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
        conn.close()

    def timers(self, now):
        """Starts reading held jobs that are due, ends idle ones; answers the next time to look."""
        next_check = now + 1.0
        for due, conn in list(self.resets_due):
            if due <= now:
                self.resets_due.remove((due, conn))
                self.reset(conn)
            else:
                next_check = min(next_check, due)
        for job in list(self.jobs.values()):
            if job.read_from > now:
                next_check = min(next_check, job.read_from)
                continue
            if not job.reading:  # its hold is over
                self.start_reading(job, now)
            elif now - job.last > JOB_IDLE_TIMEOUT:
                print(f"connection from {job.peer[0]} ended: timed out", file=sys.stderr, flush=True)
                self.finish(job)
        return next_check

    # --- control -----------------------------------------------------------------------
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
        *lines, rest = (self.controls[conn] + data).split(b"\n")
        self.controls[conn] = rest
        for line in lines:
            answer = self.command(line.decode("utf-8", "replace"))
            try:
                conn.sendall((answer + "\n").encode())
            except OSError:
                pass

    def command(self, line):
        words = line.split()
        if not words:
            return "ok"
        verb, rest = words[0].lower(), words[1:]
        try:
            if verb in ("fail", "reset", "cut", "refuse", "silent") and not rest:
                self.set_mode(verb)
            elif verb in HOLDING_MODES + ("noread",) and not rest:
                self.set_mode("normal")
                self.mode = verb
            elif verb == "ok" and not rest:
                self.set_mode("normal")
                self.hold = 0.0
                self.resume()
            elif verb == "pause" and len(rest) == 1:
                self.hold = max(0.0, float(rest[0]))
            elif verb == "status" and not rest:
                return "ok mode=%s pause=%g jobs=%d busy=%d held=%d port=%d" % (
                    self.mode, self.hold, self.written, len(self.jobs), len(self.held), self.port)
            elif verb == "quit" and not rest:
                self.running = False
            else:
                return ("error: unknown command %r (fail, reset, cut, refuse, silent, paused, paperout, headopen, noread, "
                        "pause S, ok, status, quit)" % line.strip())
        except ValueError as e:
            return "error: %s" % e
        except OSError as e:
            return "error: cannot listen on port %d again: %s" % (self.port, e.strerror or e)
        return "ok"

    def run(self):
        print("label_printer_sim ready port=%d control=%s folder=%s" % (
            self.port, self.control.getsockname()[1] if self.control else "-", self.folder), flush=True)
        while self.running:
            next_check = self.timers(time.monotonic())
            for key, _ in self.sel.select(max(0.0, next_check - time.monotonic())):
                key.data(key.fileobj)


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=9100, help="printer port (0 = any free port)")
    ap.add_argument("--control", type=int, default=-1, help="control port (0 = any free port; default none)")
    ap.add_argument("--folder", default="/tmp/etiquetas")
    ap.add_argument("--silent", action="store_true", help="never accept a connection")
    ap.add_argument("--pause", type=float, default=0.0, help="seconds to wait before reading each job")
    Printer(ap.parse_args()).run()


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
