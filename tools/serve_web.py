#!/usr/bin/env python3
"""Serves the web build's site folder (build-web/site: the pages, their
scripts, the wasm and the workers, nothing else) on 127.0.0.1 with the
headers that make the page cross-origin isolated, which the program's
threads need.

    python3 tools/serve_web.py SITE_FOLDER [PORT]      (PORT 8080 by default)

Only regular files inside the folder are served: a folder (no listing), a
link that leads out of the folder and anything missing are 404. Each
connection has its own thread and a timeout, so a slow or idle client holds
only itself; a client that goes away is no error.
"""
import functools
import http.server
import os
import sys

# Seconds a connection may stay silent, reading or writing, before it is let go.
CONNECTION_TIMEOUT = 10


class SiteHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      '.wasm': 'application/wasm', '.js': 'text/javascript',
                      '.webmanifest': 'application/manifest+json'}
    timeout = CONNECTION_TIMEOUT

    def end_headers(self):
        self.send_header('Cross-Origin-Opener-Policy', 'same-origin')
        self.send_header('Cross-Origin-Embedder-Policy', 'require-corp')
        self.send_header('Cache-Control', 'no-cache')
        super().end_headers()

    def site_file(self):
        """The real path of the site's file that the request names, or None."""
        # translate_path drops the query and every '..', and joins to the folder.
        path = self.translate_path(self.path)
        if path.endswith('/'):
            path += 'index.html'
        try:
            site = os.path.realpath(self.directory)
            real = os.path.realpath(path)
            inside = os.path.commonpath([site, real]) == site
        except (OSError, ValueError):  # a NUL in the name, a name too long
            return None
        return real if inside and os.path.isfile(real) else None

    def send_head(self):
        path = self.site_file()
        if path is None:
            self.send_error(http.HTTPStatus.NOT_FOUND, 'File not found')
            return None
        try:
            file = open(path, 'rb')
        except OSError:
            self.send_error(http.HTTPStatus.NOT_FOUND, 'File not found')
            return None
        try:
            status = os.fstat(file.fileno())
            self.send_response(http.HTTPStatus.OK)
            self.send_header('Content-Type', self.guess_type(path))
            self.send_header('Content-Length', str(status.st_size))
            self.send_header('Last-Modified', self.date_time_string(status.st_mtime))
            self.end_headers()
            return file
        except BaseException:
            file.close()
            raise


class SiteServer(http.server.ThreadingHTTPServer):
    # Connections waiting to be taken: a burst beyond the usual 5 would have
    # its connections dropped, and their clients try again only seconds later.
    request_queue_size = 1024

    def handle_error(self, request, client_address):
        # A client gone (reset, broken pipe) or silent past the timeout is no
        # fault of the server's, and no traceback.
        if isinstance(sys.exc_info()[1], (ConnectionError, TimeoutError)):
            return
        super().handle_error(request, client_address)


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    folder = sys.argv[1]
    if not os.path.isdir(folder):
        sys.exit(f'serve_web.py: {folder}: no such folder (build the page first: bash tools/web.sh)')
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 8080
    handler = functools.partial(SiteHandler, directory=folder)
    with SiteServer(('127.0.0.1', port), handler) as server:
        print(f'Serving {folder} at http://127.0.0.1:{server.server_address[1]}/', flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass


if __name__ == '__main__':
    main()
