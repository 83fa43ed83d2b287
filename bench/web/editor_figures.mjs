// The level editor's figures in headless Chromium: the time from navigation
// to the grid drawn, how soon a painted cell is shown (in animation frames
// after the press), and the check of the campaign on the page.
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

    await page.setInputFiles('#folderPicker', options.campaign);
    await page.waitForFunction(() => document.querySelectorAll('#levelList li').length === 14);
    const checks = [];
    for (let run = 0; run < 3; ++run) {
        await page.evaluate(() => delete document.body.dataset.checkMs);
        await page.click('#check');
        await page.waitForFunction(() => document.body.dataset.checkMs !== undefined, null, {timeout: 60000});
        checks.push(Number(await page.evaluate(() => document.body.dataset.checkMs)));
    }
    console.log(
        `  check of the 14-level campaign on the page: ${checks.join(', ')} ms (3 runs); ` +
        (await page.locator('#message').innerText()));
} finally {
    await browser.close();
    server.kill();
}
