// The editor's zip opening in headless Chromium, for the hostile zips of
// the attack on it and for the largest folder its bounds let in: how long
// the page takes to open (or refuse) each, and how far the tab's memory
// rises (the peak resident size of its renderer over the size before).
// Each zip in a fresh browser, so that no zip sees another's heap.
//   node zip_figures.mjs --site DIR --modules DIR --campaign DIR
import fs from 'node:fs';
import {createRequire} from 'node:module';
import os from 'node:os';
import path from 'node:path';

import {startServer} from '../../tests/browser/browser_support.mjs';
import {crc32, deflatedZeros, handZip} from '../../tests/browser/hand_zip.mjs';

const options = {};
const args = process.argv.slice(2);
for (let i = 0; i < args.length; i += 2)
    options[args[i].replace(/^--/, '')] = args[i + 1];
const required = createRequire(path.join(path.resolve(options.modules), 'x.js'));
const playwright = required('playwright-core');
const fflate = required('fflate');

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'zip-figures-'));
const zips = [];
function add(what, bytes) {
    const file = path.join(work, `zip${zips.length}.zip`);
    fs.writeFileSync(file, bytes);
    zips.push({what, file, bytes: bytes.length});
}

const stored = Buffer.alloc(15 << 20, 7);
const storedEntry = {body: stored, method: 0, crc: crc32([stored]), size: 540};
for (const count of [100, 1000]) {
    add(`${count} entries over one stored 15 MiB body, each claiming 540 bytes`,
        handZip(Array.from({length: count}, (_, i) => ({name: `L${i}.LEV`, ...storedEntry, shares: i ? 0 : undefined}))));
}
const bomb = {...(await deflatedZeros(1024)), size: 540};
for (const count of [1, 16, 1000]) {
    add(`${count} entr${count === 1 ? 'y' : 'ies'} over one body claiming 540 bytes and inflating to 1 GiB`,
        handZip(Array.from({length: count}, (_, i) => ({name: `L${i}.LEV`, ...bomb, shares: i ? 0 : undefined}))));
}
add('a path 2,000 folders deep', fflate.zipSync({['d/'.repeat(2000) + 'X.LEV']: new Uint8Array(540)}));
// What the bounds let in at most: 16 files of 1 MiB, each byte a literal
// of the deflate stream (the slowest to inflate).
let seed = 35;
const noise = () => {
    const bytes = new Uint8Array(1 << 20);
    for (let i = 0; i < bytes.length; ++i) {
        seed ^= seed << 13;
        seed ^= seed >>> 17;
        seed ^= seed << 5;
        bytes[i] = 65 + ((seed >>> 0) % 8);
    }
    return bytes;
};
add('16 files of 1 MiB (the most the bounds let in)',
    fflate.zipSync(Object.fromEntries(Array.from({length: 16}, (_, i) => [`F${i}.LEV`, noise()]))));
const campaign = {};
for (const name of fs.readdirSync(options.campaign))
    campaign[name] = new Uint8Array(fs.readFileSync(path.join(options.campaign, name)));
add('the campaign', fflate.zipSync(campaign));

// Resident sizes of the browser's renderers, in kB: now, and the peak since
// the last reset.
function renderers() {
    const found = [];
    for (const pid of fs.readdirSync('/proc').filter((name) => /^\d+$/.test(name))) {
        try {
            if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes('--type=renderer'))
                continue;
            if (!fs.readFileSync(`/proc/${pid}/cmdline`, 'latin1').includes(work))
                continue;
            const status = fs.readFileSync(`/proc/${pid}/status`, 'latin1');
            const kb = (field) => Number(new RegExp(`${field}:\\s+(\\d+)`).exec(status)[1]);
            found.push({pid, now: kb('VmRSS'), peak: kb('VmHWM')});
        } catch {
            // gone meanwhile
        }
    }
    return found;
}

const {server, url} = await startServer(options.site);
let worst = {ms: 0, mb: 0};
try {
    for (const zip of zips) {
        const profile = fs.mkdtempSync(path.join(work, 'profile-'));
        const browser = await playwright.chromium.launchPersistentContext(profile, {
            executablePath: process.env.QUENDRAFEL_CHROMIUM || '/usr/bin/chromium',
            headless: true,
            serviceWorkers: 'block',
            args: ['--disable-gpu', '--no-first-run', '--disable-background-networking'],
        });
        try {
            const page = browser.pages()[0] || await browser.newPage();
            await page.goto(url + 'editor.html');
            await page.waitForSelector('body[data-ready="yes"]');
            const before = renderers();
            for (const {pid} of before)
                fs.writeFileSync(`/proc/${pid}/clear_refs`, '5');  // the peak starts again from now
            const started = Date.now();
            await page.setInputFiles('#filePicker', zip.file);
            await page.waitForSelector('body[data-opened="1"]', {timeout: 600000});
            const wall = Date.now() - started;
            const ms = Number(await page.evaluate(() => document.body.dataset.openMs));
            const said = await page.locator('#message').innerText();
            let rise = 0;
            for (const after of renderers()) {
                const was = before.find((entry) => entry.pid === after.pid);
                rise = Math.max(rise, after.peak - (was ? was.now : 0));
            }
            const mb = rise / 1024;
            worst = {ms: Math.max(worst.ms, ms), mb: Math.max(worst.mb, mb)};
            console.log(`  ${zip.what} (${(zip.bytes / 1048576).toFixed(1)} MB):`);
            console.log(`    opened in ${ms.toFixed(0)} ms (${wall} ms from the pick), the tab's memory up ${
                mb.toFixed(1)} MB: ${said.slice(0, 150)}`);
        } finally {
            await browser.close();
        }
    }
} finally {
    server.kill();
    fs.rmSync(work, {recursive: true, force: true});
}
console.log(`  the worst: ${worst.ms.toFixed(0)} ms, ${worst.mb.toFixed(1)} MB (aims: under 1000 ms and 64 MB)`);
