// The browser build's game, linked for node, against the desktop build: the same scripts through
// the automation console must give the same answers and byte-identical screenshots.
//   node --test tests/web/automation.test.mjs
// GRAINFIT_NATIVE_BUILD (default build/) holds grainfit and grainfit-db, GRAINFIT_WEB_BUILD
// (default build-web/) the node link; each run's files stay under GRAINFIT_WEB_TEST_OUT
// (default build-web/test-out/).
import assert from 'node:assert/strict';
import crypto from 'node:crypto';
import fs from 'node:fs';
import path from 'node:path';
import { describe, test } from 'node:test';

import { closedPort, Database, GameRun, OUT } from './GameRun.mjs';
import { comparePng, sameRegion } from './png.mjs';

// The drop point for a 1 x 1 piece on cell [x, y], in world units (see docs/automation.md).
function dropPoint(x, y) {
  const cx = -2.78 + 0.7 * x, cy = -1.8 + 0.7 * y, half = 0.68 * 0.5;
  return `${(cx - half + 0.34).toFixed(4)} ${(-4.68 + (cy - half + 4.68) / 1.3).toFixed(4)}`;
}

// A saved board where every row, column and square holds a blocked cell, except row 0, which
// lacks only [4, 0]: only single blocks fit, and the one dropped there clears the row.
function boardOneShortOfARow() {
  const b = Array.from({ length: 9 }, () => Array(9).fill(0));
  for (let x = 0; x < 9; ++x) b[x][(3 * (x % 3) + Math.floor(x / 3)) % 9] = 100;
  b[0][0] = 0;
  b[0][8] = b[4][0] = b[8][4] = b[1][1] = -1;
  return b.flat().join(',');
}

function dragSingle(slot, x, y) {
  const at = dropPoint(x, y);
  return [`world down ${(slot - 1) * 2} -4.68`, `world move ${at}`, 'step 0.1', `world up ${at}`];
}

const ENGLISH = { LANG: 'en_US.UTF-8', LANGUAGE: '', LC_ALL: '' };

// Each script runs on a fresh data folder with seed 7 and a database address that refuses every
// request, so both builds play offline on the built-in configuration. `check` reads the native
// answers (by command) and says whether the script did what it means to, so two builds failing
// the same way do not pass.
const SCRIPTS = [
  {
    name: 'home-settings-language',
    env: ENGLISH,
    lines: ['scene', 'language', 'text PlayButton', 'state', 'screenshot home.png',
      'tap SettingsButton', 'step 0.6', 'screenshot settings.png',
      'tap LanguageNextButton', 'step 0.1', 'text LanguageNameLabel', 'screenshot settings-de.png',
      'tap SettingsCloseButton', 'step 0.6', 'language', 'text PlayButton', 'sounds', 'store',
      'screenshot home-de.png'],
    check(a) {
      assert.equal(a['text LanguageNameLabel'].text, 'Deutsch');
      assert.equal(a.language[1].language, 'DE');
      assert.equal(a.store.store.language, 'DE');
      assert.notEqual(a['text PlayButton'][0].text, a['text PlayButton'][1].text);
    },
  },
  {
    name: 'japanese-home-and-settings',
    args: ['--language', 'JA'],
    lines: ['language', 'text PlayButton', 'screenshot home-ja.png', 'tap SettingsButton', 'step 0.6',
      'text LanguageNameLabel', 'screenshot settings-ja.png', 'load GrainfitScene', 'step 0.5',
      'text TutorialHintLabel', 'objects', 'screenshot tutorial-ja.png'],
    check(a) {
      assert.equal(a.language.language, 'JA');
      assert.equal(a['text LanguageNameLabel'].text, '日本語');
      // Two lines on the screen: the lines break where the desktop's do.
      assert.match(a['text TutorialHintLabel'].text, /^[\u3040-\u30ff\u4e00-\u9fff]+$/);
    },
  },
  {
    name: 'tutorial-first-step-by-drag',
    env: ENGLISH,
    lines: ['load GrainfitScene', 'step 0.5', 'state', 'objects', 'screenshot tutorial.png',
      'world down 0 -4.68', 'world move 0.037 -0.5592', 'step 0.1', 'screenshot held.png',
      'world up 0.037 -0.5592', 'step 0.6', 'state', 'sounds', 'text TutorialHintLabel',
      'screenshot placed.png'],
    check(a) {
      assert.equal(a.state[0].state.isTutorial, true);
      assert.equal(a.state[0].state.tutorialIndex, 1);
      assert.equal(a.state[1].state.tutorialIndex, 2);
      assert.equal(a.state[1].state.score, 20);
      assert.ok(a.sounds.effects.includes('clear_1_row'), JSON.stringify(a.sounds));
    },
  },
  {
    name: 'board-clear',
    env: ENGLISH,
    lines: ['store set run_tutorial 0', `store set savegamegrainfit "${boardOneShortOfARow()}"`,
      'store set currentScoregrainfit 50', 'store set coin 100', 'load GrainfitScene', 'step 0.2',
      'tap ContinueButton', 'step 1', 'state', 'screenshot before.png', ...dragSingle(1, 4, 0),
      'step 0.1', 'objects', 'screenshot clearing.png', 'step 0.7', 'state', 'sounds', 'text ScoreLabel',
      'store', 'screenshot cleared.png'],
    check(a) {
      const before = a.state[0].state, after = a.state[1].state;
      assert.equal(before.boardData[4][0], -1);
      assert.equal(before.boardData[0][0], 0);
      assert.equal(after.boardData[0][0], -1, 'row 0 cleared');
      assert.equal(after.score, 70, "the piece's 10 and the row's 10");
      assert.ok(a.sounds.effects.includes('lay_object'), JSON.stringify(a.sounds));
    },
  },
  {
    name: 'falling-bricks',
    env: ENGLISH,
    lines: ['load ClassicScene', 'step 0.5', 'state', 'screenshot falling.png', 'key down left', 'step 0.4',
      'key up left', 'key down up', 'key up up', 'step 2', 'state', 'key down space', 'key up space',
      'step 1.3', 'state', 'screenshot landed.png', 'key down right', 'step 0.5', 'key up right', 'step 3',
      'state', 'sounds', 'objects', 'screenshot later.png', 'key down escape', 'step 0.3', 'state',
      'screenshot paused.png'],
    check(a) {
      assert.equal(a.state[0].state.gameState, 0);
      assert.ok(a.sounds.effects.includes('brick_stop'), JSON.stringify(a.sounds));
      assert.equal(a.state[4].state.gameState, 1, 'escape pauses');
    },
  },
  {
    name: 'shop-and-video',
    env: ENGLISH,
    lines: ['store set video_stand_in_seconds 2', 'step 1', 'tap ShopButton', 'step 0.2', 'state',
      'text ShopBalanceLabel', 'screenshot shop.png', 'tap ShopVideoButton', 'dialog', 'screenshot asked.png',
      'dialog ok', 'step 0.2', 'objects', 'screenshot video.png', 'step 1', 'screenshot counting.png',
      'step 1.5', 'tap VideoCloseButton', 'step 1', 'store', 'sounds', 'text DiamondLabel',
      'screenshot rewarded.png'],
    check(a) {
      assert.equal(a.state.state.panel, 'ShopPanel');
      assert.deepEqual(a.dialog.dialog.buttons, ['ok', 'cancel']);
      assert.ok(a.objects.objects.some((o) => o.name === 'VideoOverlay'), 'the video shows');
      assert.equal(a.store.store.coin, 120, 'a watched video pays 20 diamonds');
      assert.equal(a.sounds.effects.at(-1), 'claim_reward');
    },
  },
  {
    name: 'levels',
    env: ENGLISH,
    lines: ['store set run_tutorial 0', 'tap LevelButton', 'step 0.6', 'scene', 'state', 'text LevelLabel',
      'objects', 'screenshot level1.png'],
    check(a) {
      assert.equal(a.scene.scene, 'GrainfitScene');
      assert.equal(a.state.state.modeGame, 'level');
      assert.equal(a['text LevelLabel'].text, 'Lv: 1');
    },
  },
];

// Runs a script to its end on one build: the answers as printed, and the exit code.
async function play(build, dir, script, databaseUrl) {
  fs.rmSync(dir, { recursive: true, force: true });
  const game = new GameRun(build, dir, ['--data-dir', 'data', '--seed', '7', '--database-url', databaseUrl,
    ...(script.args ?? [])], script.env);
  const answers = [];
  for (const line of script.lines) {
    const answer = await game.sendRaw(line);
    if (answer === null) break;
    answers.push(answer);
  }
  answers.push(await game.sendRaw('quit'));
  return { answers, code: await game.finish() };
}

// The answers by their command line, a list where a line came more than once.
function byCommand(lines, answers) {
  const out = {};
  lines.forEach((line, i) => {
    const key = line;
    const value = answers[i] === undefined || answers[i] === null ? null : JSON.parse(answers[i]);
    out[key] = key in out ? [].concat(out[key], [value]) : value;
  });
  return out;
}

function shots(script) {
  return script.lines.filter((l) => l.startsWith('screenshot ')).map((l) => l.slice('screenshot '.length));
}

describe('the automation under node answers as the desktop build does', async () => {
  const refused = `http://127.0.0.1:${await closedPort()}`;
  for (const script of SCRIPTS) {
    test(script.name, async () => {
      const native = path.join(OUT, 'automation', script.name, 'native');
      const node = path.join(OUT, 'automation', script.name, 'node');
      const [a, b] = await Promise.all([play('native', native, script, refused), play('node', node, script, refused)]);
      fs.writeFileSync(path.join(native, 'answers.txt'), a.answers.join('\n') + '\n');
      fs.writeFileSync(path.join(node, 'answers.txt'), b.answers.join('\n') + '\n');

      assert.equal(a.code, 0, `the desktop build ended with ${a.code}; see ${native}/stderr.txt`);
      const failed = a.answers.map((x, i) => [script.lines.concat('quit')[i], x]).filter(([, x]) => !JSON.parse(x).ok);
      assert.deepEqual(failed, [], 'every command of the script works on the desktop build');
      script.check(byCommand(script.lines, a.answers));

      assert.equal(b.code, 0, `under node the game ended with ${b.code}; see ${node}/stderr.txt`);
      const lines = script.lines.concat('quit');
      for (let i = 0; i < Math.max(a.answers.length, b.answers.length); ++i)
        assert.equal(b.answers[i], a.answers[i], `answer ${i + 1} to "${lines[i]}"`);

      const differ = [];
      for (const shot of shots(script)) {
        const x = fs.readFileSync(path.join(native, shot)), y = fs.readFileSync(path.join(node, shot));
        if (x.equals(y)) continue;
        const diff = path.join(node, shot.replace(/\.png$/, '.diff.png'));
        differ.push(`${shot}: ${JSON.stringify(comparePng(path.join(native, shot), path.join(node, shot), diff))}`);
      }
      assert.deepEqual(differ, [], `screenshots differ (pictures of the differences beside them in ${node})`);
    });
  }
});

// Under node the commands come through node's own reader, not a blocking read: however the bytes
// arrive, the lines, their answers and the exit code must be the desktop's. `input` is what is
// written to standard input, piece by piece (a pause between pieces lets each arrive alone);
// `script` a file handed to --script instead; `answers` how many lines the desktop prints.
const READING = [
  { name: 'a burst in one piece, the last line without its newline',
    input: ['scene\nstate\n# a comment\n\n   \nlanguage'], answers: 3 },
  { name: 'lines cut across pieces', input: ['sce', 'ne\nsta', 'te\nlang', 'uage\n', 'scene\n'], answers: 4 },
  { name: 'a line that is not UTF-8 between good ones',
    input: [Buffer.from('scene\n'), Buffer.from([0x74, 0x65, 0x78, 0x74, 0x20, 0xff, 0xfe, 0x0a]), Buffer.from('scene\n')],
    answers: 3 },
  { name: 'Windows line ends', input: ['scene\r\nstep 0.1\r\n'], answers: 2 },
  { name: 'nothing after quit is read', input: ['scene\nquit\nstate\nscene\n'], answers: 2 },
  { name: 'a long step, then a line at once', input: ['step 3\n', 'state\n'], answers: 2 },
  { name: 'no input at all', input: [], answers: 0 },
  { name: 'a script file', script: 'scene\nstep 0.2\nstate\nquit\nscene\n', input: ['state\n'], answers: 4 },
  { name: 'a script file without a last newline', script: 'scene\nlanguage', input: [], answers: 2 },
];

// One run of a reading case: everything printed, and the exit code.
async function feed(build, dir, item, databaseUrl) {
  fs.rmSync(dir, { recursive: true, force: true });
  fs.mkdirSync(dir, { recursive: true });
  const args = ['--data-dir', 'data', '--seed', '7', '--database-url', databaseUrl];
  if (item.script !== undefined) {
    fs.writeFileSync(path.join(dir, 'script.txt'), item.script);
    args.push('--script', 'script.txt');
  }
  const game = new GameRun(build, dir, args, ENGLISH);
  const closed = new Promise((resolve) => game.child.stdout.on('close', resolve));
  for (const piece of item.input) {
    game.child.stdin.write(piece);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  const code = await game.finish();
  await closed;
  return { lines: game.lines, rest: game.pending, code };
}

describe('the automation under node reads its lines as the desktop build does', async () => {
  const refused = `http://127.0.0.1:${await closedPort()}`;
  for (const item of READING) {
    test(item.name, async () => {
      const dir = path.join(OUT, 'reading', item.name.replace(/[^a-z0-9]+/gi, '-'));
      const [a, b] = await Promise.all([feed('native', path.join(dir, 'native'), item, refused),
        feed('node', path.join(dir, 'node'), item, refused)]);
      assert.equal(a.code, 0, `the desktop build ended with ${a.code}`);
      assert.equal(a.lines.length, item.answers, `the desktop's answers: ${a.lines.join('\n')}`);
      assert.equal(a.rest, '', 'every answer ends its line');
      assert.deepEqual({ lines: b.lines, rest: b.rest, code: b.code }, a);
    });
  }
});

// The leaderboard needs answers from a database. Under node they come on node's event loop, which
// the console lets turn between commands: the game must see its first requests through while it
// waits for its next line.
describe('the leaderboard under node', () => {
  test('shows the ranking as the desktop build does', async () => {
    const dir = path.join(OUT, 'automation', 'leaderboard');
    fs.rmSync(dir, { recursive: true, force: true });
    const db = new Database(path.join(dir, 'db'), crypto.randomBytes(24).toString('hex'));
    const url = await db.start();
    try {
      const players = [['143270016353721', 'Ann', 'GB', 4200], ['143270016353722', 'Bo', 'DE', 1250],
        ['143270016353723', 'Çağla', 'TR', 980]];
      for (const [id, name, country, score] of players)
        await db.put(`Leaderboard/${id}`, { CountryCode: country, FbId: id, Score: score, UserName: name });

      const probe = new GameRun('node', path.join(dir, 'probe'), ['--data-dir', 'data', '--database-url', url], ENGLISH);
      let online = null;
      for (let i = 0; i < 100; ++i) {
        await probe.send('step 0.05');
        online = (await probe.send('online')).online;
        if (online.inFlight === 0) break;
        await new Promise((resolve) => setTimeout(resolve, 50));
      }
      await probe.send('quit');
      await probe.finish();
      assert.equal(online.inFlight, 0, `the requests under node never end: ${JSON.stringify(online)}`);
      assert.equal(online.lastError, null, `a request under node failed: ${JSON.stringify(online)}`);

      const script = ['tap HighScoreButton', 'SETTLE', 'state', 'text LeaderRow1Name', 'text LeaderRow1Score',
        'text LeaderRow3Name', 'objects', 'screenshot leaderboard.png'];
      const run = async (build) => {
        const game = new GameRun(build, path.join(dir, build), ['--data-dir', 'data', '--seed', '7',
          '--database-url', url], ENGLISH);
        const answers = [];
        for (const line of script) {
          if (line !== 'SETTLE') {
            answers.push(await game.sendRaw(line));
            continue;
          }
          // Real time for the answers to come, game time only as the panel needs.
          for (let i = 0; i < 400; ++i) {
            await game.send('step 0.05');
            const board = (await game.send('state')).state.leaderboard;
            const quiet = (await game.send('online')).online.inFlight === 0;
            if (board.open && !board.loading && quiet && board.rows === players.length) break;
            await new Promise((resolve) => setTimeout(resolve, 25));
          }
          // The answers may come before the panel has grown to its size: let it stand still.
          await game.send('step 0.5');
        }
        answers.push(await game.sendRaw('quit'));
        return { answers, code: await game.finish() };
      };
      const native = await run('native');
      const node = await run('node');
      const answer = (run, i) => JSON.parse(run.answers[i]);
      assert.equal(native.code, 0);
      assert.equal(answer(native, 1).state.leaderboard.rows, 3);
      assert.equal(answer(native, 2).text, 'Ann');
      assert.equal(node.code, 0);
      // Each build stepped as long as its answers took to come, so what moves on the screen may
      // stand elsewhere: the panel's state, its texts and the list's pixels must agree.
      assert.deepEqual(node.answers.slice(1, 5), native.answers.slice(1, 5));
      const list = answer(native, 5).objects.find((o) => o.name === 'LeaderList');
      assert.ok(list, 'the list is on the screen');
      const shot = 'leaderboard.png';
      assert.ok(sameRegion(path.join(dir, 'native', shot), path.join(dir, 'node', shot), list.rect),
        `the list's pixels differ: ${JSON.stringify(comparePng(path.join(dir, 'native', shot),
          path.join(dir, 'node', shot), path.join(dir, 'node', 'leaderboard.diff.png')))}`);
    } finally {
      await db.stop();
    }
  });
});

// A hosted database may hold anything under Config: a document of the wrong shape is caught at the
// game's boundary and read as the defaults, under node as on the desktop, never the end of the run.
describe('odd database answers under node', () => {
  const CONFIGS = [
    { name: 'a text where a number goes', config: { Admob_Ads: 'two', Time_Ads: 30 } },
    { name: 'a list where the document goes', config: [1, 2, 3] },
    { name: 'a number past every integer', config: { Time_Ads: 1e300 } },
  ];
  for (const { name, config } of CONFIGS) {
    test(name, async () => {
      const dir = path.join(OUT, 'automation', 'odd-config', name.replace(/\W+/g, '-'));
      fs.rmSync(dir, { recursive: true, force: true });
      const db = new Database(path.join(dir, 'db'), crypto.randomBytes(24).toString('hex'));
      const url = await db.start();
      try {
        await db.put('Config', config);
        const run = async (build) => {
          const game = new GameRun(build, path.join(dir, build), ['--data-dir', 'data', '--seed', '7',
            '--database-url', url], ENGLISH);
          let online = null;
          for (let i = 0; i < 100; ++i) {
            await game.send('step 0.05');
            online = (await game.send('online')).online;
            if (online.inFlight === 0) break;
            await new Promise((resolve) => setTimeout(resolve, 25));
          }
          const answers = [await game.sendRaw('tap PlayButton'), await game.sendRaw('step 0.5'),
            await game.sendRaw('scene'), await game.sendRaw('quit')];
          const code = await game.finish();
          return { online, answers, code, log: fs.readFileSync(path.join(dir, build, 'stderr.txt'), 'utf8') };
        };
        const native = await run('native');
        const node = await run('node');
        for (const [build, r] of [['native', native], ['node', node]]) {
          assert.equal(r.code, 0, `${build} ended with ${r.code}: ${r.log.slice(-400)}`);
          assert.equal(r.online.inFlight, 0, `${build}: the configuration's read never ended`);
          assert.match(r.log, /Remote configuration unusable/, `${build} read the document as the defaults`);
        }
        assert.equal(JSON.parse(native.answers[2]).scene, 'GrainfitScene');
        assert.deepEqual(node.answers, native.answers);
      } finally {
        await db.stop();
      }
    });
  }
});
