#!/usr/bin/env python3
"""A local HTTP listener for the web-hook recipe's test: takes one POST on
127.0.0.1, answers 200, and writes what the post held into OUT (by a
temporary name and rename): the form's payload field, decoded, then its
text. Prints the port it listens on, then serves.

    webhook_listener.py OUT
"""
import http.server
import json
import os
import sys
import urllib.parse

out = sys.argv[1]


class Hook(http.server.BaseHTTPRequestHandler):
    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        fields = urllib.parse.parse_qs(body.decode("ascii"), strict_parsing=True)
        payload = json.loads(fields["payload"][0])
        self.send_response(200)
        self.end_headers()
        with open(out + ".new", "w", encoding="utf-8") as f:
            f.write(self.headers.get("Content-Type", "") + "\n" + payload["text"])
        os.rename(out + ".new", out)

    def log_message(self, *args):
        pass


server = http.server.HTTPServer(("127.0.0.1", 0), Hook)
server.timeout = 30  # a test that never posts does not leave it behind
print(server.server_address[1], flush=True)
server.handle_request()
