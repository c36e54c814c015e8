// Keeps one build of the site for play with no network. The page names every
// file of its build with the build's version (?v=...), and each build keeps
// its files in a cache of its own: a page is only ever served files of its
// own build, and a new build, once installed, deletes the others' caches.
'use strict';

const BUILD = '@BUILD@';
const CACHE = 'piyorakku-' + BUILD;
const FILES = [@CACHED_FILES@];

// Files the page already kept (download.js) are not fetched again.
self.addEventListener('install', event => {
  event.waitUntil((async () => {
    const cache = await caches.open(CACHE);
    for (const file of FILES) {
      if (!(await cache.match(file))) await cache.add(new Request(file, {cache: 'reload'}));
    }
    await self.skipWaiting();
  })());
});

self.addEventListener('activate', event => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith('piyorakku-') && name !== CACHE) await caches.delete(name);
    }
    await self.clients.claim();
  })());
});

self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET') return;
  if (request.mode === 'navigate') {
    // The page from the network first, so a new build shows at the next
    // visit; with no network, this build's.
    event.respondWith(fetch(request).catch(async () => {
      const page = await (await caches.open(CACHE)).match('./');
      return page || Response.error();
    }));
    return;
  }
  event.respondWith((async () => (await (await caches.open(CACHE)).match(request)) || fetch(request))());
});
