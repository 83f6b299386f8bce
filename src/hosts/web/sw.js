// SPDX-License-Identifier: GPL-2.0-or-later
// The page's service worker: it keeps one build's files in a cache named
// after their contents, so that the game loads and plays with no network once
// the page has been visited, and a new build's files never mix with an old
// one's. The build writes the name and the list in (site_worker.cmake): each
// file with the SHA-256 digest of this build's copy of it.
const CACHE = 'cubefall-@CUBEFALL_SITE_HASH@';
const FILES = [@CUBEFALL_SITE_FILES@];

const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
const digestOf = (bytes) => crypto.subtle.digest('SHA-256', bytes).then(hex);

// A file as fetched, with its bytes read, or null when the answer is no
// file (nothing kept, an error page).
function fetched(request) {
  return fetch(request).then((response) => (response.ok
    ? response.arrayBuffer().then((bytes) => ({ bytes, type: response.headers.get('content-type') }))
    : null), () => null);
}

// A file the page has just loaded, from the browser's own cache and never
// from the network: kept only when it is this build's. The browser may hold
// an older build's copy of a file, or the page may have been served by one.
function reused(address, digest) {
  return fetched(new Request(address, { cache: 'only-if-cached', mode: 'same-origin' }))
    .then((file) => (file ? digestOf(file.bytes).then((got) => (got === digest ? file : null)) : null));
}

// A file from the server itself, which must be this build's: a server that
// has meanwhile been given another build fails the install, and the next
// visit installs that build's worker whole.
function fresh(name, digest) {
  return fetched(new Request(name, { cache: 'reload' })).then((file) => {
    if (!file) throw new Error(`cubefall: ${name} could not be fetched`);
    return digestOf(file.bytes).then((got) => {
      if (got !== digest) throw new Error(`cubefall: the server's ${name} is another build's`);
      return file;
    });
  });
}

// The page itself was loaded at its own address, perhaps with a query
// (?seed=N): what the browser keeps of it is kept under that address.
function pageAddresses() {
  return self.clients.matchAll({ type: 'window', includeUncontrolled: true })
    .then((pages) => pages.map((page) => page.url).filter((url) => new URL(url).origin === self.location.origin));
}

// Each file once: what the page has loaded is taken from the browser's
// cache, the rest from the server, and the files alike in content (the
// folder and index.html) are fetched together.
function gather(pages) {
  const byDigest = new Map();
  for (const entry of FILES) {
    const name = entry[0];
    const digest = entry[1];
    if (byDigest.has(digest)) byDigest.get(digest).push(name);
    else byDigest.set(digest, [name]);
  }
  const pageDigest = FILES[0][1];
  return Promise.all([...byDigest].map((kind) => {
    const digest = kind[0];
    const names = kind[1];
    const addresses = names.concat(digest === pageDigest ? pages : []);
    const look = (i) => (i === addresses.length ? fresh(names[0], digest)
      : reused(addresses[i], digest).then((file) => file || look(i + 1)));
    return look(0).then((file) => names.map((name) => [name, file]));
  })).then((lists) => lists.flat());
}

// The cache is made only once every file is this build's.
self.addEventListener('install', (event) => {
  event.waitUntil(pageAddresses().then(gather).then((files) => caches.open(CACHE).then((cache) =>
    Promise.all(files.map((kept) => cache.put(kept[0], new Response(kept[1].bytes,
      { headers: kept[1].type ? { 'content-type': kept[1].type } : {} })))))));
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
