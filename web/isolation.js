// The site's service worker. It serves the site with the two headers that
// make the page cross-origin isolated (shared memory, so the program's
// threads can run), for static hosting that cannot set headers itself, and
// keeps every file of both pages in a cache of this build, so that the
// pages open and compute with no network once visited.
//
// The build writes the version (the program's version and a hash of the
// site's files) and the list of files (web/site_cache.cmake): a new build
// is a new worker, which fills a new cache on the next visit and drops the
// old one.
'use strict';

const cachePrefix = 'velocity_profile-';
const cacheName = cachePrefix + '@SITE_VERSION@';
const siteFiles = ['./', @SITE_FILES@];

self.addEventListener('install', (event) => {
  // Past the browser's HTTP cache, which may still hold the last build's files.
  event.waitUntil(caches.open(cacheName)
    .then((cache) => cache.addAll(siteFiles.map((file) => new Request(file, { cache: 'reload' }))))
    .then(() => self.skipWaiting()));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith(cachePrefix) && name !== cacheName)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

function withIsolationHeaders(response) {
  if (response.status === 0) return response;
  const headers = new Headers(response.headers);
  headers.set('Cross-Origin-Embedder-Policy', 'require-corp');
  headers.set('Cross-Origin-Opener-Policy', 'same-origin');
  return new Response(response.body, { status: response.status, statusText: response.statusText, headers });
}

// The site's files from this build's cache; anything else from the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.cache === 'only-if-cached' && request.mode !== 'same-origin') return;
  const cached = request.method === 'GET'
    ? caches.open(cacheName).then((cache) => cache.match(request, { ignoreSearch: true }))
    : Promise.resolve(undefined);
  event.respondWith(cached.then((response) => response || fetch(request)).then(withIsolationHeaders));
});
