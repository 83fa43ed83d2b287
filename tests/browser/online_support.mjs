// What the online tests in Chromium share: the game server on loopback
// (serving the built page), Debian's Chromium through playwright-core, and
// looks at a page's picture, its online words and its notice.
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

import { hashCanvasSource } from './browser_support.mjs';

const servers = [];
let browser = null;

export async function finish(code) {
  if (browser) await browser.close().catch(() => {});
  for (const server of servers) server.kill('SIGTERM');
  process.exit(code);
}

export function fail(message) {
  console.error('FAIL: ' + message);
  for (const server of servers) server.kill('SIGTERM');
  process.exit(1);
}

process.on('unhandledRejection', async (error) => {
  console.error('FAIL: ' + (error && error.stack || error));
  await finish(1);
});

// The command line's --name value pairs, each of `required` present.
export function readOptions(required, usage) {
  const options = {};
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i += 2) options[args[i].replace(/^--/, '')] = args[i + 1];
  for (const name of required) {
    if (!options[name]) fail(`--${name} is missing (usage: ${usage})`);
  }
  return options;
}

// The game server, serving the page too, on a port the system picks, with
// `extra` options (the test delay); its page's address.
export async function startGameServer(program, site, extra = []) {
  const server = spawn(program, ['--address', '127.0.0.1', '--port', '0', '--site', site, ...extra],
                       { stdio: ['ignore', 'pipe', 'inherit'] });
  servers.push(server);
  const port = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('the server did not start: ' + seen)), 10000);
    server.stdout.on('data', (chunk) => {
      seen += chunk;
      const match = / port (\d+)/.exec(seen);
      if (match) {
        clearTimeout(timer);
        resolve(Number(match[1]));
      }
    });
    server.on('exit', (code) => reject(new Error('the server ended with ' + code + ': ' + seen)));
  });
  return { port, url: `http://127.0.0.1:${port}/` };
}

function findChromium() {
  if (process.env.QUENDRAFEL_CHROMIUM) return process.env.QUENDRAFEL_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(':')) {
    for (const name of ['chromium', 'chromium-browser']) {
      const candidate = path.join(dir, name);
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return fail('Chromium is not installed (apt-get install chromium, or set QUENDRAFEL_CHROMIUM)');
}

// One Chromium whose tabs are all in front: two players' tabs side by side,
// neither in the background.
export async function launchBrowser(modules, work) {
  const playwright = createRequire(path.join(path.resolve(modules), 'x.js'))('playwright-core');
  browser = await playwright.chromium.launchPersistentContext(fs.mkdtempSync(path.join(work, 'profile-')), {
    executablePath: findChromium(),
    headless: true,
    viewport: { width: 1400, height: 1000 },
    serviceWorkers: 'block',
    args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
           '--disable-component-update', '--disable-sync',
           '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
           '--disable-backgrounding-occluded-windows'],
  });
  return browser;
}

export async function openPage(at, name) {
  const page = await browser.newPage();
  await page.addInitScript(`window.__hashCanvas = ${hashCanvasSource};`);
  page.on('pageerror', (error) => fail(`${name}: the page threw: ${error.message}`));
  page.on('console', (message) => {
    if (message.type() === 'error') console.log(`${name}: ${message.text()}`);
  });
  await page.goto(at);
  return page;
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
export const hash = (page) => page.evaluate(() => window.__hashCanvas(document.getElementById('screen').getContext('2d')));
export const words = (page) => page.evaluate(() => (document.getElementById('online').hidden ? ''
                                                   : document.getElementById('onlineWords').textContent));
export const notice = (page) => page.evaluate(() => (document.getElementById('notice').hidden ? null
                                                    : document.getElementById('noticeText').textContent));
// The demo the page offers to save once its online game ended, or null.
export const demoOf = (page) => page.evaluate(async () => {
  const link = document.getElementById('saveDemo');
  return link.hidden ? null : (await fetch(link.href)).text();
});
export const roomCode = (page) => page.evaluate(() => document.getElementById('onlineCode').textContent);

export async function until(what, test, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await test();
    if (value) return value;
    if (Date.now() > deadline) fail(`timed out waiting for ${what}`);
    await sleep(50);
  }
}

// The same picture on every page, held for a moment (a pause, or a wait).
export async function samePicture(what, pages, timeoutMs = 15000) {
  return until(what, async () => {
    const first = await Promise.all(pages.map(hash));
    await sleep(300);
    const again = await Promise.all(pages.map(hash));
    return first.every((h) => h === first[0]) && again.every((h) => h === first[0]) ? first[0] : null;
  }, timeoutMs);
}
