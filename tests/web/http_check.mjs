// Runs the browser build's HTTP check (built by scripts/web into build-web/game/) under node, whose
// global fetch is the browser's API, against the peers it needs: an HTTP server with every kind of
// answer, a server answering garbage, and a port nobody listens on.
// With --browser the same check runs in Debian's headless Chromium, from a page of the peer's own
// origin (puppeteer-core from build-web/tools, as scripts/web --check installs it).
//   node tests/web/http_check.mjs [--browser] [build-web/game/grainfit_http_check.js]
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import http from 'node:http';
import net from 'node:net';
import path from 'node:path';

const browser = process.argv.includes('--browser');
const program = process.argv.slice(2).find((a) => !a.startsWith('--')) ?? 'build-web/game/grainfit_http_check.js';
const held = [];  // answers kept open until the test ends
let release = null;

const server = http.createServer((req, res) => {
  const url = new URL(req.url, 'http://x');
  let body = '';
  req.on('data', (d) => (body += d));
  req.on('end', () => {
    switch (url.pathname) {
      case '/ok.json': res.writeHead(200, { 'Content-Type': 'application/json' }).end('{"a":1}'); break;
      case '/echo': res.end(`${req.method} ${req.headers['content-type'] ?? '-'} ${body}`); break;
      case '/echo-header': res.end(req.headers['x-grainfit'] ?? ''); break;
      case '/missing': res.writeHead(404).end('no such thing'); break;
      case '/redirect': res.writeHead(302, { Location: 'http://127.0.0.1:1/elsewhere' }).end('moved'); break;
      case '/slow': held.push(res); break;
      case '/huge': res.writeHead(200, { 'Content-Length': 2 << 20 }).end(Buffer.alloc(2 << 20, 97)); break;
      case '/huge-chunked': {
        res.writeHead(200);
        let sent = 0;
        const more = () => {
          while (sent < 2 << 20) {
            sent += 65536;
            if (!res.write(Buffer.alloc(65536, 98))) return res.once('drain', more);
          }
          res.end();
        };
        more();
        break;
      }
      case '/stream':
        res.writeHead(200, { 'Content-Type': 'text/event-stream' });
        res.write('data: one\n\n');
        release = () => res.end('data: two\n\n');
        break;
      case '/release': res.end(); if (release) release(); break;
      case '/endless':
        res.writeHead(200, { 'Content-Type': 'text/event-stream' });
        res.write('data: first\n\n');
        held.push(res);
        break;
      case '/flood':
        res.writeHead(200, { 'Content-Type': 'text/event-stream' });
        res.write(Buffer.alloc(1 << 20, 99));
        held.push(res);
        break;
      case '/check.html':
        res.writeHead(200, { 'Content-Type': 'text/html' }).end(`<!doctype html><script>var Module = { arguments: ${
          JSON.stringify(peers())} };</script><script src="check.js"></script>`);
        break;
      case '/check.js': res.writeHead(200, { 'Content-Type': 'text/javascript' }).end(readFileSync(program)); break;
      case '/stream-error': res.writeHead(401, { 'Content-Type': 'application/json' }).end('{"error":"no"}'); break;
      default: res.writeHead(404).end();
    }
  });
});
const garbage = net.createServer((socket) => {
  socket.on('error', () => {});
  socket.end('GARBAGE \x00\x01 not http at all\r\n\r\n');
});
const closed = net.createServer();

const listen = (s) => new Promise((resolve) => s.listen(0, '127.0.0.1', () => resolve(s.address().port)));
const [peerPort, garbagePort, closedPort] = await Promise.all([listen(server), listen(garbage), listen(closed)]);
await new Promise((resolve) => closed.close(resolve));  // its port is now free: nobody listens

function peers() {
  return [`http://127.0.0.1:${peerPort}`, `http://127.0.0.1:${garbagePort}`, `http://127.0.0.1:${closedPort}`];
}

// A guard against a hang, not a measure of speed.
const GUARD_MS = 60000;
let code = 1;
if (browser) {
  const require = createRequire(path.resolve(process.env.GRAINFIT_WEB_TOOLS ?? 'build-web/tools', 'package.json'));
  const puppeteer = require('puppeteer-core');
  const chromium = await puppeteer.launch({ executablePath: '/usr/bin/chromium', headless: 'new', args: ['--no-sandbox'] });
  try {
    const page = await chromium.newPage();
    const done = new Promise((resolve) => {
      page.on('console', (m) => {
        const text = m.text();
        if (!text.startsWith('Failed to load resource')) console.log(text);
        const end = /^http check done: (\d+) failing/.exec(text);
        if (end) resolve(Number(end[1]) === 0 ? 0 : 1);
      });
      setTimeout(() => { console.error('the HTTP check hung'); resolve(1); }, GUARD_MS);
    });
    await page.goto(`http://127.0.0.1:${peerPort}/check.html`);
    code = await done;
  } finally {
    await chromium.close();
  }
} else {
  const child = spawn(process.execPath, [program, ...peers()], { stdio: ['ignore', 'inherit', 'inherit'] });
  const guard = setTimeout(() => { console.error('the HTTP check hung'); child.kill(); }, GUARD_MS);
  code = await new Promise((resolve) => child.on('exit', (c) => resolve(c ?? 1)));
  clearTimeout(guard);
}
for (const res of held) res.destroy();
server.close();
garbage.close();
server.closeAllConnections();
console.log(code === 0 ? 'the HTTP check passed' : 'the HTTP check failed');
process.exit(code);
