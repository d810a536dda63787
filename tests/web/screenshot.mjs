// Loads the browser build in Debian's headless Chromium, waits for the game's home screen and
// saves a screenshot of the page; given a point, then taps it and saves what follows.
//   node tests/web/screenshot.mjs URL OUT.png [X Y AFTER.png]
// puppeteer-core comes from npm (scripts/web puts it under build-web/tools); the browser is
// /usr/bin/chromium, never a download.
import { createRequire } from 'node:module';
import fs from 'node:fs';
import path from 'node:path';

const require = createRequire(path.resolve(process.env.GRAINFIT_WEB_TOOLS ?? 'build-web/tools', 'package.json'));
const puppeteer = require('puppeteer-core');

const [url, out, tapX, tapY, after] = process.argv.slice(2);
if (!url || !out || (tapX !== undefined && !after)) {
  console.error('usage: screenshot.mjs URL OUT.png [X Y AFTER.png]');
  process.exit(2);
}

// The canvas's own pixels: the compositor's screenshot can stall on a busy machine.
async function saveCanvas(page, file) {
  const data = await page.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
  fs.writeFileSync(file, Buffer.from(data.split(',')[1], 'base64'));
}

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: 'new',
  args: ['--no-sandbox', '--run-all-compositor-stages-before-draw', '--autoplay-policy=no-user-gesture-required'],
});
let code = 0;
try {
  const page = await browser.newPage();
  await page.setViewport({ width: 540, height: 960 });
  const started = Date.now();
  let homeAt = 0;
  page.on('console', (m) => {
    const text = m.text();
    if (!homeAt && text.includes('"HomeScene" loaded')) homeAt = Date.now();
    console.log(`[page] ${text}`);
  });
  page.on('pageerror', (e) => {
    console.error(`[page error] ${e.message}`);
    code = 1;
  });
  await page.goto(url, { waitUntil: 'load' });
  await page.waitForFunction(() => document.getElementById('status')?.hidden, { timeout: 30000 });
  // The home scene is told in the log; a few frames later it is on the canvas.
  const deadline = Date.now() + 30000;
  while (!homeAt && Date.now() < deadline) await new Promise((r) => setTimeout(r, 50));
  if (!homeAt) throw new Error('the home screen never loaded');
  await new Promise((r) => setTimeout(r, 1000));
  await saveCanvas(page, out);
  console.log(`home screen loaded ${homeAt - started} ms after the page was asked for; screenshot in ${out}`);
  if (after) {
    const x = Number(tapX), y = Number(tapY);
    if (!Number.isFinite(x) || !Number.isFinite(y)) throw new Error(`not a point: ${tapX} ${tapY}`);
    await page.touchscreen.tap(x, y);
    await new Promise((r) => setTimeout(r, 1500));
    await saveCanvas(page, after);
    console.log(`tapped ${x},${y}; screenshot in ${after}`);
  }
} catch (e) {
  console.error(e.message);
  code = 1;
} finally {
  await browser.close();
}
process.exit(code);
