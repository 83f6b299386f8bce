// SPDX-License-Identifier: GPL-2.0-or-later
// The page's service worker: it keeps one build's files in a cache named
// after their contents, so that the game loads and plays with no network once
// the page has been visited, and a new build's files never mix with an old
// one's. The build writes the name and the list in (site_worker.cmake).
const CACHE = 'cubefall-@CUBEFALL_SITE_HASH@';
const FILES = [@CUBEFALL_SITE_FILES@];

self.addEventListener('install', (event) => {
  // Straight from the server: the browser's own cache may still hold files
  // of the build before.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((file) => new Request(file, { cache: 'reload' })))));
});

// The caches of earlier builds go once this one is in charge.
self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names
      .filter((name) => name.startsWith('cubefall-') && name !== CACHE)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// A new build waits until the page, between games, lets it take over.
self.addEventListener('message', (event) => {
  if (event.data === 'take-over') self.skipWaiting();
});

// The site's files from this build's cache; the page's address with a query
// (?seed=N) is the page itself. Anything else goes to the network.
self.addEventListener('fetch', (event) => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then((cache) => cache.match(request, { ignoreSearch: request.mode === 'navigate' }))
    .then((kept) => kept || fetch(request)));
});
