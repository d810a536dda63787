// Typing a name into the sign-in panel on a phone in Debian's headless Chromium (puppeteer-core
// from build-web/tools): the page's hidden input takes the focus with the field, and what a phone's
// keyboard, an input method or a desktop keyboard types there reaches the game once.
//   node tests/web/typing_check.mjs URL [SHOTS_DIR]
// URL is the page served by grainfit-db (its sign-in answers); screenshots of each signed-in
// leaderboard go to SHOTS_DIR (the system's temporary folder by default).
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { sleep, until } from './waits.mjs';

const require = createRequire(path.resolve(process.env.GRAINFIT_WEB_TOOLS ?? 'build-web/tools', 'package.json'));
const puppeteer = require('puppeteer-core');
const [url, shots = os.tmpdir()] = process.argv.slice(2);
if (!url) {
  console.error('usage: typing_check.mjs URL [SHOTS_DIR]');
  process.exit(2);
}

// Points of the 540 x 960 page.
const TROPHY = { x: 229, y: 868 };  // the home screen's leaderboard
const LOGIN = { x: 270, y: 823 };  // the leaderboard's sign-in button
const FIELD = { x: 270, y: 442 };  // the sign-in panel's name field
const SIGN_IN = { x: 371, y: 547 };  // its Sign in button

const browser = await puppeteer.launch({
  executablePath: '/usr/bin/chromium',
  headless: 'new',
  args: ['--no-sandbox', '--run-all-compositor-stages-before-draw'],
});
const faults = [];
const check = (ok, what) => {
  console.log(`${ok ? 'ok  ' : 'FAIL'} ${what}`);
  if (!ok) faults.push(what);
};

// A phone's page of the game in a fresh profile, on the sign-in panel, with the names the game
// sent to the sign-in server kept in `names`.
async function signInPanel(before) {
  const context = await (browser.createBrowserContext ?? browser.createIncognitoBrowserContext).call(browser);
  const page = await context.newPage();
  await page.setUserAgent('Mozilla/5.0 (Linux; Android 13; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) ' +
    'Chrome/120.0 Mobile Safari/537.36');
  await page.setViewport({ width: 540, height: 960, isMobile: true, hasTouch: true });
  const log = [];
  const names = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push(`page error: ${e.message}`));
  page.on('request', (r) => {
    if (r.method() !== 'POST' || !new URL(r.url()).pathname.endsWith('/login')) return;
    try {
      names.push(JSON.parse(r.postData() ?? '').name);
    } catch {
      names.push(null);
    }
  });
  if (before) await page.evaluateOnNewDocument(before);
  await page.bringToFront();  // a page behind another gets no frames
  await page.goto(url, { waitUntil: 'load' });
  await until('the home screen', () => log.some((l) => l.includes('"HomeScene" loaded')));
  await sleep(800);  // its entrance
  await page.touchscreen.tap(TROPHY.x, TROPHY.y);
  await sleep(800);
  await page.touchscreen.tap(LOGIN.x, LOGIN.y);
  await sleep(500);
  const cdp = await page.createCDPSession();
  return { context, page, log, names, cdp };
}

const entryFocused = (page) => page.evaluate(() => document.activeElement?.id === 'text-entry');
// A phone's keyboard: characters arrive as inserted text, its keys carry no key code.
const soft = {
  type: (cdp, text) => cdp.send('Input.insertText', { text }),
  key: async (cdp, key, keyCode) => {
    const common = { key, code: '', windowsVirtualKeyCode: keyCode, nativeVirtualKeyCode: keyCode };
    await cdp.send('Input.dispatchKeyEvent', { type: 'rawKeyDown', ...common });
    await cdp.send('Input.dispatchKeyEvent', { type: 'keyUp', ...common });
  },
};
const frames = () => sleep(200);

// A browser that focuses an element only while a tap's events run (Safari on a phone).
const focusOnlyInGestures = () => {
  const focus = HTMLElement.prototype.focus;
  HTMLElement.prototype.focus = function (options) {
    if (/^(touchend|click)$/.test(window.event?.type ?? '')) focus.call(this, options);
  };
};

// [what, steps on the focused sign-in panel, the name the game signs in with, what runs in the
// page before the game]
const cases = [
  ['a phone keyboard types, deletes and submits with Enter', async ({ cdp }) => {
    for (const c of 'Maxx') await soft.type(cdp, c);
    await frames();
    await soft.key(cdp, 'Backspace', 8);
    await frames();
    await soft.key(cdp, 'Enter', 13);
  }, 'Max'],
  // The field holds text the hidden input never saw (typed on a desktop keyboard, which SDL takes).
  ['a phone\'s Backspace deletes what the field held before', async ({ page, cdp }) => {
    await page.keyboard.type('Joe');
    await frames();
    await soft.key(cdp, 'Backspace', 8);
    await frames();
    await soft.key(cdp, 'Backspace', 8);
    await frames();
    await soft.type(cdp, 'an');
    await frames();
    await soft.key(cdp, 'Enter', 13);
  }, 'Jan'],
  ['an input method composes a Japanese name', async ({ page, cdp }) => {
    await cdp.send('Input.imeSetComposition', { text: 'にほん', selectionStart: 3, selectionEnd: 3 });
    await frames();
    await cdp.send('Input.imeSetComposition', { text: '日本', selectionStart: 2, selectionEnd: 2 });
    await frames();
    await page.screenshot({ path: path.join(shots, 'grainfit-composing.png') });
    await cdp.send('Input.insertText', { text: '日本' });  // the composition ends with the choice
    await frames();
    await soft.type(cdp, 'ç');
    await frames();
    await page.touchscreen.tap(SIGN_IN.x, SIGN_IN.y);
  }, '日本ç'],
  ['a desktop keyboard types each character once', async ({ page }) => {
    await page.keyboard.type('Boo');
    await page.keyboard.press('Backspace');
    await page.keyboard.type('b');
    await frames();
    await page.keyboard.press('Enter');
  }, 'Bob'],
  ['a browser that focuses only in a gesture gets the input on the field\'s tap', async ({ cdp }) => {
    await soft.type(cdp, 'Eve');
    await frames();
    await soft.key(cdp, 'Enter', 13);
  }, 'Eve', focusOnlyInGestures],
  ['the input losing the focus takes it from the field', async ({ page, cdp }) => {
    await soft.type(cdp, 'Al');
    await frames();
    await page.evaluate(() => document.getElementById('canvas').focus());
    await frames();
    check(!(await page.evaluate(() => Module.grainfitTextEntry.on)), 'after a blur the page no longer types');
    await page.keyboard.type('Z');  // no field has the focus: nowhere to go
    await frames();
    await page.touchscreen.tap(FIELD.x, FIELD.y);
    await frames();
    check(await entryFocused(page), 'tapping the field again focuses the hidden input again');
    await soft.type(cdp, 'i');
    await frames();
    await soft.key(cdp, 'Enter', 13);
  }, 'Ali'],
];

let code = 1;
try {
  for (const [what, steps, name, before] of cases) {
    const session = await signInPanel(before);
    const { context, page, log, names } = session;
    // The panel focuses its field as it opens, in a frame after the tap.
    if (before) check(!(await entryFocused(page)), `${what}: outside a gesture the input waits`);
    await page.touchscreen.tap(FIELD.x, FIELD.y);
    await frames();
    check(await entryFocused(page), `${what}: the field's tap focuses the hidden input`);
    const input = await page.evaluate(() => {
      const el = document.getElementById('text-entry');
      return el && [el.getAttribute('autocapitalize'), el.getAttribute('autocorrect'), el.getAttribute('enterkeyhint')];
    });
    check(JSON.stringify(input) === '["off","off","done"]', `${what}: an input for a phone's keyboard (${input})`);
    await steps(session);
    await until(`${what}: the sign-in`, () => names.length > 0, 10000).catch(() => {});
    check(JSON.stringify(names) === JSON.stringify([name]), `${what}: signs in as ${name} (${JSON.stringify(names)})`);
    await until(`${what}: signed in`, () => log.some((l) => l.includes('Signed in as user')), 10000).catch(() => {});
    check(log.some((l) => l.includes('Signed in as user')), `${what}: signed in`);
    await sleep(800);
    check(!(await entryFocused(page)), `${what}: the panel gone, the hidden input lets the focus go`);
    check(!log.some((l) => l.startsWith('page error')), `${what}: no page error`);
    await page.screenshot({ path: path.join(shots, `grainfit-typed-${cases.findIndex((c) => c[0] === what)}.png`) });
    await context.close();
  }
  code = faults.length ? 1 : 0;
} catch (e) {
  console.error(e.message);
} finally {
  await browser.close();
}
console.log(code === 0 ? 'the typing check passed' : `the typing check failed: ${faults.join('; ')}`);
process.exit(code);
