// The page in Debian's Chromium, driven by Playwright, against the built site
// on a local Python http.server. Every picture the page puts on its canvas is
// hashed in the page and compared with the hashes of the pictures that the
// headless host shows for the same files and keys (tests/browser/web_pictures).
//
//   node browser_test.mjs SECTION --site DIR --modules DIR --pictures TOOL
//                         --campaign DIR --work DIR
//
// Sections: scenes, keys, pads, own-levels, idle, screens, touch, offline,
// scopes, settings, scaling. Only offline and scopes let the page's service worker in: every other section plays
// the site as served, never a cache of an earlier run. Chromium is
// $QUENDRAFEL_CHROMIUM, else chromium on PATH.
import { execFileSync } from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

import { hashCanvasSource, startServer } from './browser_support.mjs';

function fail(message) {
  console.error('FAIL: ' + message);
  process.exit(1);
}

const [section, ...rest] = process.argv.slice(2);
const options = {};
for (let i = 0; i < rest.length; i += 2) options[rest[i].replace(/^--/, '')] = rest[i + 1];
for (const name of ['site', 'modules', 'pictures', 'campaign', 'work']) {
  if (!options[name]) fail(`--${name} is missing (usage: browser_test.mjs SECTION --site DIR --modules DIR ` +
                           '--pictures TOOL --campaign DIR --work DIR)');
}
if (!fs.existsSync(path.join(options.site, 'quendrafel.wasm'))) fail(`no built page in ${options.site}`);
if (!fs.existsSync(options.pictures)) fail(`no picture tool at ${options.pictures} (build the native tests first)`);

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

let playwright;
try {
  playwright = createRequire(path.join(path.resolve(options.modules), 'x.js'))('playwright-core');
} catch (error) {
  fail(`playwright-core is not installed in ${options.modules} (npm ci there): ${error.message}`);
}

const work = path.resolve(options.work, section);
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });

function tool(...args) {
  return execFileSync(options.pictures, args, { encoding: 'utf8' });
}

// The headless host's pictures: label -> Set of hashes.
function oracle(folder, ...flags) {
  const out = path.join(work, path.basename(folder) + '.json');
  tool('pictures', folder, out, ...flags);
  const json = JSON.parse(fs.readFileSync(out, 'utf8'));
  return Object.fromEntries(Object.entries(json).map(([label, hashes]) => [label, new Set(hashes)]));
}

function fixture(name, ...flags) {
  const folder = path.join(work, name);
  tool('fixture', folder, ...flags);
  return folder;
}

// Every picture put on the canvas, hashed as web_pictures hashes: FNV-1a (64
// bits, in two 32-bit halves) over the picture's bits, 80 bytes a row.
const hookScript = `
(() => {
  const record = ${section !== 'idle'};
  // The keys' panel of a first visit is the settings section's to see.
  if (${section !== 'settings'}) localStorage.setItem('quendrafel-keys-seen', '1');
  window.__shown = [];
  window.__hashCanvas = ${hashCanvasSource};
  // Whether the page kept each key from the browser (scrolling, buttons).
  window.__keptKeys = [];
  window.addEventListener('keydown', (event) => window.__keptKeys.push([event.key, event.defaultPrevented]));
  // Gamepads the test makes up, in place of the machine's (none here).
  window.__fakePads = null;
  const realPads = navigator.getGamepads ? navigator.getGamepads.bind(navigator) : () => [];
  Object.defineProperty(navigator, 'getGamepads', { value: () => window.__fakePads || realPads() });
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    const t = performance.now();
    if (record || window.__shown.length < 4) window.__shown.push({ t, hash: window.__hashCanvas(this) });
  };
})();
`;

const { server, url } = await startServer(options.site);
const profile = fs.mkdtempSync(path.join(work, 'profile-'));
// A phone held upright, by touch, for the touch section.
const phone = section === 'touch' ? { viewport: { width: 390, height: 844 }, hasTouch: true, isMobile: true }
  : { viewport: { width: 1400, height: 1100 } };
const browser = await playwright.chromium.launchPersistentContext(profile, {
  executablePath: findChromium(),
  headless: true,
  ...phone,
  serviceWorkers: ['offline', 'scopes'].includes(section) ? 'allow' : 'block',
  args: ['--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
         '--disable-component-update', '--disable-sync'],
});
const consoleErrors = [];
let page = null;

async function openPage(at = url) {
  if (page) await page.close();
  page = await browser.newPage();
  await page.addInitScript(hookScript);
  page.on('console', (message) => {
    if (message.type() === 'error') consoleErrors.push(message.text());
  });
  page.on('pageerror', (error) => fail('the page threw: ' + error.message));
  await page.goto(at);
  return page;
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const shown = () => page.evaluate(() => window.__shown.map((entry) => entry.hash));
const state = () => page.evaluate(() => document.body.dataset.state);
const notice = () => page.evaluate(() => (document.getElementById('notice').hidden ? null
                                         : document.getElementById('noticeText').textContent));

// Saves the canvas as a PBM picture, for a look when a comparison fails.
async function saveCanvas(name) {
  const bits = await page.evaluate(() => {
    const data = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
    const out = [];
    for (let i = 0; i < 640 * 480; i += 8) {
      let byte = 0;
      for (let bit = 0; bit < 8; ++bit) byte = (byte << 1) | (data[(i + bit) * 4] > 127 ? 0 : 1);
      out.push(byte);
    }
    return out;
  });
  const file = path.join(work, name + '.pbm');
  fs.writeFileSync(file, Buffer.concat([Buffer.from('P4\n640 480\n'), Buffer.from(bits)]));
  return file;
}

// Waits until the page has shown a picture of `wanted` (a Set) since picture
// number `from`; returns the number of the picture after it.
async function waitForPicture(what, wanted, from, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const hashes = await shown();
    for (let i = from; i < hashes.length; ++i) {
      if (wanted.has(hashes[i])) return i + 1;
    }
    if (Date.now() > deadline) {
      fail(`the canvas never showed the ${what} picture the headless host shows ` +
           `(canvas saved as ${await saveCanvas(what.replace(/\W+/g, '-'))})`);
    }
    await sleep(30);
  }
}

// Every picture since `from` is one of `allowed`.
async function expectOnly(what, allowed, from) {
  const hashes = (await shown()).slice(from);
  const strangers = hashes.filter((hash) => !allowed.has(hash));
  if (strangers.length > 0) {
    fail(`${strangers.length} of ${hashes.length} pictures were not ${what} ` +
         `(canvas saved as ${await saveCanvas('not-' + what.replace(/\W+/g, '-'))})`);
  }
  return hashes.length;
}

// A key may land in the moment between a frame's key step and the next
// frame's start, where the game takes it unread: press again while the
// picture still shows the state from before.
async function pressUntil(key, before, after, from, what, press = () => page.keyboard.press(key)) {
  for (let attempt = 0; attempt < 3; ++attempt) {
    await press();
    const deadline = Date.now() + 1500;
    while (Date.now() < deadline) {
      const hashes = (await shown()).slice(from);
      const hit = hashes.findIndex((hash) => after.has(hash));
      if (hit >= 0) return from + hit + 1;
      await sleep(30);
    }
    const hashes = (await shown()).slice(from);
    if (!hashes.every((hash) => before.has(hash))) {
      fail(`after ${key}: neither ${what} nor still the picture from before ` +
           `(canvas saved as ${await saveCanvas('after-' + key)})`);
    }
  }
  return fail(`three presses of ${key} did not lead to ${what}`);
}

// Made-up gamepads in the standard mapping, all of one make (one id, as two
// pads of the same model have), in place of navigator.getGamepads()'s.
async function connectPads(count) {
  await page.evaluate((n) => {
    window.__fakePads = Array.from({ length: n }, (_, index) => ({
      index, id: 'Test pad (STANDARD GAMEPAD)', connected: true, mapping: 'standard',
      buttons: Array.from({ length: 17 }, () => ({ pressed: false })), axes: [0, 0, 0, 0] }));
    window.dispatchEvent(new Event('gamepadconnected'));
  }, count);
}

// A press of one button of one pad (0 the first), for pressUntil.
const tapPad = (pad, button) => async () => {
  const set = (pressed) => page.evaluate(([p, b, down]) => { window.__fakePads[p].buttons[b].pressed = down; },
                                         [pad, button, pressed]);
  await set(true);
  await sleep(300);
  await set(false);
  await sleep(150);  // seen up before it goes down again
};

async function loadFolder(folder) {
  await page.setInputFiles('#folderPicker', folder);
}

// The end notice's button starts the same game again.
async function playAgain(intermission) {
  const from = (await shown()).length;
  await page.click('#again');
  return waitForPicture('intermission', intermission, from);
}

async function expectEnded(wantedState) {
  const deadline = Date.now() + 10000;
  while ((await state()) !== wantedState) {
    if (Date.now() > deadline) fail(`the page is "${await state()}", not "${wantedState}"`);
    await sleep(30);
  }
}

function union(...sets) {
  return new Set(sets.flatMap((set) => [...set]));
}

// Where the page put its parts (CSS pixels), whether the picture is what a
// finger or mouse finds at its corners and centre, and how far the page has
// scrolled or zoomed.
function layout() {
  return page.evaluate(() => {
    const box = (id) => {
      const rect = document.getElementById(id).getBoundingClientRect();
      return { left: rect.left, top: rect.top, right: rect.right, bottom: rect.bottom, width: rect.width,
               height: rect.height };
    };
    const canvas = document.getElementById('screen');
    const r = canvas.getBoundingClientRect();
    const points = [[r.left + 1, r.top + 1], [r.right - 1, r.top + 1], [r.left + 1, r.bottom - 1],
                    [r.right - 1, r.bottom - 1], [(r.left + r.right) / 2, (r.top + r.bottom) / 2]];
    const root = document.documentElement;
    return {
      width: innerWidth, height: innerHeight, canvas: box('screen'), header: box('header'),
      side1: box('side1'), side2: box('side2'),
      uncovered: points.every(([x, y]) => document.elementFromPoint(x, y) === canvas),
      rendering: getComputedStyle(canvas).imageRendering,
      scrolled: scrollX !== 0 || scrollY !== 0 || root.scrollHeight > innerHeight || root.scrollWidth > innerWidth,
      zoom: window.visualViewport ? visualViewport.scale : 1,
    };
  });
}

const within = (box, look) => box.left >= 0 && box.top >= 0 && box.right <= look.width && box.bottom <= look.height;
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// The picture as the screen shows it, where that is one CSS pixel a pixel,
// hashed as the canvas is.
async function screenHash(box) {
  const png = await page.screenshot({ clip: { x: box.left, y: box.top, width: 640, height: 480 } });
  return page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
    const canvas = new OffscreenCanvas(640, 480);
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    return window.__hashCanvas(context);
  }, png.toString('base64'));
}

// Polls the page until test() gives something other than null.
async function until(what, test, arg, timeoutMs = 15000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await page.evaluate(test, arg);
    if (value !== null) return value;
    if (Date.now() > deadline) fail(what);
    await sleep(100);
  }
}

// The worker that controls the page's origin, once it is active.
const activeWorker = () => until('the service worker never became active', async () => {
  const registration = await navigator.serviceWorker.getRegistration();
  return registration && registration.active && registration.active.state === 'activated'
    ? { scope: registration.scope, script: registration.active.scriptURL } : null;
});
const cacheNames = () => page.evaluate(() => caches.keys());
// quendrafel.js as the page gets it now (through the worker, if one controls it).
const servedScript = () => page.evaluate(async () => (await fetch('quendrafel.js')).text());

async function offlineSection() {
  const campaign = oracle(options.campaign, '--no-keys');
  await openPage();
  await waitForPicture('campaign intermission', campaign.intermission, 0);

  // The manifest as Chromium itself reads it, its icons as the page gets them.
  const cdp = await page.context().newCDPSession(page);
  const manifest = await cdp.send('Page.getAppManifest');
  if (manifest.errors.length > 0) fail('the manifest has errors: ' + JSON.stringify(manifest.errors));
  const app = JSON.parse(manifest.data);
  if (app.name !== 'Quendrafel' || app.display !== 'standalone' || app.background_color !== '#000000') {
    fail('the manifest lacks the name, display standalone or the black background: ' + manifest.data);
  }
  const sizes = [];
  for (const icon of app.icons) {
    const got = await page.evaluate(async (src) => {
      const response = await fetch(src);
      if (!response.ok || response.headers.get('content-type') !== 'image/png') return `HTTP ${response.status}`;
      const bitmap = await createImageBitmap(await response.blob());
      return `${bitmap.width}x${bitmap.height}`;
    }, new URL(icon.src, manifest.url).href);
    if (got !== icon.sizes) fail(`the icon ${icon.src} is ${got}, not ${icon.sizes}`);
    sizes.push(got);
  }
  if (!sizes.includes('192x192') || !sizes.includes('512x512')) fail('the manifest lacks a 192 or 512 icon: ' + sizes);
  passed(`the manifest is valid: "${app.name}", standalone, black, icons ${sizes.join(', ')} that exist as declared`);

  const worker = await activeWorker();
  if (worker.scope !== url) fail(`the service worker's scope is ${worker.scope}, not ${url}`);
  const builds = await cacheNames();
  if (builds.length !== 1 || !new RegExp(`^quendrafel ${url} [0-9a-f]{16}$`).test(builds[0])) {
    fail('the caches are ' + builds);
  }
  const installable = await cdp.send('Page.getInstallabilityErrors');
  if (installable.installabilityErrors.length > 0) {
    fail('Chromium cannot install the page: ' + JSON.stringify(installable.installabilityErrors));
  }
  passed(`the service worker is active for ${worker.scope} with the cache ${builds[0]}; Chromium can install the page`);

  // A new build on a copy of the site. While it is half copied (its worker
  // there, its quendrafel.js not yet) the worker does not install; once
  // whole, it waits while a page of the old build is open, which keeps its
  // own quendrafel.js; a page opened after that gets the new build alone.
  const copy = path.join(work, 'site');
  fs.cpSync(options.site, copy, { recursive: true });
  const second = await startServer(copy);
  try {
    await openPage(second.url);
    await activeWorker();
    // Controlled by the worker from here on, as on every visit after the first.
    await page.reload();
    await waitForPicture('campaign intermission', campaign.intermission, 0);
    if (!(await page.evaluate(() => navigator.serviceWorker.controller !== null))) fail('the reload is not controlled');
    const [oldCache] = await cacheNames();
    const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
    const oldScript = fs.readFileSync(path.join(copy, 'quendrafel.js'));
    const newScript = Buffer.concat([oldScript, Buffer.from('\n// the next build\n')]);
    const oldWorker = fs.readFileSync(path.join(copy, 'service_worker.js'), 'utf8');
    const newWorker = oldWorker.replace(digest(oldScript), digest(newScript))
      .replace(/const BUILD = '[0-9a-f]+'/, "const BUILD = '00000000000000bb'");
    if (newWorker === oldWorker || !newWorker.includes(digest(newScript))) fail('the worker names no digest of quendrafel.js');
    // http.server dates files to the second and answers 304 to a request
    // that names the same second: each changed file gets a later one.
    let stamp = Date.now() / 1000 + 60;
    const deploy = (name, bytes) => {
      fs.writeFileSync(path.join(copy, name), bytes);
      stamp += 60;
      fs.utimesSync(path.join(copy, name), stamp, stamp);
    };
    deploy('service_worker.js', newWorker);
    // The new worker's state once the browser has tried to install it:
    // "installed" (and waiting) or "redundant" (its install failed).
    const update = () => page.evaluate(async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      const found = new Promise((resolve) => {
        registration.addEventListener('updatefound', () => resolve(registration.installing), { once: true });
      });
      await registration.update();
      const worker = await Promise.race([found, new Promise((resolve) => setTimeout(() => resolve(null), 10000))]);
      if (!worker) return 'no new worker';
      await new Promise((resolve) => {
        const settled = () => worker.state === 'installed' || worker.state === 'redundant';
        if (settled()) resolve();
        worker.addEventListener('statechange', () => settled() && resolve());
      });
      return worker.state;
    });
    const halfCopied = await update();
    if (halfCopied !== 'redundant') fail(`a worker whose quendrafel.js is not on the server yet is ${halfCopied}`);
    if ((await cacheNames()).join() !== oldCache) fail('a half-copied build left a cache: ' + (await cacheNames()));
    passed('a new build whose files are not all there is not installed; the old build stays whole');

    deploy('quendrafel.js', newScript);
    const whole = await update();
    if (whole !== 'installed') fail(`the whole new build's worker is ${whole}, not installed`);
    await page.reload();
    await waitForPicture('campaign intermission', campaign.intermission, 0);
    await sleep(1000);
    const waiting = await page.evaluate(async () => (await navigator.serviceWorker.getRegistration()).waiting !== null);
    if (!waiting || !(await cacheNames()).includes(oldCache)) fail('the new build did not wait for the old page to close');
    if ((await servedScript()).includes('the next build')) fail("an open page of the old build got the new build's script");
    passed('the whole new build installs and waits: the open page keeps the old build\'s files');

    // The browser activates the waiting worker a moment after the last old
    // page has gone; a page opened before that is still the old build's,
    // whole, and closing it gives the next chance.
    const newBuild = () => page.evaluate(async () => {
      const names = await caches.keys();
      return names.length === 1 && names[0] === `quendrafel ${location.href.replace(/[^/]*$/, '')} 00000000000000bb`;
    });
    for (let attempt = 0; ; ++attempt) {
      if (attempt === 5) fail('the new build never took over: ' + (await cacheNames()));
      await page.close();
      page = null;
      await sleep(1000);
      await openPage(second.url);
      await waitForPicture('campaign intermission', campaign.intermission, 0);
      if (await newBuild()) break;
      if ((await servedScript()).includes('the next build')) fail('a page of the old build got the new script');
    }
    if (!(await servedScript()).includes('the next build')) fail('the page after the old one got the old script');
    passed('a page opened after the old ones closed gets the new build, and its cache alone is left');
  } finally {
    second.server.kill();
  }

  // No network at all: the browser offline and the server gone.
  await openPage();
  await browser.setOffline(true);
  server.kill();
  await page.reload();
  let next = await waitForPicture('campaign intermission offline', campaign.intermission, 0);
  next = await pressUntil('Space', campaign.intermission, campaign.still, next, 'the first frames offline');
  await sleep(1000);
  await expectOnly('frames of the campaign offline', union(campaign.intermission, campaign.still), next);
  const controlled = await page.evaluate(() => navigator.serviceWorker.controller !== null);
  const network = await page.evaluate(async () => fetch('no-such-file').then(() => 'answered', () => 'unreachable'));
  if (!controlled || network !== 'unreachable') fail(`offline: controlled ${controlled}, the network ${network}`);
  passed('offline, with the server gone, a reload plays the campaign from the service worker');
}

// Two builds of the site under two paths of one origin, each with its
// worker: neither deletes the other's cache, and a file missing from a
// cache is served only as its own build's. The editor's files are kept once
// the editor is opened, not before, and then it opens offline.
async function scopesSection() {
  const origin = path.join(work, 'origin');
  fs.rmSync(origin, { recursive: true, force: true });
  const first = path.join(origin, 'a');
  const second = path.join(origin, 'b');
  fs.cpSync(options.site, first, { recursive: true });
  fs.cpSync(options.site, second, { recursive: true });
  const digest = (bytes) => crypto.createHash('sha256').update(bytes).digest('hex');
  const firstScript = fs.readFileSync(path.join(first, 'page.js'));
  const secondScript = Buffer.concat([firstScript, Buffer.from('\n// the second build\n')]);
  fs.writeFileSync(path.join(second, 'page.js'), secondScript);
  const worker = fs.readFileSync(path.join(first, 'service_worker.js'), 'utf8');
  fs.writeFileSync(path.join(second, 'service_worker.js'), worker.replace(digest(firstScript), digest(secondScript))
    .replace(/const BUILD = '[0-9a-f]+'/, "const BUILD = '00000000000000bb'"));
  const both = await startServer(origin);
  const scriptNow = () => page.evaluate(async () => {
    const response = await fetch('page.js');
    return response.ok ? response.text() : `HTTP ${response.status}`;
  });
  try {
    await openPage(both.url + 'a/index.html');
    const a = await activeWorker();
    await page.reload();
    const [firstCache] = await cacheNames();
    if (a.scope !== both.url + 'a/' || !firstCache.startsWith(`quendrafel ${both.url}a/ `)) {
      fail(`the first build's worker: ${a.scope}, its cache "${firstCache}"`);
    }
    const kept = await page.evaluate(async (name) => (await (await caches.open(name)).keys())
      .map((request) => request.url.replace(/^.*\//, '')), firstCache);
    const editorKept = kept.filter((name) => /^editor|quendrafel-editor|fflate|^gallery\.(html|js)$/.test(name));
    if (editorKept.length > 0 || !kept.includes('quendrafel.wasm')) fail('the first visit keeps ' + kept.join(', '));
    passed(`the first visit keeps the game's ${kept.length} files and none of the editor's or the gallery page's`);

    const firstPage = page;
    page = null;
    await openPage(both.url + 'b/index.html');
    await until('the second build\'s worker never became active', async () => {
      const registration = await navigator.serviceWorker.getRegistration();
      return registration && registration.active && registration.active.state === 'activated' ? true : null;
    });
    await page.reload();
    const caches = (await cacheNames()).sort();
    if (caches.length !== 2 || !caches.includes(firstCache)) fail('with two builds the caches are ' + caches.join(', '));
    if (!(await scriptNow()).includes('the second build')) fail('the second build\'s page has the first\'s page.js');
    await page.close();
    page = firstPage;
    await page.reload();
    if ((await scriptNow()) !== firstScript.toString()) fail('the first build\'s page gets another page.js');
    passed('two builds under two paths keep a cache each; each page gets its own build\'s page.js');

    // The first cache gone and another build's page.js on the server at its
    // path: the first build's pages never get that file.
    await page.evaluate((name) => caches.delete(name), firstCache);
    fs.writeFileSync(path.join(first, 'page.js'), secondScript);
    const fetched = await scriptNow();
    if (fetched.includes('the second build')) fail('with its cache gone, the first build served another build\'s page.js');
    fs.writeFileSync(path.join(first, 'page.js'), firstScript);
    if ((await scriptNow()) !== firstScript.toString()) fail('its own page.js back, the first build does not serve it');
    passed(`with its cache gone, another build's page.js on the server is refused (${fetched.split(':')[0]}); ` +
           'its own is served again');

    await page.goto(both.url + 'a/gallery.html');
    await until('the gallery page\'s files never kept', async (name) => {
      const names = (await (await caches.open(name)).keys()).map((request) => request.url);
      return names.some((file) => file.endsWith('/gallery.js')) ? true : null;
    }, firstCache);
    passed('the gallery page opened once, its files are kept');

    await page.goto(both.url + 'a/editor.html');
    await page.waitForSelector('body[data-ready="yes"]', { timeout: 15000 });
    await until('the editor\'s files never kept', async (name) => {
      const names = (await (await caches.open(name)).keys()).map((request) => request.url);
      return names.some((file) => file.endsWith('quendrafel-editor.wasm')) ? true : null;
    }, firstCache);
    await browser.setOffline(true);
    both.server.kill();
    await page.reload();
    await page.waitForSelector('body[data-ready="yes"]', { timeout: 15000 });
    // The check's worker loads its scripts and the module through the cache too.
    await page.click('#check');
    await until('the check offline never ended', async () => (document.body.dataset.checks ? true : null));
    const said = await page.locator('#message').innerText();
    if (!/^Checked: /.test(said)) fail('the check offline: ' + said);
    passed('the editor opened once, its files are kept, and it opens again offline and checks its levels');
  } finally {
    await browser.setOffline(false);
    both.server.kill();
  }
}

const results = [];
function passed(message) {
  results.push(message);
  console.log('ok: ' + message);
}

try {
  if (section === 'scenes') {
    const folder = fixture('game');
    const pictures = oracle(folder);
    const campaign = oracle(options.campaign, '--no-keys');
    await openPage();
    await waitForPicture('campaign intermission', campaign.intermission, 0);
    const look = await page.evaluate(() => {
      const canvas = document.getElementById('screen');
      return { width: canvas.style.width, height: canvas.style.height,
               rendering: getComputedStyle(canvas).imageRendering, ratio: window.devicePixelRatio };
    });
    if (look.ratio !== 1 || look.width !== '1280px' || look.height !== '960px' || look.rendering !== 'pixelated') {
      fail('the canvas is not shown at scale 2, pixelated, in a 1400 x 1100 page: ' + JSON.stringify(look));
    }
    passed('the campaign starts with its intermission, at the largest whole scale, pixelated');

    // Counted before the folder goes in: its game may show the intermission
    // before the picker's promise returns.
    const start = (await shown()).length;
    await loadFolder(folder);
    let next = await waitForPicture('intermission', pictures.intermission, start);
    passed('a picked folder starts its game: the intermission, pixel for pixel');
    next = await pressUntil('Space', pictures.intermission, pictures.still, next, 'the first frames');
    passed('a key starts the level: its frames with both craft on the start cell');
    const from = next;
    next = await pressUntil('ArrowLeft', pictures.still, union(pictures.player1Left, pictures.won), next,
                            'player 1 moving left');
    next = await waitForPicture('win announcement', pictures.won, from);
    if (!(await shown()).slice(from, next).some((hash) => pictures.player1Left.has(hash))) {
      fail('the flag was taken, but no frame showed player 1 moving left');
    }
    passed('Left takes the flag beside the start: the win announcement');
    next = await pressUntil('Space', pictures.won, pictures.victory, next, 'the victory screen');
    passed('the victory screen');
    const toggle = async () => {
      await page.keyboard.press('Alt+Enter');
      await sleep(300);
      return page.evaluate(() => ({ full: document.fullscreenElement === document.getElementById('stage'),
                                     width: document.getElementById('screen').style.width }));
    };
    const full = await toggle();
    const windowed = await toggle();
    if (!full.full || windowed.full || windowed.width !== '1280px') {
      fail(`Alt+Enter does not switch to full screen and back: ${JSON.stringify([full, windowed])}`);
    }
    passed(`Alt+Enter switches to full screen (canvas ${full.width} wide) and back`);
    await page.keyboard.press('Space');
    await expectEnded('ended');
    if ((await notice()) !== 'The game is over.') fail('no end notice: ' + (await notice()));
    const allowed = union(...Object.values(pictures), campaign.intermission, campaign.still);
    const black = await page.evaluate(() => window.__shown[0].hash);
    allowed.add(black);
    const count = await expectOnly('pictures of the headless host', allowed, 0);
    passed(`the end shows "The game is over." and a button to play again; all ${count} pictures shown ` +
           'were pictures of the headless host');
  } else if (section === 'keys') {
    const folder = fixture('game');
    const pictures = oracle(folder);
    await openPage();
    await loadFolder(folder);
    let next = await waitForPicture('intermission', pictures.intermission, 0);
    for (const key of ['y', 'z']) {
      next = await pressUntil('Space', pictures.intermission, pictures.still, next, 'the first frames');
      const from = next;
      next = await pressUntil(key, pictures.still, union(pictures.player2Left, pictures.won), next,
                              'player 2 moving left');
      next = await waitForPicture('win announcement', pictures.won, from);
      const hashes = (await shown()).slice(from, next);
      if (!hashes.some((hash) => pictures.player2Left.has(hash))) fail(`"${key}" took the flag, but not by player 2`);
      passed(`a typed "${key}" steers player 2 left, onto the flag`);
      // The win announcement and the victory screen each wait for a key.
      if (key === 'y') {
        // Key-ups go elsewhere while the page has no focus: losing it lets go
        // of Space, held at the win announcement, before any repeat of it
        // could end the victory screen.
        await page.keyboard.down('Space');
        next = await waitForPicture('victory screen', pictures.victory, next);
        await page.evaluate(() => window.dispatchEvent(new Event('blur')));
        await sleep(1200);
        if ((await state()) !== 'playing') fail('Space held as the page lost the focus repeated: the victory screen ended');
        await page.keyboard.up('Space');
        await page.keyboard.press('Space');
        await expectEnded('ended');
        passed('the page losing the focus ends the repeat of a key held');
      } else {
        // Space held, the browser sending no repeats: its press ends the one
        // wait, its first repeat half a second later the other. Shift, held
        // before it and let go meanwhile, leaves it repeating: the key
        // pressed last repeats until its own release.
        await page.keyboard.down('Shift');
        await page.keyboard.down('Space');
        await waitForPicture('victory screen', pictures.victory, next);
        await page.keyboard.up('Shift');
        await expectEnded('ended');
        await page.keyboard.up('Space');
        passed('Space held at the win announcement ends it, and its repeat the victory screen\'s wait, though ' +
               'Shift held before it was let go');
      }
      next = await playAgain(pictures.intermission);
    }
    next = await pressUntil('Space', pictures.intermission, pictures.still, next, 'the first frames');
    await page.keyboard.press('Shift+Y');
    await sleep(1500);
    await expectOnly('frames with both craft still', pictures.still, next);
    passed('Shift+"Y" does nothing');

    const before = (await shown()).length;
    await page.keyboard.press('p');
    next = await waitForPicture('pause', pictures.paused, before, 5000);
    await sleep(1000);
    if ((await shown()).length !== next) fail('the picture changed during the pause');
    await page.keyboard.press('c');
    next = await waitForPicture('frames after the pause', pictures.afterPause, next, 5000);
    await sleep(800);
    await expectOnly('frames after the pause with both craft still', pictures.afterPause, next);
    passed('"p" pauses, and the key after it goes on without steering');
    const kept = await page.evaluate(() => window.__keptKeys);
    const letThrough = kept.filter(([, prevented]) => !prevented);
    if (kept.length < 10 || letThrough.length > 0) {
      fail('the page let the browser have game keys: ' + JSON.stringify(letThrough));
    }
    passed(`the page keeps all ${kept.length} game keys (Space, the arrows, letters) from scrolling it`);

    // The pause shows no new pictures: "p" pauses once the canvas stays as
    // it is. A frame's first step may take "p" unread, so up to three tries;
    // gives the milliseconds from the press that paused to the last picture.
    const lastShown = () => page.evaluate(() => window.__shown[window.__shown.length - 1].t);
    const pageNow = () => page.evaluate(() => performance.now());
    const pause = async (what) => {
      for (let attempt = 0; attempt < 3; ++attempt) {
        const pressed = await pageNow();
        await page.keyboard.press('p');
        await sleep(800);
        const last = await lastShown();
        if (last < pressed + 400) return last - pressed;
      }
      return fail(`three presses of "p" ${what} did not pause the game`);
    };
    const stillPaused = async () => {
      const before = (await shown()).length;
      await sleep(600);
      return (await shown()).length === before;
    };
    const preventedOf = async (key) => {
      const all = await page.evaluate(() => window.__keptKeys);
      return all.filter(([name]) => name === key).map(([, prevented]) => prevented);
    };

    // The browser's keys are the browser's alone: F11 and F12 do not end a
    // pause and are left to the browser; F1 is the game's: it ends the pause
    // and the browser never sees it.
    await pause('to test the browser keys');
    for (const key of ['F12', 'F11']) {
      await page.keyboard.press(key);
      if (!(await stillPaused())) fail(`${key} reached the game: it ended the pause`);
      if ((await preventedOf(key)).some((prevented) => prevented)) fail(`the page kept ${key} from the browser`);
    }
    await page.keyboard.press('F1');
    if (await stillPaused()) fail('F1 did not reach the game: the pause goes on');
    if (!(await preventedOf('F1')).every((prevented) => prevented)) fail('the page let the browser have F1');
    passed('F11 and F12 are the browser\'s and never reach the game; F1 is the game\'s and never the browser\'s');

    // A key held for 9 s with the desktop repeating it 30 times a second:
    // the page drops those repeats and the game repeats the key as a PC's
    // keyboard did, slower than it takes keys, so the next key acts at once.
    await page.keyboard.down('ArrowRight');
    const holdEnd = Date.now() + 9000;
    while (Date.now() < holdEnd) {
      await sleep(33);
      await page.keyboard.down('ArrowRight');  // Playwright sends it as a repeat
    }
    await page.keyboard.up('ArrowRight');
    const lag = await pause('after Right held for 9 s');
    if (lag > 220) fail(`after Right held for 9 s, "p" paused the game ${lag.toFixed(0)} ms after its press`);
    passed(`after Right held for 9 s, "p" paused the game within two frames (${lag.toFixed(0)} ms)`);
    await page.keyboard.press('Escape');
    await page.keyboard.press('Escape');
    await expectEnded('ended');

    // A gamepad in the standard mapping plays player 1: A is a blank, the
    // D-pad's left (button 14) player 1's Left.
    next = await playAgain(pictures.intermission);
    await connectPads(1);
    const tap = (button) => tapPad(0, button);
    next = await pressUntil('pad A', pictures.intermission, pictures.still, next, 'the first frames', tap(0));
    const padFrom = next;
    next = await pressUntil('pad left', pictures.still, union(pictures.player1Left, pictures.won), next,
                            'player 1 moving left', tap(14));
    next = await waitForPicture('win announcement', pictures.won, padFrom);
    if (!(await shown()).slice(padFrom, next).some((hash) => pictures.player1Left.has(hash))) {
      fail('the pad took the flag, but not as player 1');
    }
    next = await pressUntil('pad A', pictures.won, pictures.victory, next, 'the victory screen', tap(0));
    await tap(0)();
    await expectEnded('ended');
    passed("a gamepad plays player 1: its A starts the level, its D-pad's left takes the flag");

    // Both players at once, ticked during a game, takes effect at once:
    // Left and "y" pressed together both steer.
    await page.evaluate(() => { window.__fakePads = []; });
    next = await playAgain(pictures.intermission);
    next = await pressUntil('Space', pictures.intermission, pictures.still, next, 'the first frames');
    await page.check('#bothPlayers');
    await until('"Both players at once" is not stored', () =>
      (localStorage.getItem('quendrafel-settings') || '').includes('\nboth-players = yes\n') ? true : null);
    next = (await shown()).length;
    const bothFrom = next;
    next = await pressUntil('ArrowLeft+y', pictures.still, union(pictures.bothLeft, pictures.bothWon), next,
                            'both players moving left', async () => {
                              await page.keyboard.press('ArrowLeft');
                              await page.keyboard.press('y');
                            });
    next = await waitForPicture('win announcement with both players at once', pictures.bothWon, bothFrom);
    if (!(await shown()).slice(bothFrom, next).some((hash) => pictures.bothLeft.has(hash))) {
      fail('with both players at once, Left and "y" did not both steer');
    }
    passed('"Both players at once" ticked during a game: from then on Left and "y" in one frame both steer, ' +
           'as --both-players in the window, and the setting is stored');
  } else if (section === 'pads') {
    // Two pads in the standard mapping: the first plays player 1, the second
    // player 2, and on either Start, A and Back do what "p", Space and Escape do.
    const [A, BACK, START, LEFT] = [0, 8, 9, 14];
    const folder = fixture('game');
    const pictures = oracle(folder);
    await openPage();
    await loadFolder(folder);
    let next = await waitForPicture('intermission', pictures.intermission, 0);
    await connectPads(2);
    // The first game sees the pads come while it waits at its intermission,
    // the second finds them there at its start.
    for (const [pad, player, moving] of [[1, 2, pictures.player2Left], [0, 1, pictures.player1Left]]) {
      const name = `pad ${pad + 1}`;
      next = await pressUntil(`${name} A`, pictures.intermission, pictures.still, next, 'the first frames',
                              tapPad(pad, A));
      const from = next;
      next = await pressUntil(`${name} left`, pictures.still, union(moving, pictures.won), next,
                              `player ${player} moving left`, tapPad(pad, LEFT));
      next = await waitForPicture('win announcement', pictures.won, from);
      if (!(await shown()).slice(from, next).some((hash) => moving.has(hash))) {
        fail(`${name} took the flag, but not as player ${player}`);
      }
      passed(`with two pads, ${name}'s D-pad left steers player ${player} onto the flag`);
      next = await pressUntil(`${name} A`, pictures.won, pictures.victory, next, 'the victory screen',
                              tapPad(pad, A));
      await tapPad(pad, A)();
      await expectEnded('ended');
      next = await playAgain(pictures.intermission);
    }

    next = await pressUntil('pad 1 A', pictures.intermission, pictures.still, next, 'the first frames', tapPad(0, A));
    next = await pressUntil('pad 2 Start', pictures.still, pictures.paused, next, 'the pause', tapPad(1, START));
    await sleep(1000);
    if ((await shown()).length !== next) fail('the picture changed during the pause');
    await tapPad(0, A)();
    next = await waitForPicture('frames after the pause', pictures.afterPause, next, 5000);
    await sleep(800);
    await expectOnly('frames after the pause with both craft still', pictures.afterPause, next);
    passed("pad 2's Start pauses, nothing changes in the pause, and pad 1's A goes on without steering");

    // Back gives Escape, which a frame may take unread, as any key (pressUntil).
    for (let attempt = 0; (await state()) === 'playing'; ++attempt) {
      if (attempt === 3) fail("three presses of pad 1's Back did not end the game");
      await tapPad(0, BACK)();
      const deadline = Date.now() + 1500;
      while ((await state()) === 'playing' && Date.now() < deadline) await sleep(30);
    }
    await expectEnded('ended');
    if ((await notice()) !== 'The game is over.') fail('no end notice after Back: ' + (await notice()));
    passed('Back on a pad ends the game: "The game is over."');
  } else if (section === 'own-levels') {
    const missing = fixture('no-list');
    fs.rmSync(path.join(missing, 'LEV.INI'));
    const line = tool('report', missing).trim();
    if (!/^Error 53 at pgm-ctr: \d+$/.test(line)) fail('the headless game without LEV.INI ends with: ' + line);
    const lower = fixture('lower', '--lower-case');
    const lowerPictures = oracle(lower, '--no-keys');
    await openPage();
    await loadFolder(missing);
    await expectEnded('failed');
    const report = line + '\nNo level list LEV.INI in this folder; "Play the campaign" plays the shipped levels.';
    if ((await notice()) !== report) fail(`the page shows "${await notice()}", not "${report}"`);
    if (!consoleErrors.includes(report)) fail(`the console does not have "${report}": ${JSON.stringify(consoleErrors)}`);
    passed(`a folder without LEV.INI shows "${line}" and the way to the campaign on the page and in the console`);

    await loadFolder(lower);
    let next = await waitForPicture('intermission', lowerPictures.intermission, 0);
    next = await pressUntil('Space', lowerPictures.intermission, lowerPictures.still, next, 'the first frames');
    passed('a folder of lower-case file names plays');
    await page.keyboard.press('Escape');
    await expectEnded('ended');

    // Three stones in a row left of the start: a touch takes one stone and
    // a life and puts the craft back on the start, standing. The third costs
    // player 2 the last life: the defeat waits for a key, the deepest of the
    // game's waits.
    const stones = fixture('stones', '--stone-beside');
    const stonePictures = oracle(stones, '--no-keys');
    await loadFolder(stones);
    next = await waitForPicture('intermission', stonePictures.intermission, (await shown()).length - 1);
    next = await pressUntil('Space', stonePictures.intermission, stonePictures.still, next, 'the first frames');
    for (let touch = 0; touch < 3; ++touch) {
      await page.keyboard.press('y');
      await sleep(2500);
    }
    const frames = (await shown()).length;
    await sleep(600);
    if ((await shown()).length !== frames) fail('the game still plays after three touches of the stone');
    if ((await state()) !== 'playing') fail(`the page is "${await state()}" at the defeat`);
    await page.keyboard.press('Space');
    await expectEnded('ended');
    passed('three touches of a stone end the game through its defeat, which waits for a key');

    const files = fs.readdirSync(lower).map((name) => path.join(lower, name));
    const from = (await shown()).length;
    await page.setInputFiles('#filePicker', files);
    await waitForPicture('intermission', lowerPictures.intermission, from);
    passed('files picked one by one play as well');

    // Files dropped on the page, as a file manager drops them, in place of
    // the game that waits at its intermission.
    const dropped = fs.readdirSync(lower).map((name) => ({ name, bytes: [...fs.readFileSync(path.join(lower, name))] }));
    const dropFrom = (await shown()).length;
    await page.evaluate((list) => {
      const transfer = new DataTransfer();
      for (const { name, bytes } of list) transfer.items.add(new File([new Uint8Array(bytes)], name));
      document.getElementById('stage').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true,
                                                                             cancelable: true }));
    }, dropped);
    await waitForPicture('intermission', lowerPictures.intermission, dropFrom);
    passed('files dropped on the page play');

    // Drops that cannot be loaded, as a file manager hands them over (its
    // entries made up here): a file the browser cannot read, and a name that
    // is a file in one item and a folder in another. Each says why, and
    // "Play again" plays the game from before.
    for (const [what, says] of [['unreadable', 'Obj.spr cannot be read (The requested file could not be read)'],
                                ['clash', 'Q.LEV is both a file and a folder']]) {
      await page.evaluate((kind) => {
        const fileEntry = (name, file = new File([new Uint8Array(4)], name)) => ({
          isFile: true, isDirectory: false, name, file: (resolve) => resolve(file),
        });
        const folderEntry = (name, children) => ({
          isFile: false, isDirectory: true, name,
          createReader() {
            let given = false;
            return { readEntries(resolve) { resolve(given ? [] : children); given = true; } };
          },
        });
        let entries;
        if (kind === 'unreadable') {
          const sprite = new File([new Uint8Array(4)], 'Obj.spr');
          const refused = () => Promise.reject(new DOMException('The requested file could not be read',
                                                                'NotReadableError'));
          sprite.arrayBuffer = refused;
          sprite.slice = () => ({ arrayBuffer: refused });
          entries = [fileEntry('LEV.INI'), fileEntry('Obj.spr', sprite)];
        } else {
          entries = [fileEntry('Q.LEV'), folderEntry('Q.LEV', [fileEntry('X')])];
        }
        const drop = new Event('drop', { bubbles: true, cancelable: true });
        Object.defineProperty(drop, 'dataTransfer', {
          value: { items: entries.map((entry) => ({ webkitGetAsEntry: () => entry })), files: [] },
        });
        document.getElementById('stage').dispatchEvent(drop);
      }, what);
      await expectEnded('failed');
      if ((await notice()) !== 'The folder could not be loaded: ' + says) fail(`${what}: the notice is "${await notice()}"`);
      await playAgain(lowerPictures.intermission);
      passed(`a drop that cannot be loaded (${what}) says "${says}", and "Play again" plays on`);
    }

    // A folder with much the game never opens: only the list, the sprites
    // and the levels are read, and no more of each than the game reads.
    const big = fixture('big');
    const bigPictures = oracle(big, '--no-keys');
    fs.writeFileSync(path.join(big, 'UNUSED.BIN'), '');
    fs.truncateSync(path.join(big, 'UNUSED.BIN'), 64 << 20);
    fs.mkdirSync(path.join(big, 'more'));
    for (let i = 0; i < 200; ++i) fs.writeFileSync(path.join(big, 'more', `n${i}.txt`), 'x'.repeat(1000));
    fs.truncateSync(path.join(big, 'Erste.LEV'), 1 << 20);  // a level of a megabyte, its first 540 bytes as before
    await page.evaluate(() => {
      window.__bytesRead = 0;
      const read = Blob.prototype.arrayBuffer;
      Blob.prototype.arrayBuffer = function () {
        window.__bytesRead += this.size;
        return read.call(this);
      };
    });
    const bigFrom = (await shown()).length;
    await loadFolder(big);
    await waitForPicture('intermission', bigPictures.intermission, bigFrom);
    const bytesRead = await page.evaluate(() => window.__bytesRead);
    if (bytesRead > 64 * 1024) fail(`the page read ${bytesRead} bytes of a folder whose game reads a few kilobytes`);
    passed(`a folder of 64 MB and 200 files the game never opens: the page reads ${bytesRead} bytes of it`);
  } else if (section === 'idle') {
    const campaign = oracle(options.campaign, '--no-keys');
    // Navigation to the first intermission picture, five times.
    const times = [];
    for (let i = 0; i < 5; ++i) {
      await openPage();
      await waitForPicture('campaign intermission', campaign.intermission, 0);
      times.push(await page.evaluate((wanted) => window.__shown.find((entry) => entry.hash === wanted).t,
                                     [...campaign.intermission][0]));
    }
    times.sort((a, b) => a - b);
    passed(`navigation to the first intermission on the canvas: median ${times[2].toFixed(0)} ms ` +
           `(${times.map((t) => t.toFixed(0)).join(', ')})`);

    const session = await page.context().newCDPSession(page);
    await session.send('Performance.enable');
    const busy = async (what, ms) => {
      const metric = async () => Object.fromEntries((await session.send('Performance.getMetrics')).metrics
        .map((entry) => [entry.name, entry.value]));
      const first = await metric();
      await sleep(ms);
      const last = await metric();
      const share = (last.TaskDuration - first.TaskDuration) / (last.Timestamp - first.Timestamp);
      passed(`the tab's main thread was busy ${(100 * share).toFixed(1)} % of ${ms / 1000} s ${what}`);
      return share;
    };
    const shares = [];
    shares.push(await busy('at the intermission', 3000));
    await page.keyboard.press('Space');
    await sleep(500);
    shares.push(await busy('while playing', 3000));
    await page.keyboard.press('p');
    await sleep(300);
    shares.push(await busy('in the pause', 3000));
    // A busy loop would keep the thread near 100 %.
    if (shares.some((share) => share > 0.3)) fail('the tab is busy while the game waits');
  } else if (section === 'screens') {
    const campaign = oracle(options.campaign, '--no-keys');
    await openPage();
    await waitForPicture('campaign intermission', campaign.intermission, 0);
    for (const [width, height] of [[800, 600], [640, 480], [390, 844]]) {
      const what = `${width} x ${height}`;
      await page.setViewportSize({ width, height });
      await sleep(300);
      const look = await layout();
      if (!within(look.canvas, look) || look.canvas.top < look.header.bottom || !look.uncovered) {
        fail(`at ${what} the picture is not wholly in view: ${JSON.stringify(look)}`);
      }
      if (look.header.height > 50) fail(`at ${what} the header takes ${look.header.height} pixels, not one line`);
      if (Math.abs(look.canvas.width * 3 - look.canvas.height * 4) > 4) fail(`at ${what} the picture is distorted`);
      // At its own size or more every pixel is a crisp square; smaller, smoothed.
      const whole = look.canvas.width >= 640;
      if ((look.rendering === 'pixelated') !== whole) fail(`at ${what} the picture is drawn ${look.rendering}`);
      const hash = await page.evaluate(() => window.__hashCanvas(document.getElementById('screen').getContext('2d')));
      if (!campaign.intermission.has(hash)) fail(`at ${what} the canvas no longer holds the intermission`);
      if (look.canvas.width === 640 && !campaign.intermission.has(await screenHash(look.canvas))) {
        fail(`at ${what} the screen does not show the canvas pixel for pixel`);
      }
      passed(`at ${what} the whole picture is in view, ${look.canvas.width} x ${look.canvas.height} ` +
             `${look.rendering}, under a header of ${look.header.height} pixels, and it is the headless host's` +
             (look.canvas.width === 640 ? ' pixel for pixel on the screen' : ''));
    }
    // The folded header: its buttons are behind "Menu", which opens over the
    // picture and closes with the button pressed.
    if (await page.isVisible('#campaign')) fail('the folded header still shows its buttons');
    await page.click('#menuButton');
    if (!(await page.isVisible('#campaign'))) fail('"Menu" does not show the buttons');
    const from = (await shown()).length;
    await page.click('#campaign');
    await waitForPicture('campaign intermission', campaign.intermission, from);
    if (await page.isVisible('#campaign')) fail('the menu stays open after "Play the campaign"');
    passed('on a small screen "Menu" opens the buttons; "Play the campaign" starts it again and closes the menu');
  } else if (section === 'touch') {
    const folder = fixture('game');
    const pictures = oracle(folder);
    await openPage();
    await loadFolder(folder);
    let next = await waitForPicture('intermission', pictures.intermission, 0);
    // Everything in view, nothing over anything else, player 2's controls
    // left of player 1's.
    const fits = async (what) => {
      const look = await layout();
      for (const part of ['canvas', 'side1', 'side2']) {
        if (!within(look[part], look)) fail(`${what}: ${part} is not wholly in view: ${JSON.stringify(look)}`);
      }
      if (overlap(look.canvas, look.side1) || overlap(look.canvas, look.side2) || overlap(look.side1, look.side2) ||
          !look.uncovered) {
        fail(`${what}: the picture and the controls overlap: ${JSON.stringify(look)}`);
      }
      if (look.side2.right > look.side1.left) fail(`${what}: player 2's controls are not left of player 1's`);
      if (look.scrolled || look.zoom !== 1) fail(`${what}: the page scrolled or zoomed: ${JSON.stringify(look)}`);
      return look;
    };
    const upright = await fits('upright');
    passed(`on a phone held upright the picture (${upright.canvas.width} x ${upright.canvas.height}) and both ` +
           "players' controls fit, player 2's left and player 1's right");
    const hint = () => page.evaluate(() => {
      const element = document.getElementById('hint');
      return element.hidden ? null : element.textContent;
    });
    if ((await hint()) !== 'press a key or tap') fail(`the intermission's hint is ${JSON.stringify(await hint())}`);
    const tapOn = (selector) => () => page.tap(selector);
    next = await pressUntil('a tap on the picture', pictures.intermission, pictures.still, next, 'the first frames',
                            tapOn('#screen'));
    if ((await hint()) !== null) fail('the hint stays while the level plays');
    passed('the intermission says "press a key or tap" beside the picture; a tap on the picture starts the level');
    for (const [control, player, moving] of [['#side1 .left', 1, pictures.player1Left],
                                              ['#side2 .left', 2, pictures.player2Left]]) {
      const from = next;
      next = await pressUntil(`player ${player}'s left control`, pictures.still, union(moving, pictures.won), next,
                              `player ${player} moving left`, tapOn(control));
      next = await waitForPicture('win announcement', pictures.won, from);
      if (!(await shown()).slice(from, next).some((hash) => moving.has(hash))) {
        fail(`the control took the flag, but not as player ${player}`);
      }
      passed(`a tap on player ${player}'s left control takes the flag beside the start`);
      next = await pressUntil('a tap on the picture', pictures.won, pictures.victory, next, 'the victory screen',
                              tapOn('#screen'));
      await page.tap('#screen');
      await expectEnded('ended');
      const again = (await shown()).length;
      await page.tap('#again');
      next = await waitForPicture('intermission', pictures.intermission, again);
      next = await pressUntil('a tap on the picture', pictures.intermission, pictures.still, next, 'the first frames',
                              tapOn('#screen'));
    }

    next = await pressUntil('the pause control', pictures.still, pictures.paused, next, 'the pause',
                            tapOn('#pauseControl'));
    await sleep(800);
    if ((await shown()).length !== next) fail('the picture changed during the pause');
    if ((await hint()) !== 'press a key or tap') fail('the pause shows no hint');
    await page.tap('#screen');
    next = await waitForPicture('frames after the pause', pictures.afterPause, next, 5000);
    await sleep(800);
    await expectOnly('frames after the pause with both craft still', pictures.afterPause, next);
    passed('the pause control pauses, with the hint; a tap on the picture goes on without steering');
    // A held control repeats as a held key does: "p" held pauses, its repeats
    // go on and pause again, frame after frame, where a tap pauses once.
    const cdp = await page.context().newCDPSession(page);
    const centre = async (selector) => {
      const box = await page.locator(selector).boundingBox();
      return { x: box.x + box.width / 2, y: box.y + box.height / 2 };
    };
    const touch = async (points, type) => cdp.send('Input.dispatchTouchEvent', { type, touchPoints: points });
    const framesWhileHeld = async (what, down, up) => {
      const from = (await shown()).length;
      await down();
      await sleep(2500);
      await up();
      const count = (await shown()).length - from;
      await sleep(500);
      // Paused at the end: a tap on the picture goes on.
      if ((await shown()).length === from + count) await page.tap('#screen');
      await sleep(300);
      return count;
    };
    const pause = await centre('#pauseControl');
    const byControl = await framesWhileHeld('the pause control', () => touch([{ ...pause, id: 5 }], 'touchStart'),
                                            () => touch([], 'touchEnd'));
    const byKey = await framesWhileHeld('"p"', () => page.keyboard.down('p'), () => page.keyboard.up('p'));
    if (byControl < 5 || byKey < 5) {
      fail(`held for 2.5 s, the pause control and "p" showed ${byControl} and ${byKey} pictures: no repeats`);
    }
    passed(`the pause control held for 2.5 s repeats as "p" held does: ${byControl} and ${byKey} pictures, ` +
           'pausing and going on again');

    // End asks first: one tap does not end the game, a second one does.
    // Escape may land where a frame takes it unread, as any key.
    const endShows = () => page.evaluate(() => document.getElementById('endControl').textContent.trim());
    await page.tap('#endControl');
    await sleep(1500);
    if ((await state()) !== 'playing') fail('one tap on the end control ended the game');
    if (!(await endShows()).startsWith('End?')) fail(`after one tap the end control shows ${await endShows()}`);
    await sleep(2000);
    if ((await endShows()).startsWith('End?')) fail('the end control still asks after 3.5 s');
    for (let attempt = 0; (await state()) === 'playing'; ++attempt) {
      if (attempt === 3) fail('three double taps on the end control did not end the game');
      await page.tap('#endControl');
      await page.tap('#endControl');
      const deadline = Date.now() + 1500;
      while ((await state()) === 'playing' && Date.now() < deadline) await sleep(30);
    }
    await expectEnded('ended');
    if ((await notice()) !== 'The game is over.') fail('no end notice after the end control: ' + (await notice()));
    const end = await page.locator('#endControl').boundingBox();
    const down = await page.locator('#side1 .down').boundingBox();
    const apart = Math.max(end.y - (down.y + down.height), down.y - (end.y + end.height));
    if (apart < 100) fail(`the end control is ${apart} pixels from player 1's down control`);
    passed(`the end control asks first ("End?" for 3 s), a second tap ends the game: "The game is over."; ` +
           `it is ${Math.round(apart)} pixels from player 1's down control`);

    // Two players at once, two fingers at once: with "Both players at once"
    // both left controls held together steer both craft in one frame.
    await page.tap('#menuButton');
    await page.check('#bothPlayers');
    await page.tap('#menuButton');
    const again = (await shown()).length;
    await page.tap('#again');
    next = await waitForPicture('intermission', pictures.intermission, again);
    next = await pressUntil('a tap on the picture', pictures.intermission, pictures.still, next, 'the first frames',
                            tapOn('#screen'));
    const bothFrom = next;
    const fingers = [{ ...(await centre('#side1 .left')), id: 1 }, { ...(await centre('#side2 .left')), id: 2 }];
    next = await pressUntil('both left controls', pictures.still, union(pictures.bothLeft, pictures.bothWon), next,
                            'both players moving left', async () => {
                              await touch(fingers, 'touchStart');
                              await sleep(50);
                              await touch([], 'touchEnd');
                            });
    next = await waitForPicture('win announcement with both players at once', pictures.bothWon, bothFrom);
    if (!(await shown()).slice(bothFrom, next).some((hash) => pictures.bothLeft.has(hash))) {
      fail('with both players at once, the two left controls did not both steer');
    }
    passed('with "Both players at once", two fingers on both left controls steer both craft in one frame');

    // A finger sliding over the stage neither scrolls nor zooms the page.
    const from = await centre('#side1 .down');
    await touch([{ ...from, id: 3 }], 'touchStart');
    for (let step = 1; step <= 10; ++step) {
      await touch([{ x: from.x - 20 * step, y: from.y - 40 * step, id: 3 }], 'touchMove');
    }
    await touch([], 'touchEnd');
    await fits('after a slide over the stage');
    await page.setViewportSize({ width: 844, height: 390 });
    await sleep(300);
    const across = await fits('held across');
    if (across.side2.right > across.canvas.left || across.canvas.right > across.side1.left) {
      fail(`held across, the controls are not beside the picture: ${JSON.stringify(across)}`);
    }
    passed(`held across the picture (${across.canvas.width} x ${across.canvas.height}) has player 2's controls ` +
           "on its left and player 1's on its right; nothing scrolled or zoomed");
  } else if (section === 'settings') {
    const folder = fixture('game');
    const pictures = oracle(folder);
    const campaign = oracle(options.campaign, '--no-keys');
    const panel = () => page.evaluate(() => {
      const element = document.getElementById('keysPanel');
      const c = document.getElementById('screen').getBoundingClientRect();
      const r = element.getBoundingClientRect();
      const at = document.elementFromPoint((c.left + c.right) / 2, (c.top + c.bottom) / 2);
      return { hidden: element.hidden, over: element.contains(at), text: element.innerText,
               inView: r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight };
    });
    // A first visit: the keys over the picture until dismissed, large and small.
    await openPage();
    await waitForPicture('campaign intermission', campaign.intermission, 0);
    for (const [width, height] of [[1400, 1100], [390, 500]]) {
      await page.setViewportSize({ width, height });
      await sleep(300);
      const look = await panel();
      if (look.hidden || !look.over || !look.inView) fail(`at ${width} x ${height} the keys are not over the picture: ${JSON.stringify(look)}`);
      for (const part of ['Player 1', 'Player 2', '↑', 'Y or Z', 'Esc', 'touch screen', 'End']) {
        if (!look.text.includes(part)) fail(`the keys' panel does not say "${part}": ${look.text}`);
      }
    }
    await page.setViewportSize({ width: 1400, height: 1100 });
    await page.keyboard.press('Space');
    await sleep(300);
    if (!(await panel()).hidden) fail('a key does not dismiss the keys');
    await openPage();
    await sleep(500);
    if (!(await panel()).hidden) fail('the keys show again on the next visit');
    await page.click('#keysButton');
    if ((await panel()).hidden) fail('"Keys" in the menu does not show the keys');
    await page.click('#keysDismiss');
    if (!(await panel()).hidden) fail('"Play" does not dismiss the keys');
    passed('a first visit shows both players\' keys and the touch pads over the picture at 1400 x 1100 and ' +
           '390 x 500, until a key; later visits do not, and "Keys" in the menu shows them again');

    // Stored settings: the bad lines ignored and told, the good ones used,
    // the stored text not rewritten by the page.
    const stored = 'scaling = fit\ncolour = green\nplayer2-keys = KeyW KeyS KeyA KeyD\nboth-players = perhaps\n';
    await page.evaluate((text) => localStorage.setItem('quendrafel-settings', text), stored);
    await openPage();
    await until('the stored settings were not read', () =>
      (document.getElementById('scaling').value === 'fit' ? true : null));
    const problem = await page.evaluate(() => document.getElementById('settingsProblem').textContent);
    for (const part of ["line 2: there is no setting 'colour'", "line 4: both-players is yes or no, not 'perhaps'"]) {
      if (!problem.includes(part)) fail(`the settings screen does not tell "${part}": ${problem}`);
    }
    if ((await page.inputValue('#player2Keys')) !== 'KeyW KeyS KeyA KeyD') fail('player 2\'s keys were not read');
    if ((await page.evaluate(() => localStorage.getItem('quendrafel-settings'))) !== stored) {
      fail('the page rewrote the stored settings by itself');
    }
    passed('stored settings with an unknown name and a bad value: those lines ignored and told, the rest in force, ' +
           'the stored text left as it was');

    // Player 2 on W A S D: "a" steers player 2 left.
    let from = (await shown()).length;
    await loadFolder(folder);
    let next = await waitForPicture('intermission', pictures.intermission, from);
    next = await pressUntil('Space', pictures.intermission, pictures.still, next, 'the first frames');
    from = next;
    next = await pressUntil('a', pictures.still, union(pictures.player2Left, pictures.won), next,
                            'player 2 moving left');
    next = await waitForPicture('win announcement', pictures.won, from);
    if (!(await shown()).slice(from, next).some((hash) => pictures.player2Left.has(hash))) {
      fail('"a" took the flag, but not as player 2');
    }
    passed('with player 2 on W A S D, "a" steers player 2 left, translated by the page\'s host');

    // A change is the player's: the whole record stored; a clash refused.
    await page.click('#settingsButton');
    await page.selectOption('#scaling', 'whole');
    await until('the change was not stored', () =>
      ((localStorage.getItem('quendrafel-settings') || '').includes('\nscaling = whole\n') ? true : null));
    const rewritten = await page.evaluate(() => localStorage.getItem('quendrafel-settings'));
    if (rewritten.includes('colour') || !rewritten.includes('\nplayer2-keys = KeyW KeyS KeyA KeyD\n')) {
      fail('the stored settings after a change: ' + rewritten);
    }
    await page.fill('#player1Keys', 'KeyW KeyI KeyJ KeyL');
    await page.press('#player1Keys', 'Tab');
    await until('a clash was not told', () =>
      (document.getElementById('settingsProblem').textContent.includes("KeyW would be both players' key") ? true
                                                                                                         : null));
    if ((await page.inputValue('#player1Keys')) !== 'game') fail('a refused layout stays in the box');
    if ((await page.evaluate(() => localStorage.getItem('quendrafel-settings'))) !== rewritten) {
      fail('a refused layout was stored');
    }
    await openPage();
    await until('the stored scaling did not come back', () =>
      (document.getElementById('scaling').value === 'whole' ? true : null));
    passed('a change in the settings screen stores the whole record (its bad lines gone), a layout that takes ' +
           "the other player's key is refused and told, and the next visit has the settings");
  } else if (section === 'scaling') {
    const campaign = oracle(options.campaign, '--no-keys');
    await openPage();
    await waitForPicture('campaign intermission', campaign.intermission, 0);
    const cdp = await page.context().newCDPSession(page);
    // Whole scaling at every device scale: each game pixel a square of whole
    // device pixels, on whole device pixels, drawn pixelated. (Chromium's
    // emulated device scale is known to a page from its load on.)
    const devicePixels = () => page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      const ratio = devicePixelRatio;
      return { width: r.width * ratio, height: r.height * ratio, left: r.left * ratio, top: r.top * ratio, ratio,
               rendering: getComputedStyle(document.getElementById('screen')).imageRendering };
    });
    // Within the layout's own unit, 1/64 of a CSS pixel, which painting snaps.
    const onWhole = (value) => Math.abs(value - Math.round(value)) < 0.05;
    for (const ratio of [1, 1.25, 1.5, 2, 3]) {
      await cdp.send('Emulation.setDeviceMetricsOverride', { width: 1400, height: 1100, deviceScaleFactor: ratio, mobile: false });
      await page.reload();
      await waitForPicture('campaign intermission', campaign.intermission, 0);
      await sleep(300);
      const seen = await devicePixels();
      if (seen.ratio !== ratio || !onWhole(seen.width) || Math.round(seen.width) % 640 !== 0 ||
          Math.abs(seen.width * 3 - seen.height * 4) > 0.05 ||
          !onWhole(seen.left) || !onWhole(seen.top) || seen.rendering !== 'pixelated') {
        fail(`at device scale ${ratio} the picture is not whole device pixels a game pixel: ${JSON.stringify(seen)}`);
      }
      passed(`at device scale ${ratio} the picture is ${seen.width} x ${seen.height} device pixels, ` +
             `${seen.width / 640} to a game pixel, at device pixel ${Math.round(seen.left)}, ${Math.round(seen.top)}`);
    }
    // Fit scaling at the usual screens: the largest 4:3 size in the picture's
    // room, from the whole scale above it, its edges sharp.
    await page.evaluate(() => localStorage.setItem('quendrafel-settings', 'scaling = fit\n'));
    for (const [width, height] of [[1366, 768], [1920, 1080]]) {
      await cdp.send('Emulation.setDeviceMetricsOverride', { width, height, deviceScaleFactor: 1, mobile: false });
      await page.reload();
      await waitForPicture('campaign intermission', campaign.intermission, 0);
      await sleep(500);
      const look = await page.evaluate(() => {
        const room = document.getElementById('view').getBoundingClientRect();
        const sharp = document.getElementById('sharp');
        const box = sharp.getBoundingClientRect();
        return { room: { width: room.width, height: room.height },
                 box: { x: box.left, y: box.top, width: box.width, height: box.height },
                 whole: sharp.width / 640, fit: document.body.classList.contains('fit') };
      });
      const blocks = Math.min(Math.floor(look.room.width / 4), Math.floor(look.room.height / 3));
      const whole = Math.ceil(4 * blocks / 640);
      if (!look.fit || look.box.width !== 4 * blocks || look.box.height !== 3 * blocks || look.whole !== whole) {
        fail(`fit scaling at ${width} x ${height}: ${JSON.stringify(look)}`);
      }
      const shot = await cdp.send('Page.captureScreenshot', { format: 'png', clip: { ...look.box, scale: 1 } });
      const seen = await page.evaluate(async (base64) => {
        const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
        const bitmap = await createImageBitmap(new Blob([bytes], { type: 'image/png' }));
        const canvas = new OffscreenCanvas(bitmap.width, bitmap.height);
        const context = canvas.getContext('2d');
        context.drawImage(bitmap, 0, 0);
        const data = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
        // Sharp: a screen pixel a whole screen pixel or more away from the
        // edges of its game pixel is that game pixel's, pure black or white;
        // only the pixels on an edge may be grey.
        const game = document.getElementById('screen').getContext('2d').getImageData(0, 0, 640, 480).data;
        const scale = bitmap.width / 640;
        const inside = (at) => {
          const part = (at + 0.5) / scale;
          return Math.min(part - Math.floor(part), Math.ceil(part) - part) * scale >= 1;
        };
        let soft = 0;
        let white = 0;
        for (let y = 0; y < bitmap.height; ++y) {
          for (let x = 0; x < bitmap.width; ++x) {
            const value = data[4 * (y * bitmap.width + x)];
            white += value >= 239 ? 1 : 0;
            if (!inside(x) || !inside(y)) continue;
            const wanted = game[4 * (Math.floor((y + 0.5) / scale) * 640 + Math.floor((x + 0.5) / scale))];
            if (Math.abs(value - wanted) > 16) ++soft;
          }
        }
        const softest = soft;
        return { width: bitmap.width, height: bitmap.height, softest, white };
      }, shot.data);
      if (seen.width !== look.box.width || seen.softest !== 0 || seen.white === 0) {
        fail(`fit scaling at ${width} x ${height} is not sharp: ${JSON.stringify(seen)}`);
      }
      passed(`fit scaling at ${width} x ${height}: ${look.box.width} x ${look.box.height} in a room of ` +
             `${look.room.width} x ${look.room.height}, from the whole scale ${look.whole} smoothed down; ` +
             'every screen pixel off its game pixel\'s edges is that pixel\'s');
    }
  } else if (section === 'offline') {
    await offlineSection();
  } else if (section === 'scopes') {
    await scopesSection();
  } else {
    fail('unknown section ' + section);
  }
} finally {
  await browser.close();
  server.kill();
}
fs.writeFileSync(path.join(work, 'results.txt'), results.join('\n') + '\n');
