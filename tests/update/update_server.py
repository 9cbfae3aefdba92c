#!/usr/bin/env python3
"""The version-check tests' web server: serves ROOT on 127.0.0.1 and prints
"port=N" once it listens. The first path segment picks how a file is sent:

  /plain/PATH     with its length
  /chunked/PATH   chunked transfer encoding, in three pieces
  /trickle/PATH   with its length, one byte every 20 ms
  /stall/PATH     its length announced, 16 bytes sent, then nothing
  /redirect/PATH  302 to /plain/PATH
  /loop/PATH      302 to itself, for ever
  /huge/PATH      200 KB of text without a length, then the connection closes
  /goto/SCHEME/PORT/PATH  302 to SCHEME://127.0.0.1:PORT/plain/PATH

With CERT and KEY after ROOT it speaks https instead.

Every GET is counted in ROOT/requests.log (one path a line).
"""
import http.server
import os
import sys
import time

ROOT = os.path.realpath(sys.argv[1])


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def redirect(self, to):
        self.send_response(302)
        self.send_header("Location", to)
        self.send_header("Content-Length", "0")
        self.end_headers()

    def do_GET(self):
        with open(os.path.join(ROOT, "requests.log"), "a") as log:
            log.write(self.path + "\n")
        mode, _, rest = self.path.lstrip("/").partition("/")
        if mode == "loop":
            return self.redirect(self.path)
        if mode == "redirect":
            return self.redirect("/plain/" + rest)
        if mode == "goto":
            scheme, port, path = rest.split("/", 2)
            return self.redirect("%s://127.0.0.1:%s/plain/%s" % (scheme, port, path))
        if mode == "huge":
            self.send_response(200)
            self.send_header("Connection", "close")
            self.end_headers()
            self.wfile.write(b"24/20\n" + b"x" * 200000)
            self.close_connection = True
            return
        path = os.path.realpath(os.path.join(ROOT, rest))
        if not path.startswith(ROOT + os.sep) or not os.path.isfile(path):
            self.send_response(404)
            self.send_header("Content-Length", "0")
            self.end_headers()
            return
        with open(path, "rb") as f:
            data = f.read()
        self.send_response(200)
        self.send_header("Content-Type", "application/octet-stream")
        try:
            if mode == "chunked":
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                third = max(1, len(data) // 3)
                for piece in (data[:third], data[third:2 * third], data[2 * third:]):
                    if piece:
                        self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                        self.wfile.flush()
                self.wfile.write(b"0\r\n\r\n")
                return
            self.send_header("Content-Length", str(len(data)))
            self.end_headers()
            if mode == "trickle":
                for i in range(len(data)):
                    self.wfile.write(data[i:i + 1])
                    self.wfile.flush()
                    time.sleep(0.02)
            elif mode == "stall":
                self.wfile.write(data[:16])
                self.wfile.flush()
                time.sleep(120)
            else:
                self.wfile.write(data)
        except (BrokenPipeError, ConnectionResetError):
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
if len(sys.argv) > 3:
    import ssl
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print("port=%d" % server.server_address[1], flush=True)
server.serve_forever()
