// Online play between two pages in Debian's Chromium, through the real
// quendrafel-server on loopback, which also serves the built page: the host's
// "Play online" shows the room's code, its link and QR code and waits for the
// other player; the friend opens the link; both games go through the first
// intermission only once both pressed a key, pause at the same frame with
// the same picture, and end together when one presses Escape, the other
// told so. A third page that types the code is refused; a spectator's
// picture is the players'.
// With --probe, a page hosts and the native game joins: both record the
// same demo.
//   online_test.mjs --site DIR --modules DIR --server PROGRAM --work DIR [--probe PROGRAM]
import { spawn } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { demoOf, fail, finish, hash, launchBrowser, notice, openPage, readOptions, samePicture, sleep, startGameServer,
         until, words } from './online_support.mjs';

const options = readOptions(['site', 'modules', 'server', 'work'],
                            'online_test.mjs --site DIR --modules DIR --server PROGRAM --work DIR');
if (!fs.existsSync(path.join(options.site, 'qrcode.js'))) fail(`no built page with qrcode.js in ${options.site}`);
const work = path.resolve(options.work, 'online');
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
const { port, url } = await startGameServer(options.server, options.site);
await launchBrowser(options.modules, work);

// --- The host opens a room over the campaign it plays.
const host = await openPage(url, 'host');
await host.click('#playOnline');
const code = await until('the room\'s code', () => host.evaluate(() => document.getElementById('onlineCode').textContent));
if (!/^[23456789A-HJ-NP-Z]{7}$/.test(code)) fail(`the room's code is '${code}'`);
const link = await host.inputValue('#onlineLink');
if (link !== `${url}index.html#join=${code}`) fail(`the link is '${link}', not ${url}index.html#join=${code}`);
const qr = await host.getAttribute('#onlineQr', 'src');
if (!/^data:image\/gif;base64,/.test(qr || '')) fail(`the QR code is no picture: ${qr && qr.slice(0, 40)}`);
await until('"waiting for the other player" beside the host\'s picture',
            async () => (await words(host)) === 'waiting for the other player');
console.log(`room ${code}, link ${link}: passed`);

// --- The friend opens the link; both see the campaign's first intermission.
const opened = Date.now();
const guest = await openPage(link, 'guest');
await until('the room to close its code', async () => !(await host.isVisible('#onlineRoom')));
// The meeting's words go once the game begins.
await until('both games to begin', async () => (await words(host)) === '' && (await words(guest)) === '');
// A figure, not a bound: the page's load, the meeting's pings and the start's margin.
console.log(`from opening the link to the first shared frame: ${Date.now() - opened} ms`);
const intermission = await samePicture('the same intermission on both pages', [host, guest]);
console.log(`both at the intermission (${intermission}): passed`);

// A key wait goes on only when both pressed a key: the host alone waits.
await host.keyboard.press('Space');
await until('"waiting for the other player" after the host\'s key',
            async () => (await words(host)) === 'waiting for the other player');
await sleep(500);
if ((await hash(host)) !== intermission) fail('the host\'s level began before the guest pressed a key');
await guest.keyboard.press('Space');
await until('the level on both pages', async () => (await hash(host)) !== intermission && (await hash(guest)) !== intermission);
console.log('the intermission ends when both pressed a key: passed');

// Each steers their own craft for a while, then the guest pauses: both
// games stop at the same frame.
for (let i = 0; i < 6; ++i) {
  await host.keyboard.press(i % 2 ? 'ArrowRight' : 'ArrowUp');
  await guest.keyboard.press(i % 2 ? 'ArrowLeft' : 'ArrowDown');
  await sleep(250);
}
await guest.keyboard.press('p');
const paused = await samePicture('the same picture in the pause', [host, guest]);
console.log(`the pause on both pages (${paused}): passed`);

// --- A third player, then a spectator who catches up from the room's log.
const watcher = await openPage(url, 'watcher');
// A third page types the code (in small letters) to join: the server
// refuses a third player, naming why.
await watcher.fill('#joinCode', code.toLowerCase());
await watcher.click('#join');
await until('the third player refused', async () => /two players/.test((await notice(watcher)) || ''));
console.log('a third player is refused: passed');

const spectator = await openPage(`${url}index.html#watch=${code}`, 'spectator');
const watched = await samePicture('the spectator\'s picture equal to the players\'', [host, guest, spectator]);
if (watched !== paused) fail('the spectator shows another picture than the paused players');
console.log('a spectator catches up to the paused picture: passed');

// --- The host ends the pause and the game with Escape; the guest is told.
await host.keyboard.press('Escape');
await sleep(300);
await host.keyboard.press('Escape');
const told = await until('the guest\'s notice', () => notice(guest));
if (!/the other player ended the game/.test(told)) fail(`the guest's notice says '${told}'`);
await until('the host\'s game to end', async () => (await notice(host)) !== null);
console.log('Escape ends both games: passed');

// --- A page hosts, the native game joins (the headless probe of the
// native tests: the real game, launcher, net host and WebSocket).
if (options.probe) {
  await host.click('#playOnline');
  const room = await until('the second room\'s code', async () => {
    const shown = await host.evaluate(() => document.getElementById('onlineCode').textContent);
    return shown !== code ? shown : null;
  });
  const probe = spawn(options.probe, ['--server', `ws://127.0.0.1:${port}/`, '--join', room,
                                      '--record', path.join(work, 'native.demo'), '--keys', '600: ,900:left,1200:up'],
                      { stdio: ['ignore', 'pipe', 'pipe'] });
  let said = '';
  probe.stdout.on('data', (chunk) => { said += chunk; });
  probe.stderr.on('data', (chunk) => { said += chunk; });
  const ended = new Promise((resolve) => probe.on('exit', resolve));
  await until('the page\'s game with the native one to begin', async () => (await words(host)) === '');
  const before = await samePicture('the intermission with the native game', [host]);
  await host.keyboard.press('Space');
  await until('the level with the native game', async () => (await hash(host)) !== before);
  await sleep(1500);
  await host.keyboard.press('Escape');
  const status = await Promise.race([ended, sleep(20000).then(() => 'none')]);
  if (status === 'none') fail(`the native game did not end with the page's Escape: ${said}`);
  if (!/the other player ended the game/.test(said)) fail(`the native game did not say why it ended: ${said}`);
  // The same game on both: the page's demo is the native game's, byte for byte.
  const pageDemo = await until('the page\'s demo to save', () => demoOf(host));
  const nativeDemo = fs.readFileSync(path.join(work, 'native.demo'), 'latin1');
  if (pageDemo !== nativeDemo) {
    fs.writeFileSync(path.join(work, 'page.demo'), pageDemo, 'latin1');
    fail(`the page's and the native game's demos differ (both kept in ${work})`);
  }
  console.log('a page hosts, the native game joins, the page\'s Escape ends both, both demos alike: passed');
}
await finish(0);
