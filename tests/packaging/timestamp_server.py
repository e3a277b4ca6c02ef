#!/usr/bin/env python3
"""An RFC 3161 time stamp server on the loopback interface, for the signing
tests: each POSTed time stamp query is answered by `openssl ts -reply` with
the configuration given, which names the time stamping key and
certificate. It listens on 127.0.0.1 at a port the system picks, writes that
port to a file once it listens, and ends when killed, or by itself after the
given number of seconds so that a test that dies cannot leave it behind.

Usage: timestamp_server.py <openssl ts configuration> <port file> <seconds>"""

import http.server
import subprocess
import sys
import tempfile
import threading
from pathlib import Path


class TimeStamping(http.server.BaseHTTPRequestHandler):
    config = None

    def do_POST(self):  # noqa: N802 (the name http.server calls)
        query = self.rfile.read(int(self.headers.get("Content-Length", 0)))
        with tempfile.TemporaryDirectory() as directory:
            query_file, reply_file = Path(directory, "query.tsq"), Path(directory, "reply.tsr")
            query_file.write_bytes(query)
            made = subprocess.run(["openssl", "ts", "-reply", "-config", self.config,
                                   "-queryfile", str(query_file), "-out", str(reply_file)],
                                  capture_output=True, text=True, check=False)
            if made.returncode != 0:
                self.send_error(500, "openssl ts -reply failed", made.stderr)
                return
            reply = reply_file.read_bytes()
        self.send_response(200)
        self.send_header("Content-Type", "application/timestamp-reply")
        self.send_header("Content-Length", str(len(reply)))
        self.end_headers()
        self.wfile.write(reply)

    def log_message(self, format, *args):  # noqa: A002 (http.server's name)
        sys.stderr.write(f"timestamp_server: {self.command} {self.path}: {format % args}\n")


def main():
    if len(sys.argv) != 4:
        sys.exit(__doc__)
    TimeStamping.config = sys.argv[1]
    server = http.server.HTTPServer(("127.0.0.1", 0), TimeStamping)
    timer = threading.Timer(float(sys.argv[3]), server.shutdown)
    timer.daemon = True
    timer.start()
    # Whole or not at all: the test reads the file as soon as it appears.
    port_file = Path(sys.argv[2])
    partial = port_file.with_name(port_file.name + ".partial")
    partial.write_text(f"{server.server_address[1]}\n", encoding="utf-8")
    partial.replace(port_file)
    server.serve_forever()


if __name__ == "__main__":
    main()
