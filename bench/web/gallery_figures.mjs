// The gallery page's figures in headless Chromium, against the real
// quendrafel-server on loopback with a scratch SQLite database: 15 sets are
// uploaded (each of the campaign's 14 levels alone, and the campaign) and
// checked; then five first visits of gallery.html, each in a fresh browser
// context (nothing cached): the time from navigation to the first set's
// picture shown, and the bytes transferred (the page, the listing's JSON,
// the pictures).
//   node gallery_figures.mjs --site DIR --modules DIR --server PROGRAM --campaign DIR
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

const options = {};
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i += 2)
    options[args[i].replace(/^--/, '')] = args[i + 1];
const required = createRequire(path.join(path.resolve(options.modules), 'x.js'));
const playwright = required('playwright-core');
const fflate = required('fflate');

const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'gallery-figures-'));
const server = spawn(
    options.server,
    [
        '--address', '127.0.0.1', '--port', '0', '--site', options.site, '--database', path.join(scratch, 'gallery.db'),
        '--uploads-per-minute', '1000'
    ],
    {stdio: ['ignore', 'pipe', 'inherit']});
const port = await new Promise((resolve, reject) => {
    let seen = '';
    server.stdout.on('data', (chunk) => {
        seen += chunk;
        const match = / port (\d+)/.exec(seen);
        if (match)
            resolve(Number(match[1]));
    });
    server.on('exit', (code) => reject(new Error('the server ended with ' + code)));
});
const url = `http://127.0.0.1:${port}/`;
const browser = await playwright.chromium.launch({
    executablePath: process.env.QUENDRAFEL_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--disable-gpu', '--no-first-run', '--disable-background-networking'],
});
try {
    const campaign = options.campaign;
    const sprites = fs.readdirSync(campaign).filter((name) => /\.spr$/i.test(name));
    const names = fs.readFileSync(path.join(campaign, 'LEV.INI'), 'latin1').split(/\r?\n/).filter((name) => name);
    const sets = names.map((name) => [name, [name]]);
    sets.push(['the campaign', names]);
    let key = null;
    for (const [title, levels] of sets) {
        const files = {'LEV.INI': new TextEncoder().encode(levels.map((name) => name + '\r\n').join(''))};
        for (const file of [...levels, ...sprites])
            files[file] = new Uint8Array(fs.readFileSync(path.join(campaign, file)));
        const form = new FormData();
        form.append('zip', new Blob([fflate.zipSync(files)]), 'levels.zip');
        form.append('title', title);
        form.append('maker', 'figures');
        if (key)
            form.append('maker_key', key);
        const answer = await (await fetch(url + 'api/sets', {method: 'POST', body: form})).json();
        if (!answer.id)
            throw new Error(`${title}: ${answer.reason}`);
        key = key || answer.maker_key;
        for (;;) {
            const set = await (await fetch(`${url}api/sets/${answer.id}`)).json();
            if (set.status === 'listed')
                break;
            if (set.status !== 'checking')
                throw new Error(`${title}: ${set.status}: ${set.reason}`);
            await new Promise((resolve) => setTimeout(resolve, 100));
        }
    }

    const times = [];
    let bytes = null;
    for (let run = 0; run < 5; ++run) {
        const context = await browser.newContext({viewport: {width: 1400, height: 1000}, serviceWorkers: 'block'});
        const page = await context.newPage();
        await page.goto(url + 'gallery.html');
        await page.waitForSelector('body[data-first-picture-ms]');
        times.push(Number(await page.evaluate(() => document.body.dataset.firstPictureMs)));
        // Every picture in: what the visit transferred, by kind.
        await page.waitForFunction(() => [...document.images].every((image) => image.complete));
        bytes = await page.evaluate(() => {
            const sums = {page: 0, listing: 0, pictures: 0, count: 0};
            for (const entry of performance.getEntriesByType('navigation'))
                sums.page += entry.transferSize;
            for (const entry of performance.getEntriesByType('resource')) {
                const api = /\/api\/sets/.test(entry.name);
                const kind = api && /\.png$/.test(entry.name) ? 'pictures' : api ? 'listing' : 'page';
                sums[kind] += entry.transferSize;
                sums.count += kind === 'pictures' ? 1 : 0;
            }
            return sums;
        });
        await context.close();
    }
    times.sort((a, b) => a - b);
    console.log(`  first set's picture shown after navigation: median ${times[2]} ms of 5 first visits ` +
                `(${times.join(', ')})`);
    console.log(`  a first visit transfers ${bytes.page + bytes.listing + bytes.pictures} bytes: the page ${bytes.page}, ` +
                `the listing of ${sets.length} sets ${bytes.listing}, ${bytes.count} pictures ${bytes.pictures}`);
} finally {
    await browser.close();
    server.kill('SIGTERM');
    fs.rmSync(scratch, {recursive: true, force: true});
}
