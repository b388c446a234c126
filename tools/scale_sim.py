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
  load W       put W kg on the scale: a few readings in motion, then stable
  unstable     the current weight starts moving
  stable       the current weight settles now
  off          take the load off (readings go to 0)
  garbage [N]  send N random bytes once (default 16)
  raw TEXT     send TEXT once (\\xNN, \\r, \\n escapes)
  drop         close every TCP connection (clients may connect again)
  pause        stop sending readings; resume: start again
  interval S   seconds between readings
  wait S       (scenarios) wait S seconds before the next command
  status       print the state
  quit         stop the simulator

The control port takes one command per line and answers "ok" (or "error: ...") per line.
On start the simulator prints one line:
  scale_sim ready tcp=<port|-> pty=<path|-> control=<port|->

Examples:
  tools/scale_sim.py                                   # demo layout on 127.0.0.1:9101
  tools/scale_sim.py --tcp 0 --control 0 --pty --layout bracket
  tools/scale_sim.py --scenario "load 245.5; wait 3; off; wait 2" --loop
"""

import argparse
import codecs
import os
import random
import selectors
import socket
import sys
import time
import tty


def unescape(text):
    return codecs.decode(text.encode("latin-1", "backslashreplace"), "unicode_escape").encode("latin-1")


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

    def load(self, w):
        self.weight = max(0.0, w)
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
        return max(0.0, self.weight + jitter), False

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


class Simulator:
    def __init__(self, args):
        self.args = args
        self.scale = Scale(args)
        self.sel = selectors.DefaultSelector()
        self.clients = []
        self.controls = {}
        self.pending = []  # scenario commands
        self.wait_until = 0.0
        self.running = True
        self.tcp = self.control = None
        self.pty_master = self.pty_slave = None
        self.pty_path = None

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
        if args.scenario:
            self.queue(args.scenario)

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

    # --- commands ----------------------------------------------------------------------
    def queue(self, text):
        for part in text.replace("\n", ";").split(";"):
            if part.strip():
                self.pending.append(part.strip())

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
            elif verb == "interval":
                s.interval = max(0.001, float(arg))
            elif verb == "wait":
                self.wait_until = time.monotonic() + float(arg)
            elif verb == "status":
                return "ok weight=%.3f stable=%d sequence=%d clients=%d paused=%d" % (
                    s.weight, s.stable, s.sequence, len(self.clients), s.paused)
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
            while self.pending and now >= self.wait_until:
                self.command(self.pending.pop(0))
                if not self.pending and self.args.loop and self.args.scenario:
                    self.queue(self.args.scenario)
            if now >= next_reading:
                if not self.scale.paused:
                    self.send(self.scale.reading())
                next_reading = now + self.scale.interval
            timeout = next_reading - now
            if self.pending:
                timeout = min(timeout, max(0.0, self.wait_until - now))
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
    p.add_argument("--settle", type=int, default=3, help="readings in motion after a load change")
    p.add_argument("--step", type=float, default=0.5, help="size of the motion jitter in kg")
    p.add_argument("--seed", type=int, default=1, help="random seed (jitter, garbage)")
    p.add_argument("--scenario", help="commands to run at start, separated by ';'")
    p.add_argument("--loop", action="store_true", help="repeat the scenario forever")
    p.add_argument("--no-stdin", action="store_true", help="do not read commands from stdin")
    args = p.parse_args()
    if args.tcp < 0 and not args.pty:
        p.error("nothing to stream to: give --tcp or --pty")
    sim = Simulator(args)
    try:
        sim.run()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
