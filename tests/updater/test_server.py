#!/usr/bin/env python3
"""HTTP(S) server for the update checker's tests, on 127.0.0.1 with a port the OS picks.

usage: test_server.py CONFIG PORT_FILE LOG_FILE

CONFIG is JSON, read again for every request: {"tls": {"cert": ..., "key": ...},
"routes": {PATH: ROUTE}}. A ROUTE has "status", "headers", the body as "body" (text)
or "body_file", and optionally "content_length" (null leaves the header out; the
body then ends when the connection closes), "truncate_to" (send only that many body
bytes), "delay" (seconds before answering), "pause_before_close" (seconds),
"stall" (keep the connection open after the body) and "hang" (never answer).
Every accepted connection and every request is appended to LOG_FILE as a JSON line.
"""
import json
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

config_path, port_path, log_path = sys.argv[1:4]
log_lock = threading.Lock()


def log(entry):
    with log_lock, open(log_path, "a") as f:
        f.write(json.dumps(entry) + "\n")


def load_config():
    with open(config_path) as f:
        return json.load(f)


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        log({"event": "request", "path": self.path, "headers": dict(self.headers)})
        route = load_config().get("routes", {}).get(self.path.split("?")[0])

        if route is None:
            route = {"status": 404, "body": "not found"}

        if route.get("hang"):
            time.sleep(3600)
            return

        time.sleep(route.get("delay", 0))

        if "body_file" in route:
            with open(route["body_file"], "rb") as f:
                body = f.read()
        else:
            body = route.get("body", "").encode()

        self.send_response(route.get("status", 200))

        for key, value in route.get("headers", {}).items():
            self.send_header(key, value)

        length = route.get("content_length", len(body))

        if length is not None:
            self.send_header("Content-Length", str(length))

        self.end_headers()
        self.wfile.write(body[: route["truncate_to"]] if "truncate_to" in route else body)
        self.wfile.flush()

        if route.get("stall"):
            time.sleep(3600)

        time.sleep(route.get("pause_before_close", 0))


class Server(ThreadingHTTPServer):
    daemon_threads = True
    tls_context = None

    def get_request(self):
        request, address = super().get_request()
        log({"event": "connect"})
        return request, address

    def finish_request(self, request, client_address):
        if self.tls_context is not None:
            try:
                request = self.tls_context.wrap_socket(request, server_side=True)
            except (ssl.SSLError, OSError) as e:
                log({"event": "tls_failed", "reason": str(e)})
                return

        self.RequestHandlerClass(request, client_address, self)

    def handle_error(self, request, client_address):
        pass  # the client hung up


def main():
    server = Server(("127.0.0.1", 0), Handler)
    tls = load_config().get("tls")

    if tls:
        server.tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        server.tls_context.load_cert_chain(tls["cert"], tls["key"])

    with open(port_path + ".tmp", "w") as f:
        f.write(str(server.server_address[1]))

    os.replace(port_path + ".tmp", port_path)
    server.serve_forever()


if __name__ == "__main__":
    main()
