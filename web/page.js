// The page's side of the web host (hosts/web_host.cpp): draws the game's
// one-bit picture on the canvas, keeps key events for the game, and starts
// every game in a fresh instance with a fresh in-memory game folder; fits the
// picture to any window, and on a touch screen gives each player on-screen
// controls that press the same keys.
'use strict';

(function() {
const WIDTH = 640;
const HEIGHT = 480;
const ROW_BYTES = WIDTH / 8;
// Keys beyond this many unread ones are dropped, as in the window.
const PENDING_KEY_LIMIT = 256;
// How often a key wait looks at the gamepads, which send no events.
const PAD_LOOK_MS = 40;
const WHITE = 0xffffffff;
const BLACK = 0xff000000;  // little-endian RGBA: opaque black

const canvas = document.getElementById('screen');
const stage = document.getElementById('stage');
const view = document.getElementById('view');
const header = document.getElementById('header');
const hint = document.getElementById('hint');
const notice = document.getElementById('notice');
const noticeText = document.getElementById('noticeText');
const context = canvas.getContext('2d', {alpha: false});
const picture = context.createImageData(WIDTH, HEIGHT);
const pixels = new Uint32Array(picture.data.buffer);

// The compiled game, fetched once; each game instantiates it afresh.
const compiledGame = fetch('quendrafel.wasm')
                         .then((response) => {
                             if (!response.ok)
                                 throw new Error('quendrafel.wasm: ' + response.status);
                             return response.arrayBuffer();
                         })
                         .then((bytes) => WebAssembly.compile(bytes));

// Inside the level editor (editor.html) the page plays the folder that the
// editor hands it, and tells the editor when that game is over.
const inEditor = window.parent !== window && location.hash === '#editor';

// The editor takes its page back when a game ends or cannot start.
function tellEditor(status, report) {
    if (inEditor)
        window.parent.postMessage({quendrafel: 'ended', status, report}, location.origin);
}

function tellEditorFrame(frame) {
    if (inEditor)
        window.parent.postMessage({quendrafel: 'tourFrame', frame}, location.origin);
}

let current = null;     // the page state of the running game
let tourGame = null;    // the module replaying the editor's tour, if one is
let nextPadHandle = 0;  // every pad connection its own handle
// What "Play again" plays: null for the campaign, else the picked files
// themselves, which each game reads afresh (only what it opens).
let lastFiles = null;

function clearCanvas() {
    pixels.fill(BLACK);
    context.putImageData(picture, 0, 0);
    copySharp();
}

// The whole picture, always, its size chosen in device pixels. Whole
// scaling: where it fits at its own size, the largest whole scale in device
// pixels, every pixel a crisp square of them; fit scaling: the largest 4:3
// size that fits, drawn at the whole scale just above it and smoothed down
// the rest of the way (the #sharp copy), so pixels stay square and an edge
// blurs over one device pixel at most.
// Where not even its own size fits, as large as fits and smoothed, so that
// the text stays readable.
let scaling = 'whole';
// The device pixels the canvas should take, and the CSS pixels that gave
// them; ResizeObserver's device-pixel box says what the browser made of them.
let wantedDevice = null;
let nudge = {width: 0, height: 0};
const sharp = document.getElementById('sharp');
const sharpContext = sharp.getContext('2d', {alpha: false});
function fitCanvas() {
    const ratio = window.devicePixelRatio || 1;
    const room = view.getBoundingClientRect();
    const roomWidth = Math.floor(room.width * ratio);
    const roomHeight = Math.floor(room.height * ratio);
    const own = roomWidth >= WIDTH && roomHeight >= HEIGHT && room.width >= WIDTH && room.height >= HEIGHT;
    const wholeScale = Math.max(1, Math.min(Math.floor(roomWidth / WIDTH), Math.floor(roomHeight / HEIGHT)));
    let device;
    if (!own) {
        const fit = Math.min(room.width / WIDTH, room.height / HEIGHT);
        device = {width: Math.floor(WIDTH * fit * ratio), height: Math.floor(HEIGHT * fit * ratio)};
    } else if (scaling === 'fit') {
        const blocks = Math.min(Math.floor(roomWidth / 4), Math.floor(roomHeight / 3));
        device = {width: 4 * blocks, height: 3 * blocks};
    } else {
        device = {width: WIDTH * wholeScale, height: HEIGHT * wholeScale};
    }
    const sharpened = own && scaling === 'fit' && device.width !== WIDTH * wholeScale;
    document.body.classList.toggle('fit', sharpened);
    canvas.classList.toggle('smooth', !own);
    const above = Math.ceil(device.width / WIDTH);
    if (sharpened && sharp.width !== WIDTH * above) {
        sharp.width = WIDTH * above;
        sharp.height = HEIGHT * above;
    }
    copySharp();
    if (!wantedDevice || wantedDevice.width !== device.width || wantedDevice.height !== device.height)
        nudge = {width: 0, height: 0};
    wantedDevice = device;
    const width = (device.width + nudge.width) / ratio;
    const height = (device.height + nudge.height) / ratio;
    // Centred on whole device pixels, or a crisp picture would blur, and
    // never past the edge of its room.
    const snap = (start, length, size) => {
        const place = Math.max(Math.ceil(start * ratio), Math.round((start + (length - size) / 2) * ratio));
        return Math.min(place, Math.floor((start + length - size) * ratio)) / ratio - start;
    };
    for (const element of [canvas, sharp]) {
        element.style.width = width + 'px';
        element.style.height = height + 'px';
        element.style.left = snap(room.left, room.width, width) + 'px';
        element.style.top = snap(room.top, room.height, height) + 'px';
    }
}

// The fit scaling's whole-scale step: the picture copied at the whole scale,
// pixel for pixel, into #sharp, which the browser smooths down to its size.
function copySharp() {
    if (!document.body.classList.contains('fit'))
        return;
    sharpContext.imageSmoothingEnabled = false;
    sharpContext.drawImage(canvas, 0, 0, sharp.width, sharp.height);
}

// A CSS size that the browser turned into other device pixels than wanted
// (rounding at fractional device scales) is put right once.
if (window.ResizeObserver) {
    new ResizeObserver((entries) => {
        const box = entries[0].devicePixelContentBoxSize && entries[0].devicePixelContentBoxSize[0];
        if (!box || !wantedDevice)
            return;
        const off = {width: wantedDevice.width - box.inlineSize, height: wantedDevice.height - box.blockSize};
        if (off.width === 0 && off.height === 0)
            return;
        // A device pixel or two is the browser's rounding, put right once;
        // more is a device scale the last fit did not know.
        const rounding = Math.abs(off.width) <= 2 && Math.abs(off.height) <= 2;
        if (rounding && nudge.width === 0 && nudge.height === 0) {
            nudge = off;
        } else if (!rounding) {
            nudge = {width: 0, height: 0};
        } else {
            return;
        }
        fitCanvas();
    }).observe(canvas, {box: 'device-pixel-content-box'});
}

// "press a key or tap", while the game waits for a key (the page's side
// of a key wait calls awaitKey); gone with the next key or picture.
function showHint(shown) {
    if (hint.hidden === shown)
        hint.hidden = !shown;
}

function showNotice(text) {
    noticeText.textContent = text;
    notice.hidden = false;
    document.getElementById('again').focus();
}

// What one game's instance talks to (Module.page in the web host).
function newPage() {
    const page = {
        keys: [],
        padEvents: [],
        pads: new Map(),  // gamepad index -> { handle, id, buttons, x, y }
        padTimer: null,
        wake: null,
        quit: false,
        active: true,
        // Queues what the gamepads did since the last look: pads that came or
        // went, buttons that went down, sticks that moved. True when anything did.
        pollPads() {
            const before = page.padEvents.length;
            const present = new Set();
            for (const pad of (navigator.getGamepads ? navigator.getGamepads() : [])) {
                if (!pad || !pad.connected)
                    continue;
                present.add(pad.index);
                let known = page.pads.get(pad.index);
                if (known && known.id !== pad.id) {
                    page.padEvents.push({kind: 2, handle: known.handle});
                    known = undefined;
                }
                if (!known) {
                    nextPadHandle += 1;
                    known = {handle: nextPadHandle, id: pad.id, buttons: [], x: 0, y: 0};
                    page.pads.set(pad.index, known);
                    page.padEvents.push({kind: 1, handle: known.handle, identity: pad.id});
                }
                const standard = pad.mapping === 'standard';
                pad.buttons.forEach((button, index) => {
                    if (button.pressed && !known.buttons[index]) {
                        page.padEvents.push({kind: 3, handle: known.handle, button: index, standard});
                    }
                    known.buttons[index] = button.pressed;
                });
                const x = pad.axes[0] || 0;
                const y = pad.axes[1] || 0;
                if (x !== known.x || y !== known.y) {
                    page.padEvents.push({kind: 4, handle: known.handle, x, y});
                    known.x = x;
                    known.y = y;
                }
            }
            for (const [index, known] of page.pads) {
                if (!present.has(index)) {
                    page.padEvents.push({kind: 2, handle: known.handle});
                    page.pads.delete(index);
                }
            }
            return page.padEvents.length > before;
        },
        // While a key wait lasts (done is its end; null when it ended), looks
        // at the pads now and then, if there are any.
        watchPads(done) {
            clearInterval(page.padTimer);
            page.padTimer = null;
            if (done && page.pads.size > 0) {
                page.padTimer = setInterval(() => {
                    if (page.pollPads())
                        done();
                }, PAD_LOOK_MS);
            }
        },
        awaitKey() {
            if (page.active)
                showHint(true);
        },
        present(bits, first, last) {
            if (!page.active)
                return;
            showHint(false);
            for (let y = first; y <= last; ++y) {
                const row = (y - first) * ROW_BYTES;
                const out = y * WIDTH;
                for (let x = 0; x < WIDTH; ++x) {
                    pixels[out + x] = (bits[row + (x >> 3)] >> (7 - (x & 7))) & 1 ? WHITE : BLACK;
                }
            }
            context.putImageData(picture, 0, 0, 0, first, WIDTH, last - first + 1);
            copySharp();
        },
        closeDisplay() {
            if (page.active)
                clearCanvas();
        },
        // Online play's connections (hosts/browser_transport.cpp), a new one
        // after one broke: they only move the frames' bytes.
        sockets: [],
        openSocket(url) {
            page.sockets.push(openSocket(url || pageServer()));
            return page.sockets.length - 1;
        },
        // What online play shows beside the picture (web/main.cpp): words
        // for the player, and the room's code while the friend has not come.
        showOnline(words, code) {
            if (page.active)
                showOnline(words, code);
        },
        // The online seat this tab holds (web/main.cpp), and the demo of
        // the online game that ended.
        seated(code, seat, token) {
            if (page.active)
                keepSeat({code, seat, token});
        },
        demoRecorded(text) {
            if (page.active)
                offerDemo(text);
        },
        ended(status, report) {
            if (!page.active)
                return;  // a game that another one replaced
            page.active = false;
            forgetSeat();
            showOnline('', '');
            showHint(false);
            current = null;
            if (report) {
                console.error(report);
                showNotice(report);
            } else {
                showNotice('The game is over.');
            }
            document.body.dataset.state = status === 0 ? 'ended' : 'failed';
            tellEditor(status, report);
        },
    };
    return page;
}

// The game server: the one that served this page.
function pageServer() { return (location.protocol === 'https:' ? 'wss://' : 'ws://') + location.host + '/'; }

// A WebSocket whose binary frames wait in inbox until the game takes them;
// why says how it closed ('' while it is open or opening).
function openSocket(url) {
    const socket = {inbox: [], outbox: [], why: '', ws: null};
    socket.send = (bytes) => {
        if (socket.why !== '')
            return;
        if (socket.ws.readyState === WebSocket.OPEN)
            socket.ws.send(bytes);
        else
            socket.outbox.push(bytes);
    };
    socket.close = () => {
        if (socket.why === '')
            socket.why = 'closed';
        if (socket.ws)
            socket.ws.close();
    };
    try {
        socket.ws = new WebSocket(url);
    } catch (failure) {
        socket.why = 'no connection to ' + url + ': ' + failure.message;
        return socket;
    }
    socket.ws.binaryType = 'arraybuffer';
    socket.ws.addEventListener('open', () => {
        for (const bytes of socket.outbox)
            socket.ws.send(bytes);
        socket.outbox = [];
    });
    socket.ws.addEventListener('message', (event) => {
        if (event.data instanceof ArrayBuffer)
            socket.inbox.push(new Uint8Array(event.data));
    });
    socket.ws.addEventListener('close', (event) => {
        if (socket.why === '')
            socket.why = event.reason || 'the connection to the game server ' + url + ' is gone';
    });
    return socket;
}

const online = document.getElementById('online');
const onlineRoom = document.getElementById('onlineRoom');
const onlineLink = document.getElementById('onlineLink');
// The page's link that joins room `code`.
function joinLink(code) { return new URL('index.html#join=' + encodeURIComponent(code), location.href).href; }
// words beside the picture; with a code, the room's code, its link with a
// copy button and the link as a QR code; nothing with neither.
function showOnline(words, code) {
    online.hidden = words === '' && code === '';
    document.getElementById('onlineWords').textContent = words;
    onlineRoom.hidden = code === '';
    if (code === '' || document.getElementById('onlineCode').textContent === code)
        return;
    document.getElementById('onlineCode').textContent = code;
    onlineLink.value = joinLink(code);
    const qr = qrcode(0, 'M');
    qr.addData(onlineLink.value);
    qr.make();
    document.getElementById('onlineQr').src = qr.createDataURL(4, 2);
}

// The online seat of this tab, so that a reload of the tab (not a second
// tab: sessionStorage is each tab's own) takes it up again with its token.
const SEAT_KEY = 'quendrafel.onlineSeat';
function keepSeat(seat) {
    try {
        sessionStorage.setItem(SEAT_KEY, JSON.stringify(seat));
    } catch (failure) {
        console.warn(failure);  // storage refused: a reload starts anew
    }
}
function forgetSeat() {
    try {
        sessionStorage.removeItem(SEAT_KEY);
    } catch (failure) {
        console.warn(failure);
    }
}
function keptSeat() {
    try {
        const seat = JSON.parse(sessionStorage.getItem(SEAT_KEY) || 'null');
        return seat && typeof seat.code === 'string' && (seat.seat === 1 || seat.seat === 2) &&
                typeof seat.token === 'string' ?
            seat :
            null;
    } catch (failure) {
        return null;
    }
}

// The last online game's demo, as a file to save beside the notice.
const saveDemo = document.getElementById('saveDemo');
function offerDemo(text) {
    if (saveDemo.href)
        URL.revokeObjectURL(saveDemo.href);
    saveDemo.href = URL.createObjectURL(new Blob([text], {type: 'text/plain'}));
    saveDemo.hidden = false;
}

function stopCurrent() {
    if (!current)
        return;
    current.active = false;
    current.quit = true;
    if (current.wake)
        current.wake('quit');
    current = null;
}

// Puts a file into the game's folder, which lives in the game's memory.
function putFile(game, path, bytes) {
    const name = new TextEncoder().encode(path + '\0');
    const place = game._malloc(name.length + bytes.length);
    if (place === 0)
        throw new Error(path + ' does not fit in memory');
    try {
        game.HEAPU8.set(name, place);
        game.HEAPU8.set(bytes, place + name.length);
        if (!game._quendrafelPutFile(place, place + name.length, bytes.length))
            throw new Error(path + ' cannot be put in the game folder');
    } finally {
        game._free(place);
    }
}

// Reads the start of each picked file the game opens, as the game asks for
// them ("BYTES PATH" lines from the game's own lookups), into the folder.
async function fillFiles(game, byPath, wanted) {
    for (const line of wanted.split('\n')) {
        if (line === '')
            continue;
        const space = line.indexOf(' ');
        const path = line.slice(space + 1).replace(/^\.\//, '');
        const file = byPath.get(path);
        if (!file)
            continue;
        let bytes;
        try {
            bytes = new Uint8Array(await file.slice(0, Number(line.slice(0, space))).arrayBuffer());
        } catch (failure) {
            throw new Error(path + ' cannot be read (' + (failure.message || failure.name) + ')');
        }
        putFile(game, path, bytes);
    }
}

// Every picked name goes in the folder, empty, so that the game finds its
// files among them as among a real folder's; then the list is read, then
// what the game opens.
async function putFiles(game, files) {
    const byPath = new Map();
    for (const {path, file} of files) {
        putFile(game, path, new Uint8Array(0));
        byPath.set(path, file);
    }
    await fillFiles(game, byPath, game.ccall('quendrafelListToRead', 'string', [], []));
    await fillFiles(game, byPath, game.ccall('quendrafelFilesToRead', 'string', [], []));
}

// files: null for the shipped campaign, else [{path, file}] with paths
// relative to the game folder.
// demo: a demo's text to replay instead of playing (the editor's tours).
// room: online play instead, {role: 1 host, 2 join, 3 watch, code}; the host
// plays files, the others the host's.
async function startGame(files, demo, room) {
    stopCurrent();
    // Another game than the seat's own: a reload no longer takes it up.
    if (!room || !room.token)
        forgetSeat();
    notice.hidden = true;
    saveDemo.hidden = true;
    showHint(false);
    document.body.dataset.state = 'starting';
    const page = newPage();
    current = page;
    let game;
    try {
        const compiled = await compiledGame;
        game = await createQuendrafel({
            page,
            instantiateWasm(imports, receive) {
                WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
                return {};
            },
        });
    } catch (failure) {
        console.error(failure);
        page.active = false;
        if (current === page)
            current = null;
        showNotice('The game could not start: ' + failure.message);
        document.body.dataset.state = 'failed';
        tellEditor(1, 'The game could not start: ' + failure.message);
        return;
    }
    if (current !== page)
        return;  // another game was asked for meanwhile
    try {
        // A guest, a watcher or a seat taken up again plays the host's
        // files, which come with the game's start; its folder stays empty
        // until then.
        if (room && (room.role !== 1 || room.token)) {
        } else if (files === null) {
            game._quendrafelPutCampaign();
        } else {
            await putFiles(game, files);
        }
    } catch (failure) {
        console.error(failure);
        page.active = false;
        if (current === page)
            current = null;
        clearCanvas();
        showNotice('The folder could not be loaded: ' + (failure.message || failure));
        document.body.dataset.state = 'failed';
        tellEditor(1, 'The folder could not be loaded: ' + (failure.message || failure));
        return;
    }
    if (current !== page)
        return;  // another game was asked for meanwhile
    lastFiles = files;
    clearCanvas();
    document.body.dataset.state = 'playing';
    page.game = game;
    page.demo = Boolean(demo);
    if (room) {
        showOnline('connecting to the game server', '');
        const oneKey = document.getElementById('oneKey').checked ? 1 : 0;
        page.online = true;
        game.ccall(
            'quendrafelPlayOnline', null, ['number', 'string', 'number', 'string', 'string'],
            [room.role, room.code, oneKey, settingsText, room.token || ''], {async: true});
    } else if (demo) {
        // The editor sets the tour's pace and counts its frames.
        tourGame = game;
        page.tourFrame = (frame) => tellEditorFrame(frame);
        game.ccall('quendrafelReplay', null, ['string'], [demo], {async: true});
    } else {
        game.ccall('quendrafelPlay', null, ['string'], [settingsText], {async: true});
    }
}

// A path below the picked or dropped folder, or null for one that would
// leave it.
function cleanPath(path) {
    const parts = path.split('/').filter((part) => part !== '' && part !== '.');
    if (parts.length === 0 || parts.includes('..'))
        return null;
    return parts.join('/');
}

// The picked or dropped files under their paths in the game folder; none
// is read yet.
function gameFiles(entries) {
    const files = [];
    for (const {path, file} of entries) {
        const clean = cleanPath(path);
        if (clean !== null)
            files.push({path: clean, file});
    }
    // A name that is a file and also holds files cannot be both in a folder.
    const paths = new Set(files.map((file) => file.path));
    for (const file of files) {
        const parts = file.path.split('/');
        for (let i = 1; i < parts.length; ++i) {
            const folder = parts.slice(0, i).join('/');
            if (paths.has(folder))
                throw new Error(folder + ' is both a file and a folder');
        }
    }
    return files;
}

// Gathers what was picked or dropped, then plays it; a folder that cannot
// be loaded says why and leaves "Play again" with the game played before.
async function loadAndPlay(gather) {
    let files;
    try {
        files = gameFiles(await gather());
    } catch (failure) {
        console.error(failure);
        stopCurrent();
        clearCanvas();
        showNotice('The folder could not be loaded: ' + failure.message);
        document.body.dataset.state = 'failed';
        return;
    }
    if (files.length > 0)
        startGame(files);
}

function entryFile(entry) { return new Promise((resolve, reject) => entry.file(resolve, reject)); }

async function walk(entry, prefix, out) {
    if (entry.isFile) {
        out.push({path: prefix + entry.name, file: await entryFile(entry)});
        return;
    }
    const reader = entry.createReader();
    for (;;) {
        const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
        if (batch.length === 0)
            break;
        for (const child of batch)
            await walk(child, prefix + entry.name + '/', out);
    }
}

// Dropped items: one folder stands for the game folder itself; anything
// else lands in it under its own name.
async function droppedEntries(dataTransfer) {
    const entries = Array.from(dataTransfer.items || [], (item) => item.webkitGetAsEntry && item.webkitGetAsEntry())
                        .filter((entry) => entry);
    const out = [];
    if (entries.length === 0) {
        for (const file of dataTransfer.files)
            out.push({path: file.name, file});
        return out;
    }
    if (entries.length === 1 && entries[0].isDirectory) {
        const reader = entries[0].createReader();
        for (;;) {
            const batch = await new Promise((resolve, reject) => reader.readEntries(resolve, reject));
            if (batch.length === 0)
                break;
            for (const child of batch)
                await walk(child, '', out);
        }
        return out;
    }
    for (const entry of entries)
        await walk(entry, '', out);
    return out;
}

// A set of the gallery (gallery_play.js), played as picked files are.
async function playGallerySet(asked) {
    document.body.dataset.state = 'starting';
    let game;
    try {
        game = await gallerySetGame(asked);
    } catch (failure) {
        console.error(failure);
        showNotice('The set could not be loaded: ' + failure.message);
        document.body.dataset.state = 'failed';
        return;
    }
    startGame(game.files, game.demo, game.room);
}

function toggleFullscreen() {
    if (document.fullscreenElement) {
        document.exitFullscreen();
    } else if (stage.requestFullscreen) {
        stage.requestFullscreen().catch((failure) => console.warn(failure));
    }
}

// Keys are the browser's or the game's, never both. The browser keeps the
// keys it needs: F5 (reload), F11 (full screen), F12 (developer tools) and
// every combination with Ctrl or Meta (but AltGr, which browsers report as
// Ctrl and Alt). Every other key is the game's alone: it does not scroll
// the page, press a button or open the browser's help.
const BROWSER_KEYS = new Set(['F5', 'F11', 'F12']);
function browserKeeps(event) {
    if (BROWSER_KEYS.has(event.key) || BROWSER_KEYS.has(event.code))
        return true;
    return event.metaKey || (event.ctrlKey && !event.getModifierState('AltGraph'));
}

// The one way keys reach the game: the keyboard's events below, and
// anything else that presses keys (on-screen controls) with the same
// fields. key: { code, key, shift, ctrl, alt, altGraph, numLock }; code
// names the physical key, and keyUp(code) lets it go. A key held down
// repeats in the game as on a PC (hosts/key_repeat.hpp, from the web
// host's clock), so the browser's own repeats never come here.
const heldCodes = new Set();
function keyDown(key) {
    if (!current)
        return;
    showHint(false);
    heldCodes.add(key.code);
    if (current.keys.length >= PENDING_KEY_LIMIT)
        return;
    current.keys.push(Object.assign({up: false, time: performance.now()}, key));
    if (current.wake)
        current.wake('key');
}
function keyUp(code) {
    if (!heldCodes.delete(code) || !current)
        return;
    // Never dropped: a lost key-up would let its key repeat for good.
    current.keys.push({up: true, code, key: '', time: performance.now()});
}

document.addEventListener('keydown', (event) => {
    goFullscreenIfWanted();
    hideKeysPanel();
    if (event.key === 'Enter' && event.altKey) {
        event.preventDefault();
        if (!event.repeat)
            toggleFullscreen();
        return;
    }
    // Between games the page's own buttons take Space and Enter; a room's
    // code is typed into its box.
    if (browserKeeps(event) || !current || event.target === joinCode)
        return;
    event.preventDefault();
    if (event.repeat || event.isComposing)
        return;
    keyDown({
        code: event.code || event.key,
        key: event.key,
        shift: event.shiftKey,
        ctrl: event.ctrlKey,
        alt: event.altKey,
        altGraph: event.getModifierState('AltGraph'),
        numLock: event.getModifierState('NumLock'),
    });
});
document.addEventListener('keyup', (event) => keyUp(event.code || event.key));
// Key-ups go elsewhere while the page has no focus: nothing stays held.
window.addEventListener('blur', () => {
    for (const code of [...heldCodes])
        keyUp(code);
});

// A control's key: a plain press, as a keyboard without modifiers gives.
// It is the game's own key: the players' moved keys never apply to it.
function controlKey(element) {
    return {
        code: element.dataset.code,
        key: element.dataset.key,
        shift: false,
        ctrl: false,
        alt: false,
        altGraph: false,
        numLock: false,
        gameKey: true,
    };
}

// Held while any finger (or the mouse) is on it: down at the first, up
// when the last one leaves, as one key of a keyboard.
function holdAsKey(element, key) {
    const pointers = new Set();
    element.addEventListener('pointerdown', (event) => {
        event.preventDefault();
        if (event.button !== 0 && event.pointerType === 'mouse')
            return;
        try {
            element.setPointerCapture(event.pointerId);
        } catch (e) { /* the pointer is already gone */
        }
        pointers.add(event.pointerId);
        if (pointers.size > 1)
            return;
        element.classList.add('held');
        keyDown(key);
    });
    const release = (event) => {
        if (!pointers.delete(event.pointerId) || pointers.size > 0)
            return;
        element.classList.remove('held');
        keyUp(key.code);
    };
    for (const type of ['pointerup', 'pointercancel', 'lostpointercapture'])
        element.addEventListener(type, release);
}

const endControl = document.getElementById('endControl');
for (const control of document.querySelectorAll('.control')) {
    if (control !== endControl)
        holdAsKey(control, controlKey(control));
}
// End asks first: the first tap turns it into "End?" for a few seconds, a
// second tap then ends the game as Escape does.
const END_ASKS_MS = 3000;
let endAsked = null;
function endAsking(asking) {
    clearTimeout(endAsked);
    endAsked = asking ? setTimeout(() => endAsking(false), END_ASKS_MS) : null;
    endControl.classList.toggle('asking', asking);
    endControl.firstChild.textContent = asking ? 'End? ' : 'End ';
}
endControl.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    if (event.button !== 0 && event.pointerType === 'mouse')
        return;
    if (endAsked === null) {
        endAsking(true);
        return;
    }
    endAsking(false);
    const key = controlKey(endControl);
    keyDown(key);
    keyUp(key.code);
});
// A tap on the picture is a blank: it starts a level and ends a wait.
holdAsKey(canvas, {code: 'Space', key: ' ', shift: false, ctrl: false, alt: false, altGraph: false, numLock: false});
// Long presses bring no menu, a finger's slide no scrolling.
stage.addEventListener('contextmenu', (event) => event.preventDefault());
stage.addEventListener('touchmove', (event) => event.preventDefault(), {passive: false});

// The controls show on a touch screen, or from the first touch on.
function useTouch() {
    if (!document.body.classList.contains('touch'))
        document.body.classList.add('touch');
}
if (navigator.maxTouchPoints > 0 || window.matchMedia('(pointer: coarse)').matches)
    useTouch();
window.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch')
        useTouch();
    goFullscreenIfWanted();
}, {capture: true});

// A pad that comes (the browser shows pads once a button was pressed)
// ends a key wait, which then looks at it.
window.addEventListener('gamepadconnected', () => {
    if (current && current.wake)
        current.wake('key');
});

const menuButton = document.getElementById('menuButton');
function openMenu(open) {
    header.classList.toggle('open', open);
    menuButton.setAttribute('aria-expanded', open ? 'true' : 'false');
}
function button(id, action) {
    document.getElementById(id).addEventListener('click', (event) => {
        event.currentTarget.blur();  // Space and Enter belong to the game
        openMenu(false);
        action();
    });
}
menuButton.addEventListener('click', () => {
    menuButton.blur();
    openMenu(!header.classList.contains('open'));
});
// A touch or click on the game closes the menu over it.
stage.addEventListener('pointerdown', () => openMenu(false));
// The settings: the same record, names and text as the window's settings
// file (hosts/settings.hpp), kept in the browser's storage and written only
// when the player changes one here; every rule of them runs in the game's
// C++, in an instance of its own.
const SETTINGS_KEY = 'quendrafel-settings';
const KEYS_SEEN_KEY = 'quendrafel-keys-seen';
function storedItem(key) {
    try {
        return localStorage.getItem(key);
    } catch (failure) {
        return null;  // storage turned off: the defaults, every visit
    }
}
function store(key, value) {
    try {
        localStorage.setItem(key, value);
    } catch (failure) {
        console.warn('Quendrafel: the settings cannot be kept in this browser: ' + failure.message);
    }
}
let settingsText = storedItem(SETTINGS_KEY) || '';
let settingValues = {};
let wantFullscreen = false;
const settingsGame = compiledGame.then(
    (compiled) => createQuendrafel({
        page: {},
        instantiateWasm(imports, receive) {
            WebAssembly.instantiate(compiled, imports).then((instance) => receive(instance, compiled));
            return {};
        },
    }));
const settingsProblem = document.getElementById('settingsProblem');
const settingControls = {
    'both-players': document.getElementById('bothPlayers'),
    'fullscreen': document.getElementById('fullscreenSetting'),
    'scaling': document.getElementById('scaling'),
    'player1-keys': document.getElementById('player1Keys'),
    'player2-keys': document.getElementById('player2Keys'),
};
// The game's keys, and how a key's name shows.
const GAME_KEYS = [['↑', '↓', '←', '→'], ['S', 'X', 'Y or Z', 'C']];
const ARROWS = {
    ArrowUp: '↑',
    ArrowDown: '↓',
    ArrowLeft: '←',
    ArrowRight: '→'
};
const shownKey = (name) => ARROWS[name] || name.replace(/^(Key|Digit)/, '').replace(/^Numpad/, 'keypad ');
// Shows what the game's C++ read of the settings ("name<TAB>value" lines,
// "!warning" for each line ignored).
function showSettings(answer, problem) {
    const warnings = [];
    settingValues = {};
    for (const line of answer.split('\n')) {
        if (line.startsWith('!')) {
            warnings.push(line.slice(1));
        } else if (line !== '') {
            const tab = line.indexOf('\t');
            settingValues[line.slice(0, tab)] = line.slice(tab + 1);
        }
    }
    for (const warning of warnings)
        console.warn('Quendrafel: the stored settings: ' + warning + ' (ignored)');
    settingsProblem.textContent = problem || warnings.map((warning) => warning + ' (ignored)').join('\n');
    for (const [name, control] of Object.entries(settingControls)) {
        if (control.type === 'checkbox')
            control.checked = settingValues[name] === 'yes';
        else
            control.value = settingValues[name];
    }
    scaling = settingValues.scaling;
    for (const player of [1, 2]) {
        const keys = settingValues[`player${player}-keys`];
        const names = keys === 'game' ? GAME_KEYS[player - 1] : keys.split(' ').map(shownKey);
        ['up', 'down', 'left', 'right'].forEach((direction, index) => {
            document.getElementById(`keys${player}${direction}`).textContent = names[index];
        });
        // The menu's line of keys, for a moved layout.
        const line = document.getElementById(`menuKeys${player}`);
        line.dataset.game = line.dataset.game || line.innerHTML;
        line.innerHTML = line.dataset.game;
        if (keys !== 'game') {
            line.textContent = '';
            ['up', 'down', 'left', 'right'].forEach((direction, index) => {
                const key = document.createElement('kbd');
                key.textContent = names[index];
                line.append(index === 0 ? '' : ', ', key, ' ' + direction);
            });
        }
    }
    fitCanvas();
}
async function readStoredSettings() {
    const game = await settingsGame;
    showSettings(game.ccall('quendrafelReadSettings', 'string', ['string'], [settingsText]));
    wantFullscreen = settingValues.fullscreen === 'yes';
}
async function changeSetting(name, value) {
    const game = await settingsGame;
    const answer =
        game.ccall('quendrafelApplySetting', 'string', ['string', 'string', 'string'], [settingsText, name, value]);
    if (answer.startsWith('!')) {
        showSettings(game.ccall('quendrafelReadSettings', 'string', ['string'], [settingsText]), answer.slice(1));
        return;
    }
    settingsText = answer;
    store(SETTINGS_KEY, settingsText);
    showSettings(game.ccall('quendrafelReadSettings', 'string', ['string'], [settingsText]));
    // At once in the game that plays, unless it replays a demo by its rules.
    if (current && current.game && !current.demo)
        current.game.ccall('quendrafelUseSettings', null, ['string'], [settingsText]);
}
for (const [name, control] of Object.entries(settingControls)) {
    control.addEventListener('change', () => {
        // Space belongs to the game, not to the box.
        if (control.type === 'checkbox')
            control.blur();
        changeSetting(name, control.type === 'checkbox' ? (control.checked ? 'yes' : 'no') : control.value.trim());
    });
    // Typing a layout is not playing.
    control.addEventListener('keydown', (event) => event.stopPropagation());
}
function goFullscreenIfWanted() {
    if (wantFullscreen && !document.fullscreenElement && stage.requestFullscreen) {
        wantFullscreen = false;
        stage.requestFullscreen().catch((failure) => console.warn(failure));
    }
}

// The keys over the picture on a first visit, until a key, a tap or "Play";
// "Keys" in the menu shows them again.
const keysPanel = document.getElementById('keysPanel');
function hideKeysPanel() {
    if (keysPanel.hidden)
        return;
    keysPanel.hidden = true;
    store(KEYS_SEEN_KEY, '1');
}
keysPanel.addEventListener('pointerdown', (event) => {
    event.preventDefault();
    hideKeysPanel();
});
if (!inEditor && storedItem(KEYS_SEEN_KEY) !== '1')
    keysPanel.hidden = false;
readStoredSettings();
// Space belongs to the game, not to the box.
document.getElementById('oneKey').addEventListener('change', (event) => event.currentTarget.blur());
const folderPicker = document.getElementById('folderPicker');
const filePicker = document.getElementById('filePicker');
button('campaign', () => startGame(null));
button('own', () => folderPicker.click());
button('ownFiles', () => filePicker.click());
button('fullscreen', toggleFullscreen);
button('keysButton', () => {
    keysPanel.hidden = false;
});
const settingsBox = document.getElementById('settings');
const settingsButton = document.getElementById('settingsButton');
function openSettings(open) {
    settingsBox.hidden = !open;
    settingsButton.setAttribute('aria-expanded', open ? 'true' : 'false');
}
button('settingsButton', () => openSettings(settingsBox.hidden));
// A touch or click on the game closes the settings over it.
stage.addEventListener('pointerdown', () => openSettings(false));
button('again', () => startGame(lastFiles));
// Online: a room over the folder being played, or the room of a code.
const joinCode = document.getElementById('joinCode');
button('playOnline', () => startGame(lastFiles, null, {role: 1, code: ''}));
function joinTyped() {
    const code = joinCode.value.trim();
    if (code !== '') {
        joinCode.blur();
        startGame(null, null, {role: 2, code});
    }
}
button('join', joinTyped);
joinCode.addEventListener('keydown', (event) => {
    if (event.key === 'Enter')
        joinTyped();
});
button('copyLink', () => {
    if (navigator.clipboard)
        navigator.clipboard.writeText(onlineLink.value).catch((failure) => console.warn(failure));
    onlineLink.select();
});
onPicked([folderPicker, filePicker], (entries) => loadAndPlay(() => entries));

document.addEventListener('dragover', (event) => {
    event.preventDefault();
    stage.classList.add('dropping');
});
document.addEventListener('dragleave', () => stage.classList.remove('dropping'));
document.addEventListener('drop', async (event) => {
    event.preventDefault();
    stage.classList.remove('dropping');
    // In the editor the game plays the editor's folder, and only that.
    if (inEditor)
        return;
    const transfer = event.dataTransfer;
    await loadAndPlay(() => droppedEntries(transfer));
});

// A hidden tab's timers slow down, and the other player's game would wait
// on this one at every frame: an online game in play pauses, with "p" from
// this player, as the pause control presses it.
document.addEventListener('visibilitychange', () => {
    if (document.visibilityState !== 'hidden' || !current || !current.online || !current.game)
        return;
    if (current.game._quendrafelPausesWhenHidden()) {
        const pause = document.getElementById('pauseControl');
        keyDown(controlKey(pause));
        keyUp(pause.dataset.code);
    }
});

window.addEventListener('resize', fitCanvas);
// A new device scale (the browser's zoom, another screen) may change no CSS size.
function watchDeviceScale() {
    matchMedia(`(resolution: ${window.devicePixelRatio}dppx)`).addEventListener('change', () => {
        fitCanvas();
        watchDeviceScale();
    }, {once: true});
}
watchDeviceScale();
document.addEventListener('fullscreenchange', fitCanvas);
// The picture's room changes with the controls and the orientation too.
if (window.ResizeObserver)
    new ResizeObserver(fitCanvas).observe(view);
fitCanvas();

// Installed and offline: the service worker keeps this build's files. It
// needs a secure context (https, or http from this machine), where the
// browser offers navigator.serviceWorker at all.
if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol)) {
    navigator.serviceWorker.register('service_worker.js').catch((failure) => console.warn(failure));
}
clearCanvas();
if (inEditor) {
    // A game inside the editor, not a second page: no way to other games or
    // to a second editor, only back, with Escape.
    document.body.classList.add('inEditor');
    document.getElementById('editorNote').hidden = false;
    window.addEventListener('message', (event) => {
        if (event.origin !== location.origin || !event.data)
            return;
        if (event.data.quendrafel === 'play') {
            tourGame = null;
            startGame(event.data.files, event.data.demo);
        } else if (event.data.quendrafel === 'tourPace' && tourGame) {
            tourGame._quendrafelTourPace(event.data.speed);
        } else if (event.data.quendrafel === 'tourStep' && tourGame) {
            tourGame._quendrafelTourStep();
        }
    });
    window.parent.postMessage({quendrafel: 'ready'}, location.origin);
} else {
    // A link's room (#join=CODE, #watch=CODE); else, like starting the
    // program, the campaign's first intermission at once.
    const link = /^#(join|watch)=(.+)$/.exec(location.hash);
    const set = galleryAsked(location.hash);
    // A reloaded tab takes its seat up again, unless its link is another
    // room's or a set of the gallery to play alone.
    const seat = keptSeat();
    const linkCode = link ? decodeURIComponent(link[2]).trim().toUpperCase() : null;
    if (seat && (!set || set.what === 'online') &&
        (!link || (link[1] === 'join' && linkCode === seat.code.toUpperCase())))
        startGame(null, null, {role: seat.seat, code: seat.code, token: seat.token});
    else if (link)
        startGame(null, null, {role: link[1] === 'join' ? 2 : 3, code: decodeURIComponent(link[2])});
    else if (set)
        playGallerySet(set);
    else
        startGame(null);
}
})();
