// Runs the browser build's headless game under node (commands on standard input) and prints, at
// its end, the size of its wasm memory, which only ever grows: what bench/web_memory.sh compares.
//   node --no-experimental-fetch bench/web_heap.cjs DIST [FLAG...] < script
const path = require('node:path');
const dist = path.resolve(process.argv[2] ?? 'build-web/dist');
// node 20 has no navigator, where SDL reads the preferred languages.
if (typeof navigator === 'undefined') globalThis.navigator = { languages: ['en-US'], language: 'en-US' };
process.chdir(dist);  // the data file is found beside the page
process.argv = [process.argv[0], path.join(dist, 'grainfit.js'), '--headless', '--script', '-', ...process.argv.slice(3)];
const game = require(path.join(dist, 'grainfit.js'));
process.on('exit', () => console.error(`wasm memory: ${(game.HEAP8.length / 1048576).toFixed(1)} MB`));
