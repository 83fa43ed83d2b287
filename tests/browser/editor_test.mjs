// The level editor (editor.html) in Debian's Chromium, driven by Playwright
// with mouse and key events, against the built site on a local Python
// http.server. What it makes is compared with what quendrafel-maker makes of
// the same maps, and its games with the headless host's pictures.
//
//   node editor_test.mjs SECTION --site DIR --modules DIR --maker TOOL
//                        --pictures TOOL --campaign DIR --work DIR --maps DIR --data DIR
//
// --maps is the folder of the maker tests' text maps (tests/tools/fixtures),
// --data the campaign's sources (data/).
//
// Sections: paint, pictures, play, check, bad-input, storage. Chromium is
// $QUENDRAFEL_CHROMIUM, else chromium on PATH.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import path from 'node:path';

import {hashCanvasSource, startServer} from './browser_support.mjs';
import {crc32, deflatedZeros, handZip} from './hand_zip.mjs';

function fail(message) {
    console.error('FAIL: ' + message);
    process.exit(1);
}

const [section, ...rest] = process.argv.slice(2);
const options = {};
for (let i = 0; i < rest.length; i += 2)
    options[rest[i].replace(/^--/, '')] = rest[i + 1];
for (const name of ['site', 'modules', 'maker', 'pictures', 'campaign', 'work', 'maps', 'data']) {
    if (!options[name])
        fail(`--${name} is missing`);
}
if (!fs.existsSync(path.join(options.site, 'quendrafel-editor.wasm')))
    fail(`no built editor in ${options.site}`);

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

const work = path.resolve(options.work, 'editor-' + section);
fs.rmSync(work, {recursive: true, force: true});
fs.mkdirSync(work, {recursive: true});

const maker = (...args) => execFileSync(options.maker, args, {encoding: 'utf8'});
const pictureTool = (...args) => execFileSync(options.pictures, args, {encoding: 'utf8'});

// Every picture the game puts on its canvas, hashed as web_pictures hashes
// (FNV-1a, 64 bits, over 80 bytes a row), in the game's frame.
const hookScript = `
(() => {
  if (!location.pathname.endsWith('index.html')) return;
  window.__shown = [];
  const hash = ${hashCanvasSource};
  const put = CanvasRenderingContext2D.prototype.putImageData;
  CanvasRenderingContext2D.prototype.putImageData = function (...args) {
    put.apply(this, args);
    window.__shown.push(hash(this));
  };
})();
`;

const {server, url} = await startServer(options.site);
const profile = fs.mkdtempSync(path.join(work, 'profile-'));
const browser = await playwright.chromium.launchPersistentContext(profile, {
    executablePath: findChromium(),
    headless: true,
    viewport: {width: 1400, height: 1000},
    acceptDownloads: true,
    // The site as built, never a service worker's cache (browser_test.mjs's
    // offline section tests that).
    serviceWorkers: 'block',
    args: [
        '--disable-gpu', '--disable-quic', '--no-first-run', '--disable-background-networking',
        '--disable-component-update', '--disable-sync'
    ],
});
let page = null;
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function openEditor() {
    if (!page) {
        page = await browser.newPage();
        await page.addInitScript(hookScript);
        page.on('pageerror', (error) => fail('the page threw: ' + error.message));
        page.on('console', (message) => {
            if (message.type() === 'error')
                console.error('console: ' + message.text());
        });
        await page.goto(url + 'editor.html');
    } else {
        await page.reload();
    }
    await page.waitForSelector('body[data-ready="yes"]', {timeout: 15000});
}

// The grid's picture as 600 x 360 characters of 0 and 1, once the frame
// asked for is drawn.
// The page draws a change at its next animation frame.
const nextFrame = () =>
    page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));

async function gridBits() {
    await nextFrame();
    return page.evaluate(() => {
        const data = document.getElementById('grid').getContext('2d').getImageData(0, 0, 600, 360).data;
        let bits = '';
        for (let i = 0; i < data.length; i += 4)
            bits += data[i] > 127 ? '1' : '0';
        return bits;
    });
}

// The bits of a PNG that quendrafel-maker drew, decoded by the browser.
async function pngBits(file) {
    const source = 'data:image/png;base64,' + fs.readFileSync(file).toString('base64');
    return page.evaluate(async (src) => {
        const image = new Image();
        image.src = src;
        await image.decode();
        const canvas = document.createElement('canvas');
        canvas.width = image.width;
        canvas.height = image.height;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        const data = context.getImageData(0, 0, image.width, image.height).data;
        let bits = '';
        for (let i = 0; i < data.length; i += 4)
            bits += data[i] > 127 ? '1' : '0';
        return bits;
    }, source);
}

function differing(a, b) {
    if (a.length !== b.length)
        return `sizes ${a.length} and ${b.length}`;
    let count = 0;
    for (let i = 0; i < a.length; ++i)
        count += a[i] !== b[i] ? 1 : 0;
    return count;
}

async function cellPoint(column, row) {
    const box = await page.locator('#grid').boundingBox();
    return {x: box.x + (column - 0.5) * box.width / 30, y: box.y + (row - 0.5) * box.height / 18};
}

// Paints with the palette's key: a click, a drag through cells, or with
// Shift a rectangle between two corners.
async function paint(key, cells, {shift = false, button = 'left'} = {}) {
    if (key)
        await page.keyboard.press(key);
    const first = await cellPoint(...cells[0]);
    await page.mouse.move(first.x, first.y);
    if (shift)
        await page.keyboard.down('Shift');
    await page.mouse.down({button});
    for (const cell of cells.slice(1)) {
        const point = await cellPoint(...cell);
        await page.mouse.move(point.x, point.y, {steps: 4});
    }
    await page.mouse.up({button});
    if (shift)
        await page.keyboard.up('Shift');
    await nextFrame();
}

const text = (selector) => page.locator(selector).innerText();
const levelNames = () => page.locator('#levelList .name').allInnerTexts();
const kept = () => page.evaluate(() => Number(document.body.dataset.kept || 0));

async function waitFor(what, test, timeoutMs = 10000) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
        const value = await test();
        if (value)
            return value;
        if (Date.now() > deadline)
            fail('waited in vain for ' + what);
        await sleep(30);
    }
}

// Waits until everything changed so far is in IndexedDB.
async function allKept() {
    await waitFor('the work kept in IndexedDB', async () => {
        const now = await kept();
        await sleep(100);
        return now > 0 && now === (await kept());
    });
}

async function saveZip(name, withMaps = false) {
    await page.setChecked('#withMaps', withMaps);
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#saveZip')]);
    const file = path.join(work, name);
    await download.saveAs(file);
    return file;
}

function unzipFile(file) { return fflate.unzipSync(new Uint8Array(fs.readFileSync(file))); }

async function openFiles(...files) { await page.setInputFiles('#filePicker', files); }

async function newFolder() {
    await page.click('#newFolder');
    await waitFor('a new folder', async () => (await levelNames()).join() === 'LEVEL01.LEV');
}

// A map of 18 lines of 30 characters, with the given cells.
function mapText(cells) {
    const rows = Array.from({length: 18}, () => Array(30).fill('.'));
    for (const [symbol, column, row] of cells)
        rows[row - 1][column - 1] = symbol;
    return rows.map((row) => row.join('') + '\n').join('');
}

const results = [];
function passed(message) {
    results.push(message);
    console.log('ok: ' + message);
}

// The fixture of the page's tests (tests/browser/web_pictures): its level
// as cells, to paint.
const fixtureCells = [['S', 15, 9], ['F', 14, 9], ['#', 14, 11], ['=', 16, 11], ['o', 12, 9]];
for (let column = 1; column <= 30; ++column)
    fixtureCells.push(['#', column, 18]);
for (let row = 1; row <= 17; ++row)
    fixtureCells.push(['#', 1, row], ['#', 30, row]);

async function paintFixtureLevel() {
    await paint('6', [[15, 9]]);
    await paint('3', [[14, 9]]);
    await paint('2', [[14, 11]]);
    await paint('5', [[16, 11]]);
    await paint('4', [[12, 9]]);
    await paint('2', [[1, 1], [1, 18]], {shift: true});
    await paint(null, [[1, 18], [30, 18]], {shift: true});
    await paint(null, [[30, 1], [30, 17]]);
}

try {
    if (section === 'paint') {
        await openEditor();
        await newFolder();
        // A start, three flags, a dragged line of stones and a rectangle.
        await paint('s', [[4, 4]]);
        await paint('f', [[10, 4]]);
        await paint('3', [[20, 6]]);
        await paint('3', [[25, 15]]);
        await paint('#', [[3, 10], [12, 10]]);
        await paint(null, [[15, 12], [18, 14]], {shift: true});
        await paint(null, [[16, 13]], {button: 'right'});
        const counts = await text('#counts');
        if (counts !== '3 flags, 0 points, 0 landing pads, 21 stones')
            fail('the counts say ' + counts);
        if ((await text('#warnings')).trim() !== '')
            fail('warnings for a good level: ' + (await text('#warnings')));
        passed('painting with keys, clicks, a drag, a Shift rectangle and a right click: ' + counts);

        // A finger paints as the mouse does.
        const touch = await page.context().newCDPSession(page);
        await touch.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 1});
        await touch.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [await cellPoint(22, 16)]});
        for (let column = 23; column <= 26; ++column) {
            await touch.send(
                'Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [await cellPoint(column, 16)]});
        }
        await touch.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
        await touch.send('Emulation.setTouchEmulationEnabled', {enabled: false});
        await nextFrame();
        if (!(await text('#counts')).endsWith('26 stones'))
            fail('a finger\'s drag: ' + (await text('#counts')));
        await page.keyboard.press('Control+z');
        await nextFrame();
        passed('a finger drawn over five cells paints them; Ctrl+Z takes them back');

        const map = [['S', 4, 4], ['F', 10, 4], ['F', 20, 6], ['F', 25, 15]];
        for (let column = 3; column <= 12; ++column)
            map.push(['#', column, 10]);
        for (let column = 15; column <= 18; ++column) {
            for (let row = 12; row <= 14; ++row) {
                if (column !== 16 || row !== 13)
                    map.push(['#', column, row]);
            }
        }
        fs.writeFileSync(path.join(work, 'painted.txt'), mapText(map));
        maker('level', 'build', path.join(work, 'painted.txt'), path.join(work, 'PAINTED.LEV'));
        const painted = await gridBits();
        const zipFile = await saveZip('painted.zip');
        const files = unzipFile(zipFile);
        const names = Object.keys(files).sort();
        const wanted = ['FAHNE.SPR', 'LAND.SPR', 'LEV.INI', 'LEVEL01.LEV', 'OBJ.SPR', 'POINT.SPR', 'STEIN.SPR'];
        if (names.map((name) => name.toUpperCase()).sort().join() !== wanted.join()) {
            fail('the zip holds ' + names.join(', '));
        }
        const built = fs.readFileSync(path.join(work, 'PAINTED.LEV'));
        if (Buffer.compare(Buffer.from(files['LEVEL01.LEV']), built) !== 0) {
            fail('the saved level differs from what quendrafel-maker level build makes of the same map');
        }
        for (const name of ['Obj.spr', 'Stein.spr', 'Fahne.spr', 'Point.spr', 'Land.spr']) {
            const shipped = fs.readFileSync(path.join(options.campaign, name.toUpperCase()));
            if (Buffer.compare(Buffer.from(files[name]), shipped) !== 0)
                fail(`a new folder's ${name} is not the campaign's`);
        }
        if (Buffer.from(files['LEV.INI']).toString('latin1') !== 'LEVEL01.LEV\r\n')
            fail('LEV.INI is not the list');
        passed(
            'the saved zip holds exactly the game\'s files, its level byte for byte as quendrafel-maker builds it ' +
            'and a new folder\'s sprites as the campaign\'s');

        const unpacked = path.join(work, 'unpacked');
        fs.mkdirSync(unpacked);
        for (const [name, bytes] of Object.entries(files))
            fs.writeFileSync(path.join(unpacked, name), bytes);
        const check = maker('check', path.join(unpacked, 'LEV.INI'));
        if (!/=> completable/.test(check))
            fail('quendrafel-maker check does not take the saved folder:\n' + check);
        passed('quendrafel-maker check takes the saved folder as it is: completable');

        await newFolder();
        if (differing(await gridBits(), painted) === 0)
            fail('a new folder still shows the painted level');
        await openFiles(zipFile);
        await waitFor('the zip opened', async () => /Opened/.test(await text('#message')));
        const reopened = await gridBits();
        if (differing(reopened, painted) !== 0)
            fail(`the reopened zip shows ${differing(reopened, painted)} other pixels`);
        passed('opening the zip again shows the same grid');

        // Undo and redo of a rectangle, then a reload.
        const beforeRectangle = await gridBits();
        await paint('o', [[21, 2], [27, 8]], {shift: true});
        const withRectangle = await gridBits();
        if (differing(withRectangle, beforeRectangle) === 0)
            fail('the rectangle of points changed nothing');
        if (!(await text('#counts')).startsWith('3 flags, 49 points'))
            fail('after the rectangle: ' + (await text('#counts')));
        await page.keyboard.press('Control+z');
        if (differing(await gridBits(), beforeRectangle) !== 0)
            fail('Ctrl+Z does not take the rectangle back');
        await page.keyboard.press('Control+z');
        if (differing(await gridBits(), beforeRectangle) === 0)
            fail('a second Ctrl+Z does not undo the opening');
        await page.keyboard.press('Control+y');
        await page.keyboard.press('Control+y');
        if (differing(await gridBits(), withRectangle) !== 0)
            fail('Ctrl+Y twice does not bring the rectangle back');
        passed('Ctrl+Z takes back the rectangle and the opening before it; Ctrl+Y twice brings both back');

        await page.fill('#levelName', 'Cave,1.lev');
        await page.click('#renameForm button');
        if (!/would not read this name back/.test(await text('#message')))
            fail('a name with a comma: ' + (await text('#message')));
        await page.fill('#levelName', 'x'.repeat(5000));
        await page.click('#renameForm button');
        if (!/at most 4096 bytes/.test(await text('#message')))
            fail('a long name: ' + (await text('#message')));
        await page.fill('#levelName', 'stein.spr');
        await page.click('#renameForm button');
        if (!/another file of the folder has this name/.test(await text('#message')))
            fail('a sprite\'s name: ' + (await text('#message')));
        await page.fill('#levelName', 'CAVE.LEV');
        await page.click('#renameForm button');
        await page.click('#duplicateLevel');
        await page.click('#addLevel');
        await page.fill('#levelName', 'cave.lev');
        await page.click('#renameForm button');
        if (!/another file of the folder has this name/.test(await text('#message')))
            fail('a name taken: ' + (await text('#message')));
        if ((await levelNames()).join() !== 'CAVE.LEV,LEVEL02.LEV,LEVEL03.LEV')
            fail('the list: ' + (await levelNames()));
        await page.dragAndDrop('#levelList li:nth-child(3)', '#levelList li:nth-child(1)');
        const order = (await levelNames()).join();
        if (order !== 'LEVEL03.LEV,CAVE.LEV,LEVEL02.LEV')
            fail('after dragging the third level first: ' + order);
        await page.click('#levelDown');
        await page.click('#levelUp');
        if ((await levelNames()).join() !== order)
            fail('down and up again: ' + (await levelNames()));
        await page.click('#levelDown');
        if ((await levelNames()).join() !== 'CAVE.LEV,LEVEL03.LEV,LEVEL02.LEV')
            fail('down: ' + (await levelNames()));
        await page.click('#levelUp');
        passed(
            'levels are added, duplicated, renamed by the game\'s rules and reordered by dragging and by the arrows');

        const savedList = Buffer.from(unzipFile(await saveZip('list.zip'))['LEV.INI']).toString('latin1');
        if (savedList !== 'LEVEL03.LEV\r\nCAVE.LEV\r\nLEVEL02.LEV\r\n')
            fail('the saved list: ' + JSON.stringify(savedList));
        await page.click('#levelList li:nth-child(2)');
        const cave = await gridBits();
        await allKept();
        await openEditor();
        if ((await levelNames()).join() !== order)
            fail('after a reload the list is ' + (await levelNames()).join());
        if (differing(await gridBits(), cave) !== 0)
            fail('after a reload the level is not as it was');
        passed('the list is saved in the editor\'s order; a reload finds the list and the level as they were');

        // The text maps on request, as quendrafel-maker shows the files.
        await page.click('#levelList li:nth-child(2)');
        const withMaps = unzipFile(await saveZip('maps.zip', true));
        fs.writeFileSync(path.join(work, 'CAVE.LEV'), withMaps['CAVE.LEV']);
        const shown = maker('level', 'show', path.join(work, 'CAVE.LEV'));
        if (Buffer.from(withMaps['maps/CAVE.txt'] || []).toString() !== shown)
            fail('the saved text map is not the map');
        if (!withMaps['maps/Obj.txt'])
            fail('no picture of the craft among the text maps');
        passed('with the text maps, the zip holds each level\'s map as quendrafel-maker level show prints it');
    } else if (section === 'pictures') {
        await openEditor();
        const fixture = path.join(work, 'fixture');
        pictureTool('fixture', fixture);
        const check = async (what, level, sprites) => {
            const png = path.join(work, what + '.png');
            maker('render', level, png, '--sprites', sprites, '--crop');
            const off = differing(await gridBits(), await pngBits(png));
            if (off !== 0)
                fail(`${what}: ${off} pixels of the grid differ from quendrafel-maker render`);
        };
        await page.setInputFiles('#folderPicker', fixture);
        await waitFor('the fixture opened', async () => (await levelNames()).join() === 'Erste.lev');
        await check('fixture', path.join(fixture, 'Erste.LEV'), fixture);
        await page.setInputFiles('#folderPicker', options.campaign);
        await waitFor('the campaign opened', async () => (await levelNames()).length === 14);
        await page.click('#levelList li:nth-child(14)');
        await check('campaign-14', path.join(options.campaign, 'LEVEL14.LEV'), options.campaign);
        passed('the grid equals quendrafel-maker render --crop pixel for pixel: the test fixture, campaign level 14');


        // A pixel of the stone flipped: seen in the grid at once, and by the maker.
        const before = await gridBits();
        await page.click('#spriteList button[data-sprite="Stein.spr"]');
        const large = await page.locator('#spriteLarge').boundingBox();
        await page.mouse.click(large.x + large.width * 2.5 / 20, large.y + large.height * 7.5 / 20);
        const after = await gridBits();
        const stones = (maker('level', 'show', path.join(options.campaign, 'LEVEL14.LEV')).match(/#/g) || []).length;
        if (differing(before, after) !== stones) {
            fail(`the flipped pixel changed ${differing(before, after)} pixels of the grid, not one in each of ${
                stones} stones`);
        }
        const edited = path.join(work, 'edited');
        fs.mkdirSync(edited);
        for (const [name, bytes] of Object.entries(unzipFile(await saveZip('edited.zip')))) {
            fs.writeFileSync(path.join(edited, name), bytes);
        }
        await check('edited-sprite', path.join(edited, 'LEVEL14.LEV'), edited);
        const picture = maker('sprite', 'show', path.join(edited, 'Stein.spr')).split('\n');
        const original = maker('sprite', 'show', path.join(options.campaign, 'STEIN.SPR')).split('\n');
        if (picture[7][2] === original[7][2] || picture.filter((line, y) => line !== original[y]).length !== 1) {
            fail('the saved stone is not the campaign\'s with x 2, y 7 flipped');
        }
        passed(
            `a click flips one pixel of the stone: ${stones} pixels of the grid change, one in each stone, ` +
            'and the saved sprite and grid are what the maker draws');

        // The maker's text maps and pictures, as the campaign's sources are.
        const sources = [
            path.join(options.data, 'levels', '01-first-flight.txt'),
            ...fs.readdirSync(path.join(options.data, 'sprites'))
                .map((name) => path.join(options.data, 'sprites', name))
        ];
        // Other sprites first, so that the grid shows the pictures' own.
        await openFiles(
            ...['Obj.spr', 'Stein.spr', 'Fahne.spr', 'Point.spr', 'Land.spr'].map((name) => path.join(fixture, name)));
        await openFiles(...sources);
        await waitFor('the maps opened', async () => (await levelNames()).join() === '01-FIRST-FLIGHT.LEV');
        await check('text-map', path.join(options.campaign, 'LEVEL01.LEV'), options.campaign);
        const broken = path.join(work, 'broken.txt');
        fs.writeFileSync(broken, fs.readFileSync(sources[0], 'latin1').replace(/^(.{6})./m, '$1x'), 'latin1');
        const unbroken = await gridBits();
        await page.evaluate(() => {
            document.getElementById('message').textContent = '';
        });
        await openFiles(broken);
        const said = await waitFor('a message on the broken map', async () => (await text('#message')) || null);
        if (!/broken\.txt:1:7: 'x' is not in the legend/.test(said))
            fail('a broken map: ' + said);
        if (differing(await gridBits(), unbroken) !== 0 || (await levelNames()).join() !== '01-FIRST-FLIGHT.LEV') {
            fail('a broken map changed the work');
        }
        passed(
            'the campaign\'s text map and sprite pictures open as the level the maker builds of them; ' +
            'a broken map is told as the maker tells it');
    } else if (section === 'play') {
        const fixture = path.join(work, 'fixture');
        pictureTool('fixture', fixture);
        const out = path.join(work, 'pictures.json');
        pictureTool('pictures', fixture, out);
        const pictures = Object.fromEntries(
            Object.entries(JSON.parse(fs.readFileSync(out, 'utf8'))).map(([label,
                                                                           hashes]) => [label, new Set(hashes)]));
        await openEditor();
        await newFolder();
        // The fixture's sprites alone, then its level painted by hand.
        await openFiles(
            ...['Obj.spr', 'Stein.spr', 'Fahne.spr', 'Point.spr', 'Land.spr'].map((n) => path.join(fixture, n)));
        await waitFor('the sprites opened', async () => /Opened/.test(await text('#message')));
        await paintFixtureLevel();
        await page.fill('#levelName', 'Erste.lev');
        await page.click('#renameForm button');
        const painted = await gridBits();
        const frame = async () => page.frame({url: /index\.html/});
        await page.click('#playLevel');
        const shown = async () => (await (await frame()).evaluate(() => window.__shown || []));
        await waitFor(
            'the intermission in the game',
            async () => (await frame()) && (await shown()).some((hash) => pictures.intermission.has(hash)), 20000);
        passed(
            '"Play this level" shows the level\'s intermission in the game on the page, as the headless host draws it');
        // Space starts the level, Left takes the flag beside the start.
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
        await pressUntil('Space', pictures.still, 'the level\'s first frames');
        await pressUntil('ArrowLeft', pictures.won, 'the flag taken');
        await pressUntil('Space', pictures.victory, 'the victory screen');
        await page.keyboard.press('Space');
        await waitFor(
            'the editor back',
            async () =>
                page.evaluate(() => document.body.dataset.playing === 'no' && document.getElementById('play').hidden));
        passed('Left takes the flag: the win announcement and the victory screen; then the editor is back');
        if (differing(await gridBits(), painted) !== 0)
            fail('after the game the grid is not the painted level');
        if ((await levelNames()).join() !== 'Erste.lev')
            fail('after the game the list is ' + (await levelNames()));
        await page.keyboard.press('4');
        await paint(null, [[5, 5]]);
        if (!(await text('#counts')).includes('2 points'))
            fail('the editor does not paint after the game');
        passed('the level is unchanged after the game, and the editor goes on painting');

        // Play from here over two levels; Escape comes back.
        await page.click('#addLevel');
        await page.click('#levelList li:nth-child(1)');
        const before = (await shown()).length;
        await page.click('#playFrom');
        await waitFor('the game again', async () => (await shown()).length > before + 1, 20000);
        await page.keyboard.press('Space');
        await sleep(500);
        for (let attempt = 0; attempt < 3 && !(await page.evaluate(() => document.getElementById('play').hidden));
             ++attempt) {
            await page.keyboard.press('Escape');
            await sleep(1000);
        }
        if (!(await page.evaluate(() => document.getElementById('play').hidden)))
            fail('Escape does not end the game');
        if ((await levelNames()).join() !== 'Erste.lev,LEVEL02.LEV')
            fail('after Escape the list is ' + (await levelNames()));
        passed('"Play from here" starts the game again, and Escape comes back to the editor with the list as it was');
    } else if (section === 'check') {
        // A completable level, a flag walled in by stones, and one too far for the countdown.
        const fixture = path.join(work, 'fixture');
        pictureTool('fixture', fixture);
        const folder = path.join(work, 'three');
        fs.mkdirSync(folder);
        for (const name of fs.readdirSync(fixture))
            fs.copyFileSync(path.join(fixture, name), path.join(folder, name));
        const source = options.maps;
        maker('level', 'build', path.join(source, 'walled_in.txt'), path.join(folder, 'WALLED.LEV'));
        maker('level', 'build', path.join(source, 'too_far.txt'), path.join(folder, 'FAR.LEV'));
        fs.writeFileSync(path.join(folder, 'LEV.INI'), 'Erste.lev\r\nWALLED.LEV\r\nFAR.LEV\r\n');
        let printed = '';
        try {
            printed = maker('check', path.join(folder, 'LEV.INI'));
        } catch (failure) {
            printed = failure.stdout;  // status 1: a level cannot be completed
        }
        const expected = [...printed.matchAll(/^  => (.*)$/gm)].map((match) => match[1]);
        if (expected.length !== 3)
            fail('quendrafel-maker check printed no three verdicts:\n' + printed);
        await openEditor();
        await page.setInputFiles('#folderPicker', folder);
        await waitFor('the folder opened', async () => (await levelNames()).length === 3);
        await page.click('#check');
        const verdicts = await waitFor('the verdicts', async () => {
            const shown = await page.locator('#levelList .verdict').allInnerTexts();
            return shown.every((verdict) => verdict) ? shown : null;
        });
        if (verdicts.join('|') !== expected.join('|')) {
            fail(`the page's verdicts ${JSON.stringify(verdicts)} are not quendrafel-maker check's ${
                JSON.stringify(expected)}`);
        }
        const report = await text('#report');
        const first = printed.split('\n\n').find((block) => block.includes('Erste.lev')) || '';
        if (!report.trim() || !first.includes(report.trim().split('\n')[0].trim())) {
            fail('the selected level\'s report is not the checker\'s:\n' + report);
        }
        const summary = [...printed.matchAll(/^\S*LEV\.INI: ((the tours|player 1) .*)$/gm)].map((match) => match[1]);
        const said = await text('#message');
        if (summary.length !== 2 || !summary.every((line) => said.includes(line))) {
            fail(`the page says "${said}", not check's ${JSON.stringify(summary)}`);
        }
        passed(
            `the verdicts beside the names are quendrafel-maker check's: ${verdicts.join(', ')}; and so is ` +
            `the campaign's: ${summary[1]}`);
        await paint('o', [[5, 5]]);
        if ((await page.locator('#levelList .verdict').allInnerTexts()).some((verdict) => verdict)) {
            fail('a change leaves the old verdicts standing');
        }
        await page.keyboard.press('Control+z');
        passed('a change takes the verdicts away until the next check');

        const out = path.join(work, 'pictures.json');
        pictureTool('pictures', fixture, out);
        const pictures = Object.fromEntries(
            Object.entries(JSON.parse(fs.readFileSync(out, 'utf8'))).map(([label,
                                                                           hashes]) => [label, new Set(hashes)]));
        await page.click('#levelList li:nth-child(1)');
        await page.click('#showTour');
        const frame = () => page.frame({url: /index\.html/});
        const shown = async () => (frame() ? frame().evaluate(() => window.__shown || []) : []);
        await waitFor(
            'the tour\'s flag taken', async () => (await shown()).some((hash) => pictures.won.has(hash)), 30000);
        await waitFor(
            'the editor back after the tour', async () => page.evaluate(() => document.getElementById('play').hidden),
            30000);
        passed('"Show the tour" plays the checker\'s tour in the game: the flag is taken, and the editor comes back');
    } else if (section === 'storage') {
        await openEditor();
        await newFolder();
        // A change, then at once a reload (no wait for the write), twenty times.
        let lost = 0;
        for (let round = 0; round < 20; ++round) {
            const point = await cellPoint(2 + round, 5);
            await page.keyboard.press('2');
            await page.mouse.click(point.x, point.y);
            await page.reload();
            await page.waitForSelector('body[data-ready="yes"]', {timeout: 15000});
            const counts = await text('#counts');
            if (!counts.endsWith(` ${round + 1} stone${round ? 's' : ''}`))
                lost += 1;
        }
        if (lost > 0)
            fail(`a change made just before a reload was lost ${lost} times in 20`);
        passed('a change made just before a reload is there after it, 20 times in 20');

        await paint('4', [[10, 10]]);
        await allKept();
        await openEditor();
        await page.keyboard.press('Control+z');
        await nextFrame();
        const undone = await text('#counts');
        await page.keyboard.press('Control+z');
        await nextFrame();
        await page.keyboard.press('Control+y');
        await nextFrame();
        if (!undone.startsWith('0 flags, 0 points') || !(await text('#counts')).endsWith('20 stones'))
            fail(`after a reload Ctrl+Z, Ctrl+Z and Ctrl+Y leave "${undone}", then "${await text('#counts')}"`);
        passed(
            'the undo history survives a reload: Ctrl+Z takes back the last change made before it, Ctrl+Y brings it back');

        // Two tabs over the same work: one owns it, the other says so.
        const first = page;
        const second = await browser.newPage();
        second.on('pageerror', (error) => fail('the second tab threw: ' + error.message));
        await second.goto(url + 'editor.html');
        await second.waitForSelector('body[data-ready="yes"]', {timeout: 15000});
        const owner = (tab) => tab.evaluate(() => document.body.dataset.owner);
        const otherTabShown = (tab) => tab.locator('#otherTab').isVisible();
        if ((await owner(second)) !== 'no' || !(await otherTabShown(second)))
            fail('the second tab does not say that another tab owns the work');
        if (!/open in another tab/.test(await second.locator('#otherTab').innerText()))
            fail('the second tab says ' + (await second.locator('#otherTab').innerText()));
        const secondCounts = await second.locator('#counts').innerText();
        await second.keyboard.press('Control+z');
        await second.keyboard.press('4');
        await second.mouse.click(300, 300);
        await second.evaluate(
            () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        if ((await second.locator('#counts').innerText()) !== secondCounts)
            fail('the tab that does not own the work changed it: ' + (await second.locator('#counts').innerText()));
        const names = (tab) => tab.locator('#levelList .name').allInnerTexts();
        await first.click('#addLevel');
        await allKept();
        if ((await names(first)).join() !== 'LEVEL01.LEV,LEVEL02.LEV')
            fail('the first tab\'s list: ' + (await names(first)));
        await second.click('#takeOver');
        await waitFor('the second tab owning the work', async () => (await owner(second)) === 'yes');
        await waitFor('the first tab saying so', async () => (await owner(first)) === 'no' && otherTabShown(first));
        if ((await names(second)).join() !== 'LEVEL01.LEV,LEVEL02.LEV')
            fail('taken over, the second tab shows ' + (await names(second)));
        await second.click('#levelList li:nth-child(1)');
        await second.evaluate(
            () => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
        if (!(await second.locator('#counts').innerText()).endsWith('20 stones'))
            fail('taken over, the second tab\'s level: ' + (await second.locator('#counts').innerText()));
        await second.click('#addLevel');
        await waitFor(
            'the second tab\'s write',
            async () => Number(await second.evaluate(() => document.body.dataset.kept || 0)) > 0);
        const secondNames = (await names(second)).join();
        if (secondNames.split(',').length !== 3)
            fail('the second tab\'s list after adding a level: ' + secondNames);
        await first.click('#takeOver');
        await waitFor('the first tab owning the work again', async () => (await owner(first)) === 'yes');
        if ((await names(first)).join() !== secondNames)
            fail('taken back, the first tab shows ' + (await names(first)) + ', not ' + secondNames);
        await second.close();
        await openEditor();
        if ((await names(first)).join() !== secondNames)
            fail('after a reload the list is ' + (await names(first)));
        passed(
            'two tabs: the second says the first owns the work and changes nothing; "Work here instead" takes it ' +
            'over with the first tab\'s last level, and back again: no level lost');

        // A tab the browser has frozen answers nothing: its work is taken
        // from it, and once thawed it says so. A closed owner's work goes to
        // the tab waiting for it.
        const third = await browser.newPage();
        third.on('pageerror', (error) => fail('the third tab threw: ' + error.message));
        await third.goto(url + 'editor.html');
        await third.waitForSelector('body[data-ready="yes"]', {timeout: 15000});
        const lifecycle = await first.context().newCDPSession(first);
        await lifecycle.send('Page.setWebLifecycleState', {state: 'frozen'});
        await third.click('#takeOver');
        await waitFor('the frozen tab\'s work taken', async () => (await owner(third)) === 'yes', 10000);
        await lifecycle.send('Page.setWebLifecycleState', {state: 'active'});
        await waitFor('the thawed tab saying so', async () => (await owner(first)) === 'no' && otherTabShown(first));
        if ((await names(third)).join() !== secondNames)
            fail('taken from a frozen tab, the list is ' + (await names(third)));
        await third.close();
        await waitFor('the work back in the tab left', async () => (await owner(first)) === 'yes', 10000);
        passed('the work is taken from a frozen tab, which then says so; a closed owner\'s work goes to the tab left');

        // A browser that keeps nothing: said at once, and said still after other messages.
        const refusing = await browser.newPage();
        await refusing.addInitScript(() => {
            IDBFactory.prototype.open = function() {
                const request = {};
                setTimeout(() => {
                    Object.defineProperty(request, 'error', {value: new DOMException('refused', 'UnknownError')});
                    request.onerror?.();
                });
                return request;
            };
        });
        await refusing.goto(url + 'editor.html');
        await refusing.waitForSelector('body[data-ready="yes"]', {timeout: 15000});
        const notice = refusing.locator('#notKept');
        const noticeText = 'your work is not being kept in this browser: save a .zip';
        if (!(await notice.isVisible()) || !(await notice.innerText()).includes(noticeText))
            fail('storage refused, the page says nothing');
        await refusing.click('#addLevel');
        await refusing.click('#newFolder');
        if (!(await notice.isVisible()) || !(await refusing.locator('#message').innerText()).startsWith('A new folder'))
            fail('the notice of storage refused goes with the next message');
        passed(`storage refused: "${await notice.innerText()}" shows at once and stays`);
        await refusing.close();
    } else if (section === 'bad-input') {
        await openEditor();
        await newFolder();
        await paint('f', [[3, 3], [8, 3]]);
        const grid = await gridBits();
        const entry = (name, bytes) => [name, bytes];
        // Zips written by hand around a deflated gigabyte of zeros, for sizes
        // no buffer here holds and for what no zip writer writes.
        const gigabyte = await deflatedZeros(1024);
        const bigZip = path.join(work, 'big.zip');
        fs.writeFileSync(bigZip, handZip([{name: 'LEVEL01.LEV', ...gigabyte}]));
        // Each claiming 540 bytes: one body inflating to a gigabyte, that body
        // shared by 16 entries, and one stored body of 15 MiB shared by 100.
        const bomb = {...gigabyte, size: 540};
        fs.writeFileSync(path.join(work, 'bomb.zip'), handZip([{name: 'LEVEL01.LEV', ...bomb}]));
        fs.writeFileSync(
            path.join(work, 'bombs.zip'),
            handZip(Array.from({length: 16}, (_, i) => ({name: `L${i}.LEV`, ...bomb, shares: i > 0 ? 0 : undefined}))));
        const stored = Buffer.alloc(15 << 20, 7);
        const storedCrc = crc32([stored]);
        fs.writeFileSync(
            path.join(work, 'shared.zip'), handZip(Array.from({length: 100}, (_, i) => ({
                                                                                 name: `L${i}.LEV`,
                                                                                 body: stored,
                                                                                 method: 0,
                                                                                 crc: storedCrc,
                                                                                 size: 540,
                                                                                 shares: i > 0 ? 0 : undefined
                                                                             }))));
        const deep = 'd/'.repeat(2000) + 'X.LEV';
        fs.writeFileSync(path.join(work, 'deep.zip'), fflate.zipSync({[deep]: new Uint8Array(540)}));
        fs.writeFileSync(
            path.join(work, 'file-and-folder.zip'),
            fflate.zipSync({'A': new Uint8Array(3), 'A/B.LEV': new Uint8Array(540)}));
        const many = {};
        for (let i = 0; i < 5000; ++i)
            many[`L${i}.LEV`] = new Uint8Array(540);
        many['LEV.INI'] = new TextEncoder().encode('L1.LEV\r\n');
        const zips = [
            ['big.zip', null, /"LEVEL01.LEV" \(1073741824 bytes\) was left out/],
            ['bomb.zip', null, /"LEVEL01.LEV" inflates to more than the 540 bytes its header says/],
            ['bombs.zip', null, /"L0.LEV" and "L1.LEV" overlap in the file/],
            ['shared.zip', null, /"L0.LEV": its sizes disagree/],
            ['deep.zip', null, /"d\/d\/.*\.\.\." lies more than 31 folders deep/],
            ['file-and-folder.zip', null, /"A" is a file, and "A\/B.LEV" needs a folder of that name/],
            ['many.zip', many, /more than 1000 files/],
            [
                'climbing.zip', Object.fromEntries([
                    entry('LEV.INI', new TextEncoder().encode('../X.LEV\r\n')), entry('../X.LEV', new Uint8Array(540))
                ]),
                /"..\/X.LEV" would lie outside/
            ],
            [
                'absolute.zip', Object.fromEntries([entry('/etc/X.LEV', new Uint8Array(540))]),
                /"\/etc\/X.LEV" would lie outside/
            ],
            ['garbage.zip', 'garbage', /not a zip file/],
        ];
        const heapBefore = (await page.evaluate(() => performance.memory.usedJSHeapSize));
        for (const [name, files, wanted] of zips) {
            const file = path.join(work, name);
            if (files === 'garbage')
                fs.writeFileSync(file, Buffer.from('PK\u0003\u0004 this is no zip file at all'.repeat(50)));
            else if (files)
                fs.writeFileSync(file, fflate.zipSync(files));
            await page.evaluate(() => {
                document.getElementById('message').textContent = '';
            });
            await openFiles(file);
            const said = await waitFor('a message for ' + name, async () => (await text('#message')) || null);
            if (!wanted.test(said) || !/Your work is as it was/.test(said))
                fail(`${name}: the page says "${said}"`);
            if (differing(await gridBits(), grid) !== 0 || (await levelNames()).join() !== 'LEVEL01.LEV') {
                fail(`${name}: the work changed`);
            }
            console.log(`  ${name}: ${said}`);
        }
        const heapAfter = await page.evaluate(() => performance.memory.usedJSHeapSize);
        // A "/" is a folder of the game folder, as the game reads LEVELS\A.LEV;
        // one folder around everything is the game folder itself.
        const level = new Uint8Array(540);
        level[0] = 5;
        level[1] = 2;
        const nested = path.join(work, 'nested.zip');
        fs.writeFileSync(nested, fflate.zipSync({
            'pack/LEV.INI': new TextEncoder().encode('LEVELS\\A.LEV\r\n'),
            'pack/LEVELS/A.LEV': level,
        }));
        await openFiles(nested);
        await waitFor('the nested zip opened', async () => /Opened/.test(await text('#message')));
        if ((await levelNames()).join() !== 'LEVELS\\A.LEV' || !(await text('#counts')).startsWith('1 flag,')) {
            fail('a zip with a sub-folder: ' + (await levelNames()) + ' ' + (await text('#counts')));
        }
        const saved = unzipFile(await saveZip('nested-saved.zip'));
        if (Buffer.compare(Buffer.from(saved['LEVELS/A.LEV']), Buffer.from(level)) !== 0) {
            fail('the level in a sub-folder is not saved in it: ' + Object.keys(saved).join(', '));
        }
        passed('a zip of a folder with a sub-folder of levels opens, and saves them in that sub-folder');

        // A game folder with a program beside it, as the Windows zip unpacks.
        const windows = path.join(work, 'windows');
        fs.mkdirSync(windows);
        for (const name of fs.readdirSync(options.campaign)) {
            fs.copyFileSync(path.join(options.campaign, name), path.join(windows, name));
        }
        fs.writeFileSync(path.join(windows, 'quendrafel.exe'), Buffer.alloc(3 << 20));
        await page.setInputFiles('#folderPicker', windows);
        const opened =
            await waitFor('the folder opened', async () => (await levelNames()).length === 14 && text('#message'));
        if (!/Opened the folder: 14 levels\..*"quendrafel.exe" \(3145728 bytes\) was left out/.test(opened)) {
            fail('a folder with a program: ' + opened);
        }
        passed('a folder with a program beside the game\'s files opens its levels, and says what it left out');
        if (heapAfter - heapBefore > 64 << 20)
            fail(`the page's heap grew by ${(heapAfter - heapBefore) >> 20} MiB`);
        passed(
            'a zip of a 1 GB file, one claiming 540 bytes and inflating to 1 GB, bodies shared by many ' +
            'entries, a path 2,000 folders deep, a file named as a folder, 5000 files, names climbing out or ' +
            'absolute, and no zip at all: ' +
            `a clear message each, the work untouched, the heap grown by ${
                ((heapAfter - heapBefore) / 1048576).toFixed(1)} MiB`);
    } else {
        fail('unknown section ' + section);
    }
} finally {
    await browser.close();
    server.kill();
}
console.log(`${results.length} passed, 0 failed`);
