// Whole online games between two pages in Debian's Chromium, through the
// real quendrafel-server on loopback, each page recording its demo: the two
// demos must be byte for byte the same and each must replay as recorded in
// quendrafel-maker replay.
// - The guest's page, then the host's, is reloaded in the middle of a level:
//   it takes its seat up again, plays the game so far from the room's log
//   and goes on, while the other page counts the seconds it waits.
// - A page whose tab goes out of sight pauses the game for both; back in
//   sight, the other player's key ends the pause.
// - A game through the server's test delay and jitter.
//   online_games_test.mjs --site DIR --modules DIR --server PROGRAM --maker PROGRAM --campaign DIR --work DIR
import { execFileSync } from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';

import { demoOf, fail, finish, hash, launchBrowser, notice, openPage, readOptions, roomCode, samePicture, sleep,
         startGameServer, until, words } from './online_support.mjs';

const options = readOptions(['site', 'modules', 'server', 'maker', 'campaign', 'work'],
                            'online_games_test.mjs --site DIR --modules DIR --server PROGRAM --maker PROGRAM ' +
                            '--campaign DIR --work DIR');
const work = path.resolve(options.work, 'online_games');
fs.rmSync(work, { recursive: true, force: true });
fs.mkdirSync(work, { recursive: true });
await launchBrowser(options.modules, work);

// A room on the page at `url` and the friend's page on its link; both past
// the campaign's first intermission, in the first level.
async function beginGame(url, name) {
  const host = await openPage(url, `${name} host`);
  await host.click('#playOnline');
  const code = await until(`${name}: the room's code`, () => roomCode(host));
  const guest = await openPage(`${url}index.html#join=${code}`, `${name} guest`);
  await until(`${name}: both games to begin`, async () => (await words(host)) === '' && (await words(guest)) === '');
  const intermission = await samePicture(`${name}: the same intermission on both pages`, [host, guest]);
  await host.keyboard.press('Space');
  await guest.keyboard.press('Space');
  await until(`${name}: the level on both pages`,
              async () => (await hash(host)) !== intermission && (await hash(guest)) !== intermission);
  return { host, guest, code };
}

// Each steers their own craft for a while.
async function steer(host, guest, times) {
  for (let i = 0; i < times; ++i) {
    await host.keyboard.press(i % 2 ? 'ArrowRight' : 'ArrowUp');
    await guest.keyboard.press(i % 2 ? 'ArrowLeft' : 'ArrowDown');
    await sleep(230);
  }
}

// The guest pauses, both hold the same picture; the host's Escape ends the
// pause and then the game for both. Both demos alike, each replaying as
// recorded.
async function endAndCompare(name, host, guest) {
  await guest.keyboard.press('p');
  await samePicture(`${name}: the same picture in the last pause`, [host, guest]);
  await host.keyboard.press('Escape');
  await sleep(300);
  await host.keyboard.press('Escape');
  const told = await until(`${name}: the guest's notice`, () => notice(guest));
  if (!/the other player ended the game/.test(told)) fail(`${name}: the guest's notice says '${told}'`);
  await until(`${name}: the host's game to end`, async () => (await notice(host)) !== null);
  const demos = await Promise.all([host, guest].map((page) => until(`${name}: a demo to save`, () => demoOf(page))));
  if (demos[0] !== demos[1]) {
    fs.writeFileSync(path.join(work, `${name}.host.demo`), demos[0]);
    fs.writeFileSync(path.join(work, `${name}.guest.demo`), demos[1]);
    fail(`${name}: the two pages' demos differ (both kept in ${work})`);
  }
  const reads = demos[0].split('\n').filter((line) => /^[0-9]/.test(line)).length;
  if (reads < 8) fail(`${name}: the demo holds only ${reads} reads with keys:\n${demos[0]}`);
  for (const side of ['host', 'guest']) {
    const file = path.join(work, `${name}.${side}.demo`);
    fs.writeFileSync(file, demos[side === 'host' ? 0 : 1]);
    let said = '';
    try {
      said = execFileSync(options.maker, ['replay', file, '--folder', options.campaign], { encoding: 'utf8' });
    } catch (failure) {
      fail(`${name}: quendrafel-maker replay of the ${side}'s demo: ${failure.stdout}${failure.stderr}`);
    }
    if (!/^replay: as recorded/m.test(said)) fail(`${name}: the ${side}'s demo: ${said}`);
  }
  console.log(`${name}: ${reads} reads with keys, both demos alike, each replays as recorded: passed`);
}

// `page` reloaded in the middle of a level (slowly: its game's code comes
// 1.5 s late, so that the other page's wait is long enough to be told) takes
// its seat up again; the other page counts the seconds it waits, and both go
// on in step: a pause by the reloaded one holds both at one picture.
async function reloadInLevel(name, page, other) {
  const moving = await hash(other);
  await sleep(250);
  if ((await hash(other)) === moving) fail(`${name}: the level stood still before the reload`);
  await page.route(/quendrafel\.wasm$/, async (route) => {
    await sleep(1500);
    await route.continue();
  });
  const reloadedAt = Date.now();
  const reloaded = page.reload();
  await until(`${name}: the other page's count of the seconds it waits`,
              async () => /^waiting for the network \(\d+ s\)$/.test(await words(other)));
  await reloaded;
  // The other goes on once the reloaded game caught up and sent its own frame.
  await until(`${name}: the other page's game going on`, async () => (await words(other)) === '', 30000);
  // A figure, not a bound: the page's load, five pings and the catch-up.
  console.log(`${name}: from the reload to the game going on: ${Date.now() - reloadedAt - 1500} ms ` +
              'and the 1,500 ms the code was held back');
  await page.keyboard.press('p');
  const paused = await samePicture(`${name}: the same picture in a pause after the reload`, [page, other]);
  await other.keyboard.press('Space');
  await until(`${name}: the pause to end`, async () => (await hash(page)) !== paused && (await hash(other)) !== paused);
  console.log(`${name}: the reloaded page takes its seat up again and both go on: passed`);
}

// --- The guest's page reloaded, then the host's; a hidden tab pauses.
{
  const { url } = await startGameServer(options.server, options.site);
  const { host, guest } = await beginGame(url, 'reload');
  await steer(host, guest, 6);
  await reloadInLevel('reload guest', guest, host);
  await steer(host, guest, 4);
  await reloadInLevel('reload host', host, guest);
  await steer(host, guest, 4);

  // The host's tab goes out of sight (as the browser tells a page): its
  // "p" pauses both games; out of sight again in the pause, it presses
  // nothing more; back in sight, the guest's key ends the pause.
  const setHidden = (page, hidden) => page.evaluate((hide) => {
    if (hide) Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    else delete document.visibilityState;
    document.dispatchEvent(new Event('visibilitychange'));
  }, hidden);
  await setHidden(host, true);
  const hiddenPause = await samePicture('hidden: both paused by the hidden tab', [host, guest]);
  await setHidden(host, false);
  await setHidden(host, true);
  await sleep(600);
  if ((await hash(host)) !== hiddenPause || (await hash(guest)) !== hiddenPause) {
    fail('hidden: a tab hidden again in the pause ended it');
  }
  await setHidden(host, false);
  await guest.keyboard.press('c');
  await until('hidden: the guest\'s key ending the pause',
              async () => (await hash(host)) !== hiddenPause && (await hash(guest)) !== hiddenPause);
  console.log('hidden: a hidden tab pauses both games, the other player\'s key ends it: passed');
  await steer(host, guest, 3);
  await endAndCompare('reload', host, guest);
}

// --- Through the server's test delay and jitter.
{
  const { url } = await startGameServer(options.server, options.site,
                                        ['--test-delay-ms', '60', '--test-jitter-ms', '40', '--test-seed', '29']);
  const { host, guest } = await beginGame(url, 'impaired');
  await steer(host, guest, 14);
  await endAndCompare('impaired', host, guest);
}
await finish(0);
