// Both pages' start. The pages run code with threads, which share memory,
// which the browser allows only in a cross-origin-isolated page: the server
// sends the headers for it (tools/serve_web.py), or the site's service
// worker adds them (isolation.js). The same worker keeps the site's files
// for use with no network, so it is installed in either case.
// startIsolated calls load once the page is isolated, or installs the
// service worker and loads the page once more under it.
'use strict';

// The site's service worker, registered (or found) once. The body's
// data-offline is "ready" once a worker with a full copy of the site is
// active. The worker's script is always checked with the server, whatever
// the server says about caching it, so that a new build is seen on the
// next visit.
function registerSiteWorker() {
  return navigator.serviceWorker.register('isolation.js', { updateViaCache: 'none' }).then((registration) => {
    navigator.serviceWorker.ready.then(() => { document.body.dataset.offline = 'ready'; });
    return registration;
  });
}

function startIsolated(load, showMessage) {
  const workersAllowed = 'serviceWorker' in navigator && window.isSecureContext;
  if (window.crossOriginIsolated) {
    sessionStorage.removeItem('isolation-tried');
    load();
    // The page runs without it; only the copy for use offline is missed.
    if (workersAllowed) registerSiteWorker().catch((error) => console.warn('No copy for use offline: ' + error));
    return;
  }
  const tried = sessionStorage.getItem('isolation-tried') === '1';
  if (!workersAllowed || tried) {
    showMessage('This page needs a cross-origin-isolated context (shared memory for the program\'s threads). ' +
                'Serve it with tools/serve_web.py, over HTTPS, or from localhost.');
    return;
  }
  sessionStorage.setItem('isolation-tried', '1');
  registerSiteWorker().then((registration) => {
    // A worker that cannot copy the site is dropped, and never becomes ready.
    const installing = registration.installing;
    if (installing) {
      installing.addEventListener('statechange', () => {
        if (installing.state === 'redundant') showMessage('The service worker could not copy the site: reload to try again.');
      });
    }
    return navigator.serviceWorker.ready;
  }).then(() => window.location.reload())
    .catch((error) => showMessage('The service worker could not be installed: ' + error));
}
