#!/usr/bin/env python3
"""Serial badge-reader simulator: a pseudo-terminal that delivers each code wrapped in the
reader's start and stop texts, as a barcode reader on a serial port does.

Commands (stdin, the control port, or --codes, separated by ';' or new lines):
  CODE          any other line is a code to read, e.g. 1234XXXXXXXXA
  badge CODE    the same, spelled out
  raw TEXT      send TEXT as it stands (\\xNN, \\r, \\n escapes), e.g. a code with a NUL byte
  wait S        (with --codes) wait S seconds before the next command
  quit          stop the simulator

The control port takes one command per line and answers "ok" per line.
On start the simulator prints one line:
  badge_sim ready pty=<path> control=<port|->

Examples:
  tools/badge_sim.py --start '\\x02' --stop '\\r\\n' --pty-link /tmp/karvo-reader
  tools/badge_sim.py --control 0 --no-stdin --codes "wait 2; 0001XXXXXXXXA"
"""

import argparse
import codecs
import os
import selectors
import socket
import sys
import time
import tty


def unescape(text):
    return codecs.decode(text.encode("latin-1", "backslashreplace"), "unicode_escape").encode("latin-1")


class Reader:
    def __init__(self, args):
        self.args = args
        self.start = unescape(args.start)
        self.stop = unescape(args.stop)
        self.sel = selectors.DefaultSelector()
        self.controls = {}
        self.pending = []
        self.wait_until = 0.0
        self.running = True
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        os.set_blocking(self.master, False)
        self.path = os.ttyname(self.slave)
        if args.pty_link:
            if os.path.lexists(args.pty_link):
                os.unlink(args.pty_link)
            os.symlink(self.path, args.pty_link)
        self.sel.register(self.master, selectors.EVENT_READ, self.drain)
        self.control = None
        if args.control >= 0:
            self.control = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
            self.control.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
            self.control.bind((args.host, args.control))
            self.control.listen(4)
            self.control.setblocking(False)
            self.sel.register(self.control, selectors.EVENT_READ, self.accept)
        if not args.no_stdin:
            self.sel.register(sys.stdin, selectors.EVENT_READ, self.read_stdin)
        if args.codes:
            self.pending = [c.strip() for c in args.codes.replace("\n", ";").split(";") if c.strip()]

    def drain(self, fd):
        try:
            os.read(fd, 4096)  # feedback the station may send to the reader
        except OSError:
            pass

    def write(self, data):
        try:
            os.write(self.master, data)
        except (BlockingIOError, OSError):
            pass

    def accept(self, s):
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

    def read_stdin(self, f):
        line = f.readline()
        if not line:
            self.sel.unregister(f)
            return
        self.command(line)

    def command(self, line):
        line = line.strip("\r\n")
        if not line.strip():
            return "ok"
        verb, _, arg = line.strip().partition(" ")
        if verb == "quit":
            self.running = False
        elif verb == "raw":
            self.write(unescape(arg))
        elif verb == "wait":
            try:
                self.wait_until = time.monotonic() + float(arg)
            except ValueError as e:
                return "error: %s" % e
        elif verb == "badge":
            self.write(self.start + arg.encode("latin-1", "replace") + self.stop)
        else:
            self.write(self.start + line.strip().encode("latin-1", "replace") + self.stop)
        return "ok"

    def run(self):
        print("badge_sim ready pty=%s control=%s" % (
            self.path, self.control.getsockname()[1] if self.control else "-"), flush=True)
        while self.running:
            now = time.monotonic()
            while self.pending and now >= self.wait_until:
                self.command(self.pending.pop(0))
            timeout = None
            if self.pending:
                timeout = max(0.0, self.wait_until - now)
            for key, _ in self.sel.select(timeout):
                key.data(key.fileobj)
        if self.args.pty_link and os.path.islink(self.args.pty_link):
            os.unlink(self.args.pty_link)


def main():
    p = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    p.add_argument("--start", default="", help="start text of a reading (escapes allowed, e.g. '\\x02')")
    p.add_argument("--stop", default="\\r\\n", help="stop text of a reading (default CR LF)")
    p.add_argument("--pty-link", help="symlink to create for the pseudo-terminal (e.g. /tmp/karvo-reader)")
    p.add_argument("--host", default="127.0.0.1", help="address of the control port")
    p.add_argument("--control", type=int, default=-1, help="control port (0 = any free port; default none)")
    p.add_argument("--codes", help="commands to run at start, separated by ';'")
    p.add_argument("--no-stdin", action="store_true", help="do not read commands from stdin")
    args = p.parse_args()
    try:
        Reader(args).run()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
