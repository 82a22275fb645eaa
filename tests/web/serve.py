#!/usr/bin/env python3
"""Serves a directory on 127.0.0.1 for the browser tests, as a plain static
server would, with what a test needs to change about it:
  serve.py DIR [--csp POLICY] [--hide NAME]... [--type NAME=MIME]...
--csp sends a Content-Security-Policy header with every answer, --hide
answers 404 for a file that is there, --type serves a file as another MIME
type (a wrongly set-up server). Prints the port it listens on, then serves
until it is ended."""
import argparse
import functools
import http.server
import sys

parser = argparse.ArgumentParser()
parser.add_argument('dir')
parser.add_argument('--csp')
parser.add_argument('--hide', action='append', default=[])
parser.add_argument('--type', action='append', default=[])
args = parser.parse_args()
types = dict(t.split('=', 1) for t in args.type)


class Handler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *a):
        pass

    def name(self):
        return self.path.split('?')[0].lstrip('/') or 'index.html'

    def send_head(self):
        if self.name() in args.hide:
            self.send_error(404)
            return None
        return super().send_head()

    def guess_type(self, path):
        return types.get(self.name()) or super().guess_type(path)

    def end_headers(self):
        if args.csp:
            self.send_header('Content-Security-Policy', args.csp)
        super().end_headers()


server = http.server.ThreadingHTTPServer(
    ('127.0.0.1', 0), functools.partial(Handler, directory=args.dir))
print(server.server_address[1], flush=True)
server.serve_forever()
