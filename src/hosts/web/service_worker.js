// Keeps one build of the page's files so that the game starts with no network. The build makes
// this file with the names of its files and their SHA-256 sums: a new build is a new worker,
// which fills a cache of its own, checks every file it fetched against its sum (so a cache
// never holds two builds' files), and only then takes over and drops the old cache.
'use strict';
const files = @TOLV_SITE_FILES@;
const scope = self.registration.scope;
// Per folder: another copy of the game elsewhere on the same server keeps its own files.
const cachePrefix = 'tolv ' + scope + ' ';
const cacheName = cachePrefix + '@TOLV_SITE_BUILD@';

const hex = buffer => Array.from(new Uint8Array(buffer), b => b.toString(16).padStart(2, '0'))
                           .join('');

async function fill() {
  const cache = await caches.open(cacheName);
  try {
    await Promise.all(Object.entries(files).map(async ([name, sum]) => {
      const response = await fetch(new Request(name, {cache: 'reload'}));
      if (!response.ok) throw new Error(name + ': ' + response.status + ' ' + response.statusText);
      const bytes = await response.clone().arrayBuffer();
      if (hex(await crypto.subtle.digest('SHA-256', bytes)) !== sum) {
        throw new Error(name + ' is not this build\'s');
      }
      await cache.put(name, response);
    }));
  } catch (e) {
    await caches.delete(cacheName);
    throw e;
  }
}

self.addEventListener('install', event => {
  event.waitUntil(fill().then(() => self.skipWaiting()));
});

self.addEventListener('activate', event => {
  event.waitUntil((async () => {
    for (const name of await caches.keys()) {
      if (name.startsWith(cachePrefix) && name !== cacheName) await caches.delete(name);
    }
  })());
});

// The build's files come from the cache (the address's query is the page's, not the file's);
// anything else, or a file the cache lost, from the network.
self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  const base = new URL(scope);
  if (url.origin !== base.origin || !url.pathname.startsWith(base.pathname)) return;
  const name = url.pathname.slice(base.pathname.length) || 'index.html';
  if (!Object.hasOwn(files, name)) return;
  event.respondWith(caches.open(cacheName)
                      .then(cache => cache.match(name))
                      .then(found => found || fetch(request)));
});
