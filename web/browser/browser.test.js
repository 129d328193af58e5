// The page in a real browser: headless Firefox ESR, driven by puppeteer-core
// over WebDriver BiDi, against websockify and the program's telnet service on
// 127.0.0.1. The terminal's cells are read through xterm.js's buffer API.
//   node --test browser/   (from web/, after tools/build-web)
// APPGEN_BINARY, APPGEN_WEB (the built page) and APPGEN_SOURCE (the
// checkout) say where things are, APPGEN_SCREENSHOT where the title's
// picture goes; tools/web-test sets them.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import puppeteer from 'puppeteer-core';
import { startServers } from './servers.js';

const binary = process.env.APPGEN_BINARY;
const web = process.env.APPGEN_WEB;
const source = process.env.APPGEN_SOURCE;
const firefox = process.env.APPGEN_FIREFOX || '/usr/bin/firefox-esr';
const VERSION = 'Application Generator Version 1.2 By Zorvek';
const ANSWERS = ['Nightowl', 'Ann Example', '01/02/75', 'F', '555-0100', '"Duluth, MN"',
  '486DX2/66', 'USR 14.4', '24', 'Block ANSI', 'none'];

let dir, webPort, servers, browser;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

before(async () => {
  assert.ok(binary && web && source, 'APPGEN_BINARY, APPGEN_WEB and APPGEN_SOURCE');
  assert.ok(fs.existsSync(firefox), `no Firefox at ${firefox}`);
  servers = await startServers(binary, web);
  ({ dir, webPort } = servers);
  browser = await puppeteer.launch({ browser: 'firefox', executablePath: firefox, headless: true,
    args: ['--width=1024', '--height=700'] });
});

after(async () => {
  if (browser) await browser.close();
  if (servers) servers.stop();
});

async function openPage(width = 1024, height = 700) {
  const page = await browser.newPage();
  await page.setViewport({ width, height });
  await page.goto(`http://127.0.0.1:${webPort}/index.html`);
  await waitForText(page, VERSION);
  return page;
}

async function rows(page) {
  return page.evaluate(() => {
    const buffer = window.appgen.terminal.buffer.active;
    const out = [];
    for (let y = 0; y < 25; ++y) out.push(buffer.getLine(y).translateToString());
    return out;
  });
}

async function waitForText(page, text, timeout = 10000) {
  await page.waitForFunction((t) => {
    const terminal = window.appgen && window.appgen.terminal;
    if (!terminal) return false;
    const buffer = terminal.buffer.active;
    for (let y = 0; y < 25; ++y) {
      const line = buffer.getLine(y);
      if (line && line.translateToString().includes(t)) return true;
    }
    return false;
  }, { timeout }, text);
}

// Each cell as the screen shows it: its glyph, and its colours as CGA
// numbers (bright foregrounds from bold, as the ANSI-BBS dialect sends them).
async function cells(page) {
  return page.evaluate(() => {
    const toCga = [0, 4, 2, 6, 1, 5, 3, 7];
    const buffer = window.appgen.terminal.buffer.active;
    const screen = [];
    for (let y = 0; y < 25; ++y) {
      const line = buffer.getLine(y);
      const row = [];
      for (let x = 0; x < 80; ++x) {
        const cell = line.getCell(x);
        let fg = cell.isFgDefault() ? 7 : cell.getFgColor();
        if (fg < 8 && cell.isBold()) fg += 8;
        const bg = cell.isBgDefault() ? 0 : cell.getBgColor();
        const cga = (c) => (c < 8 ? toCga[c] : toCga[c - 8] + 8);
        row.push({ glyph: cell.getChars() || ' ', fg: cga(fg), bg: cga(bg) });
      }
      screen.push(row);
    }
    return screen;
  });
}

// A golden screen of the program: 25 rows of glyphs, then 25 of colours.
function golden(name) {
  const lines = fs.readFileSync(path.join(source, 'tests', 'fixtures', 'screens', `${name}.screen`), 'utf8').split('\n');
  const glyphs = lines.slice(0, 25).map((l) => [...l.slice(4, -1)]);
  const colours = lines.slice(25, 50).map((l) => l.slice(4));
  return glyphs.map((row, y) => row.map((glyph, x) => ({
    glyph,
    bg: parseInt(colours[y][2 * x], 16) & 7,
    fg: parseInt(colours[y][2 * x + 1], 16),
  })));
}

// The rows where the page differs from a golden screen; a blank compares by
// its background only, as the program's renderer compares it.
async function differences(page, name) {
  const want = golden(name);
  const got = await cells(page);
  const out = [];
  for (let y = 0; y < 25; ++y) {
    for (let x = 0; x < 80; ++x) {
      const w = want[y][x], g = got[y][x];
      const blank = w.glyph === ' ' && g.glyph === ' ';
      if (w.glyph !== g.glyph || w.bg !== g.bg || (!blank && w.fg !== g.fg)) {
        out.push(`row ${y + 1} col ${x + 1}: want ${JSON.stringify(w)}, got ${JSON.stringify(g)}`);
        break;
      }
    }
  }
  return out;
}

async function waitForGolden(page, name, timeout = 10000) {
  const end = Date.now() + timeout;
  let diff = [];
  while (Date.now() < end) {
    diff = await differences(page, name);
    if (diff.length === 0) return diff;
    await sleep(100);
  }
  return diff;
}

async function typeAnswers(page, answers, delay) {
  for (const answer of answers) {
    await page.keyboard.type(answer, { delay });
    await page.keyboard.press('Enter');
  }
}

test('the title, a form and the board list are the golden screens', async () => {
  const page = await openPage();
  assert.deepEqual(await waitForGolden(page, 'title'), []);
  // The README's picture, when asked for.
  if (process.env.APPGEN_SCREENSHOT) await page.screenshot({ path: process.env.APPGEN_SCREENSHOT });
  await page.keyboard.press('Enter');  // Artist
  await waitForText(page, 'KVR Artist Application');
  await typeAnswers(page, ANSWERS, 0);
  assert.deepEqual(await waitForGolden(page, 'form'), []);
  await page.keyboard.type('x');
  await waitForText(page, VERSION);
  for (let i = 0; i < 5; ++i) await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Enter');
  await waitForText(page, 'Press any key to return to DOS...');
  assert.deepEqual(await waitForGolden(page, 'boards'), []);
  // A key ends the program; the line under the terminal says so, with its button.
  assert.equal(await page.$eval('#state', (e) => e.textContent), 'Connected');
  await page.keyboard.type('q');
  await page.waitForFunction(() => document.getElementById('state').textContent === 'Connection closed' &&
    !document.getElementById('again').hidden, { timeout: 5000 });
  await page.click('#again');
  await waitForText(page, VERSION);
  assert.equal(await page.$eval('#state', (e) => e.textContent), 'Connected');
  await page.close();
});

test('a form typed as a person types, and as a paste, is saved exact', async () => {
  for (const [delay, handle] of [[40, 'Slowtyper'], [0, 'Paster']]) {
    const page = await openPage();
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');  // Writer
    await waitForText(page, 'KVR Writer Application');
    const answers = [handle, ...ANSWERS.slice(1)];
    if (delay === 0) {
      // All of it at once, as a paste arrives.
      await page.evaluate((text) => window.appgen.socket.send(window.appgen.telnet.send(text)),
        answers.join('\r') + '\r');
    } else {
      // Ctrl+Backspace deletes as Backspace does, and leaves Backspace so.
      await page.keyboard.type(`${handle}xy`, { delay });
      await page.keyboard.down('Control');
      await page.keyboard.press('Backspace');
      await page.keyboard.up('Control');
      await page.keyboard.press('Backspace');
      await page.keyboard.press('Enter');
      await typeAnswers(page, answers.slice(1), delay);
    }
    await waitForText(page, 'Press any key to continue...');
    const file = fs.readFileSync(path.join(dir, 'inbox', `${handle}-1`, 'writer.app'), 'latin1');
    assert.ok(file.includes(`Handle                  : ${handle}\r\n`), file);
    assert.ok(file.includes('City, State             : Duluth, MN\r\n'), file);
    assert.ok(file.endsWith('Other Affiliations      : none\r\n'), file);
    await page.close();
  }
});

test('closing the page mid-form leaves no file, and the program ends at once', async () => {
  const page = await openPage();
  await page.keyboard.press('Enter');
  await waitForText(page, 'KVR Artist Application');
  await page.keyboard.type('Leaver\r');
  await sleep(300);
  const running = () => {
    try {
      return execFileSync('pgrep', ['-f', `${binary} --telnet`]).toString().trim().split('\n').length;
    } catch {
      return 0;
    }
  };
  const before = running();
  await page.close();
  const start = Date.now();
  while (running() >= before && Date.now() - start < 3000) await sleep(50);
  assert.ok(Date.now() - start < 1000, `the program took ${Date.now() - start} ms to end`);
  assert.ok(!fs.existsSync(path.join(dir, 'inbox', 'Leaver-1', 'artist.app')));
});

test('a narrow window shrinks the font and still shows 80 x 25', async () => {
  const page = await openPage(500, 400);
  const size = await page.evaluate(() => ({
    cols: window.appgen.terminal.cols,
    rows: window.appgen.terminal.rows,
    font: window.appgen.terminal.options.fontSize,
    width: document.querySelector('.xterm-screen').offsetWidth,
  }));
  assert.equal(size.cols, 80);
  assert.equal(size.rows, 25);
  assert.ok(size.font < 16, `font ${size.font}`);
  assert.ok(size.width <= 500, `the screen is ${size.width} px wide`);
  assert.deepEqual(await waitForGolden(page, 'title'), []);
  await page.close();
});

test('two pages at once are two callers, each with a folder of its own', async () => {
  const pages = [await openPage(), await openPage()];
  for (const [i, page] of pages.entries()) {
    await page.keyboard.press('ArrowDown');
    await page.keyboard.press('Enter');
    await waitForText(page, 'KVR Writer Application');
    await typeAnswers(page, ['Twin', ...ANSWERS.slice(1)], 0);
    await waitForText(page, 'Press any key to continue...');
  }
  assert.ok(fs.existsSync(path.join(dir, 'inbox', 'Twin-1', 'writer.app')));
  assert.ok(fs.existsSync(path.join(dir, 'inbox', 'Twin-2', 'writer.app')));
  for (const page of pages) await page.close();
});
