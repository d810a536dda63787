// The browser build's start, measured in Debian's headless Chromium: the bytes that came over the
// network (compressed, headers included) before the home screen's first frame, the time from the
// page's request to that frame, and the wasm time of busy frames (the falling bricks), each frame
// timed inside the page around the game's main loop.
// Then the same page again offline, from its service worker's copy.
//   node bench/web_start.mjs DIST [SHOTS_DIR]
// DIST is served by the desktop build's grainfit-db --web (build/grainfit-db, or GRAINFIT_DB).
import { createRequire } from 'node:module';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import { spawn } from 'node:child_process';
import { fileURLToPath } from 'node:url';
import path from 'node:path';

const require = createRequire(path.resolve(process.env.GRAINFIT_WEB_TOOLS ?? 'build-web/tools', 'package.json'));
const puppeteer = require('puppeteer-core');

const [dist, shots] = process.argv.slice(2);
if (!dist) {
  console.error('usage: web_start.mjs DIST [SHOTS_DIR]');
  process.exit(2);
}

// The page comes from grainfit-db --web (its gzip copies, tags and 304s), through a loopback relay
// of this script that counts the bytes the server sends, headers included.
const root = path.resolve(dist);
const here = path.dirname(fileURLToPath(import.meta.url));
const db = process.env.GRAINFIT_DB ?? path.join(here, '..', 'build', 'grainfit-db');
if (!fs.existsSync(db)) {
  console.error(`no grainfit-db at ${db}: build the desktop tree first, or set GRAINFIT_DB`);
  process.exit(2);
}
const data = fs.mkdtempSync(path.join(os.tmpdir(), 'grainfit-web-start-'));
const dbServer = spawn(db, ['--listen', '127.0.0.1:0', '--web', root, '--data', data,
  '--rules', path.join(here, '..', 'resources', 'rules.json')], { stdio: ['ignore', 'pipe', 'inherit'] });
const dbPort = await new Promise((resolve, reject) => {
  let said = '';
  dbServer.stdout.on('data', (d) => {
    said += d;
    const m = said.match(/listening on http:\/\/127\.0\.0\.1:(\d+)/);
    if (m) resolve(Number(m[1]));
  });
  dbServer.on('exit', (c) => reject(new Error(`grainfit-db stopped (${c}) before it listened`)));
});
let served = 0;  // bytes the server sent, headers included
const relay = net.createServer((client) => {
  const upstream = net.connect(dbPort, '127.0.0.1');
  client.pipe(upstream);
  upstream.on('data', (d) => { served += d.length; });
  upstream.pipe(client);
  const end = () => { client.destroy(); upstream.destroy(); };
  client.on('error', end);
  upstream.on('error', end);
  client.on('close', end);
  upstream.on('close', end);
});
await new Promise((r) => relay.listen(0, '127.0.0.1', r));
const origin = `http://127.0.0.1:${relay.address().port}/`;

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: 'new',
  args: ['--no-sandbox', '--run-all-compositor-stages-before-draw', '--autoplay-policy=no-user-gesture-required'],
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
let code = 0;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 540, height: 960 });
  page.on('pageerror', (e) => console.error(`[page error] ${e.message}`));
  page.on('console', (m) => { if (process.env.BENCH_VERBOSE) console.log(`[page] ${m.text()}`); });
  // Each main-loop pass timed, and the end of the first pass after the home scene loaded.
  await page.evaluateOnNewDocument(() => {
    const bench = (window.__bench = { frames: [], homeAt: 0, log: [] });
    let module;
    Object.defineProperty(window, 'Module', {
      configurable: true,
      get() { return module; },
      set(m) {
        module = m;
        let home = false, begun = 0;
        const watch = (say) => (text) => {
          if (String(text).includes('"HomeScene" loaded')) home = true;
          bench.log.push(String(text));
          say(text);
        };
        m.print = watch(m.print);
        m.printErr = watch(m.printErr);
        m.preMainLoop = () => { begun = performance.now(); };
        m.postMainLoop = () => {
          const now = performance.now();
          bench.frames.push([begun, now - begun]);
          if (home && !bench.homeAt) bench.homeAt = now;
        };
      },
    });
  });
  await page.goto(origin, { waitUntil: 'load' });
  await page.waitForFunction(() => window.__bench.homeAt > 0, { timeout: 30000 });
  const start = await page.evaluate(() => {
    const at = window.__bench.homeAt;
    const nav = performance.getEntriesByType('navigation')[0];
    let bytes = nav.transferSize, files = 1;
    const late = [];
    for (const r of performance.getEntriesByType('resource')) {
      if (r.responseEnd <= at) {
        bytes += r.transferSize;
        files += 1;
      } else late.push(r.name.replace(location.origin, ''));
    }
    return { at, bytes, files, late };
  });
  console.log(`home screen's first frame: ${start.at.toFixed(0)} ms after the page was asked for (budget 1500 ms)`);
  console.log(`downloaded before it: ${(start.bytes / 1e6).toFixed(2)} MB compressed in ${start.files} files (budget 8 MB)`);
  if (start.late.length) console.log(`still coming then: ${start.late.join(', ')}`);
  if (shots) await page.screenshot({ path: path.join(shots, 'web-first-frame.png') });

  // The music comes after the first frame; wait for it, then count everything the visit fetched.
  await page.waitForFunction(() => window.__bench.log.some((l) => l.includes('m_game_bg.wav arrived')), { timeout: 30000 })
    .catch(() => console.log('the music did not arrive within 30 s'));
  // Counted by the server: the service worker's own requests do not show in the page's timings.
  await sleep(500);
  console.log(`the whole visit with the music, as the server sent it: ${(served / 1e6).toFixed(2)} MB, headers included`);

  // The falling bricks: the mode's button, then frames with a brick falling and being moved.
  // The home screen's buttons slide in: the tap is tried again until the mode's scene loads.
  const before = await page.evaluate(() => window.__bench.frames.length);
  const loaded = () => page.evaluate(() => window.__bench.log.some((l) => l.includes('"ClassicScene" loaded')));
  for (let i = 0; i < 5 && !(await loaded()); ++i) {
    await page.touchscreen.tap(270, 636);
    await sleep(1000);
  }
  if (!(await loaded())) throw new Error('the falling bricks never opened');
  await sleep(500);
  const from = await page.evaluate(() => window.__bench.frames.length);
  for (let i = 0; i < 12; ++i) {
    await page.keyboard.press(i % 3 === 0 ? 'ArrowLeft' : i % 3 === 1 ? 'ArrowRight' : 'ArrowUp');
    await sleep(150);
  }
  await page.keyboard.press('Space');
  await sleep(2000);
  if (shots) await page.screenshot({ path: path.join(shots, 'web-bricks.png') });
  const times = await page.evaluate((n) => window.__bench.frames.slice(n).map((f) => f[1]), from);
  times.sort((a, b) => a - b);
  const at = (q) => times[Math.min(times.length - 1, Math.floor(q * times.length))];
  console.log(`falling bricks: ${times.length} frames (${from - before} opening the mode); wasm time per frame ` +
    `median ${at(0.5).toFixed(2)} ms, 95th ${at(0.95).toFixed(2)} ms, most ${times[times.length - 1].toFixed(2)} ms (budget 4 ms)`);

  // A second visit without a network: the service worker's copy starts the game, music included.
  await page.waitForFunction(() => navigator.serviceWorker?.controller, { timeout: 10000 });
  await page.setOfflineMode(true);
  const sentBefore = served;
  await page.reload({ waitUntil: 'load' });
  await page.waitForFunction(() => window.__bench.homeAt > 0, { timeout: 30000 });
  const offlineAt = await page.evaluate(() => window.__bench.homeAt);
  const music = await page.waitForFunction(() => window.__bench.log.some((l) => l.includes('m_game_bg.wav arrived')),
    { timeout: 10000 }).then(() => 'with its music', () => 'without its music');
  console.log(`offline, from the service worker's copy: home screen's first frame ${offlineAt.toFixed(0)} ms after ` +
    `the page was asked for, ${music}; ${served - sentBefore} bytes from the server`);
} catch (e) {
  console.error(e.message);
  code = 1;
} finally {
  await browser.close();
  relay.close();
  dbServer.kill();
  fs.rmSync(data, { recursive: true, force: true });
}
process.exit(code);
