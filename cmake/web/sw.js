// Keeps the game's own files so it starts and plays without a network. Only those: the
// database's REST interface and the sign-in always go to the network (and the game says it is
// offline when they fail). Each build gets a cache of its own; the older ones go on activate.
const BUILD = '__BUILD__';
const CACHE = 'grainfit-' + BUILD;
const FILES = ['./', 'index.html', 'grainfit.js', 'grainfit.wasm', 'grainfit.data', 'manifest.webmanifest',
  'icon-192.png', 'icon-512.png'];
const LATE = 'late/';  // fetched by the game after the start: kept as they come

self.addEventListener('install', (event) => {
  // Checked with the server, not downloaded again: the page has just fetched them.
  event.waitUntil(caches.open(CACHE).then((cache) =>
    cache.addAll(FILES.map((f) => new Request(f, { cache: 'no-cache' })))));
});

self.addEventListener('activate', (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((n) => n.startsWith('grainfit-') && n !== CACHE)
      .map((n) => caches.delete(n))))
    .then(() => self.clients.claim()));
});

// The game's file a request names, relative to the page; null for anything else.
function gameFile(request) {
  if (request.method !== 'GET') return null;
  const url = new URL(request.url);
  const scope = new URL(self.registration.scope);
  if (url.origin !== scope.origin || !url.pathname.startsWith(scope.pathname) || url.search) return null;
  const name = url.pathname.slice(scope.pathname.length) || './';
  if (FILES.includes(name) || (name.startsWith(LATE) && !name.includes('..'))) return name;
  return null;
}

self.addEventListener('fetch', (event) => {
  const name = gameFile(event.request);
  if (!name) return;  // the network's, untouched
  event.respondWith(caches.open(CACHE).then((cache) =>
    cache.match(event.request, { ignoreVary: true }).then((kept) => kept || fetch(event.request).then((answer) => {
      if (answer.ok && answer.status === 200) cache.put(event.request, answer.clone());
      return answer;
    }))));
});
