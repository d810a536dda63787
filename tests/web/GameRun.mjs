// Runs the game headless under its automation console, as the desktop build (the native binary)
// or as the browser build linked for node, and talks to it one command at a time.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

export const ROOT = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
export const NATIVE_BUILD = path.resolve(process.env.GRAINFIT_NATIVE_BUILD ?? path.join(ROOT, 'build'));
export const WEB_BUILD = path.resolve(process.env.GRAINFIT_WEB_BUILD ?? path.join(ROOT, 'build-web'));
export const NATIVE_GAME = path.join(NATIVE_BUILD, 'grainfit');
export const NATIVE_DB = path.join(NATIVE_BUILD, 'grainfit-db');
export const NODE_GAME = path.join(WEB_BUILD, 'game', 'node', 'grainfit.js');
export const RESOURCES = path.join(ROOT, 'resources');
// Where each run leaves its screenshots, answers and log for a person to look at.
export const OUT = path.resolve(process.env.GRAINFIT_WEB_TEST_OUT ?? path.join(WEB_BUILD, 'test-out'));

// An answer that never comes means a hung game, not a slow one: this only keeps the test from
// waiting forever.
const ANSWER_LIMIT_MS = 120000;

// One run of the game; `build` is 'native' or 'node'.
export class GameRun {
  constructor(build, dir, args, env = {}) {
    const program = build === 'native' ? NATIVE_GAME : process.execPath;
    const prefix = build === 'native' ? [] : [NODE_GAME];
    if (!fs.existsSync(build === 'native' ? NATIVE_GAME : NODE_GAME))
      throw new Error(`${build === 'native' ? NATIVE_GAME : NODE_GAME} is missing: build it first`);
    fs.mkdirSync(dir, { recursive: true });
    this.build = build;
    this.log = fs.openSync(path.join(dir, 'stderr.txt'), 'w');
    this.child = spawn(program, [...prefix, '--headless', '--resources', RESOURCES, ...args], {
      cwd: dir,
      env: { ...process.env, ...env },
      stdio: ['pipe', 'pipe', this.log],
    });
    this.pending = '';
    this.lines = [];
    this.waiting = null;
    this.exit = new Promise((resolve) => this.child.on('exit', (code, signal) => resolve(signal ? `signal ${signal}` : code)));
    this.exit.then(() => this.wake());
    this.child.stdout.setEncoding('utf8');
    this.child.stdout.on('data', (chunk) => {
      this.pending += chunk;
      for (let at; (at = this.pending.indexOf('\n')) >= 0;) {
        this.lines.push(this.pending.slice(0, at));
        this.pending = this.pending.slice(at + 1);
      }
      this.wake();
    });
    this.child.stdin.on('error', () => {});  // a game that ended early shows in its answers
  }

  wake() {
    if (this.waiting) this.waiting();
  }

  // The next line the game prints, or null once it has ended.
  async nextLine() {
    const limit = Date.now() + ANSWER_LIMIT_MS;
    let ended = false;
    this.exit.then(() => (ended = true));
    while (!this.lines.length) {
      if (ended) return null;
      if (Date.now() > limit) throw new Error(`${this.build}: no answer within ${ANSWER_LIMIT_MS} ms`);
      await new Promise((resolve) => {
        this.waiting = resolve;
        setTimeout(resolve, 1000);
      });
      this.waiting = null;
    }
    return this.lines.shift();
  }

  // Sends one command; its answer's text as printed (null when the game had ended).
  async sendRaw(command) {
    this.child.stdin.write(command + '\n');
    return this.nextLine();
  }

  async send(command) {
    const line = await this.sendRaw(command);
    if (line === null) throw new Error(`${this.build}: the game ended before answering "${command}"`);
    return JSON.parse(line);
  }

  // Closes the input; the exit code.
  async finish() {
    this.child.stdin.end();
    const code = await this.exit;
    fs.closeSync(this.log);
    return code;
  }
}

// A loopback port nothing listens on: requests to it are refused at once.
export async function closedPort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

// The game's own database server on a free loopback port, with the game's rules and
// configuration; `secret` is the owner's, for the test to write with.
export class Database {
  constructor(dir, secret) {
    fs.mkdirSync(dir, { recursive: true });
    const secretFile = path.join(dir, 'secret');
    fs.writeFileSync(secretFile, secret + '\n', { mode: 0o600 });
    this.secret = secret;
    this.log = fs.openSync(path.join(dir, 'db-stderr.txt'), 'w');
    this.dir = dir;
    this.secretFile = secretFile;
  }

  // Starts it with `extra` flags; resolves with its root address once it listens.
  async start(extra = []) {
    const port = await closedPort();
    this.child = spawn(NATIVE_DB, ['--listen', `127.0.0.1:${port}`, '--data', path.join(this.dir, 'data'),
      '--rules', path.join(RESOURCES, 'rules.json'), '--seed-config', path.join(RESOURCES, 'config.json'),
      '--secret-file', this.secretFile, ...extra], { stdio: ['ignore', this.log, this.log] });
    this.exited = new Promise((resolve) => this.child.on('exit', resolve));
    this.url = `http://127.0.0.1:${port}`;
    for (let i = 0; i < 200; ++i) {
      try {
        const answer = await fetch(`${this.url}/Config.json`);
        if (answer.ok) return this.url;
      } catch {
        // not listening yet
      }
      if (this.child.exitCode !== null) break;
      await new Promise((resolve) => setTimeout(resolve, 50));
    }
    throw new Error(`grainfit-db did not come up: ${fs.readFileSync(path.join(this.dir, 'db-stderr.txt'), 'utf8')}`);
  }

  // Writes one node as the owner.
  async put(node, value) {
    const answer = await fetch(`${this.url}/${node}.json?auth=${encodeURIComponent(this.secret)}`, {
      method: 'PUT',
      body: JSON.stringify(value),
    });
    if (!answer.ok) throw new Error(`PUT ${node}: ${answer.status} ${await answer.text()}`);
  }

  async get(node) {
    const answer = await fetch(`${this.url}/${node}.json`);
    if (!answer.ok) throw new Error(`GET ${node}: ${answer.status} ${await answer.text()}`);
    return answer.json();
  }

  async stop() {
    if (this.child && this.child.exitCode === null) {
      this.child.kill('SIGTERM');
      await this.exited;
    }
    fs.closeSync(this.log);
  }
}
