// The browser build's memory in Debian's headless Chromium over many screen changes, on a phone's
// screen (a 2x display, where the pictures are big): the wasm memory after N and after 3N trips
// from the home screen to the bricks screen and back by taps, the phone turned a little each time
// (a resize: every picture of the window's size is made anew). Flat when nothing leaks.
//   node bench/web_page_memory.mjs [DIST] [N]
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import http from 'node:http';
import path from 'node:path';

const require = createRequire(path.resolve(process.env.GRAINFIT_WEB_TOOLS ?? 'build-web/tools', 'package.json'));
const puppeteer = require('puppeteer-core');
const dist = path.resolve(process.argv[2] ?? 'build-web/dist');
const trips = Number(process.argv[3] ?? 8);

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
const server = http.createServer((req, res) => {
  const name = new URL(req.url, 'http://x').pathname.replace(/^\/$/, '/index.html');
  try {
    const body = readFileSync(path.join(dist, path.basename(name)));
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] ?? 'application/octet-stream' }).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: 'new',
  args: ['--no-sandbox', '--run-all-compositor-stages-before-draw', '--window-size=540,960'],
});
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 540, height: 960, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  const scene = async (name) => {
    const end = Date.now() + 20000;
    while (!log.some((l) => l.includes(`"${name}" loaded`))) {
      if (Date.now() > end) throw new Error(`${name} never loaded`);
      await sleep(50);
    }
    log.length = 0;
    await sleep(900);
  };
  await page.goto(`http://127.0.0.1:${server.address().port}/`, { waitUntil: 'load' });
  await scene('HomeScene');
  const canvas = await page.evaluate(() => `${Module.canvas.width}x${Module.canvas.height}`);
  const heap = () => page.evaluate(() => Module.HEAP8.length / 1048576);
  let turn = 0;
  const trip = async () => {
    turn ^= 1;
    await page.setViewport({ width: 540, height: 960 - 40 * turn, deviceScaleFactor: 2, hasTouch: true, isMobile: true });
    await sleep(300);
    await page.touchscreen.tap(270, 636);  // Bricks
    await scene('ClassicScene');
    await page.touchscreen.tap(54, 54);  // pause
    await sleep(700);
    await page.touchscreen.tap(210, 590);  // the pause panel's home button
    await scene('HomeScene');
  };
  const start = await heap();
  for (let i = 0; i < trips; ++i) await trip();
  const after = await heap();
  for (let i = 0; i < 2 * trips; ++i) await trip();
  const end = await heap();
  console.log(`canvas ${canvas}: wasm memory ${start.toFixed(1)} MB at the start, ${after.toFixed(1)} MB after ${trips} trips, ` +
    `${end.toFixed(1)} MB after ${3 * trips}`);
} finally {
  await browser.close();
  server.close();
}
