// The page in a real browser: Debian's headless Chromium, driven by puppeteer-core, loads the game
// from `grainfit-db --web`, plays the tutorial's first step with a finger, signs in, sees its
// score in the leaderboard, and the record is read back over REST from the same server.
//   node --test tests/web/browser.test.mjs
// GRAINFIT_WEB_TOOLS (default build-web/tools, where `scripts/web --check` puts it) holds
// puppeteer-core; the browser is /usr/bin/chromium, never a download.
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { test } from 'node:test';

import { Database, GameRun, OUT, WEB_BUILD } from './GameRun.mjs';
import { comparePng, sameRegion } from './png.mjs';

const TOOLS = path.resolve(process.env.GRAINFIT_WEB_TOOLS ?? path.join(WEB_BUILD, 'tools'));
const DIST = path.join(WEB_BUILD, 'dist');
const CHROMIUM = '/usr/bin/chromium';
const NAME = 'Ann';
const SCORE = 20;  // the tutorial's first step: 10 for the block, 10 for the row
// Every wait below is for something to happen, bounded so a broken page fails instead of hanging.
const PATIENCE_MS = 30000;
// The game's own 720 x 1280: its window fills the page, so it draws at the desktop's scale.
const VIEWPORT = { width: 720, height: 1280, deviceScaleFactor: 1, isMobile: true, hasTouch: true };

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function eventually(what, probe) {
  const limit = Date.now() + PATIENCE_MS;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > limit) throw new Error(`${what}: not within ${PATIENCE_MS} ms`);
    await sleep(100);
  }
}

const centre = (rect) => [rect[0] + rect[2] / 2, rect[1] + rect[3] / 2];

// The desktop build plays the same path under the automation console against a database of its
// own: where each thing is on the screen, and the screen the browser must end on.
async function reference(dir) {
  const db = new Database(path.join(dir, 'db'), crypto.randomBytes(24).toString('hex'));
  const url = await db.start();
  try {
    const args = ['--data-dir', 'data', '--database-url', url], english = { LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '' };
    // The sign-in server is read at start: named in one run, used in the next.
    const setup = new GameRun('native', path.join(dir, 'game'), args, english);
    await setup.send(`store set graph_url "${url}/graph"`);
    await setup.send('quit');
    assert.equal(await setup.finish(), 0);
    const game = new GameRun('native', path.join(dir, 'game'), args, english);
    const rects = {};
    const look = async () => {
      for (const o of (await game.send('objects')).objects) rects[o.name] ??= o;
    };
    await look();
    assert.equal((await game.send('tap PlayButton')).clicked, true);
    await game.send('step 0.5');
    // World units to screen pixels, from two board cells' centres.
    const cells = (await game.send('objects')).objects.filter((o) => o.name.startsWith('o_cot: '));
    const [a, b] = [cells[0], cells.find((c) => c.position[0] !== cells[0].position[0] && c.position[1] !== cells[0].position[1])];
    const [ax, ay] = centre(a.rect), [bx, by] = centre(b.rect);
    const sx = (bx - ax) / (b.position[0] - a.position[0]), sy = (by - ay) / (b.position[1] - a.position[1]);
    const toScreen = (x, y) => [ax + (x - a.position[0]) * sx, ay + (y - a.position[1]) * sy];
    for (const line of ['world down 0 -4.68', 'world move 0.037 -0.5592', 'step 0.1', 'world up 0.037 -0.5592', 'step 0.6'])
      await game.send(line);
    const state = (await game.send('state')).state;
    assert.equal(state.score, SCORE, 'the desktop build scored the tutorial step');
    await game.send('key down escape');
    await game.send('key up escape');
    await game.send('step 0.5');
    assert.equal((await game.send('tap HighScoreButton')).clicked, true);
    await game.send('step 0.3');
    await look();
    assert.equal((await game.send('tap LoginButton')).clicked, true);
    await game.send('step 0.3');
    await look();
    await game.send(`type ${NAME}`);
    assert.equal((await game.send('tap SignInButton')).clicked, true);
    let board;
    for (let i = 0; i < 400; ++i) {
      await game.send('step 0.05');
      board = (await game.send('state')).state.leaderboard;
      if (board.me && board.rows === 1 && !board.loading && (await game.send('online')).online.inFlight === 0) break;
      await sleep(25);
    }
    assert.equal(board.rows, 1, `the desktop build's leaderboard: ${JSON.stringify(board)}`);
    assert.equal((await game.send('text LeaderMeScore')).text, String(SCORE));
    const shown = {};
    for (const o of (await game.send('objects')).objects) shown[o.name] = o;
    await game.send('screenshot leaderboard.png');
    await game.send('quit');
    assert.equal(await game.finish(), 0);
    return { rects, shown, toScreen, screenshot: path.join(dir, 'game', 'leaderboard.png') };
  } finally {
    await db.stop();
  }
}

test('the page plays, signs in and ranks its score on the server that serves it', async () => {
  const dir = path.join(OUT, 'browser');
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  assert.ok(fs.existsSync(path.join(DIST, 'index.html')), `${DIST} has no page: run scripts/web`);
  const require = createRequire(path.join(TOOLS, 'package.json'));
  const puppeteer = require('puppeteer-core');

  const ref = await reference(path.join(dir, 'reference'));
  const db = new Database(path.join(dir, 'db'), crypto.randomBytes(24).toString('hex'));
  const url = await db.start(['--web', DIST]);
  const browser = await puppeteer.launch({
    executablePath: CHROMIUM,
    headless: 'new',
    args: ['--no-sandbox', '--autoplay-policy=no-user-gesture-required'],
  });
  const log = [];
  const errors = [];
  try {
    const page = await browser.newPage();
    await page.setViewport(VIEWPORT);
    page.on('console', (m) => log.push(m.text()));
    page.on('pageerror', (e) => errors.push(e.message));
    const seen = (text) => log.some((line) => line.includes(text));
    await page.goto(`${url}/`, { waitUntil: 'load' });
    await eventually('the home screen', () => seen('"HomeScene" loaded'));

    // Reference pixels of the 720 x 1280 screen to the page's CSS pixels, through the canvas's
    // box and the game's letterbox inside it.
    const box = await page.evaluate(() => {
      const c = document.getElementById('canvas');
      const r = c.getBoundingClientRect();
      return { x: r.left, y: r.top, w: r.width, h: r.height, pw: c.width, ph: c.height };
    });
    const scale = Math.min(box.w / 720, box.h / 1280);
    const toPage = ([x, y]) => [box.x + (box.w - 720 * scale) / 2 + x * scale, box.y + (box.h - 1280 * scale) / 2 + y * scale];
    const tap = async (name) => {
      assert.ok(ref.rects[name], `${name} is on the desktop build's screen`);
      const [x, y] = toPage(centre(ref.rects[name].rect));
      await page.touchscreen.tap(x, y);
      await sleep(300);
    };
    // The canvas's own pixels, read inside the page: a screenshot through the compositor waits
    // for a frame a busy machine may be slow to give.
    const shot = async (file) => {
      const data = await page.evaluate(() => document.getElementById('canvas').toDataURL('image/png'));
      fs.writeFileSync(path.join(dir, file), Buffer.from(data.split(',')[1], 'base64'));
      return path.join(dir, file);
    };
    await shot('home.png');

    await tap('PlayButton');
    await eventually('the board screen', () => seen('"GrainfitScene" loaded'));
    await sleep(800);
    await shot('tutorial.png');
    // The tutorial's block, carried by a finger from its slot to the gap in row 4.
    const from = toPage(ref.toScreen(0, -4.68)), to = toPage(ref.toScreen(0.037, -0.5592));
    await page.touchscreen.touchStart(...from);
    await sleep(100);
    for (let i = 1; i <= 10; ++i) {
      await page.touchscreen.touchMove(from[0] + ((to[0] - from[0]) * i) / 10, from[1] + ((to[1] - from[1]) * i) / 10);
      await sleep(30);
    }
    await sleep(200);
    await shot('held.png');
    await page.touchscreen.touchEnd();
    await sleep(1000);
    await shot('placed.png');

    await page.keyboard.press('Escape');
    await eventually('back home', () => log.filter((l) => l.includes('"HomeScene" loaded')).length >= 2);
    await sleep(500);
    await tap('HighScoreButton');
    await tap('LoginButton');
    await shot('sign-in.png');
    await page.keyboard.type(NAME, { delay: 50 });
    await tap('SignInButton');

    // Read back over REST from the server that served the page.
    const record = await eventually('the record on the server', async () => {
      const table = (await db.get('Leaderboard')) ?? {};
      return Object.values(table).find((r) => r.UserName === NAME);
    });
    assert.equal(record.Score, SCORE, JSON.stringify(record));
    assert.match(record.FbId, /^[0-9]+$/);

    // The leaderboard shows it: the player's row and the table's first row as the desktop
    // build draws them, pixel for pixel, once the page's canvas is the full screen.
    const regions = ['LeaderMeScore', 'LeaderRow1Name', 'LeaderRow1Score'].map((n) => {
      assert.ok(ref.shown[n], `${n} is on the desktop build's leaderboard`);
      return [n, ref.shown[n].rect];
    });
    assert.deepEqual([box.pw, box.ph], [720, 1280], 'the game draws its full screen on the canvas');
    let last = [];
    const shown = await eventually('the leaderboard showing the score', async () => {
      const canvasFile = await shot('leaderboard.png');
      last = regions.filter(([, rect]) => !sameRegion(canvasFile, ref.screenshot, rect)).map(([n]) => n);
      return last.length === 0;
    }).catch((e) => {
      e.message += `; still unlike the desktop's: ${last.join(', ')} ` +
        JSON.stringify(comparePng(ref.screenshot, path.join(dir, 'leaderboard.png'), path.join(dir, 'leaderboard.diff.png')));
      throw e;
    });
    assert.ok(shown);
    assert.deepEqual(errors, [], 'the page raised no error');
  } finally {
    fs.writeFileSync(path.join(dir, 'page-log.txt'), log.join('\n') + '\n');
    await browser.close();
    await db.stop();
  }
});
