// Both pages run code with threads, which share memory, which the browser
// allows only in a cross-origin-isolated page: the server sends the headers
// for it (tools/serve_web.py), or the service worker adds them
// (isolation.js). startIsolated calls load once the page is isolated, or
// installs the service worker and loads the page once more under it.
'use strict';

function startIsolated(load, showMessage) {
  if (window.crossOriginIsolated) {
    sessionStorage.removeItem('isolation-tried');
    load();
    return;
  }
  const tried = sessionStorage.getItem('isolation-tried') === '1';
  if (!('serviceWorker' in navigator) || !window.isSecureContext || tried) {
    showMessage('This page needs a cross-origin-isolated context (shared memory for the program\'s threads). ' +
                'Serve it with tools/serve_web.py, over HTTPS, or from localhost.');
    return;
  }
  sessionStorage.setItem('isolation-tried', '1');
  navigator.serviceWorker.register('isolation.js').then(() => navigator.serviceWorker.ready)
    .then(() => window.location.reload())
    .catch((error) => showMessage('The service worker could not be installed: ' + error));
}
