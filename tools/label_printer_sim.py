#!/usr/bin/env python3
"""A network label printer for the demo and for trying destinations: listens on a TCP port
(raw printing, as port 9100 printers do), takes one job per connection until the sender
closes its side, and writes each job to a numbered file in a folder.

    tools/label_printer_sim.py --port 9100 --folder /tmp/etiquetas
    (the station's printer destination is then "127.0.0.1:9100")

--silent accepts no connection at all (a printer that is off the network answers nothing),
--pause S holds each connection S seconds before reading (a busy printer).
"""
import argparse
import os
import socket
import sys
import time


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=9100)
    ap.add_argument("--folder", default="/tmp/etiquetas")
    ap.add_argument("--silent", action="store_true", help="never accept a connection")
    ap.add_argument("--pause", type=float, default=0.0, help="seconds to wait before reading each job")
    args = ap.parse_args()

    os.makedirs(args.folder, exist_ok=True)
    server = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    server.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    server.bind((args.host, args.port))
    server.listen(0 if args.silent else 16)
    print(f"label printer on {args.host}:{server.getsockname()[1]}, jobs in {args.folder}", flush=True)
    if args.silent:
        while True:
            time.sleep(3600)

    existing = [n for n in os.listdir(args.folder) if n.startswith("job-") and n.endswith(".prn")]
    number = max([int(n[4:-4]) for n in existing if n[4:-4].isdigit()] or [0])
    while True:
        conn, peer = server.accept()
        with conn:
            if args.pause:
                time.sleep(args.pause)
            chunks = []
            conn.settimeout(30)
            try:
                while True:
                    data = conn.recv(65536)
                    if not data:
                        break
                    chunks.append(data)
            except OSError as e:
                print(f"connection from {peer[0]} ended: {e}", file=sys.stderr, flush=True)
        job = b"".join(chunks)
        if not job:
            continue
        number += 1
        path = os.path.join(args.folder, f"job-{number:05d}.prn")
        with open(path + ".part", "wb") as f:
            f.write(job)
        os.replace(path + ".part", path)
        print(f"{path}: {len(job)} bytes from {peer[0]}", flush=True)


if __name__ == "__main__":
    try:
        main()
    except KeyboardInterrupt:
        pass
