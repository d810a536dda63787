// The page's platform services in Debian's headless Chromium (puppeteer-core from build-web/tools):
// progress kept in IndexedDB across a reload, the game playing on without IndexedDB, the sound
// starting on the first tap, and a hidden page pausing the falling bricks.
//   node tests/web/page_check.mjs [build-web/dist]
import { readFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { sleep, until } from './waits.mjs';

const require = createRequire(path.resolve(process.env.GRAINFIT_WEB_TOOLS ?? 'build-web/tools', 'package.json'));
const puppeteer = require('puppeteer-core');
const dist = path.resolve(process.argv[2] ?? 'build-web/dist');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.data': 'application/octet-stream' };
const server = http.createServer((req, res) => {
  const name = new URL(req.url, 'http://x').pathname.replace(/^\/$/, '/index.html');
  try {
    const body = readFileSync(path.join(dist, path.normalize(name).replace(/^(\.\.[/\\])+/, '')));
    res.writeHead(200, { 'Content-Type': TYPES[path.extname(name)] ?? 'application/octet-stream' }).end(body);
  } catch {
    res.writeHead(404).end();
  }
});
await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
const url = `http://127.0.0.1:${server.address().port}/`;

// Points of the 540 x 960 page (the home screen's sound button, its Bricks button).
const SOUND = { x: 63, y: 868 };
const BRICKS = { x: 270, y: 636 };
const BLANK = { x: 270, y: 300 };  // nothing to press there

const profile = mkdtempSync(path.join(os.tmpdir(), 'grainfit-page-'));
// No autoplay flag: the sound must wait for a gesture, as on a phone.
const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: 'new',
  userDataDir: profile,
  args: ['--no-sandbox', '--run-all-compositor-stages-before-draw'],
});
const faults = [];
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) faults.push(what);
};

// A page of the game, with its log kept; `before` runs in the page before the game's script.
async function open(before) {
  const page = await browser.newPage();
  await page.setViewport({ width: 540, height: 960, hasTouch: true });
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  if (before) await page.evaluateOnNewDocument(before);
  await page.bringToFront();  // a page behind another gets no frames
  await page.goto(url, { waitUntil: 'load' });
  await home(page, log);
  return { page, log };
}
async function home(page, log) {
  await until('the home screen', () => log.some((l) => l.includes('"HomeScene" loaded')));
  await sleep(800);  // its entrance
}
// The canvas's pixels around a point of the page, as RGBA bytes.
const region = (page, at, size = 60) =>
  page.evaluate(({ x, y, size }) => {
    const canvas = document.getElementById('canvas');
    const box = canvas.getBoundingClientRect();
    const scale = canvas.width / box.width;
    const copy = document.createElement('canvas');
    copy.width = copy.height = Math.round(size * scale);
    const c = copy.getContext('2d');
    c.drawImage(canvas, (x - size / 2 - box.left) * scale, (y - size / 2 - box.top) * scale, copy.width, copy.height,
      0, 0, copy.width, copy.height);
    return Array.from(c.getImageData(0, 0, copy.width, copy.height).data);
  }, { x: at.x, y: at.y, size });
// The mean difference of two regions' bytes, 0 to 255.
const differ = (a, b) => a.reduce((sum, v, i) => sum + Math.abs(v - b[i]), 0) / a.length;
// A region is shown again when it is nearer to `like` than to `unlike`.
const nearer = (got, like, unlike) => differ(got, like) < differ(got, unlike);
const changed = (a, b) => differ(a, b) > 1;
// The region once it stops moving (an entrance, a panel sliding in), or null if it never does.
// Three looks alike in a row: on a busy machine one missed frame can look like a stop.
async function settled(page, at, size = 60, ms = 10000) {
  let last = await region(page, at, size), alike = 0;
  for (const end = Date.now() + ms; Date.now() < end;) {
    await sleep(300);
    const now = await region(page, at, size);
    alike = changed(now, last) ? 0 : alike + 1;
    if (alike === 2) return now;
    last = now;
  }
  return null;
}
const folderWritten = (page) =>
  until('the data folder written out', () => page.evaluate(() => Module.grainfitFolder?.write === 1));

let code = 1;
try {
  // The first tap starts the sound, also where the start of a touch is no gesture (Firefox): there
  // the page's audio refuses to resume during a touchstart.
  const touchEndOnly = () => {
    const resume = AudioContext.prototype.resume;
    AudioContext.prototype.resume = function () {
      return window.event?.type === 'touchstart' ? Promise.reject(new DOMException('no gesture', 'NotAllowedError'))
                                                  : resume.call(this);
    };
  };
  for (const [name, before] of [['Chromium', null], ['a gesture only at the touch end', touchEndOnly]]) {
    const { page } = await open(before);
    const audio = () => page.evaluate(() => Module.SDL2?.audioContext?.state ?? 'none');
    check((await audio()) === 'suspended', `${name}: the sound waits for a gesture (${await audio()})`);
    await page.touchscreen.tap(BLANK.x, BLANK.y);
    await sleep(300);
    check((await audio()) === 'running', `${name}: the first tap starts the sound (${await audio()})`);
    await page.close();
  }

  {
    const { page, log } = await open();
    const before = await settled(page, SOUND);
    await page.touchscreen.tap(SOUND.x, SOUND.y);
    await sleep(300);
    const muted = await settled(page, SOUND);
    check(changed(muted, before), 'the sound button shows the sound off');
    await folderWritten(page);
    log.length = 0;
    await page.reload({ waitUntil: 'load' });
    await home(page, log);
    check(nearer(await settled(page, SOUND), muted, before), 'after a reload the sound is still off');
    check(!log.some((l) => l.includes('No IndexedDB')), 'IndexedDB was used');
    // Back on, so the next pages start as this one did.
    await page.touchscreen.tap(SOUND.x, SOUND.y);
    await folderWritten(page);
    await page.close();
  }

  // Without IndexedDB (a private window), or with one that refuses: a log line, and the game plays.
  const broken = [
    ['no IndexedDB', () => { Object.defineProperty(window, 'indexedDB', { value: undefined }); }],
    ['IndexedDB refuses to open', () => {
      IDBFactory.prototype.open = () => { throw new DOMException('refused', 'SecurityError'); };
    }],
  ];
  for (const [name, before] of broken) {
    const { page, log } = await open(before);
    check(log.some((l) => l.includes('No IndexedDB for the data folder')), `${name}: said in the log`);
    const was = await settled(page, SOUND);
    await page.touchscreen.tap(SOUND.x, SOUND.y);
    await sleep(300);
    check(changed(await settled(page, SOUND), was), `${name}: the game plays on`);
    check(!log.some((l) => l.startsWith('page error')), `${name}: no page error`);
    await page.close();
  }

  // A hidden page pauses the falling bricks: afterwards the board stands still.
  {
    const { page, log } = await open();
    await page.touchscreen.tap(BRICKS.x, BRICKS.y);
    await until('the bricks screen', () => log.some((l) => /"(Classic|Bricks)\w*Scene" loaded/.test(l)));
    await sleep(1500);
    const board = { x: 270, y: 420 };
    const CONTINUE = { x: 270, y: 412 };  // the pause panel's first button
    const playing = await region(page, CONTINUE, 40);
    const a = await region(page, board, 400);
    let falls = false;
    for (let end = Date.now() + 5000; !falls && Date.now() < end; await sleep(100))
      falls = changed(await region(page, board, 400), a);
    check(falls, 'the bricks fall while the page shows');
    await page.evaluate(() => {
      const syncfs = FS.syncfs;
      window.writesOut = 0;
      FS.syncfs = (populate, done) => {
        if (!populate) ++window.writesOut;
        return syncfs(populate, done);
      };
      const set = (hidden) => {
        Object.defineProperty(document, 'hidden', { value: hidden, configurable: true });
        Object.defineProperty(document, 'visibilityState', { value: hidden ? 'hidden' : 'visible', configurable: true });
        document.dispatchEvent(new Event('visibilitychange'));
      };
      set(true);
      setTimeout(() => set(false), 200);
    });
    await sleep(500);
    const b = await settled(page, board, 400);
    await sleep(2000);  // longer than a brick takes to fall a row
    check(b && !changed(await region(page, board, 400), b), 'after the page was hidden the bricks stand still');
    check((await page.evaluate(() => window.writesOut)) > 0, 'hiding the page writes the data folder out');
    check(differ(await region(page, CONTINUE, 40), playing) > 30, 'the pause panel shows');
    // The canvas itself: the compositor's screenshot can stall on a page that was hidden.
    const shot = await page.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
    writeFileSync(path.join(os.tmpdir(), 'grainfit-hidden-pause.png'), Buffer.from(shot.split(',')[1], 'base64'));
    await page.close();
  }
  code = faults.length ? 1 : 0;
} catch (e) {
  console.error(e.message);
} finally {
  await browser.close();
  server.close();
  rmSync(profile, { recursive: true, force: true });
}
console.log(code === 0 ? 'the page check passed' : `the page check failed: ${faults.join('; ')}`);
process.exit(code);
