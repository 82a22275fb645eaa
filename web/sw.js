// Keeps the disk's files, so that once visited the page opens without a
// connection. Each file is fetched from the server when it can be (so a new
// version shows at once) and kept; without a connection the kept copy
// answers.
'use strict';

var store = 'florisong';
var files = ['./', 'index.html', 'page.js', 'page.css', 'manifest.webmanifest',
  'icon-48.png', 'icon-192.png', 'icon-512.png',
  'index.js', 'index.wasm', 'index-nosimd.js', 'index-nosimd.wasm'];

self.addEventListener('install', function (event) {
  event.waitUntil(caches.open(store).then(function (cache) { return cache.addAll(files); })
    .then(function () { return self.skipWaiting(); }));
});

self.addEventListener('activate', function (event) {
  event.waitUntil(self.clients.claim());
});

self.addEventListener('fetch', function (event) {
  var request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== location.origin) return;
  event.respondWith(fetch(request).then(function (answer) {
    if (answer.ok) {
      var copy = answer.clone();
      caches.open(store).then(function (cache) { cache.put(request, copy); });
    }
    return answer;
  }, function () {
    return caches.match(request, { ignoreSearch: true }).then(function (kept) {
      return kept || Response.error();
    });
  }));
});
