// The level editor's figures in headless Chromium: the time from navigation
// to the grid drawn, how soon a painted cell is shown (in animation frames
// after the press), the check of the campaign, and of 50 walled levels in
// the check's worker: the page's thread meanwhile, and the check again after
// one edit; then what a player's first visit keeps in the service worker's
// cache.
//   node editor_figures.mjs --site DIR --modules DIR --campaign DIR
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

const options = {};
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i += 2)
    options[args[i].replace(/^--/, '')] = args[i + 1];
const playwright = createRequire(path.join(path.resolve(options.modules), 'x.js'))('playwright-core');

const server = spawn(
    'python3', ['-u', '-m', 'http.server', '0', '--bind', '127.0.0.1', '--directory', options.site],
    {stdio: ['ignore', 'pipe', 'pipe']});
const port = await new Promise((resolve) => {
    let seen = '';
    server.stdout.on('data', (chunk) => {
        seen += chunk;
        const match = /port (\d+)/.exec(seen);
        if (match)
            resolve(Number(match[1]));
    });
});
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'editor-figures-'));
const browser = await playwright.chromium.launchPersistentContext(profile, {
    executablePath: process.env.QUENDRAFEL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    viewport: {width: 1400, height: 1000},
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
    const page = await browser.newPage();
    const ready = [];
    for (let run = 0; run < 5; ++run) {
        await page.goto(`http://127.0.0.1:${port}/editor.html`);
        await page.waitForSelector('body[data-ready="yes"]');
        ready.push(Number(await page.evaluate(() => document.body.dataset.readyMs)));
        if (run === 0)
            await page.evaluate(() => indexedDB.deleteDatabase('quendrafel-editor'));
    }
    ready.sort((a, b) => a - b);
    console.log(`  grid drawn after navigation: median ${ready[2]} ms of 5 loads (${ready.join(', ')})`);

    // Presses on cells, each timed from the pointer event to the grid drawn,
    // counting the animation frames that began in between.
    const box = await page.locator('#grid').boundingBox();
    const frames = [];
    const delays = [];
    const draws = [];
    // One counter, ticking at the start of every animation frame.
    await page.evaluate(() => {
        window.__frames = 0;
        const count = () => {
            window.__frames += 1;
            requestAnimationFrame(count);
        };
        requestAnimationFrame(count);
    });
    for (let i = 0; i < 20; ++i) {
        await page.evaluate(() => {
            window.__pressed = null;
            document.getElementById('grid').addEventListener('pointerdown', () => {
                window.__pressed = performance.now();
                window.__framesAtPress = window.__frames;
                const drawn = new MutationObserver(() => {
                    window.__framesAtDraw = window.__frames;
                    drawn.disconnect();
                });
                drawn.observe(document.body, {attributes: true, attributeFilter: ['data-drawn']});
            }, {once: true, capture: true});
        });
        const before = Number(await page.evaluate(() => document.body.dataset.drawn));
        await page.mouse.click(box.x + (2 + i) * box.width / 30, box.y + 5.5 * box.height / 18);
        await page.waitForFunction((n) => Number(document.body.dataset.drawn) > n, before);
        const figure = await page.evaluate(() => ({
                                               delay: Number(document.body.dataset.drawnAt) - window.__pressed,
                                               draw: Number(document.body.dataset.drawMs),
                                               frames: window.__framesAtDraw - window.__framesAtPress,
                                           }));
        frames.push(figure.frames);
        delays.push(figure.delay);
        draws.push(figure.draw);
    }
    const median = (list) => list.slice().sort((a, b) => a - b)[Math.floor(list.length / 2)];
    console.log(
        `  a painted cell: drawn in animation frame ${
            Math.max(...frames)} after the press at the latest (the first is 1) ` +
        `(median ${median(delays).toFixed(1)} ms after it; the drawing itself median ${median(draws).toFixed(2)} ms, ` +
        `at most ${Math.max(...draws).toFixed(2)} ms), 20 presses`);

    // A check, timed on the page from the click to its verdicts shown.
    const checkOnce = async () => {
        const before = Number(await page.evaluate(() => document.body.dataset.checks || 0));
        await page.click('#check');
        await page.waitForFunction((n) => Number(document.body.dataset.checks || 0) > n, before, {timeout: 120000});
        return page.evaluate(
            () => ({ms: Number(document.body.dataset.checkMs), fresh: document.body.dataset.checkFresh}));
    };
    await page.setInputFiles('#folderPicker', options.campaign);
    await page.waitForFunction(() => document.querySelectorAll('#levelList li').length === 14);
    const first = await checkOnce();
    const again = await checkOnce();
    console.log(
        `  check of the 14-level campaign: ${first.ms} ms (${first.fresh} levels decided), ` +
        `again unchanged ${again.ms} ms (${again.fresh} decided); ` + (await page.locator('#message').innerText()));

    // Fifty levels, each a flag walled in by stones beside a free one, a
    // point moved along so that no two are the same.
    const walled = fs.mkdtempSync(path.join(os.tmpdir(), 'editor-walled-'));
    for (const name of ['OBJ.SPR', 'STEIN.SPR', 'FAHNE.SPR', 'POINT.SPR', 'LAND.SPR'])
        fs.copyFileSync(path.join(options.campaign, name), path.join(walled, name));
    const names = [];
    for (let i = 0; i < 50; ++i) {
        const level = Buffer.alloc(540);
        const set = (column, row, value) => {
            level[(column - 1) * 18 + row - 1] = value;
        };
        for (let column = 21; column <= 23; ++column) {
            for (let row = 6; row <= 8; ++row)
                set(column, row, 1);
        }
        set(22, 7, 2);
        set(13, 9, 2);
        set(5, 9, 5);
        set(3 + i % 25, 13 + Math.floor(i / 25), 3);
        names.push(`W${i}.LEV`);
        fs.writeFileSync(path.join(walled, names[i]), level);
    }
    fs.writeFileSync(path.join(walled, 'LEV.INI'), names.map((name) => name + '\r\n').join(''));
    await page.setInputFiles('#folderPicker', walled);
    await page.waitForFunction(() => document.querySelectorAll('#levelList li').length === 50);
    // The page's thread while the check runs: long tasks as Chromium counts
    // them (50 ms or more), and the longest wait of a message sent to itself.
    await page.evaluate(() => {
        window.__longTasks = [];
        new PerformanceObserver((list) => window.__longTasks.push(...list.getEntries().map((entry) => entry.duration)))
            .observe({type: 'longtask'});
        window.__longestGap = 0;
        const channel = new MessageChannel();
        let last = performance.now();
        channel.port1.onmessage = () => {
            const now = performance.now();
            window.__longestGap = Math.max(window.__longestGap, now - last);
            last = now;
            if (document.body.dataset.checking !== 'no' || window.__ticking)
                setTimeout(() => channel.port2.postMessage(0), 1);
        };
        window.__ticking = true;
        channel.port2.postMessage(0);
    });
    const whole = await checkOnce();
    const thread = await page.evaluate(() => {
        window.__ticking = false;
        return {tasks: window.__longTasks, gap: window.__longestGap};
    });
    console.log(
        `  check of 50 walled levels: ${whole.ms} ms (${whole.fresh} levels decided, ${
            (whole.ms / 50).toFixed(0)} ms a level); on the page's thread meanwhile ${thread.tasks.length} long tasks` +
        (thread.tasks.length ? ` (the longest ${Math.max(...thread.tasks).toFixed(0)} ms)` : '') +
        `, the longest wait between two of its turns ${thread.gap.toFixed(1)} ms`);
    // One cell of level 7 painted, then the check again.
    await page.click('#levelList li:nth-child(7)');
    // A stone in a corner that no tour comes near: the levels after it get
    // the same lives and points as before.
    await page.keyboard.press('2');
    const gridBox = await page.locator('#grid').boundingBox();
    await page.mouse.click(gridBox.x + 0.5 * gridBox.width / 30, gridBox.y + 17.5 * gridBox.height / 18);
    const edited = await checkOnce();
    console.log(`  check of the 50 after one level's edit: ${edited.ms} ms (${edited.fresh} level decided afresh)`);
    fs.rmSync(walled, {recursive: true, force: true});

    // A player's first visit, in a profile of its own: what the service
    // worker keeps once it is active, and whether any of it is the editor's.
    const playerProfile = fs.mkdtempSync(path.join(os.tmpdir(), 'editor-figures-player-'));
    const player = await playwright.chromium.launchPersistentContext(playerProfile, {
        executablePath: process.env.QUENDRAFEL_CHROMIUM || '/usr/bin/chromium',
        headless: true,
        args: ['--disable-gpu', '--no-first-run', '--disable-background-networking'],
    });
    try {
        const visit = await player.newPage();
        await visit.goto(`http://127.0.0.1:${port}/index.html`);
        const kept = await visit.evaluate(async () => {
            const registration = await navigator.serviceWorker.ready;
            while (registration.active.state !== 'activated')
                await new Promise((resolve) => setTimeout(resolve, 50));
            const files = [];
            for (const name of await caches.keys()) {
                const cache = await caches.open(name);
                for (const request of await cache.keys()) {
                    const bytes = (await (await cache.match(request)).arrayBuffer()).byteLength;
                    files.push({name: new URL(request.url).pathname.slice(1), bytes});
                }
            }
            return files;
        });
        const editorKept = kept.filter(({name}) => /^editor|quendrafel-editor|fflate|publish/.test(name));
        console.log(`  a player's first visit with the service worker keeps ${kept.length} files, ${
            kept.reduce((sum, {bytes}) => sum + bytes, 0)} bytes; of them the editor's: ${editorKept.length} files, ${
            editorKept.reduce((sum, {bytes}) => sum + bytes, 0)} bytes`);
    } finally {
        await player.close();
        fs.rmSync(playerProfile, {recursive: true, force: true});
    }
} finally {
    await browser.close();
    server.kill();
}
