#!/usr/bin/env python3
"""The page's server (tools/serve_web.py) run as a program on a small site
folder of its own, beside a build tree's files it must never hand out.

    python3 tests/web/serve_web_test.py SERVE_WEB_PY [TEST_NAME...]
"""
import http.client
import os
import shutil
import socket
import struct
import subprocess
import sys
import tempfile
import time
import unittest

SERVER = None  # the script under test, from the command line

# Deadlines are what a quiet machine needs ten times over, for a loaded
# 2-core machine: a socket's wait, and 200 clients with one request after them.
DEADLINE = 30
BURST_DEADLINE = 15


class SiteServer(unittest.TestCase):
    def setUp(self):
        self.root = tempfile.mkdtemp(prefix='vp-serve-')
        # build-web/ as the web build leaves it: its cache and other files
        # beside site/, the folder served.
        self.site = os.path.join(self.root, 'site')
        os.makedirs(os.path.join(self.site, 'icons'))
        self.write('CMakeCache.txt', 'CMAKE_BUILD_TYPE:STRING=Release\n')
        self.write('secret/key.txt', 'not for the page\n')
        self.write('site/index.html', '<title>page</title>\n')
        self.write('site/page.js', 'let page;\n')
        self.write('site/velocity_profile.wasm', '\0asm')
        self.write('site/icons/icon.svg', '<svg/>\n')
        os.symlink(os.path.join(self.root, 'CMakeCache.txt'), os.path.join(self.site, 'cache.txt'))
        os.symlink(os.path.join(self.root, 'secret'), os.path.join(self.site, 'secret'))
        os.symlink('page.js', os.path.join(self.site, 'page_link.js'))
        self.log = open(os.path.join(self.root, 'server.log'), 'w+')
        self.server = subprocess.Popen([sys.executable, SERVER, self.site, '0'], stdout=subprocess.PIPE,
                                       stderr=self.log, text=True)
        line = self.server.stdout.readline()
        self.assertIn('http://127.0.0.1:', line)
        self.port = int(line.rsplit(':', 1)[1].strip('/\n'))

    def tearDown(self):
        self.server.kill()
        self.server.wait()
        self.server.stdout.close()
        self.log.close()
        shutil.rmtree(self.root)

    def write(self, name, text):
        path = os.path.join(self.root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, 'w') as file:
            file.write(text)

    def get(self, path):
        connection = http.client.HTTPConnection('127.0.0.1', self.port, timeout=DEADLINE)
        try:
            connection.request('GET', path)
            response = connection.getresponse()
            return response.status, response.headers, response.read()
        finally:
            connection.close()

    def server_log(self):
        self.log.seek(0)
        return self.log.read()

    def test_serves_the_site_files_with_the_isolation_headers(self):
        cases = [  # path, body, type
            ('/', b'<title>page</title>\n', 'text/html'),
            ('/index.html', b'<title>page</title>\n', 'text/html'),
            ('/page.js?v=2', b'let page;\n', 'text/javascript'),
            ('/velocity_profile.wasm', b'\0asm', 'application/wasm'),
            ('/icons/icon.svg', b'<svg/>\n', 'image/svg+xml'),
            ('/page_link.js', b'let page;\n', 'text/javascript'),  # a link that stays inside
        ]
        for path, body, kind in cases:
            with self.subTest(path=path):
                status, headers, data = self.get(path)
                self.assertEqual((status, data), (200, body))
                self.assertEqual(headers['Content-Type'], kind)
                self.assertEqual(headers['Cross-Origin-Opener-Policy'], 'same-origin')
                self.assertEqual(headers['Cross-Origin-Embedder-Policy'], 'require-corp')

    def test_refuses_listings_links_out_and_files_beside_the_site(self):
        for path in ['/icons/', '/icons', '/cache.txt', '/secret/key.txt', '/secret/', '/CMakeCache.txt',
                     '/../CMakeCache.txt', '/%2e%2e/CMakeCache.txt', '/icons/../../CMakeCache.txt',
                     '/missing.html', '/page.js%00', '/%00', '/' + 'a' * 5000]:
            with self.subTest(path=path):
                status, _, data = self.get(path)
                self.assertEqual(status, 404)
                self.assertNotIn(b'CMAKE_BUILD_TYPE', data)
                self.assertNotIn(b'not for the page', data)
                self.assertNotIn(b'icon.svg', data)

    def test_slow_and_vanishing_clients_leave_it_answering_and_quiet(self):
        # 200 clients: idle after connecting, gone half-way through the
        # request line, gone with a reset in the middle of the headers.
        idle = []
        started = time.monotonic()
        for i in range(200):
            client = socket.create_connection(('127.0.0.1', self.port), timeout=DEADLINE)
            self.addCleanup(client.close)
            if i % 3 == 0:
                idle.append(client)
            elif i % 3 == 1:
                client.sendall(b'GET /ind')
                client.close()
            else:
                client.sendall(b'GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n')
                client.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack('ii', 1, 0))
                client.close()
        status, _, data = self.get('/page.js')
        self.assertEqual((status, data), (200, b'let page;\n'))
        self.assertLess(time.monotonic() - started, BURST_DEADLINE)
        # The first idle client is let go after the server's timeout.
        try:
            let_go = idle[0].recv(1024) == b''
        except ConnectionResetError:
            let_go = True
        except TimeoutError:
            let_go = False
        for client in idle:
            client.close()
        self.assertEqual(self.get('/')[0], 200)
        self.assertEqual(self.server_log().count('Traceback'), 0)
        self.assertTrue(let_go, 'an idle client held its connection')

if __name__ == '__main__':
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    SERVER = sys.argv.pop(1)
    unittest.main()
