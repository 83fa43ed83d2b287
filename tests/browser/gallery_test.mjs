// The gallery in Debian's Chromium, through the real quendrafel-server on
// loopback with a scratch SQLite database, which serves the built site too:
// the editor publishes the browser tests' fixture folder (the bytes of its
// "Save .zip"), the gallery lists it with the server's picture of its level
// (the maker's renderer's, pixel for pixel), a hostile title shows as text;
// "Play" plays it on the game page as the headless host draws it, "Watch the
// tour" replays the checker's tour to its end (its last picture the one
// quendrafel-maker replay ends with), "Open in the editor" gives the same
// levels, "Download .zip" the set's files, those the editor sent. A won game
// submitted from the game page becomes a record, an edited one is refused,
// the record's browser rates the set, and a report hides the puzzle set.
//
//   node gallery_test.mjs --site DIR --modules DIR --server PROGRAM --maker TOOL
//                         --pictures TOOL --work DIR
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';

import {hashCanvasSource} from './browser_support.mjs';

let server = null;
function fail(message) {
    console.error('FAIL: ' + message);
    if (server)
        server.kill('SIGTERM');
    process.exit(1);
}

const options = {};
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i += 2)
    options[args[i].replace(/^--/, '')] = args[i + 1];
for (const name of ['site', 'modules', 'server', 'maker', 'pictures', 'work']) {
    if (!options[name])
        fail(`--${name} is missing`);
}
if (!fs.existsSync(path.join(options.site, 'gallery.html')))
    fail(`no built gallery page in ${options.site}`);

function findChromium() {
    if (process.env.QUENDRAFEL_CHROMIUM)
        return process.env.QUENDRAFEL_CHROMIUM;
    for (const dir of (process.env.PATH || '').split(':')) {
        for (const name of ['chromium', 'chromium-browser']) {
            const candidate = path.join(dir, name);
            if (fs.existsSync(candidate))
                return candidate;
        }
    }
    return fail('Chromium is not installed (apt-get install chromium, or set QUENDRAFEL_CHROMIUM)');
}
const required = createRequire(path.join(path.resolve(options.modules), 'x.js'));
const playwright = required('playwright-core');
const fflate = required('fflate');
const work = path.resolve(options.work, 'gallery');
fs.rmSync(work, {recursive: true, force: true});
fs.mkdirSync(work, {recursive: true});
const maker = (...rest) => execFileSync(options.maker, rest, {encoding: 'utf8'});
const pictureTool = (...rest) => execFileSync(options.pictures, rest, {encoding: 'utf8'});

// The fixture of the page's tests and the headless host's pictures of its game.
const fixture = path.join(work, 'fixture');
pictureTool('fixture', fixture);
pictureTool('pictures', fixture, path.join(work, 'pictures.json'));
const pictures =
    Object.fromEntries(Object.entries(JSON.parse(fs.readFileSync(path.join(work, 'pictures.json'), 'utf8')))
                           .map(([label, hashes]) => [label, new Set(hashes)]));

server = spawn(
    options.server,
    [
        '--address', '127.0.0.1', '--port', '0', '--site', options.site, '--database', path.join(work, 'gallery.db'),
        // the listing's pages below need more sets than one address may upload at the usual rate
        '--uploads-per-minute', '100'
    ],
    {stdio: ['ignore', 'pipe', 'inherit']});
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
const url = `http://127.0.0.1:${port}/`;

// Every picture the game puts on its canvas, hashed as web_pictures hashes;
// in the editor, every zip that a form sent holds.
const hookScript = `
(() => {
  if (location.pathname.endsWith('editor.html')) {
    window.__sentZips = [];
    const send = window.fetch;
    window.fetch = async function (resource, init) {
      const zip = init && init.body instanceof FormData && init.body.get('zip');
      if (zip) window.__sentZips.push(Array.from(new Uint8Array(await zip.arrayBuffer())));
      return send.apply(this, arguments);
    };
  }
  if (!location.pathname.endsWith('index.html')) return;
  // With __editDemo set, a record's demo is sent with one byte changed: the
  // read of its first key left, one read later or earlier.
  const post = window.fetch;
  window.fetch = async function (resource, init) {
    const demo = init && init.body instanceof FormData && init.body.get('demo');
    if (demo && window.__editDemo) {
      const lines = (await demo.text()).split('\\n');
      const at = lines.findIndex((line) => / left$/.test(line));
      const read = (i) => (i >= 0 && /^[0-9]+ /.test(lines[i]) ? Number(lines[i].split(' ')[0]) : null);
      const n = read(at), before = read(at - 1) || 0, after = read(at + 1);
      const moved = n % 10 !== 9 && (after === null || n + 1 < after) ? n + 1 : n % 10 !== 0 && n - 1 > before ? n - 1 : null;
      if (moved === null) throw new Error('no read to move the key left to: ' + lines[at]);
      lines[at] = moved + ' left';
      init.body.set('demo', new Blob([lines.join('\\n')]), 'record.qdm');
      window.__edited = {from: n, to: moved};
    }
    return post.apply(this, arguments);
  };
  window.__shown = [];
  const hash = ${hashCanvasSource};
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    if (this.canvas.id === 'screen') window.__shown.push(hash(this));
  };
})();
`;
const browser = await playwright.chromium.launchPersistentContext(fs.mkdtempSync(path.join(work, 'profile-')), {
    executablePath: findChromium(),
    headless: true,
    viewport: {width: 1400, height: 1000},
    acceptDownloads: true,
    serviceWorkers: 'block',
    args: [
        '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'
    ],
});
async function finish(code) {
    await browser.close().catch(() => {});
    server.kill('SIGTERM');
    process.exit(code);
}
for (const event of ['unhandledRejection', 'uncaughtException']) {
    process.on(event, async (error) => {
        console.error('FAIL: ' + (error && error.stack || error));
        await finish(1);
    });
}

const page = await browser.newPage();
await page.addInitScript(hookScript);
page.on('pageerror', (error) => fail('the page threw: ' + error.message));
page.on('console', (message) => {
    if (message.type() === 'error')
        console.log('console: ' + message.text());
});
// Only "Withdraw" asks first, and is answered yes.
page.on(
    'dialog',
    (dialog) => (/^Withdraw/.test(dialog.message()) ? dialog.accept() : fail('a dialog asked: ' + dialog.message())));

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
async function waitFor(what, test, timeoutMs = 15000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const value = await test();
        if (value)
            return value;
        if (Date.now() > deadline)
            fail('waited in vain for ' + what);
        await sleep(50);
    }
}
function passed(message) { console.log('ok: ' + message); }
const api = async (route) => (await fetch(url + 'api/sets' + route)).json();

// A zip's files, with the top folder that holds them all taken off.
function unzipped(bytes) {
    const files = fflate.unzipSync(new Uint8Array(bytes));
    const names = Object.keys(files);
    const top = names.length > 0 && names[0].includes('/') ? names[0].slice(0, names[0].indexOf('/') + 1) : '';
    const out = {};
    for (const [name, content] of Object.entries(files)) {
        if (!name.endsWith('/'))
            out[top && name.startsWith(top) ? name.slice(top.length) : name] = Buffer.from(content).toString('hex');
    }
    return out;
}
function sameFiles(a, b) {
    return JSON.stringify(Object.entries(a).sort()) === JSON.stringify(Object.entries(b).sort());
}
async function download(selector, name) {
    const [file] = await Promise.all([page.waitForEvent('download'), page.click(selector)]);
    const where = path.join(work, name);
    await file.saveAs(where);
    return fs.readFileSync(where);
}

// ---- Publish from the editor ----------------------------------------------

const hostile = '<img src=x onerror="window.__injected=1">Caves & <b>co</b>';
await page.goto(url + 'editor.html');
await page.waitForSelector('body[data-ready="yes"]', {timeout: 15000});
await page.setInputFiles('#filePicker', fs.readdirSync(fixture).map((name) => path.join(fixture, name)));
await waitFor('the fixture opened', async () => /Opened/.test(await page.locator('#message').innerText()));
await page.setChecked('#withMaps', false);
const saved = await download('#saveZip', 'saved.zip');
await page.click('#publishButton');
if ((await page.inputValue('#publishLicence')) !== 'CC BY 4.0')
    fail('the licence offered first is ' + (await page.inputValue('#publishLicence')));
await page.fill('#publishName', hostile);
await page.fill('#publishMaker', 'Ada');
await page.fill('#publishDescription', 'One flag.\r\n\r\n\r\n<i>Take</i>  it   left.');
await page.click('#publishSend');
await waitFor(
    'the set checked', async () => /listed|refused/.test(await page.getAttribute('#publish', 'data-state')), 60000);
if ((await page.getAttribute('#publish', 'data-state')) !== 'listed')
    fail('the set was not listed: ' + (await page.locator('#publishStatus').innerText()));
// What Publish sent: the bytes of "Save .zip".
const sent = await page.evaluate(() => window.__sentZips);
if (sent.length !== 1 || !Buffer.from(sent[0]).equals(saved))
    fail(`the form sent ${sent.length} zips, not the saved zip's bytes`);
const setLink = await page.getAttribute('#publishedLink', 'href');
const id = Number(/#set=(\d+)$/.exec(setLink)[1]);
const keys = await page.evaluate(() => JSON.parse(localStorage.getItem('quendrafel-gallery-keys')));
if (!keys[id] || !/^[0-9a-f]{64}$/.test(keys[id].key) || keys[id].title !== hostile)
    fail('the maker key kept in the browser: ' + JSON.stringify(keys));
passed(
    `"Publish" sends the bytes of "Save .zip" (CC BY 4.0 offered first), the server lists set ${id}, ` +
    'the dialog links its page and the browser keeps its maker key');

// A folder the checker refuses: its findings are shown, nothing is listed.
await page.click('#publishClose');
await page.click('#newFolder');
await page.click('#publishButton');
await page.selectOption('#publishAs', '');
await page.fill('#publishName', 'Empty');
await page.click('#publishSend');
await waitFor(
    'the empty level checked', async () => /refused/.test(await page.getAttribute('#publish', 'data-state')), 60000);
const refusal = await page.locator('#publishStatus').innerText();
if (!/^Refused: 1 level of 1 /.test(refusal) || !/level 1 "LEVEL01\.LEV": the game stops here/.test(refusal))
    fail('the refusal says: ' + refusal);
passed(
    'a folder whose level cannot be won is refused with the checker\'s words for it: ' + refusal.replace(/\n/g, ' '));
await page.click('#publishClose');

// A start and a flag walled in by stones: not completable, listed as a puzzle.
async function paint(key, from, to) {
    const grid = await page.locator('#grid').boundingBox();
    const at = ([column, row]) => [grid.x + (column - 0.5) * grid.width / 30, grid.y + (row - 0.5) * grid.height / 18];
    await page.keyboard.press(key);
    await page.mouse.move(...at(from));
    if (to)
        await page.keyboard.down('Shift');
    await page.mouse.down();
    if (to)
        await page.mouse.move(...at(to), {steps: 4});
    await page.mouse.up();
    if (to)
        await page.keyboard.up('Shift');
}
await paint('6', [4, 4]);
await paint('2', [8, 8], [14, 14]);
await paint('3', [11, 11]);
await page.click('#publishButton');
await page.selectOption('#publishAs', '');
await page.fill('#publishName', 'Walled');
await page.check('#publishPuzzle');
await page.click('#publishSend');
await waitFor(
    'the puzzle checked', async () => /listed|refused/.test(await page.getAttribute('#publish', 'data-state')), 60000);
if ((await page.getAttribute('#publish', 'data-state')) !== 'listed')
    fail('the puzzle was not listed: ' + (await page.locator('#publishStatus').innerText()));
const puzzleId = Number(/#set=(\d+)$/.exec(await page.getAttribute('#publishedLink', 'href'))[1]);
await page.click('#publishClose');

// ---- The listing ------------------------------------------------------------

await page.goto(url + 'gallery.html');
await page.waitForSelector('body[data-listed="2"]', {timeout: 15000});
const card = page.locator(`#sets > li[data-id="${id}"]`);
const shownTitle = await card.locator('h2').innerText();
const injected = await page.evaluate(() => ({
                                         flag: window.__injected,
                                         images: [...document.querySelectorAll('img')].map((img) => img.className),
                                         bold: document.querySelectorAll('#sets b').length,
                                     }));
if (shownTitle !== hostile || injected.flag !== undefined || injected.bold !== 0 ||
    injected.images.join() !== 'picture,picture') {
    fail(`the hostile title shows as ${JSON.stringify(shownTitle)}, ${JSON.stringify(injected)}`);
}
const cardText = await card.innerText();
if (!/by Ada · 1 level · 0 plays/.test(cardText) || !/Erste\.lev: completable without losing a life/.test(cardText))
    fail('the card says: ' + cardText);
const puzzleText = await page.locator(`#sets > li[data-id="${puzzleId}"]`).innerText();
if (!/puzzle: not every level can be won/.test(puzzleText) || !/LEVEL01\.LEV: not completable/.test(puzzleText))
    fail('the puzzle\'s card says: ' + puzzleText);
passed(
    'the listing shows the title as text (no element made of it), the maker, the levels, the plays and each ' +
    'level\'s verdict; a puzzle says so, with its level\'s verdict');

// The first level's picture: the maker's renderer's, drawn crisp.
const rendered = path.join(work, 'Erste.png');
maker('render', path.join(fixture, 'Erste.LEV'), rendered);
const shownBits = await page.evaluate(async (id) => {
    const image = document.querySelector(`#sets > li[data-id="${id}"] img`);
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.naturalWidth;
    canvas.height = image.naturalHeight;
    canvas.getContext('2d').drawImage(image, 0, 0);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let bits = '';
    for (let i = 0; i < data.length; i += 4)
        bits += data[i] > 127 ? '1' : '0';
    return {bits, rendering: getComputedStyle(image).imageRendering, width: image.naturalWidth};
}, id);
const renderedBits = await page.evaluate(async (source) => {
    const image = new Image();
    image.src = source;
    await image.decode();
    const canvas = document.createElement('canvas');
    canvas.width = image.width;
    canvas.height = image.height;
    canvas.getContext('2d').drawImage(image, 0, 0);
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    let bits = '';
    for (let i = 0; i < data.length; i += 4)
        bits += data[i] > 127 ? '1' : '0';
    return bits;
}, 'data:image/png;base64,' + fs.readFileSync(rendered).toString('base64'));
if (shownBits.bits !== renderedBits || shownBits.rendering !== 'pixelated' || shownBits.width !== 640)
    fail(`the listing's picture (${shownBits.width} wide, ${shownBits.rendering}) is not quendrafel-maker render's`);
passed('the listing\'s picture is quendrafel-maker render\'s of the level, pixel for pixel, drawn pixelated');

// Search and filter reach the server's listing: the sets each one lists.
for (const [control, value, listed] of [
         ['#words', 'nobody', []], ['#words', 'walled', [puzzleId]], ['#words', '', [puzzleId, id]],
         ['#verdict', 'puzzle', [puzzleId]], ['#verdict', 'completable', [id]]]) {
    if (control === '#words') {
        await page.fill('#words', value);
        await page.click('#search button');
    } else {
        await page.selectOption(control, value);
    }
    await page.waitForSelector(`body[data-listed="${listed.length}"]`, {timeout: 10000});
    const ids = await page.locator('#sets > li').evaluateAll((cards) => cards.map((card) => Number(card.dataset.id)));
    if (ids.join() !== listed.join())
        fail(`${control} ${value} lists ${ids}, not ${listed}`);
}
await page.selectOption('#verdict', '');
passed('the search by title and maker and the verdict filter list only the sets they match, newest first');

// ---- The set's page: Play -----------------------------------------------------

async function openSet() {
    await page.goto(url + setLink);
    await page.waitForSelector(`body[data-shown-set="${id}"]`, {timeout: 10000});
}
await openSet();
const levelPictures = await page.locator('#setView .levels img').count();
if (levelPictures !== 1 || (await page.locator('#setView h2.title').innerText()) !== hostile)
    fail(`the set's page shows ${levelPictures} pictures and the title ${
        await page.locator('#setView h2').innerText()}`);
// The description as the server keeps it: its paragraphs, its words as text.
const description = await page.locator('#setView .description').innerText();
if (description !== 'One flag.\n\n<i>Take</i> it left.' || (await page.locator('#setView i').count()) !== 0)
    fail('the set\'s page shows the description ' + JSON.stringify(description));
passed('the set\'s page shows the description the maker gave, its paragraphs kept and its words as text');
await page.click('#playSet');
await page.waitForURL(/index\.html#play=/);
const shown = () => page.evaluate(() => window.__shown || []);
const pressUntil = async (key, wanted, what) => {
    for (let attempt = 0; attempt < 5; ++attempt) {
        await page.keyboard.press(key);
        const deadline = Date.now() + 1500;
        while (Date.now() < deadline) {
            if ((await shown()).some((hash) => wanted.has(hash)))
                return;
            await sleep(30);
        }
    }
    fail(`${key} did not lead to ${what}`);
};
await waitFor('the intermission', async () => (await shown()).some((hash) => pictures.intermission.has(hash)), 20000);
await pressUntil('Space', pictures.still, 'the level\'s first frames');
await pressUntil('ArrowLeft', pictures.won, 'the flag taken');
await pressUntil('Space', pictures.victory, 'the victory screen');
const plays = (await api('/' + id)).plays;
if (plays !== 1)
    fail(`after one play the set counts ${plays} plays`);
passed(
    '"Play" plays the set on the game page: its intermission, its level, the flag taken and the victory ' +
    'screen, each as the headless host draws them; the play is counted');

// ---- Records from the game page, stars -------------------------------------------

const player = '<b>Bo</b> & Co';
// A key after the victory screen ends the game: the won game is offered.
async function submitRecord(name) {
    await page.waitForSelector('#recordForm[data-state="offered"]', {state: 'visible', timeout: 10000});
    await page.fill('#recordPlayer', name);
    await page.click('#recordSubmit');
    await page.waitForSelector('#recordForm[data-state="listed"], #recordForm[data-state="refused"]', {timeout: 60000});
    return {state: await page.getAttribute('#recordForm', 'data-state'), words: await page.innerText('#recordStatus')};
}
await page.keyboard.press('Space');
const accepted = await submitRecord(player);
const keptRecords = await page.evaluate(() => JSON.parse(localStorage.getItem('quendrafel-gallery-records') || '{}'));
const records = await api(`/${id}/records`);
if (accepted.state !== 'listed' || !/^Listed/.test(accepted.words) || records.fastest.length !== 1 ||
    records.fastest[0].player !== player || !keptRecords[id] || keptRecords[id][0].id !== records.fastest[0].id ||
    !/^[0-9a-f]{64}$/.test(keptRecords[id][0].token)) {
    fail(
        `the won game submitted: ${JSON.stringify(accepted)}, listed ${JSON.stringify(records)}, kept ` +
        JSON.stringify(keptRecords));
}
passed(
    'a won game of the set is offered as a record; submitted from the page it is replayed by the server, ' +
    'listed, and its token kept in the browser: ' + accepted.words);

// "Play again" records too; this game's demo goes out with one byte changed.
await page.evaluate(() => {
    window.__shown = [];
    window.__editDemo = true;
});
await page.click('#again');
await waitFor(
    'the intermission again', async () => (await shown()).some((hash) => pictures.intermission.has(hash)), 20000);
await pressUntil('Space', pictures.still, 'the level\'s first frames');
await pressUntil('ArrowLeft', pictures.won, 'the flag taken');
await pressUntil('Space', pictures.victory, 'the victory screen');
await page.keyboard.press('Space');
const edited = await submitRecord('Eve');
const editedWhere = await page.evaluate(() => window.__edited);
if (edited.state !== 'refused' || edited.words !== 'Refused: diverged' || !editedWhere)
    fail(`the edited demo (${JSON.stringify(editedWhere)}): ${JSON.stringify(edited)}`);
if ((await api(`/${id}/records`)).fastest.length !== 1)
    fail('the edited demo is among the records');
passed(
    `a won game's demo with its left key moved from read ${editedWhere.from} to ${editedWhere.to} is ` +
    'refused, and the page says so in the server\'s word: ' + edited.words);

// The set's page: the record with its player's name as text, a link that
// replays it to its victory, and the stars this browser may give.
await openSet();
const recordText = await page.innerText('#fastest li');
if (!recordText.startsWith(player) || (await page.locator('#records b').count()) !== 0 ||
    !(await page.innerText('#mostPoints li')).startsWith(player))
    fail('the set\'s records show: ' + (await page.innerText('#records')));
await page.click('#fastest li a');
await page.waitForURL(/index\.html#record=/);
await page.evaluate(() => (window.__shown = []));
await waitFor(
    'the record replayed to its end', async () => page.evaluate(() => document.body.dataset.state === 'ended'), 60000);
if (!(await shown()).some((hash) => pictures.victory.has(hash)))
    fail('the record\'s replay on the game page did not show the victory screen');
passed(
    'the set\'s page lists the record under fastest win and most points with the player\'s name as text ' +
    `(${recordText}); "Watch" replays it on the game page to the victory screen`);

await openSet();
await page.click('#stars button[data-stars="4"]');
await waitFor('the stars taken', async () => /You gave 4 stars/.test(await page.innerText('#rateStatus')));
const ratedFacts = await page.innerText('#setFacts');
const rated = await api('/' + id);
if (!/rated 4 of 5 \(1 rating\)/.test(ratedFacts) || rated.rating !== 4 || rated.ratings !== 1)
    fail(`after 4 stars the page says ${ratedFacts}, the server ${rated.rating} (${rated.ratings})`);
await openSet();
if (!/rated 4 of 5 \(1 rating\)/.test(await page.innerText('#setFacts')))
    fail('the set\'s page, opened again, says ' + (await page.innerText('#setFacts')));
passed(
    'with its listed record this browser rates the set: the set\'s page shows the rating at once and when ' +
    'opened again');

// ---- Play online with a friend ---------------------------------------------------

await openSet();
await page.click('#onlineSet');
await page.waitForURL(/index\.html#online=/);
const room =
    await waitFor('the room\'s code', () => page.evaluate(() => document.getElementById('onlineCode').textContent));
const friend = await browser.newPage();
await friend.addInitScript(hookScript);
friend.on('pageerror', (error) => fail('the friend\'s page threw: ' + error.message));
await friend.goto(await page.inputValue('#onlineLink'));
// The friend has no files but those the host sends: the set's.
await waitFor('the set\'s intermission on both pages', async () => {
    const seen = await Promise.all([page, friend].map((each) => each.evaluate(() => window.__shown || [])));
    return seen.every((hashes) => hashes.some((hash) => pictures.intermission.has(hash)));
}, 20000);
await friend.close();
passed(
    `"Play online with a friend" opens room ${room} over the set: the friend who follows its link sees the ` +
    'set\'s intermission, as the host does');

// ---- Watch the tour -----------------------------------------------------------

await openSet();
await page.click('#tourSet');
await page.waitForURL(/index\.html#tour=/);
await waitFor('the tour to its end', async () => page.evaluate(() => document.body.dataset.state === 'ended'), 60000);
const tour = path.join(work, 'tour.qdm');
fs.writeFileSync(tour, Buffer.from(await (await fetch(`${url}api/sets/${id}/tour.qdm`)).arrayBuffer()));
let replayed;
try {
    replayed = maker('replay', tour, '--folder', fixture);
} catch (failure) {
    fail('quendrafel-maker replay of the set\'s tour: ' + failure.stdout + failure.stderr);
}
const lastPicture = /last picture: ([0-9a-f]{16})/.exec(replayed)[1];
if (!(await shown()).includes(lastPicture) || !pictures.victory.has(lastPicture))
    fail(`the tour's pictures on the page lack ${lastPicture}, the victory screen replay ends with`);
passed(
    '"Watch the tour" replays the checker\'s tour on the game page to its end: the victory screen that ' +
    'quendrafel-maker replay ends with');

// ---- Open in the editor ---------------------------------------------------------

await openSet();
await page.click('#editSet');
await page.waitForURL(/editor\.html/);
await page.waitForSelector('body[data-ready="yes"]', {timeout: 15000});
await waitFor('the set opened', async () => /from the gallery/.test(await page.locator('#message').innerText()));
const names = await page.locator('#levelList .name').allInnerTexts();
const back = await page.getAttribute('#fromGallery', 'href');
if (names.join() !== 'Erste.lev' || back !== setLink ||
    !(await page.locator('#fromGallery').innerText()).includes(hostile))
    fail(`the editor shows ${names} and the link ${back}`);
const copied = await download('#saveZip', 'copied.zip');
if (!sameFiles(unzipped(copied), unzipped(saved)))
    fail('the editor\'s copy of the set saves other files than the editor published');
passed(
    '"Open in the editor" opens a copy with the same levels and sprites (its saved zip holds the published ' +
    'files), linked back to the set');

// ---- Download .zip ------------------------------------------------------------------

await openSet();
const downloaded = await download('#download', 'downloaded.zip');
const served = Buffer.from(await (await fetch(`${url}api/sets/${id}/files.zip`)).arrayBuffer());
if (!downloaded.equals(served))
    fail('"Download .zip" is not the server\'s files.zip');
if (!sameFiles(unzipped(downloaded), unzipped(saved)))
    fail(`the downloaded files ${Object.keys(unzipped(downloaded))} are not the published ones`);
passed(
    '"Download .zip" is the server\'s files.zip byte for byte, its files the editor\'s published ones byte for ' +
    'byte');

// ---- A new version, then the set withdrawn -----------------------------------------

await page.goto(url + 'editor.html');
await page.waitForSelector('body[data-ready="yes"]', {timeout: 15000});
await page.keyboard.press('4');
const grid = await page.locator('#grid').boundingBox();
await page.mouse.click(grid.x + 4.5 * grid.width / 30, grid.y + 4.5 * grid.height / 18);
await page.click('#publishButton');
if ((await page.inputValue('#publishAs')) !== String(id) || !(await page.isDisabled('#publishName')))
    fail('the copy of the set is not offered as a new version of it: ' + (await page.inputValue('#publishAs')));
await page.click('#publishSend');
await waitFor(
    'the new version checked', async () => /listed|refused/.test(await page.getAttribute('#publish', 'data-state')),
    60000);
const second = await api('/' + id);
const older = Buffer.from(await (await fetch(`${url}api/sets/${id}/versions/1/files.zip`)).arrayBuffer());
const newer = unzipped(await (await fetch(`${url}api/sets/${id}/files.zip`)).arrayBuffer());
const changed = Object.keys(newer).filter((name) => newer[name] !== unzipped(downloaded)[name]);
if ((await page.getAttribute('#publish', 'data-state')) !== 'listed' || second.version !== 2 ||
    !older.equals(downloaded) || changed.join() !== 'Erste.lev') {
    fail(
        `the new version: ${await page.locator('#publishStatus').innerText()}, version ${second.version}, ` +
        `changed ${changed}`);
}
passed(
    'the editor\'s copy, changed, is published as version 2 of the set with the kept key; version 1 stays ' +
    'downloadable as it was');

await openSet();
await page.click('#withdraw');
await waitFor('the set withdrawn', async () => (await api('/' + id)).status === 'withdrawn');
await page.goto(url + 'gallery.html');
await page.waitForSelector('body[data-listed="1"]', {timeout: 10000});
if ((await page.locator('#sets > li').getAttribute('data-id')) !== String(puzzleId))
    fail('after the withdrawal the listing holds another set than the puzzle');
passed('"Withdraw" on the set\'s page, in the browser that holds its key, takes it out of the listing');

// ---- A report --------------------------------------------------------------------

await page.goto(`${url}gallery.html#set=${puzzleId}`);
await page.waitForSelector(`body[data-shown-set="${puzzleId}"]`, {timeout: 10000});
if ((await page.locator('#stars').count()) !== 0)
    fail('a set this browser holds no record of offers stars');
await page.fill('#reportReason', 'not a real puzzle');
await page.click('#reportSet');
await page.waitForSelector('#underReview', {timeout: 10000});
const reported = await api('/' + puzzleId);
await page.goto(url + 'gallery.html');
await page.waitForSelector('body[data-listed="0"]', {timeout: 10000});
await page.goto(`${url}gallery.html#set=${puzzleId}`);
await page.waitForSelector(`body[data-shown-set="${puzzleId}"]`, {timeout: 10000});
if (reported.review !== 'reported' || !/under review/.test(await page.innerText('#underReview')) ||
    (await page.locator('#reportSet').count()) !== 0)
    fail(`the reported set: review ${reported.review}, its page ${await page.innerText('#setView')}`);
passed('"Report this set" with a reason takes it out of the listing; its page says it is under review');

// ---- The listing's pages ----------------------------------------------------------

// 51 sets, each the fixture with one pixel of its point sprite changed (a
// value the sprite itself holds elsewhere), so that no two are the same files.
const fixtureFiles = Object.fromEntries(
    fs.readdirSync(fixture).map((name) => [name, new Uint8Array(fs.readFileSync(path.join(fixture, name)))]));
const pointName = Object.keys(fixtureFiles).find((name) => /^point\.spr$/i.test(name));
const point = fixtureFiles[pointName];
const otherValue = (at) => point.find((value) => value !== point[at]);
const pageIds = [];
for (let i = 0; i < 51; ++i) {
    const changed = Uint8Array.from(point);
    changed[i] = otherValue(i);
    const form = new FormData();
    form.append('zip', new Blob([fflate.zipSync({...fixtureFiles, [pointName]: changed})]), 'set.zip');
    form.append('title', `Page set ${i}`);
    form.append('maker', 'Pager');
    const answer = await fetch(url + 'api/sets', {method: 'POST', body: form});
    if (answer.status !== 202)
        fail(`page set ${i} not taken: ${answer.status} ${await answer.text()}`);
    pageIds.push((await answer.json()).id);
}
await waitFor('the 51 sets listed', async () => {
    for (const id of pageIds) {
        if ((await api('/' + id)).status !== 'listed')
            return false;
    }
    return true;
}, 60000);
await page.goto(url + 'gallery.html');
await page.waitForSelector('body[data-listed="50"]', {timeout: 10000});
if (!(await page.isVisible('#more')))
    fail('a listing of 50 sets with more behind them offers no "More sets"');
await page.click('#more');
await page.waitForSelector('body[data-listed="51"]', {timeout: 10000});
const shownIds = await page.locator('#sets > li').evaluateAll((items) => items.map((item) => Number(item.dataset.id)));
if (await page.isVisible('#more') || new Set(shownIds).size !== 51 || !pageIds.every((id) => shownIds.includes(id)))
    fail(`after "More sets": ${shownIds.length} shown, ${new Set(shownIds).size} of them different`);
passed('the listing shows 50 sets and "More sets" the one behind them, each once; then no "More sets"');
await finish(0);
