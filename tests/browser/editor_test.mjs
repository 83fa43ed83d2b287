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
// Sections: paint, pictures, play, check, tools, folders, bad-input, storage. Chromium is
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

// A saved zip's files inside its one top folder, named `top` (the new
// folder's name unless the test named it).
function unzipFile(file, top = 'quendrafel-levels') {
    const files = {};
    for (const [name, bytes] of Object.entries(fflate.unzipSync(new Uint8Array(fs.readFileSync(file))))) {
        if (!name.startsWith(top + '/'))
            fail(`${path.basename(file)} holds ${name}, outside its folder ${top}`);
        files[name.slice(top.length + 1)] = bytes;
    }
    return files;
}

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
        for (const name of ['OBJ.SPR', 'STEIN.SPR', 'FAHNE.SPR', 'POINT.SPR', 'LAND.SPR']) {
            const shipped = fs.readFileSync(path.join(options.campaign, name));
            if (!files[name] || Buffer.compare(Buffer.from(files[name]), shipped) !== 0)
                fail(`a new folder's ${name} is not the campaign's, under the campaign's name`);
        }
        if (Buffer.from(files['LEV.INI']).toString('latin1') !== 'LEVEL01.LEV\r\n')
            fail('LEV.INI is not the list');
        passed(
            'the saved zip holds exactly the game\'s files in its folder, its level byte for byte as ' +
            'quendrafel-maker builds it and a new folder\'s sprites as the campaign\'s, under the campaign\'s names');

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
        // A finger drags a level by its handle.
        const fingerOn = async (selector) => {
            const box = await page.locator(selector).boundingBox();
            return {x: box.x + box.width / 2, y: box.y + box.height / 2};
        };
        const finger = await page.context().newCDPSession(page);
        await finger.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 1});
        const from = await fingerOn('#levelList li:nth-child(1) .handle');
        const to = await fingerOn('#levelList li:nth-child(3)');
        await finger.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [from]});
        for (let i = 1; i <= 4; ++i) {
            await finger.send(
                'Input.dispatchTouchEvent',
                {type: 'touchMove', touchPoints: [{x: from.x, y: from.y + (to.y - from.y) * i / 4}]});
        }
        await finger.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
        await finger.send('Emulation.setTouchEmulationEnabled', {enabled: false});
        if ((await levelNames()).join() !== 'CAVE.LEV,LEVEL02.LEV,LEVEL03.LEV')
            fail('a finger\'s drag of the first level onto the third: ' + (await levelNames()));
        await page.keyboard.press('Control+z');
        if ((await levelNames()).join() !== order)
            fail('undo of the finger\'s drag: ' + (await levelNames()));
        passed(
            'levels are added, duplicated, renamed by the game\'s rules and reordered by dragging (by mouse, or by ' +
            'finger on the handle) and by the arrows');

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
        for (const [name, bytes] of Object.entries(
                 unzipFile(await saveZip('edited.zip'), path.basename(options.campaign)))) {
            fs.writeFileSync(path.join(edited, name), bytes);
        }
        await check('edited-sprite', path.join(edited, 'LEVEL14.LEV'), edited);
        if (fs.readdirSync(edited).includes('Stein.spr'))
            fail('the campaign\'s STEIN.SPR is saved as Stein.spr');
        const picture = maker('sprite', 'show', path.join(edited, 'STEIN.SPR')).split('\n');
        const original = maker('sprite', 'show', path.join(options.campaign, 'STEIN.SPR')).split('\n');
        if (picture[7][2] === original[7][2] || picture.filter((line, y) => line !== original[y]).length !== 1) {
            fail('the saved stone is not the campaign\'s with x 2, y 7 flipped');
        }
        passed(
            `a click flips one pixel of the stone: ${stones} pixels of the grid change, one in each stone, ` +
            'and the saved sprite and grid are what the maker draws');

        // A drag with the white pen, one step; a fill with black.
        const stone = async (name) => {
            const folder = path.join(work, name);
            fs.mkdirSync(folder);
            for (const [file, bytes] of Object.entries(
                     unzipFile(await saveZip(name + '.zip'), path.basename(options.campaign))))
                fs.writeFileSync(path.join(folder, file), bytes);
            return maker('sprite', 'show', path.join(folder, 'STEIN.SPR')).split('\n').slice(0, 20);
        };
        const pixelPoint = (x, y) =>
            ({x: large.x + large.width * (x + 0.5) / 20, y: large.y + large.height * (y + 0.5) / 20});
        const beforeDrag = await stone('before-drag');
        await page.click('#spritePens button[data-pen="white"]');
        await page.mouse.move(pixelPoint(0, 10).x, pixelPoint(0, 10).y);
        await page.mouse.down();
        await page.mouse.move(pixelPoint(19, 10).x, pixelPoint(19, 10).y, {steps: 3});
        await page.mouse.up();
        const dragged = await stone('dragged');
        if (dragged[10] !== '#'.repeat(20) || dragged.some((line, y) => y !== 10 && line !== beforeDrag[y]))
            fail('the white drag over row 10 made\n' + dragged.join('\n'));
        await page.keyboard.press('Control+z');
        if ((await stone('undone')).join() !== beforeDrag.join())
            fail('one Ctrl+Z does not take the whole drag back');
        await page.click('#spritePens button[data-pen="black"]');
        await page.click('#spritePens button[data-pen="fill"]');
        const at = beforeDrag.join('').indexOf('#');
        const seed = {x: at % 20, y: Math.floor(at / 20)};
        await page.mouse.click(pixelPoint(seed.x, seed.y).x, pixelPoint(seed.x, seed.y).y);
        const filled = await stone('filled');
        // The white pixels joined to the seed across a side, found in the maker's picture.
        const region = new Set();
        const waiting = [[seed.x, seed.y]];
        while (waiting.length) {
            const [x, y] = waiting.pop();
            if (x < 0 || y < 0 || x > 19 || y > 19 || region.has(y * 20 + x) || beforeDrag[y][x] !== '#')
                continue;
            region.add(y * 20 + x);
            waiting.push([x + 1, y], [x - 1, y], [x, y + 1], [x, y - 1]);
        }
        const wanted =
            beforeDrag.map((line, y) => [...line].map((c, x) => (region.has(y * 20 + x) ? '.' : c)).join(''));
        if (region.size < 2 || filled.join() !== wanted.join())
            fail(`the black fill from ${seed.x}, ${seed.y} made\n${filled.join('\n')}`);
        await page.click('#spritePens button[data-pen="fill"]');
        await page.click('#spritePens button[data-pen="flip"]');
        passed(
            `a drag with the white pen paints a row in one step that one Ctrl+Z takes back; a black fill ` +
            `blackens the ${region.size} white pixels joined to the pressed one`);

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
        await waitFor('the maps opened', async () => (await levelNames())[14] === '01-FIRST-FLIGHT.LEV');
        const withMap = (await levelNames()).join();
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
        if (differing(await gridBits(), unbroken) !== 0 || (await levelNames()).join() !== withMap) {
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
        await waitFor('the sprites opened', async () => /Added/.test(await text('#message')));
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
        // A game, not a second page: no way to the campaign, another editor,
        // the gallery or a game online.
        const inside =
            await (await frame()).evaluate(() => ({
                                               links: [...document.querySelectorAll('a, button')]
                                                          .filter((item) => item.offsetParent !== null)
                                                          .map((item) => item.textContent.trim()),
                                               note: document.getElementById('editorNote').offsetParent !== null &&
                                                   document.getElementById('editorNote').textContent,
                                           }));
        if (inside.links.some((name) => /Make levels|Play the|Play your own levels|Gallery|Play online|Join/.test(name)) ||
            !/Esc.*returns to the editor/.test(inside.note)) {
            fail('the game inside the editor shows ' + JSON.stringify(inside));
        }
        if (!/Playing Erste.lev alone\. Escape returns to the editor/.test(await text('#playing')))
            fail('above the game: ' + (await text('#playing')));
        passed(
            'the game inside the editor shows no "Make levels" nor another game\'s buttons, and says that ' +
            'Escape returns to the editor');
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
        if (!/this level and the 1 level after it/.test(await text('#playing')))
            fail('"Play from here" says ' + (await text('#playing')));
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
        // The walled level's check on its map: the ring's flag marked, the
        // stone the tour flies into crossed, its path drawn; a cell of the
        // report shown on a click.
        await page.click('#levelList li:nth-child(2)');
        await nextFrame();
        const marksAt = async (x, y) => page.evaluate(([left, top]) => {
            const data = document.getElementById('marks').getContext('2d').getImageData(left, top, 1, 1).data;
            return [...data].join();
        }, [x, y]);
        const walledReport = await text('#report');
        const ringed =
            /cannot be reached from the start without touching a stone: column (\d+), row (\d+)/.exec(walledReport);
        if (!ringed)
            fail('the walled level\'s report names no walled flag:\n' + walledReport);
        const [flagColumn, flagRow] = [Number(ringed[1]), Number(ringed[2])];
        // The ring's circle passes 0.7 cells from the flag's centre, on its left.
        const ring = await marksAt(Math.round((flagColumn - 1.2) * 20), Math.round((flagRow - 0.5) * 20));
        if (ring === '0,0,0,0')
            fail('no ring drawn around the walled flag at ' + ringed[0]);
        await page.setChecked('#showCheck', false);
        if ((await marksAt(Math.round((flagColumn - 1.2) * 20), Math.round((flagRow - 0.5) * 20))) !== '0,0,0,0')
            fail('the check stays on the map when it is not asked for');
        await page.setChecked('#showCheck', true);
        const named = await page.locator('#report a.cell').first().innerText();
        const [, namedColumn, namedRow] = /column (\d+), row (\d+)/.exec(named).map(Number);
        const beside = async () => marksAt((namedColumn - 1) * 20 - 2, (namedRow - 1) * 20 + 10);
        const unpointed = await beside();
        await page.locator('#report a.cell').first().click();
        if ((await beside()) === unpointed)
            fail('a click on ' + named + ' in the report shows nothing there on the map');
        passed(
            `the check on the map: the walled flag at column ${flagColumn}, row ${flagRow} ringed (and gone when ` +
            'not asked for), ' +
            `and ${named} of the report shown on a click`);
        await page.click('#levelList li:nth-child(1)');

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
        // The walled level's tour: stopped, stepped a frame at a time, then
        // fast to its end.
        await page.click('#levelList li:nth-child(2)');
        await page.click('#showTour');
        const tourFrame = async () => page.evaluate(() => Number(document.body.dataset.tourFrame || 0));
        await waitFor('the tour under way', async () => (await tourFrame()) > 3, 30000);
        await page.click('#tourPause');
        await sleep(300);
        const stopped = await tourFrame();
        await sleep(700);
        if ((await tourFrame()) !== stopped)
            fail(`the stopped tour went on from frame ${stopped} to ${await tourFrame()}`);
        for (let step = 1; step <= 3; ++step) {
            await page.click('#tourStep');
            await waitFor('a step', async () => (await tourFrame()) === stopped + step);
        }
        await sleep(500);
        if ((await tourFrame()) !== stopped + 3 || !/frame \d+/.test(await text('#tourFrame')))
            fail(`three steps from frame ${stopped} came to ${await tourFrame()}`);
        const fastFrom = Date.now();
        await page.click('#tourFast');
        await waitFor(
            'the editor back after the fast tour',
            async () => page.evaluate(() => document.getElementById('play').hidden), 30000);
        passed(
            `the tour stops at frame ${stopped}, Step plays one frame at a time, and the frame counter says so; ` +
            `Fast plays the rest to frame ${await tourFrame()} in ${((Date.now() - fastFrom) / 1000).toFixed(1)} s`);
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

        // Two flags each in a ring of stones (each ring a life), and a level
        // without a flag, which the game ends at once: the first passes at
        // a cost, the second is a finding, on the page as in check.
        const decided = path.join(work, 'decided');
        fs.mkdirSync(decided);
        for (const name of ['OBJ.SPR', 'STEIN.SPR', 'FAHNE.SPR', 'POINT.SPR', 'LAND.SPR'])
            fs.copyFileSync(path.join(options.campaign, name), path.join(decided, name));
        maker('level', 'build', path.join(source, 'two_rings.txt'), path.join(decided, 'RINGS.LEV'));
        fs.writeFileSync(path.join(work, 'noflag.txt'), mapText([['S', 5, 5], ['o', 9, 9]]));
        execFileSync(options.maker, ['level', 'build', path.join(work, 'noflag.txt'), path.join(decided, 'NOFLAG.LEV')],
                     {stdio: 'ignore'});
        fs.writeFileSync(path.join(decided, 'LEV.INI'), 'RINGS.LEV\r\nNOFLAG.LEV\r\n');
        let decidedPrinted = '';
        try {
            decidedPrinted = maker('check', path.join(decided, 'LEV.INI'));
            fail('quendrafel-maker check passes a list with a level of no flag:\n' + decidedPrinted);
        } catch (failure) {
            decidedPrinted = failure.stdout;
        }
        const decidedExpected = ['completable at the cost of 2 lives', 'over at once (no flag)'];
        const decidedByTool = [...decidedPrinted.matchAll(/^  => (.*)$/gm)].map((match) => match[1]);
        if (decidedByTool.join('|') !== decidedExpected.join('|'))
            fail('quendrafel-maker check of the rings and the flagless level:\n' + decidedPrinted);
        await page.setInputFiles('#folderPicker', decided);
        await waitFor('the two levels', async () => (await levelNames()).join() === 'RINGS.LEV,NOFLAG.LEV');
        const checksBefore = Number(await page.evaluate(() => document.body.dataset.checks || 0));
        await page.click('#check');
        await waitFor(
            'the check of the two',
            async () => Number(await page.evaluate(() => document.body.dataset.checks || 0)) > checksBefore, 60000);
        const decidedShown = await page.locator('#levelList .verdict').evaluateAll(
            (items) => items.map((item) => [item.textContent, item.classList.contains('good') ? 'good' : 'bad']));
        if (JSON.stringify(decidedShown) !==
            JSON.stringify([[decidedExpected[0], 'good'], [decidedExpected[1], 'bad']]))
            fail('the page shows ' + JSON.stringify(decidedShown));
        if (!/^Checked: 1 of 2 levels pass/.test(await text('#message')))
            fail('after the check the page says ' + (await text('#message')));
        passed(
            'two ringed flags: "completable at the cost of 2 lives"; a level without a flag: "over at once", ' +
            'not a pass; the same on the page and in quendrafel-maker check');

        // Fifty levels with a walled flag, each its own (a point moved along),
        // checked off the page's thread.
        const walled = path.join(work, 'walled');
        fs.mkdirSync(walled);
        for (const name of ['OBJ.SPR', 'STEIN.SPR', 'FAHNE.SPR', 'POINT.SPR', 'LAND.SPR'])
            fs.copyFileSync(path.join(options.campaign, name), path.join(walled, name));
        const wall = fs.readFileSync(path.join(source, 'walled_in.txt'), 'latin1').split('\n');
        const walledNames = [];
        for (let i = 0; i < 50; ++i) {
            const rows = wall.slice();
            const row = 12 + Math.floor(i / 25);
            rows[row] = rows[row].slice(0, 2 + i % 25) + 'o' + rows[row].slice(3 + i % 25);
            fs.writeFileSync(path.join(walled, `W${i}.txt`), rows.join('\n'));
            walledNames.push(`W${i}.LEV`);
            maker('level', 'build', path.join(walled, `W${i}.txt`), path.join(walled, `W${i}.LEV`));
            fs.rmSync(path.join(walled, `W${i}.txt`));
        }
        fs.writeFileSync(path.join(walled, 'LEV.INI'), walledNames.map((name) => name + '\r\n').join(''));
        await page.setInputFiles('#folderPicker', walled);
        await waitFor('the fifty levels', async () => (await levelNames()).length === 50);
        const checks = async () => page.evaluate(() => Number(document.body.dataset.checks || 0));
        const checking = async () => page.evaluate(() => document.body.dataset.checking === 'yes');
        const pressed = async () => page.locator('#palette button[aria-pressed="true"]').innerText();
        await page.click('#check');
        await waitFor('progress', async () => /Checking: \d+ of 50 levels decided/.test(await text('#message')));
        // The page takes keys while the check runs: it is never one long task.
        for (const key of ['4', '2']) {
            await page.keyboard.press(key);
            if (!(await pressed()).startsWith(key) || !(await checking()))
                fail(`the key ${key} during the check: the palette says ${await pressed()}`);
        }
        await page.click('#cancelCheck');
        if ((await checking()) || !/cancelled/.test(await text('#message')) ||
            (await page.locator('#levelList .verdict').allInnerTexts()).some((verdict) => verdict)) {
            fail('Cancel: ' + (await text('#message')));
        }
        passed('the check of 50 walled levels shows its progress, takes keys while it runs, and Cancel stops it');

        let walledPrinted = '';
        try {
            walledPrinted = maker('check', path.join(walled, 'LEV.INI'));
        } catch (failure) {
            walledPrinted = failure.stdout;
        }
        const walledVerdicts = [...walledPrinted.matchAll(/^  => (.*)$/gm)].map((match) => match[1]);
        const shownVerdicts = async () => {
            const shown = await page.locator('#levelList .verdict').allInnerTexts();
            return shown.every((verdict) => verdict) ? shown : null;
        };
        const places = async () => page.evaluate(
            () => ['#grid', '#spriteLarge']
                      .map((selector) => {
                          const box = document.querySelector(selector).getBoundingClientRect();
                          return [box.x, box.y, box.width].join();
                      })
                      .join(' '));
        // The grid and the sprite where they were before any verdict: as
        // the progress shows, as the verdicts come, go and come back.
        await page.click('#levelList li:nth-child(7)');
        const unchecked = await places();
        const stayed = async (when) => {
            if ((await places()) !== unchecked)
                fail(`the grid and sprite moved ${when}: ${unchecked} to ${await places()}`);
        };
        const before = await checks();
        await page.click('#check');
        await waitFor('progress', async () => /Checking: \d+ of 50 levels decided/.test(await text('#message')));
        await stayed('as the check\'s progress shows');
        await waitFor('the whole check', async () => (await checks()) > before, 120000);
        if ((await shownVerdicts() || []).join('|') !== walledVerdicts.join('|'))
            fail('the verdicts of the fifty are not check\'s: ' + (await text('#message')));
        const fresh = async () => page.evaluate(() => Number(document.body.dataset.checkFresh));
        if ((await fresh()) !== 50)
            fail(`the first whole check decided ${await fresh()} levels afresh`);
        await stayed('when the verdicts came');
        // A stone in a corner no tour comes near: what player 1 brings into
        // the levels after it stays as it was.
        await paint('#', [[1, 18]]);
        await stayed('when the verdicts went');
        const edited = await checks();
        await page.click('#check');
        await waitFor('the check after one edit', async () => (await checks()) > edited, 60000);
        if ((await fresh()) !== 1 || !(await shownVerdicts()))
            fail(`after one edit the check decided ${await fresh()} levels afresh`);
        await stayed('when the verdicts came back');
        passed(
            'the check gives check\'s verdicts for all fifty; after one edit it decides that one level alone; ' +
            'the grid and the sprite stay where they were as verdicts and messages come and go');

        // The list follows the selected level as the arrows move it down.
        for (let i = 0; i < 30; ++i)
            await page.click('#levelDown');
        const inSight = await page.evaluate(() => {
            const list = document.getElementById('levelList').getBoundingClientRect();
            const chosen = document.querySelector('#levelList li.selected').getBoundingClientRect();
            return chosen.top >= list.top && chosen.bottom <= list.bottom;
        });
        if (!inSight || (await levelNames())[36] !== 'W6.LEV')
            fail('the level moved to place 37 is not in sight in the list');
        passed('the levels panel scrolls to the selected level');
    } else if (section === 'tools') {
        await openEditor();
        await newFolder();
        // The grid of a map built by quendrafel-maker, opened beside the
        // edited level: the two must be the same picture.
        let built = 0;
        const sameAsMap = async (what, cells) => {
            const edited = await gridBits();
            const at = (await levelNames()).length;
            const name = `MAP${++built}`;
            fs.writeFileSync(path.join(work, name + '.txt'), mapText(cells));
            maker('level', 'build', path.join(work, name + '.txt'), path.join(work, name + '.LEV'));
            await page.click(`#levelList li:nth-child(${at})`);
            await openFiles(path.join(work, name + '.LEV'));
            await waitFor('the map opened', async () => (await levelNames()).includes(name + '.LEV'));
            const off = differing(await gridBits(), edited);
            if (off !== 0)
                fail(`${what}: ${off} pixels differ from the grid of the same map built by quendrafel-maker`);
            await page.keyboard.press('Control+z');
            await waitFor('the map gone', async () => (await levelNames()).length === at);
            await page.click(`#levelList li:nth-child(${at})`);
        };
        const rectangle = [];
        for (let column = 5; column <= 12; ++column) {
            for (let row = 5; row <= 10; ++row) {
                const edge = column === 5 || column === 12 || row === 5 || row === 10;
                rectangle.push([edge ? '#' : 'o', column, row]);
            }
        }
        const line = [15, 16, 17, 18, 19, 20].map((column) => ['=', column, column - 13]);
        const box = [];
        for (let column = 20; column <= 22; ++column) {
            for (let row = 12; row <= 14; ++row)
                box.push(['F', column, row]);
        }
        await page.keyboard.press('r');
        await paint('#', [[5, 5], [12, 10]]);
        await page.keyboard.press('g');
        await paint('o', [[8, 8]]);
        await page.keyboard.press('l');
        await paint('=', [[15, 2], [20, 7]]);
        await page.keyboard.press('b');
        await paint('f', [[22, 14], [20, 12]]);
        await page.keyboard.press('p');
        await paint('s', [[3, 3]]);
        await paint('s', [[4, 16]]);
        const drawn = [...rectangle, ...line, ...box, ['S', 4, 16]];
        await sameAsMap('a rectangle, a fill inside it, a line, a filled rectangle and a start moved', drawn);
        await page.keyboard.press('Control+z');
        await page.keyboard.press('Control+z');
        await page.keyboard.press('Control+z');
        await page.keyboard.press('Control+z');
        await sameAsMap('four undos: both starts, the filled rectangle and the line', rectangle);
        passed(
            'rectangle, fill, line, filled rectangle and the start are each the map quendrafel-maker builds, ' +
            'each one undo');

        // A block copied into a new level, and the level mirrored.
        await page.keyboard.press('e');
        await paint(null, [[5, 5], [12, 10]]);
        await page.keyboard.press('Control+c');
        await page.click('#addLevel');
        const corner = await cellPoint(3, 4);
        await page.mouse.move(corner.x, corner.y);
        await page.keyboard.press('Control+v');
        const pasted = rectangle.map(([symbol, column, row]) => [symbol, column - 2, row - 1]);
        await sameAsMap('the block pasted into another level', pasted);
        await page.click('#mirrorAcross');
        await sameAsMap('the level mirrored', pasted.map(([symbol, column, row]) => [symbol, 31 - column, row]));
        await page.click('#shiftDown');
        await sameAsMap(
            'the level shifted down', pasted.map(([symbol, column, row]) => [symbol, 31 - column, row % 18 + 1]));
        await page.keyboard.press('Delete');
        passed(
            'a block selected, copied and pasted into another level at the pointer; the level mirrored and ' +
            'shifted: each the map quendrafel-maker builds');

        // Cut and paste moves a block.
        await page.click('#addLevel');
        await page.keyboard.press('p');
        await paint('#', [[3, 3], [4, 3]]);
        await paint('o', [[3, 4]]);
        await page.keyboard.press('e');
        await paint(null, [[3, 3], [4, 4]]);
        await page.keyboard.press('Control+x');
        const target = await cellPoint(10, 8);
        await page.mouse.move(target.x, target.y);
        await page.keyboard.press('Control+v');
        await sameAsMap('a block cut and pasted elsewhere', [['#', 10, 8], ['#', 11, 8], ['o', 10, 9]]);
        passed('a block cut and pasted at the pointer is moved there: the map quendrafel-maker builds');

        // Two fingers zoom and do not paint.
        await page.keyboard.press('p');
        const counts = await text('#counts');
        const zoomBefore = await page.evaluate(() => Number(document.body.dataset.zoom));
        const touch = await page.context().newCDPSession(page);
        await touch.send('Emulation.setTouchEmulationEnabled', {enabled: true, maxTouchPoints: 2});
        const a = await cellPoint(10, 9);
        const b = await cellPoint(14, 9);
        const fingers = (spread) => [{x: a.x - spread, y: a.y, id: 1}, {x: b.x + spread, y: b.y, id: 2}];
        await touch.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: fingers(0)});
        for (let spread = 10; spread <= 60; spread += 10)
            await touch.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: fingers(spread)});
        await touch.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
        await nextFrame();
        const zoomAfter = await page.evaluate(() => Number(document.body.dataset.zoom));
        if (!(zoomAfter > zoomBefore * 1.2) || (await text('#counts')) !== counts)
            fail(`two fingers: zoom ${zoomBefore} to ${zoomAfter}, counts ${counts} to ${await text('#counts')}`);
        passed(`two fingers spread zoom the map (${zoomBefore} to ${zoomAfter.toFixed(2)}) and paint nothing`);
        // Two fingers drawn left together move the zoomed map, at its zoom.
        const room = await page.locator('#gridBox').boundingBox();
        const scrolled = async () => page.evaluate(() => document.getElementById('gridBox').scrollLeft);
        const scrolledBefore = await scrolled();
        const pair = (shift) => [{x: room.x + room.width / 2 - 40 - shift, y: room.y + room.height / 2, id: 1},
                                 {x: room.x + room.width / 2 + 40 - shift, y: room.y + room.height / 2, id: 2}];
        await touch.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: pair(0)});
        for (let shift = 10; shift <= 60; shift += 10)
            await touch.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: pair(shift)});
        await touch.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
        await touch.send('Emulation.setTouchEmulationEnabled', {enabled: false});
        await nextFrame();
        const panned = (await scrolled()) - scrolledBefore;
        const zoomPanned = await page.evaluate(() => Number(document.body.dataset.zoom));
        if (Math.abs(panned - 60) > 2 || Math.abs(zoomPanned - zoomAfter) > 0.01 || (await text('#counts')) !== counts)
            fail(`two fingers drawn 60 px left: the map moved ${panned} px, zoom ${zoomAfter} to ${zoomPanned}, ` +
                 `counts ${counts} to ${await text('#counts')}`);
        passed('two fingers drawn together move the map as far as they go, keep its zoom and paint nothing');
        const width = async () => (await page.locator('#grid').boundingBox()).width;
        await page.click('#zoomFit');
        const fitted = await width();
        await page.click('#zoomIn');
        if (!((await width()) > fitted * 1.2))
            fail('+ does not zoom in');
        await page.click('#zoomFit');
        passed('+ zooms in, Fit brings the grid back to the window\'s room');

        // The wheel over the map: with Ctrl it zooms, without it only
        // scrolls; neither paints.
        const bitsBefore = await gridBits();
        const middle = await cellPoint(15, 9);
        await page.mouse.move(middle.x, middle.y);
        await page.mouse.wheel(0, -300);
        await nextFrame();
        const afterPlainWheel = await width();
        await page.keyboard.down('Control');
        await page.mouse.wheel(0, -300);
        await page.keyboard.up('Control');
        await nextFrame();
        const afterCtrlWheel = await width();
        if (afterPlainWheel !== fitted || !(afterCtrlWheel > fitted * 1.5))
            fail(`the grid ${fitted} px wide, ${afterPlainWheel} after the wheel, ${afterCtrlWheel} after Ctrl+wheel`);
        if ((await text('#counts')) !== counts || differing(await gridBits(), bitsBefore) !== 0)
            fail('the wheel painted on the map');
        await page.click('#zoomFit');
        passed(`Ctrl+wheel zooms the map (${fitted} to ${afterCtrlWheel} px), the wheel alone does not; ` +
            'neither paints');

        // A phone: the grid's room would give cells of 16 px, the finger's
        // rule makes them 32 at least, and the map scrolls.
        const phone = await playwright.chromium.launch({executablePath: findChromium(), headless: true,
                                                         args: ['--disable-gpu', '--no-first-run']});
        try {
            const small = await phone.newContext({viewport: {width: 480, height: 700}, hasTouch: true, isMobile: true,
                                                  serviceWorkers: 'block'});
            const touchPage = await small.newPage();
            touchPage.on('pageerror', (error) => fail('the page threw on the phone: ' + error.message));
            await touchPage.goto(url + 'editor.html');
            await touchPage.waitForSelector('body[data-ready="yes"]', {timeout: 15000});
            const cellPx = (await touchPage.locator('#grid').boundingBox()).width / 30;
            const room = await touchPage.evaluate(() => document.getElementById('gridArea').clientWidth);
            if (!(cellPx >= 32) || !(room < 30 * 32))
                fail(`on a touch screen ${room} px wide a cell is ${cellPx} CSS px, not 32 at least`);
            passed(`on a touch screen ${room} px wide each cell is ${cellPx} CSS px, at least a finger's 32`);
        } finally {
            await phone.close();
        }

        // The hovered cell and the grid lines, on the marks above the grid.
        const marked = async (column, row) => page.evaluate(([x, y]) => {
            const data = document.getElementById('marks').getContext('2d').getImageData(x, y, 1, 1).data;
            return data[3];
        }, [(column - 1) * 20 + 10, (row - 1) * 20 + 10]);
        const over = await cellPoint(25, 3);
        await page.mouse.move(over.x, over.y);
        if ((await marked(25, 3)) === 0 || (await marked(26, 3)) !== 0)
            fail('the cell under the pointer is not marked alone');
        passed('the cell under the pointer is highlighted');

        // Grid lines only when asked for: the line between columns 3 and 4.
        const onLine = async () => page.evaluate(
            () => document.getElementById('marks').getContext('2d').getImageData(60, 105, 1, 1).data[3]);
        const linesAsked = await page.isChecked('#gridLines');
        await page.setChecked('#gridLines', !linesAsked);
        const toggled = await onLine();
        await page.setChecked('#gridLines', linesAsked);
        if ((linesAsked ? toggled : await onLine()) !== 0 || (linesAsked ? await onLine() : toggled) === 0)
            fail('the grid lines do not follow their box');
        passed('grid lines are drawn when asked for, and only then');

        // The hint line follows the tool; Help and "?" show and hide the panel.
        const hints = [];
        for (const [key, name] of [['l', 'Line'], ['g', 'Fill'], ['e', 'Select'], ['p', 'Pen']]) {
            await page.keyboard.press(key);
            const hint = await text('#hint');
            if (!hint.startsWith(name + ':'))
                fail(`after the key ${key} the hint line says "${hint}"`);
            hints.push(hint);
        }
        if (new Set(hints).size !== hints.length)
            fail('two tools share a hint: ' + hints.join(' | '));
        const helpShown = async () => page.locator('#helpPanel').isVisible();
        await page.click('#help');
        const helpText = await text('#helpPanel');
        if (!(await helpShown()) || !/touch screen/.test(helpText) || !/Ctrl\s*\+\s*Z/.test(helpText))
            fail('the help panel: ' + helpText);
        await page.keyboard.press('?');
        if (await helpShown())
            fail('"?" does not hide the help panel');
        passed('the hint line names each tool as it is chosen; Help shows the panel of mouse, key and touch ' +
               'ways, "?" hides it');

        // Three starts read from a file: the game starts on the last it
        // reads column by column, here column 20, row 10, the one marked bright.
        fs.writeFileSync(path.join(work, 'starts.txt'), mapText([['S', 5, 15], ['S', 20, 10], ['S', 20, 2]]));
        execFileSync(options.maker, ['level', 'build', path.join(work, 'starts.txt'), path.join(work, 'STARTS.LEV')],
                     {stdio: 'ignore'});
        await openFiles(path.join(work, 'STARTS.LEV'));
        await waitFor('the starts opened', async () => (await levelNames()).includes('STARTS.LEV'));
        await page.click(`#levelList li:nth-child(${(await levelNames()).indexOf('STARTS.LEV') + 1})`);
        await page.mouse.move(1, 1);
        await nextFrame();
        const frameColour = async (column, row) => page.evaluate(([x, y]) => {
            const data = document.getElementById('marks').getContext('2d').getImageData(x, y, 1, 1).data;
            return [...data].slice(0, 3).join();
        }, [(column - 1) * 20 + 1, (row - 1) * 20 + 10]);
        const shades = [await frameColour(5, 15), await frameColour(20, 10), await frameColour(20, 2)];
        if (shades[1] === shades[0] || shades[0] !== shades[2] || shades[1] === '0,0,0')
            fail('the starts are marked ' + JSON.stringify(shades));
        passed('of three starts the one the game uses (the last read, column by column) is marked apart');
    } else if (section === 'folders') {
        await openEditor();
        await newFolder();
        const say = async () => text('#message');
        const rename = async (name) => {
            await page.fill('#levelName', name);
            await page.click('#renameForm button');
            return say();
        };
        // Names the game opens but no saved folder carries, and names the
        // folder's own files hold: refused in the page with the reason
        // quendrafel-maker check gives for the same list.
        const refused = [
            ['x'.repeat(300) + '.LEV', /a part longer than 255 bytes/, true],
            [
                'LEVELS\\' +
                    'y'.repeat(256),
                /a part longer than 255 bytes/, false
            ],
            ['SUB\\..\\X.LEV', /cannot have \. or \.\. between its separators/, true],
            ['.\\X.LEV', /cannot have \. or \.\. between its separators/, true],
            ['LEVELS\\', /must end in a file's name/, false],
            ['..\\X.LEV', /cannot lead out of the game folder/, false],
            ['lev.ini', /another file of the folder has this name/, false],
            ['LEV.INI', /another file of the folder has this name/, false],
        ];
        const listed = path.join(work, 'listed');
        fs.mkdirSync(path.join(listed, 'SUB'), {recursive: true});
        for (const name of fs.readdirSync(options.campaign))
            fs.copyFileSync(path.join(options.campaign, name), path.join(listed, name));
        fs.copyFileSync(path.join(options.campaign, 'LEVEL01.LEV'), path.join(listed, 'X.LEV'));
        fs.writeFileSync(
            path.join(listed, 'LEV.INI'),
            refused.filter(([, , checked]) => checked).map(([name]) => name + '\r\n').join(''));
        let printed = '';
        try {
            printed = maker('check', path.join(listed, 'LEV.INI'));
        } catch (failure) {
            printed = failure.stdout;
        }
        const blocks = printed.split('\n\n').filter((block) => /^level \d+:/.test(block));
        for (const [name, reason, checked] of refused) {
            const said = await rename(name);
            if (!reason.test(said) || (await levelNames()).join() !== 'LEVEL01.LEV')
                fail(`the name ${name.slice(0, 40)}: the page says "${said}"`);
            if (checked) {
                const block = blocks.shift() || '';
                if (!new RegExp('problem +the name: .*' + reason.source).test(block))
                    fail(`quendrafel-maker check of ${name.slice(0, 40)} says:\n${block}`);
            }
        }
        const long = 'L'.repeat(81) + '.LEV';
        if (!/wraps over the intermission screen/.test(await rename(long)) || (await levelNames()).join() !== long)
            fail('a name of 85 characters: ' + (await say()));
        passed(
            'names no saved folder carries, LEV.INI and a climbing name are refused with the reason check ' +
            'gives; a name over 80 characters is taken with a warning');
        await rename('LEVEL01.LEV');

        // The folder's own file names, and none beside them in another case.
        const copy = path.join(work, 'over', 'game');
        fs.mkdirSync(copy, {recursive: true});
        for (const name of fs.readdirSync(options.campaign))
            fs.copyFileSync(path.join(options.campaign, name), path.join(copy, name));
        fs.renameSync(path.join(copy, 'STEIN.SPR'), path.join(copy, 'Stein.Spr'));
        await page.setInputFiles('#folderPicker', copy);
        await waitFor('the copy opened', async () => (await levelNames()).length === 14);
        if ((await page.inputValue('#folderName')) !== 'game')
            fail('the folder\'s name is ' + (await page.inputValue('#folderName')));
        await page.click('#spriteList button[data-sprite="Stein.spr"]');
        const large = await page.locator('#spriteLarge').boundingBox();
        await page.mouse.click(large.x + large.width * 2.5 / 20, large.y + large.height * 7.5 / 20);
        const saved = fflate.unzipSync(new Uint8Array(fs.readFileSync(await saveZip('over.zip'))));
        for (const [name, bytes] of Object.entries(saved))
            fs.writeFileSync(path.join(work, 'over', name), bytes);
        const names = fs.readdirSync(copy);
        const upper = names.map((name) => name.toUpperCase());
        if (new Set(upper).size !== names.length || !names.includes('Stein.Spr'))
            fail('the zip unpacked over its folder leaves ' + names.join(', '));
        if (Buffer.compare(
                fs.readFileSync(path.join(copy, 'Stein.Spr')),
                fs.readFileSync(path.join(options.campaign, 'STEIN.SPR'))) === 0)
            fail('the edited stone did not replace the folder\'s');
        passed(
            'a zip saved from an opened folder unpacks into a folder of its name, over that folder\'s files ' +
            `name for name (${names.length} files, the stone as Stein.Spr, no case-twins)`);

        await page.fill('#folderName', 'a/b');
        await page.press('#folderName', 'Enter');
        if (!/without \\ or \//.test(await say()) || (await page.inputValue('#folderName')) !== 'game')
            fail('the folder name a/b: ' + (await say()));
        await page.fill('#folderName', 'My Pack');
        await page.press('#folderName', 'Enter');
        const named = await saveZip('named.zip');
        if (Object.keys(unzipFile(named, 'My Pack')).length !== 20)
            fail('the zip of "My Pack"');
        passed('the folder\'s name is the maker\'s to set, checked as a name, and names the saved zip\'s folder');

        // What the editor makes of folders as the game reads them.
        const odd = path.join(work, 'odd');
        fs.mkdirSync(odd);
        for (const name of ['OBJ.SPR', 'FAHNE.SPR', 'POINT.SPR', 'LAND.SPR'])
            fs.copyFileSync(path.join(options.campaign, name), path.join(odd, name));
        fs.writeFileSync(
            path.join(odd, 'STEIN.SPR'), fs.readFileSync(path.join(options.campaign, 'STEIN.SPR')).subarray(0, 150));
        fs.copyFileSync(path.join(options.campaign, 'LEVEL14.LEV'), path.join(odd, 'B.LEV'));
        fs.copyFileSync(path.join(options.campaign, 'LEVEL02.LEV'), path.join(odd, 'A.LEV'));
        await page.setInputFiles('#folderPicker', odd);
        await waitFor('the folder without a list', async () => (await levelNames()).join() === 'A.LEV,B.LEV');
        await page.click('#levelList li:nth-child(2)');
        const png = path.join(work, 'odd.png');
        maker('render', path.join(odd, 'B.LEV'), png, '--sprites', odd, '--crop');
        const off = differing(await gridBits(), await pngBits(png));
        if (off !== 0)
            fail(`a short stone sprite: ${off} pixels of the grid differ from quendrafel-maker render`);
        passed(
            'a folder without a list shows its .LEV files; a short sprite\'s missing pixels are white, as the game draws them');
        await page.setInputFiles('#folderPicker', options.campaign);
        const opened = await waitFor('the campaign', async () => (await levelNames()).length === 14 && say());
        fs.writeFileSync(path.join(odd, 'LEV.INI'), 'A.LEV\r\nB.LEV\r\n');
        fs.writeFileSync(path.join(odd, 'A.LEV'), Buffer.alloc(539, 0));
        await page.setInputFiles('#folderPicker', odd);
        const short = await waitFor('the short level', async () => /A.LEV/.test((await levelNames()).join()) && say());
        if (/short/.test(opened) || !/A.LEV is short/.test(short) || /B.LEV is short/.test(short))
            fail(`the notes: "${opened}", "${short}"`);
        passed('a level of 539 bytes is noted short, no level of 540 is');

        // Open adds loose files; New folder, Open and Delete are one Undo away.
        await newFolder();
        await paint('f', [[3, 3], [8, 3]]);
        const mine = await gridBits();
        const loose = path.join(work, 'loose');
        fs.mkdirSync(loose);
        fs.copyFileSync(path.join(options.campaign, 'LEVEL02.LEV'), path.join(loose, 'CAVE.LEV'));
        fs.copyFileSync(path.join(options.campaign, 'LEVEL03.LEV'), path.join(loose, 'HILL.LEV'));
        await openFiles(path.join(loose, 'CAVE.LEV'), path.join(loose, 'HILL.LEV'));
        await waitFor('the files added', async () => (await levelNames()).join() === 'LEVEL01.LEV,CAVE.LEV,HILL.LEV');
        await page.click('#levelList li:nth-child(1)');
        if (differing(await gridBits(), mine) !== 0)
            fail('adding files changed the level painted');
        const undoable = [
            ['Open folder', () => page.setInputFiles('#folderPicker', options.campaign), 14],
            ['New folder', () => page.click('#newFolder'), 1],
            ['Delete', () => page.click('#deleteLevel'), 2],
        ];
        for (const [what, act, count] of undoable) {
            await act();
            await waitFor(what, async () => (await levelNames()).length === count);
            await page.click('#undoStep');
            await waitFor(
                what + ' undone', async () => (await levelNames()).join() === 'LEVEL01.LEV,CAVE.LEV,HILL.LEV');
            await page.click('#levelList li:nth-child(1)');
            if (differing(await gridBits(), mine) !== 0)
                fail(`after ${what} and Undo the level is not as painted`);
        }
        passed(
            '"Open" of loose level files adds them to the folder; "Open folder", "New folder" and "Delete" ' +
            'each leave the work one Undo away in the message');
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
        const saved = unzipFile(await saveZip('nested-saved.zip'), 'pack');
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
