// The web page's first screen: from the page's load until the title's
// version line is in xterm.js's buffer, in headless Firefox ESR, against
// websockify and the README's socat telnet service on 127.0.0.1. Times are
// measured here, never asserted.
//   node bench/web_bench.mjs BINARY WEB-DIR [RUNS]   (after npm ci in web/)
import { createRequire } from 'node:module';

// puppeteer-core as web/package-lock.json pins it.
const puppeteer = createRequire(new URL('../web/package.json', import.meta.url))('puppeteer-core');
const { startServers } = await import('../web/browser/servers.js');

const [binary, web, runsText] = process.argv.slice(2);
const runs = Number(runsText || 20);
const VERSION = 'Application Generator Version 1.2 By Zorvek';
const servers = await startServers(binary, web);
const webPort = servers.webPort;
const browser = await puppeteer.launch({ browser: 'firefox', executablePath: '/usr/bin/firefox-esr', headless: true });
const times = [];
for (let i = 0; i < runs; ++i) {
  const page = await browser.newPage();
  await page.goto(`http://127.0.0.1:${webPort}/index.html`);
  // From the navigation's start, as the page itself counts it.
  const ms = await page.evaluate(async (version) => {
    for (;;) {
      const terminal = window.appgen && window.appgen.terminal;
      if (terminal) {
        const buffer = terminal.buffer.active;
        for (let y = 0; y < 25; ++y) {
          if (buffer.getLine(y).translateToString().includes(version)) return performance.now();
        }
      }
      await new Promise((resolve) => requestAnimationFrame(resolve));
    }
  }, VERSION);
  times.push(ms);
  await page.close();
}
await browser.close();
servers.stop();
times.sort((a, b) => a - b);
console.log('| the web page, headless Firefox ESR | median | slowest |');
console.log('|---|---|---|');
console.log(`| page load to the title's version line | ${times[Math.floor(times.length / 2)].toFixed(0)} ms | ${times[times.length - 1].toFixed(0)} ms |`);
console.log(`\n${runs} loads, one browser, a new page each; the bridge and the telnet service on 127.0.0.1.`);
