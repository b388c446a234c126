#!/usr/bin/env python3
"""Simulator of the cattle-traceability and carcass-classification services.

Serves on loopback, over HTTP or (with --tls-cert/--tls-key) HTTPS:

  POST .../Ecotrace/Autenticacao   login of the traceability service: JSON {"cnpj","email","password"};
                                   answers {"token": ...}, or 401 {"error": ...} for a wrong account
  POST .../auth/get-token          login of the classification service: JSON {"email","password"};
                                   answers {"token": ...}, or 401 {"message": ...}
  any other path                   an operation; needs a token from a login, in the "x-access-token"
                                   header or as "Authorization: Bearer <token>"; default answers:
                                     ...ConsultaSequencial...   {"code":false,"message":"",
                                                                 "data":{"gradingId":3,"gradingName":"..."}}
                                     ...CodigoBarras...         {"msg":"<barcode JSON text>","success":true}
                                     anything else             {"msg":"Registro recebido","success":true}

Every request received is logged (method, path with query, headers in order, exact body bytes).
The file of --log keeps the same entries with the secrets masked as the module's call log masks
them: the "password" of a login body and the token headers read "***".

Scripted answers. A rule is a JSON object; the first rule that matches a request answers it and is
used up after "times" matches (default 1, -1 = for ever):
  {"path": "EnviaClassificacaoAbate",   match: "*", or a text the path (without query) ends with
   "method": "POST",                    optional
   "status": 500,                       default 200
   "json": {...}  or  "body": "text",   body (JSON value written compactly, or raw text; "" = empty)
   "content_type": "text/plain",        default application/json; charset=utf-8
   "delay_ms": 3000,                    wait before answering (slow service, time-outs)
   "drip_ms": 200,                      write the answer's body one byte at a time, this far apart
   "action": "close",                   close the connection without any answer
   "operations": true,                  only operations, never the two logins
   "times": 3}
A rule with a delay and no status, json or body gives the default answer after the delay.

Control (plain HTTP on its own loopback port, so it works while the service port is down):
  GET    /requests        the request log, as a JSON array (body as base64 "body_b64" and as text "body";
                          once answered also "status", or "closed": true when closed unanswered)
  DELETE /requests        clears the log
  GET    /script          the rules waiting
  POST   /script          adds a rule or a JSON array of rules
  DELETE /script          drops every rule
  POST   /listen          {"on": false} closes the service port (clients get "connection refused"),
                          {"on": true} opens it again on the same port
  POST   /accounts        {"email","password","cnpj"} changes the accepted account (cnpj "" = any)
  GET    /health          {"ok": true, "port": P, "listening": true|false, "rules": N, "requests": N}

A technician can also keep rules in a file (--script FILE, a JSON array): it is read again whenever it
changes, and its rules come after those posted to /script.

On start one line is written to standard output and flushed:
  service_sim ready port=<service port> control=<control port> scheme=<http|https>
Each answered request then writes one line "METHOD PATH -> STATUS" (never headers or bodies).
"""

import argparse
import base64
import json
import os
import secrets
import socket
import ssl
import sys
import threading
import time
import urllib.parse
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

# The demo database's account (db/demo-settings.env exports these) unless given on the command line.
DEFAULT_EMAIL = os.environ.get("KARVO_ECOTRACE_USER", "dif@frigorifico.example")
DEFAULT_PASSWORD = os.environ.get("KARVO_ECOTRACE_PASSWORD", "senha-demo")


class State:
    def __init__(self, args):
        self.lock = threading.Lock()
        self.requests = []
        self.rules = []
        self.file_rules = []
        self.script_file = args.script
        self.script_mtime = None
        self.tokens = set()
        self.email = args.email
        self.password = args.password
        self.cnpj = args.cnpj
        self.quiet = args.quiet
        self.log_file = args.log

    def reload_script_file(self):
        if not self.script_file:
            return
        try:
            mtime = os.stat(self.script_file).st_mtime_ns
        except OSError:
            return
        if mtime == self.script_mtime:
            return
        try:
            with open(self.script_file, "rb") as f:
                rules = json.loads(f.read().decode("utf-8") or "[]")
        except (OSError, ValueError) as e:
            print("service_sim: cannot read %s: %s" % (self.script_file, e), file=sys.stderr, flush=True)
            return
        if isinstance(rules, dict):
            rules = [rules]
        self.file_rules = [dict(r) for r in rules]
        self.script_mtime = mtime

    def take_rule(self, method, path):
        with self.lock:
            self.reload_script_file()
            for rules in (self.rules, self.file_rules):
                for i, rule in enumerate(rules):
                    want = rule.get("path", "*")
                    if want != "*" and not path.endswith(want):
                        continue
                    if rule.get("method") and rule["method"].upper() != method:
                        continue
                    if rule.get("operations") and path.endswith(LOGIN_PATHS):
                        continue
                    times = rule.get("times", 1)
                    if times != -1:
                        times -= 1
                        if times <= 0:
                            del rules[i]
                        else:
                            rule["times"] = times
                    return rule
        return None

    def log_request(self, entry):
        with self.lock:
            entry["seq"] = len(self.requests) + 1
            self.requests.append(entry)
            if self.log_file:
                with open(self.log_file, "a", encoding="utf-8") as f:
                    f.write(json.dumps(masked_entry(entry), ensure_ascii=False) + "\n")


LOGIN_PATHS = ("/Ecotrace/Autenticacao", "/auth/get-token")


SECRET_HEADERS = ("x-access-token", "authorization")
MASK = "***"


def masked_entry(entry):
    """A copy of a request entry fit for a file: no login password, no token."""
    out = dict(entry)
    headers = []
    for name, value in entry.get("headers", []):
        if name.lower() in SECRET_HEADERS:
            value = "Bearer " + MASK if value.startswith("Bearer ") else MASK
        headers.append([name, value])
    out["headers"] = headers
    path = urllib.parse.urlsplit(entry.get("path", "")).path
    if path.endswith(LOGIN_PATHS):
        try:
            body = json.loads(entry.get("body") or "")
        except ValueError:
            body = None
        if isinstance(body, dict):
            if "password" in body:
                body["password"] = MASK
            text = json.dumps(body, ensure_ascii=False, separators=(",", ":"))
        else:
            text = MASK if entry.get("body") else ""
        out["body"] = text
        out["body_b64"] = base64.b64encode(text.encode("utf-8")).decode("ascii")
    return out


def json_bytes(value):
    return json.dumps(value, ensure_ascii=False, separators=(",", ":")).encode("utf-8")


def make_service_handler(state):
    class ServiceHandler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"
        server_version = "service_sim/1"

        def log_message(self, fmt, *args):  # the standard access log would print nothing we need
            pass

        def read_body(self):
            length = int(self.headers.get("Content-Length") or 0)
            if self.headers.get("Transfer-Encoding", "").lower() == "chunked":
                data = b""
                while True:
                    size = int(self.rfile.readline().strip().split(b";")[0], 16)
                    if size == 0:
                        self.rfile.readline()
                        return data
                    data += self.rfile.read(size)
                    self.rfile.readline()
            return self.rfile.read(length) if length > 0 else b""

        def answer(self, status, body, content_type="application/json; charset=utf-8", drip_ms=0):
            self.note(status=status)  # before the client can have the answer and look at the log
            self.send_response(status)
            if content_type:
                self.send_header("Content-Type", content_type)
            self.send_header("Content-Length", str(len(body)))
            self.send_header("Connection", "close")
            self.end_headers()
            if body and drip_ms:
                for i in range(len(body)):
                    self.wfile.write(body[i:i + 1])
                    self.wfile.flush()
                    time.sleep(drip_ms / 1000.0)
            elif body:
                self.wfile.write(body)
            self.close_connection = True
            if not state.quiet:
                print("%s %s -> %d" % (self.command, self.path, status), flush=True)

        def note(self, **outcome):
            entry = getattr(self, "entry", None)
            if entry is not None:
                with state.lock:
                    entry.update(outcome)

        def handle_any(self):
            try:
                self.serve_request()
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True  # the client gave up (its time-out) before the answer

        def serve_request(self):
            body = self.read_body()
            url = urllib.parse.urlsplit(self.path)
            self.entry = {
                "method": self.command,
                "path": self.path,
                "headers": [[k, v] for k, v in self.headers.items()],
                "body_b64": base64.b64encode(body).decode("ascii"),
                "body": body.decode("utf-8", errors="replace"),
                "time": time.time(),
            }
            state.log_request(self.entry)
            rule = state.take_rule(self.command, url.path)
            if rule is not None:
                if rule.get("delay_ms"):
                    time.sleep(rule["delay_ms"] / 1000.0)
                if rule.get("action") == "close":
                    self.note(closed=True)  # before the client sees the connection go
                    self.close_connection = True
                    try:
                        self.connection.shutdown(socket.SHUT_RDWR)
                    except OSError:
                        pass
                    return
                if "json" in rule or "body" in rule or "status" in rule:
                    if "json" in rule:
                        out = json_bytes(rule["json"])
                    else:
                        out = str(rule.get("body", "")).encode("utf-8")
                    self.answer(int(rule.get("status", 200)), out,
                                rule.get("content_type", "application/json; charset=utf-8"),
                                rule.get("drip_ms", 0))
                    return
            self.default_answer(url, body)

        def default_answer(self, url, body):
            path = url.path
            if path.endswith(LOGIN_PATHS[0]):
                try:
                    req = json.loads(body.decode("utf-8"))
                except ValueError:
                    return self.answer(400, json_bytes({"error": "Corpo inválido"}))
                ok = (req.get("email") == state.email and req.get("password") == state.password
                      and (not state.cnpj or req.get("cnpj") == state.cnpj))
                if not ok:
                    return self.answer(401, json_bytes({"error": "Usuário ou senha inválidos"}))
                return self.answer(200, json_bytes({"token": self.new_token()}))
            if path.endswith(LOGIN_PATHS[1]):
                try:
                    req = json.loads(body.decode("utf-8"))
                except ValueError:
                    return self.answer(400, json_bytes({"message": "Corpo inválido"}))
                if req.get("email") != state.email or req.get("password") != state.password:
                    return self.answer(401, json_bytes({"message": "Credenciais inválidas"}))
                return self.answer(200, json_bytes({"token": self.new_token()}))

            bearer = self.headers.get("Authorization", "")
            token = self.headers.get("x-access-token") or (bearer[7:] if bearer.startswith("Bearer ") else "")
            if token not in state.tokens:
                member = "message" if bearer else "error"
                return self.answer(401, json_bytes({member: "Token inválido"}))

            query = dict(urllib.parse.parse_qsl(url.query, keep_blank_values=True))
            if "ConsultaSequencial" in path:
                return self.answer(200, json_bytes({"code": False, "message": "",
                                                    "data": {"gradingId": 3, "gradingName": "Padrão"}}))
            if "CodigoBarras" in path:
                day = query.get("in_dt_abate", "")
                barcode = {
                    "cod_barra": "7891234" + query.get("in_nr_sequencial", "0").zfill(4)
                                 + query.get("in_nr_lado", "0"),
                    "dt_abate": day + "T00:00:00.000Z",
                    "nr_sequencial": query.get("in_nr_sequencial", ""),
                    "nr_lote_abate": query.get("in_nr_lote_abate", ""),
                    "tipo_selo": "RASTREADO",
                    "pesoVivo": "540.00",
                    "pesoCarcaca": "287.50",
                    "pesoPagadoria": "280.00",
                    "nr_lado": query.get("in_nr_lado", ""),
                }
                return self.answer(200, json_bytes({"msg": json.dumps(barcode, separators=(",", ":")),
                                                    "success": True}))
            return self.answer(200, json_bytes({"msg": "Registro recebido", "success": True}))

        def new_token(self):
            token = secrets.token_hex(16)
            with state.lock:
                state.tokens.add(token)
            return token

        do_GET = do_POST = do_PUT = do_DELETE = do_PATCH = handle_any

    return ServiceHandler


class Service:
    """The service port; it can be closed and opened again on the same port number."""

    def __init__(self, state, host, port, tls):
        self.state = state
        self.host = host
        self.port = port
        self.tls = tls
        self.server = None
        self.thread = None
        # While the service is down its port stays bound without listening: connections are
        # refused, and the system gives the port to no program that asks for a free one (another
        # test's simulator took it).
        self.holder = None
        self.lock = threading.Lock()

    def start(self):
        with self.lock:
            if self.server is not None:
                return
            if self.holder is not None:
                self.holder.close()
                self.holder = None
            server = ThreadingHTTPServer((self.host, self.port), make_service_handler(self.state))
            server.daemon_threads = True
            if self.tls:
                server.socket = self.tls.wrap_socket(server.socket, server_side=True)
            self.port = server.server_address[1]
            self.server = server
            self.thread = threading.Thread(target=server.serve_forever, daemon=True)
            self.thread.start()

    def listening(self):
        with self.lock:
            return self.server is not None

    def stop(self):
        with self.lock:
            if self.server is None:
                return
            self.server.shutdown()
            self.server.server_close()
            self.server = None
            holder = socket.socket(socket.AF_INET6 if ":" in self.host else socket.AF_INET, socket.SOCK_STREAM)
            holder.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)  # the port's closing connections
            holder.bind((self.host, self.port))
            self.holder = holder


def make_control_handler(state, service):
    class ControlHandler(BaseHTTPRequestHandler):
        protocol_version = "HTTP/1.1"

        def log_message(self, fmt, *args):
            pass

        def reply(self, status, value):
            body = json_bytes(value)
            self.send_response(status)
            self.send_header("Content-Type", "application/json; charset=utf-8")
            self.send_header("Content-Length", str(len(body)))
            self.end_headers()
            self.wfile.write(body)

        def read_json(self):
            length = int(self.headers.get("Content-Length") or 0)
            raw = self.rfile.read(length) if length else b""
            return json.loads(raw.decode("utf-8")) if raw else None

        def do_GET(self):
            if self.path == "/requests":
                with state.lock:
                    return self.reply(200, list(state.requests))
            if self.path == "/script":
                with state.lock:
                    return self.reply(200, state.rules + state.file_rules)
            if self.path == "/health":
                with state.lock:
                    counts = {"rules": len(state.rules) + len(state.file_rules), "requests": len(state.requests)}
                return self.reply(200, dict(ok=True, port=service.port, listening=service.listening(), **counts))
            self.reply(404, {"error": "unknown control path"})

        def do_DELETE(self):
            with state.lock:
                if self.path == "/requests":
                    state.requests.clear()
                elif self.path == "/script":
                    state.rules.clear()
                else:
                    return self.reply(404, {"error": "unknown control path"})
            self.reply(200, {"ok": True})

        def do_POST(self):
            try:
                value = self.read_json()
            except ValueError as e:
                return self.reply(400, {"error": str(e)})
            if self.path == "/script":
                rules = value if isinstance(value, list) else [value]
                if not all(isinstance(r, dict) for r in rules):
                    return self.reply(400, {"error": "a rule is a JSON object"})
                with state.lock:
                    state.rules.extend(dict(r) for r in rules)
                return self.reply(200, {"ok": True})
            if self.path == "/listen":
                if value and value.get("on", True):
                    service.start()
                else:
                    service.stop()
                return self.reply(200, {"ok": True})
            if self.path == "/accounts":
                with state.lock:
                    state.email = value.get("email", state.email)
                    state.password = value.get("password", state.password)
                    state.cnpj = value.get("cnpj", state.cnpj)
                return self.reply(200, {"ok": True})
            self.reply(404, {"error": "unknown control path"})

    return ControlHandler


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--host", default="127.0.0.1", help="address to listen on (default 127.0.0.1)")
    parser.add_argument("--port", type=int, default=0, help="service port (0 = any free port)")
    parser.add_argument("--control-port", type=int, default=0, help="control port (0 = any free port)")
    parser.add_argument("--tls-cert", help="PEM certificate: serve HTTPS instead of HTTP")
    parser.add_argument("--tls-key", help="PEM private key of --tls-cert")
    parser.add_argument("--email", default=DEFAULT_EMAIL, help="accepted login e-mail (default: $KARVO_ECOTRACE_USER)")
    parser.add_argument("--password", default=DEFAULT_PASSWORD, help="accepted login password (default: $KARVO_ECOTRACE_PASSWORD)")
    parser.add_argument("--cnpj", default="", help="accepted company tax number at login (empty = any)")
    parser.add_argument("--script", help="JSON file of rules, read again whenever it changes")
    parser.add_argument("--log", help="append every request received to this file (JSON lines)")
    parser.add_argument("--quiet", action="store_true", help="no line per request")
    args = parser.parse_args()

    tls = None
    if args.tls_cert:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args.tls_cert, args.tls_key)

    state = State(args)
    service = Service(state, args.host, args.port, tls)
    service.start()
    control = ThreadingHTTPServer((args.host, args.control_port), make_control_handler(state, service))
    control.daemon_threads = True
    print("service_sim ready port=%d control=%d scheme=%s"
          % (service.port, control.server_address[1], "https" if tls else "http"), flush=True)
    try:
        control.serve_forever()
    except KeyboardInterrupt:
        pass
    finally:
        service.stop()
        control.server_close()


if __name__ == "__main__":
    main()
