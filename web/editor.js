// The level editor's page: the editing (selection, painting, undo, the work
// kept in IndexedDB, zip files) and the interface. Every rule of the files,
// their names and their drawing is the maker's and the game's C++, in
// quendrafel-editor.wasm (web/editor_main.cpp); the game plays in
// index.html inside the page.
'use strict';

(function() {
const COLUMNS = 30;
const ROWS = 18;
const CELL = 20;
const GRID_WIDTH = COLUMNS * CELL;
const GRID_HEIGHT = ROWS * CELL;
const LEVEL_BYTES = COLUMNS * ROWS;
const SPRITE_SIDE = 20;
const SPRITE_SCALE = 16;
// Bounds on what is read from the player's files: a game folder is a few
// kilobytes, so anything far larger is refused before it is read whole.
const MOST_FILES = 1000;
const MOST_FILE_BYTES = 1 << 20;
const MOST_ZIP_BYTES = 16 << 20;
const WHITE = 0xffffffff;
const BLACK = 0xff000000;
// The undo steps kept with the work, for a reload.
const KEPT_STEPS = 100;

const message = document.getElementById('message');
const grid = document.getElementById('grid');
const gridContext = grid.getContext('2d', {alpha: false});
const gridPicture = gridContext.createImageData(GRID_WIDTH, GRID_HEIGHT);
const gridPixels = new Uint32Array(gridPicture.data.buffer);
const spriteLarge = document.getElementById('spriteLarge');
const levelList = document.getElementById('levelList');
const levelName = document.getElementById('levelName');
const playOverlay = document.getElementById('play');
const gameFrame = document.getElementById('game');

let maker = null;        // the module
let legend = [];         // [{symbol, value, name}]
let spriteFiles = [];    // [{name, draws}]
let cellIndex = null;    // cellIndex[(column - 1) * ROWS + row - 1]: the byte of the cell in a level file
let folder = null;       // {levels: [{id, name, bytes}], sprites: {name: bytes}}
let selected = 0;        // the level shown in the grid
let spriteShown = null;  // the sprite's name in the large view
let tool = 1;            // the value painted
let startValue = 5;      // the start cell's value, from the legend
let nextId = 1;
let mostLevels = 0;  // the game's limit of the list
const undoStack = [];
const redoStack = [];
let stroke = null;  // the painting under way: {before, bytes, rectangleFrom, base, last}
let drawPending = false;
let verdicts = new Map();  // level id -> {text, good}

function say(text, bad) {
    message.textContent = text;
    message.classList.toggle('bad', Boolean(bad));
}

function call(name, types, args) { return maker.ccall(name, 'string', types, args); }
function callJson(name, types, args) { return JSON.parse(call(name, types, args)); }
function bytesArg(bytes) { return [bytes, bytes.length]; }

function level() { return folder.levels[selected]; }

function freshLevel(name, bytes) { return {id: nextId++, name, bytes: bytes || new Uint8Array(LEVEL_BYTES)}; }

// ---- Drawing ---------------------------------------------------------

function writeSprites() {
    for (const [name, bytes] of Object.entries(folder.sprites))
        maker.FS.writeFile('/draw/' + name, bytes);
}

// The level as the game draws it, at the next animation frame.
function scheduleDraw() {
    if (drawPending)
        return;
    drawPending = true;
    requestAnimationFrame(() => {
        drawPending = false;
        drawGrid();
    });
}

function drawGrid() {
    const bytes = stroke ? stroke.bytes : level().bytes;
    maker.FS.writeFile('/draw/LEVEL.LEV', bytes);
    const started = performance.now();
    const at = maker.ccall('editorDraw', 'number', [], []);
    if (at === 0) {
        say('The level cannot be drawn: ' + maker.ccall('editorError', 'string', [], []), true);
        return;
    }
    const shown = maker.HEAPU8.subarray(at, at + GRID_WIDTH * GRID_HEIGHT);
    for (let i = 0; i < shown.length; ++i)
        gridPixels[i] = shown[i] ? WHITE : BLACK;
    gridContext.putImageData(gridPicture, 0, 0);
    markStarts(bytes);
    showFacts(bytes);
    // For the figures (bench/web/editor_figures.mjs): when and how long.
    document.body.dataset.drawn = String(Number(document.body.dataset.drawn || 0) + 1);
    document.body.dataset.drawnAt = String(performance.now());
    document.body.dataset.drawMs = (performance.now() - started).toFixed(2);
}

// The game draws nothing on a start cell: the editor marks it above the
// game's picture, on a canvas of its own.
function markStarts(bytes) {
    const marks = document.getElementById('marks').getContext('2d');
    marks.clearRect(0, 0, GRID_WIDTH, GRID_HEIGHT);
    marks.strokeStyle = '#4af';
    marks.fillStyle = '#4af';
    marks.lineWidth = 2;
    marks.font = 'bold 14px sans-serif';
    marks.textAlign = 'center';
    marks.textBaseline = 'middle';
    for (let column = 1; column <= COLUMNS; ++column) {
        for (let row = 1; row <= ROWS; ++row) {
            if (bytes[cellIndex[(column - 1) * ROWS + row - 1]] !== startValue)
                continue;
            const left = (column - 1) * CELL;
            const top = (row - 1) * CELL;
            marks.strokeRect(left + 1, top + 1, CELL - 2, CELL - 2);
            marks.fillText('S', left + CELL / 2, top + CELL / 2 + 1);
        }
    }
}

function counted(count, word) { return `${count} ${word}${count === 1 ? '' : 's'}`; }

function showFacts(bytes) {
    const facts = callJson('editorLevelFacts', ['array', 'number'], bytesArg(bytes));
    document.getElementById('counts').textContent = [
        counted(facts.flags, 'flag'), counted(facts.points, 'point'), counted(facts.pads, 'landing pad'),
        counted(facts.stones, 'stone')
    ].join(', ');
    const warnings = document.getElementById('warnings');
    warnings.replaceChildren(...facts.warnings.map((text) => {
        const item = document.createElement('li');
        item.textContent = text;
        return item;
    }));
}

// The whole scale that fits the grid's place; below one, the window is
// too narrow and the browser scales down.
function fitGrid() {
    const room = document.getElementById('gridArea').clientWidth - 16;
    const scale = Math.max(1, Math.floor(room / GRID_WIDTH));
    grid.style.width = GRID_WIDTH * scale + 'px';
}

// ---- The level list ---------------------------------------------------

function showList() {
    const items = folder.levels.map((entry, index) => {
        const item = document.createElement('li');
        item.draggable = true;
        item.dataset.index = String(index);
        item.classList.toggle('selected', index === selected);
        const name = document.createElement('span');
        name.className = 'name';
        name.textContent = entry.name;
        const verdict = document.createElement('span');
        verdict.className = 'verdict';
        const known = verdicts.get(entry.id);
        if (known) {
            verdict.textContent = known.text;
            verdict.classList.add(known.good ? 'good' : 'bad');
        }
        item.append(name, verdict);
        item.addEventListener('click', () => {
            select(index);
            keep();
        });
        item.addEventListener('dragstart', (event) => {
            event.dataTransfer.setData('text/plain', String(index));
            event.dataTransfer.effectAllowed = 'move';
        });
        item.addEventListener('dragover', (event) => {
            event.preventDefault();
            item.classList.add('dropTarget');
        });
        item.addEventListener('dragleave', () => item.classList.remove('dropTarget'));
        item.addEventListener('drop', (event) => {
            event.preventDefault();
            event.stopPropagation();
            item.classList.remove('dropTarget');
            const from = Number(event.dataTransfer.getData('text/plain'));
            if (Number.isInteger(from))
                moveLevel(from, index);
        });
        return item;
    });
    levelList.replaceChildren(...items);
    levelName.value = level().name;
}

function select(index) {
    selected = Math.max(0, Math.min(index, folder.levels.length - 1));
    showList();
    showReport();
    scheduleDraw();
}

// A change makes the checker's verdicts old: a level's start may be where
// the one before it ended, so none of them holds any longer.
function forgetVerdicts() {
    if (verdicts.size === 0)
        return;
    verdicts = new Map();
    showList();
    showReport();
}

function snapshotLevels() {
    return folder.levels.map((entry) => ({id: entry.id, name: entry.name, bytes: entry.bytes}));
}

// A change of the list (order, names, levels added or gone), undoable.
function changeList(change, selectAfter) {
    const before = {levels: snapshotLevels(), selected};
    change();
    forgetVerdicts();
    record({kind: 'list', before, after: {levels: snapshotLevels(), selected: selectAfter}});
    select(selectAfter);
    keep();
}

function unusedName() {
    const taken = new Set(folder.levels.map((entry) => entry.name.toUpperCase()));
    for (let n = folder.levels.length + 1;; ++n) {
        const name = 'LEVEL' + String(n).padStart(2, '0') + '.LEV';
        if (!taken.has(name))
            return name;
    }
}

function addLevel(bytes) {
    if (folder.levels.length >= mostLevels) {
        say(`The game reads at most ${mostLevels} levels.`, true);
        return;
    }
    const at = selected + 1;
    changeList(() => folder.levels.splice(at, 0, freshLevel(unusedName(), bytes)), at);
    say('');
}

function deleteLevel() {
    if (folder.levels.length === 1) {
        say('A folder keeps at least one level.', true);
        return;
    }
    const at = selected;
    changeList(() => folder.levels.splice(at, 1), Math.min(at, folder.levels.length - 2));
    say('');
}

function moveLevel(from, to) {
    if (from === to || from < 0 || from >= folder.levels.length || to < 0 || to >= folder.levels.length)
        return;
    changeList(() => {
        const [moved] = folder.levels.splice(from, 1);
        folder.levels.splice(to, 0, moved);
    }, to);
}

function nameProblem(name, exceptIndex) {
    const others = folder.levels.filter((entry, index) => index !== exceptIndex).map((entry) => entry.name);
    return call('editorNameProblem', ['string', 'string'], [name, others.join('\n')]);
}

function rename(name) {
    const problem = nameProblem(name, selected);
    if (problem) {
        say(`"${name}": ${problem}.`, true);
        return false;
    }
    const at = selected;
    changeList(() => {
        folder.levels[at] = {...folder.levels[at], name};
    }, at);
    say('');
    return true;
}

// ---- Undo ------------------------------------------------------------

function record(step) {
    undoStack.push(step);
    redoStack.length = 0;
}

function apply(step, side) {
    const state = step[side];
    forgetVerdicts();
    if (step.kind === 'cells') {
        const index = folder.levels.findIndex((entry) => entry.id === step.id);
        if (index < 0)
            return;
        folder.levels[index] = {...folder.levels[index], bytes: state};
        select(index);
    } else if (step.kind === 'sprite') {
        folder.sprites[step.name] = state;
        writeSprites();
        showSprite(step.name);
        showSpriteButtons();
        scheduleDraw();
    } else {
        folder.levels = state.levels.map((entry) => ({...entry}));
        if (state.sprites) {
            folder.sprites = {...state.sprites};
            writeSprites();
            showSpriteButtons();
            showSprite(spriteShown);
        }
        select(state.selected);
    }
    keep();
}

function undo() {
    const step = undoStack.pop();
    if (!step)
        return;
    apply(step, 'before');
    redoStack.push(step);
}

function redo() {
    const step = redoStack.pop();
    if (!step)
        return;
    apply(step, 'after');
    undoStack.push(step);
}

// ---- Painting --------------------------------------------------------

function cellAt(event) {
    const box = grid.getBoundingClientRect();
    const column = 1 + Math.floor((event.clientX - box.left) / box.width * COLUMNS);
    const row = 1 + Math.floor((event.clientY - box.top) / box.height * ROWS);
    if (column < 1 || column > COLUMNS || row < 1 || row > ROWS)
        return null;
    return {column, row};
}

function paintCell(bytes, column, row, value) { bytes[cellIndex[(column - 1) * ROWS + row - 1]] = value; }

// Every cell on the way from the last one, so that a quick drag leaves no gaps.
function paintLine(from, to, value) {
    const steps = Math.max(Math.abs(to.column - from.column), Math.abs(to.row - from.row));
    for (let i = 0; i <= steps; ++i) {
        const t = steps === 0 ? 0 : i / steps;
        paintCell(
            stroke.bytes, Math.round(from.column + (to.column - from.column) * t),
            Math.round(from.row + (to.row - from.row) * t), value);
    }
}

function paintRectangle(from, to, value) {
    stroke.bytes = stroke.before.slice();
    for (let column = Math.min(from.column, to.column); column <= Math.max(from.column, to.column); ++column) {
        for (let row = Math.min(from.row, to.row); row <= Math.max(from.row, to.row); ++row) {
            paintCell(stroke.bytes, column, row, value);
        }
    }
}

grid.addEventListener('contextmenu', (event) => event.preventDefault());
grid.addEventListener('pointerdown', (event) => {
    const cell = cellAt(event);
    if (!cell || stroke || (event.button !== 0 && event.button !== 2))
        return;
    event.preventDefault();
    grid.setPointerCapture(event.pointerId);
    const value = event.button === 2 ? 0 : tool;
    const before = level().bytes;
    stroke = {before, bytes: before.slice(), value, last: cell, rectangleFrom: event.shiftKey ? cell : null};
    if (stroke.rectangleFrom) {
        paintRectangle(cell, cell, value);
    } else {
        paintLine(cell, cell, value);
    }
    scheduleDraw();
});
grid.addEventListener('pointermove', (event) => {
    const cell = cellAt(event);
    document.getElementById('cell').textContent = cell ? `column ${cell.column}, row ${cell.row}` : '\u00a0';
    if (!stroke || !cell)
        return;
    if (stroke.rectangleFrom) {
        paintRectangle(stroke.rectangleFrom, cell, stroke.value);
    } else {
        paintLine(stroke.last, cell, stroke.value);
    }
    stroke.last = cell;
    scheduleDraw();
});
function endStroke() {
    if (!stroke)
        return;
    const done = stroke;
    stroke = null;
    if (done.bytes.every((value, index) => value === done.before[index]))
        return;
    const entry = level();
    folder.levels[selected] = {...entry, bytes: done.bytes};
    record({kind: 'cells', id: entry.id, before: done.before, after: done.bytes});
    forgetVerdicts();
    scheduleDraw();
    keep();
}
grid.addEventListener('pointerup', endStroke);
grid.addEventListener('pointercancel', endStroke);
grid.addEventListener('pointerleave', () => {
    document.getElementById('cell').textContent = '\u00a0';
});

function showPalette() {
    const palette = document.getElementById('palette');
    palette.replaceChildren(...legend.map((entry, index) => {
        const choice = document.createElement('button');
        choice.type = 'button';
        choice.dataset.value = String(entry.value);
        choice.title = `${entry.name}: key ${index + 1} or ${entry.symbol}`;
        choice.innerHTML = `<kbd></kbd> `;
        choice.firstChild.textContent = String(index + 1);
        choice.append(entry.name);
        choice.setAttribute('aria-pressed', String(entry.value === tool));
        choice.addEventListener('click', () => choose(entry.value));
        return choice;
    }));
}

function choose(value) {
    tool = value;
    for (const choice of document.querySelectorAll('#palette button')) {
        choice.setAttribute('aria-pressed', String(Number(choice.dataset.value) === value));
    }
}

document.addEventListener('keydown', (event) => {
    if (!folder || !playOverlay.hidden)
        return;
    const typing = event.target instanceof HTMLInputElement && event.target.type === 'text';
    const key = event.key.toLowerCase();
    if ((event.ctrlKey || event.metaKey) && !event.altKey && (key === 'z' || key === 'y')) {
        if (typing)
            return;
        event.preventDefault();
        if (key === 'y' || event.shiftKey) {
            redo();
        } else {
            undo();
        }
        return;
    }
    if (typing || event.ctrlKey || event.metaKey || event.altKey)
        return;
    const index = legend.findIndex((entry, at) => event.key === String(at + 1) || key === entry.symbol.toLowerCase());
    if (index >= 0)
        choose(legend[index].value);
});

// ---- Sprites ---------------------------------------------------------

function drawSprite(canvas, bytes, scale) {
    const context = canvas.getContext('2d', {alpha: false});
    const pixels = callJson('editorSpritePixels', ['array', 'number'], bytesArg(bytes));
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    context.fillStyle = '#fff';
    for (let y = 0; y < SPRITE_SIDE; ++y) {
        for (let x = 0; x < SPRITE_SIDE; ++x) {
            if (pixels[y * SPRITE_SIDE + x])
                context.fillRect(x * scale, y * scale, scale, scale);
        }
    }
    if (scale > 4) {
        context.strokeStyle = '#444';
        for (let i = 1; i < SPRITE_SIDE; ++i) {
            context.beginPath();
            context.moveTo(i * scale + 0.5, 0);
            context.lineTo(i * scale + 0.5, canvas.height);
            context.moveTo(0, i * scale + 0.5);
            context.lineTo(canvas.width, i * scale + 0.5);
            context.stroke();
        }
    }
}

function showSpriteButtons() {
    const list = document.getElementById('spriteList');
    list.replaceChildren(...spriteFiles.map((sprite) => {
        const choice = document.createElement('button');
        choice.type = 'button';
        choice.dataset.sprite = sprite.name;
        choice.title = sprite.draws;
        choice.setAttribute('aria-pressed', String(sprite.name === spriteShown));
        const small = document.createElement('canvas');
        small.width = SPRITE_SIDE;
        small.height = SPRITE_SIDE;
        drawSprite(small, folder.sprites[sprite.name], 1);
        choice.append(small, sprite.name);
        choice.addEventListener('click', () => {
            showSprite(sprite.name);
            showSpriteButtons();
        });
        return choice;
    }));
}

function showSprite(name) {
    spriteShown = name;
    drawSprite(spriteLarge, folder.sprites[name], SPRITE_SCALE);
    const draws = spriteFiles.find((sprite) => sprite.name === name).draws;
    document.getElementById('spriteName').textContent = `${name}: ${draws}. A click flips a pixel.`;
}

spriteLarge.addEventListener('pointerdown', (event) => {
    const box = spriteLarge.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) / box.width * SPRITE_SIDE);
    const y = Math.floor((event.clientY - box.top) / box.height * SPRITE_SIDE);
    if (x < 0 || x >= SPRITE_SIDE || y < 0 || y >= SPRITE_SIDE)
        return;
    event.preventDefault();
    const before = folder.sprites[spriteShown];
    const after = Uint8Array.from(
        callJson('editorFlipPixel', ['array', 'number', 'number', 'number'], [before, before.length, x, y]));
    folder.sprites[spriteShown] = after;
    record({kind: 'sprite', name: spriteShown, before, after});
    forgetVerdicts();
    writeSprites();
    showSprite(spriteShown);
    showSpriteButtons();
    scheduleDraw();
    keep();
});

// ---- Keeping the work ------------------------------------------------

let storage = null;  // editor_storage.js's, once the module is loaded

// Written after every change: a reload or a crash finds the work as it was,
// and its last undo steps.
function keep() {
    storage?.keep({
        levels: folder.levels.map((entry) => ({id: entry.id, name: entry.name, bytes: entry.bytes})),
        sprites: {...folder.sprites},
        selected,
        nextId,
        undo: undoStack.slice(-KEPT_STEPS),
        redo: redoStack.slice(-KEPT_STEPS),
    });
}

// The work as the kept record holds it (a record without level ids, from
// before they were kept, comes without its undo steps), or a new folder.
function showKept(kept, campaignSprites) {
    stroke = null;
    undoStack.length = 0;
    redoStack.length = 0;
    if (kept && kept.levels && kept.levels.length > 0) {
        const withIds = kept.levels.every((entry) => Number.isInteger(entry.id));
        const levels = kept.levels.map(
            (entry) =>
                withIds ? {id: entry.id, name: entry.name, bytes: entry.bytes} : freshLevel(entry.name, entry.bytes));
        folder = {levels, sprites: {...campaignSprites, ...kept.sprites}};
        nextId = Math.max(nextId, kept.nextId || 0, ...levels.map((entry) => entry.id + 1));
        selected = Math.min(kept.selected || 0, levels.length - 1);
        if (withIds) {
            undoStack.push(...(kept.undo || []));
            redoStack.push(...(kept.redo || []));
        }
    } else {
        folder = {levels: [freshLevel('LEVEL01.LEV')], sprites: campaignSprites};
        selected = 0;
    }
    verdicts = new Map();
    writeSprites();
    showSpriteButtons();
    showSprite(spriteShown);
    showList();
    fitGrid();
    drawGrid();
}

// ---- Opening ---------------------------------------------------------

// A path below the opened folder, or null for one that would leave it.
function cleanPath(path) {
    if (/^[\\/]/.test(path) || /^[A-Za-z]:/.test(path))
        return null;
    const parts = path.split(/[\\/]/).filter((part) => part !== '' && part !== '.');
    if (parts.length === 0 || parts.includes('..'))
        return null;
    return parts.join('/');
}

// The zip's files unpacked into the module's memory at `root` by the
// maker's zip reader, which checks the zip's whole directory before it
// inflates anything and inflates no entry past its declared size:
// {leftOut} or {error}.
function unzipInto(root, bytes) {
    const at = maker._malloc(Math.max(1, bytes.length));
    try {
        maker.HEAPU8.set(bytes, at);
        return callJson('editorOpenZip', ['number', 'number', 'string'], [at, bytes.length, root]);
    } finally {
        maker._free(at);
    }
}

function tooLarge(name, size) {
    return `"${name}" (${size} bytes) was left out, far larger than any file the game reads`;
}

async function readPicked(entries) {
    if (entries.length > MOST_FILES)
        return {error: `more than ${MOST_FILES} files`};
    const zips = entries.filter((entry) => /\.zip$/i.test(entry.path));
    if (zips.length > 0) {
        if (entries.length > 1)
            return {error: 'open a .zip alone'};
        if (zips[0].file.size > MOST_ZIP_BYTES) {
            return {error: `${zips[0].path} is larger than ${MOST_ZIP_BYTES >> 20} MiB`};
        }
        return {zip: new Uint8Array(await zips[0].file.arrayBuffer()), zipName: zips[0].path, skipped: []};
    }
    // A folder may hold more than the game's files (the Windows zip's
    // programs): those far too large to be one are not read.
    const files = [];
    const skipped = [];
    for (const {path, file} of entries) {
        const clean = cleanPath(path);
        if (clean === null)
            continue;
        if (file.size > MOST_FILE_BYTES) {
            skipped.push(tooLarge(path, file.size));
            continue;
        }
        files.push({path: clean, bytes: new Uint8Array(await file.arrayBuffer())});
    }
    return {files, skipped};
}

function removeTree(path) {
    const FS = maker.FS;
    for (const name of FS.readdir(path)) {
        if (name === '.' || name === '..')
            continue;
        const child = path + '/' + name;
        if (FS.isDir(FS.stat(child).mode)) {
            removeTree(child);
        } else {
            FS.unlink(child);
        }
    }
    FS.rmdir(path);
}

function writeTree(root, files) {
    const FS = maker.FS;
    FS.mkdir(root);
    for (const file of files) {
        let sofar = root;
        for (const part of file.path.split('/').slice(0, -1)) {
            sofar += '/' + part;
            if (!FS.analyzePath(sofar).exists)
                FS.mkdir(sofar);
        }
        if (!FS.analyzePath(root + '/' + file.path).exists)
            FS.writeFile(root + '/' + file.path, file.bytes);
    }
}

// A game folder in the module's memory, read as the game reads it.
function readFolder(root) {
    const opened = callJson('editorOpenFolder', ['string'], [root]);
    const levels = opened.levels.map((entry) => freshLevel(entry.name, Uint8Array.from(entry.bytes)));
    const sprites = {...folder.sprites};
    for (const sprite of opened.sprites)
        sprites[sprite.name] = Uint8Array.from(sprite.bytes);
    const notes = opened.notes.slice();
    for (const map of opened.maps) {
        if (map.error) {
            notes.push(map.error);
        } else if (map.sprite) {
            sprites[map.sprite] = Uint8Array.from(map.bytes);
        } else if (!levels.some((entry) => entry.name.toUpperCase() === map.level.toUpperCase())) {
            levels.push(freshLevel(map.level, Uint8Array.from(map.bytes)));
        }
    }
    if (opened.sprites.length < spriteFiles.length && opened.list) {
        notes.push('sprite files missing from the folder are kept as they were in the editor');
    }
    const spritesFound = opened.sprites.length > 0 || opened.maps.some((map) => map.sprite);
    return {levels, sprites, notes, list: opened.list, spritesFound};
}

function takeFolder(levels, sprites, what, spritesOnly) {
    if (levels.length === 0 && spritesOnly) {
        const before = {levels: snapshotLevels(), sprites: {...folder.sprites}, selected};
        folder.sprites = sprites;
        record({kind: 'folder', before, after: {levels: snapshotLevels(), sprites: {...sprites}, selected}});
        writeSprites();
        showSpriteButtons();
        showSprite(spriteShown);
        select(selected);
        keep();
        return true;
    }
    if (levels.length === 0) {
        say(`${what}: no level in it (a LEV.INI, its levels, or text maps). Your work is as it was.`, true);
        return false;
    }
    if (levels.length > mostLevels)
        levels.length = mostLevels;
    const before = {levels: snapshotLevels(), sprites: {...folder.sprites}, selected};
    folder = {levels, sprites};
    record({kind: 'folder', before, after: {levels: snapshotLevels(), sprites: {...sprites}, selected: 0}});
    verdicts = new Map();
    writeSprites();
    showSpriteButtons();
    showSprite(spriteShown);
    select(0);
    keep();
    return true;
}

async function openEntries(entries, what) {
    const started = performance.now();
    try {
        await openPicked(entries, what);
    } finally {
        // For the figures (bench/web/zip_figures.mjs): how long the opening took.
        document.body.dataset.openMs = (performance.now() - started).toFixed(1);
        document.body.dataset.opened = String(Number(document.body.dataset.opened || 0) + 1);
    }
}

async function openPicked(entries, what) {
    const read = await readPicked(entries);
    if (read.error) {
        say(`Not opened: ${read.error}. Your work is as it was.`, true);
        return;
    }
    const root = '/open';
    try {
        if (read.zip) {
            const unzipped = unzipInto(root, read.zip);
            if (unzipped.error) {
                say(`Not opened: ${read.zipName}: ${unzipped.error}. Your work is as it was.`, true);
                return;
            }
            read.skipped = unzipped.leftOut;
        } else {
            writeTree(root, read.files);
        }
        const opened = readFolder(root);
        opened.notes.push(...read.skipped);
        if (opened.levels.length === 0 && !opened.spritesFound && opened.notes.length > 0) {
            say(`Not opened: ${opened.notes.join('; ')}. Your work is as it was.`, true);
        } else if (takeFolder(opened.levels, opened.sprites, what, opened.spritesFound)) {
            say(`Opened ${what}: ` + (opened.levels.length ? counted(opened.levels.length, 'level') : 'sprites') + '.' +
                    (opened.notes.length ? ' ' + opened.notes.join('; ') + '.' : ''),
                opened.notes.length > 0);
        }
    } catch (failure) {
        console.error(failure);
        say(`Not opened: ${failure.message || failure}. Your work is as it was.`, true);
    } finally {
        if (maker.FS.analyzePath(root).exists)
            removeTree(root);
    }
}

function newFolder() {
    const campaign = readFolder('/campaign');
    takeFolder([freshLevel('LEVEL01.LEV')], campaign.sprites, 'New folder');
    say('A new folder: the campaign\'s sprites and one empty level.');
}

// ---- Saving ----------------------------------------------------------

function listBytes(levels) {
    return new TextEncoder().encode(call('editorListText', ['string'], [levels.map((entry) => entry.name).join('\n')]));
}

// Exactly the files the game reads: LEV.INI, the levels, the sprites.
function gameFiles(levels) {
    const files = [{path: 'LEV.INI', bytes: listBytes(levels)}];
    for (const entry of levels)
        files.push({path: entry.name.replace(/\\/g, '/'), bytes: entry.bytes});
    for (const sprite of spriteFiles)
        files.push({path: sprite.name, bytes: folder.sprites[sprite.name]});
    return files;
}

function saveZip() {
    const files = {};
    for (const file of gameFiles(folder.levels))
        files[file.path] = file.bytes;
    if (document.getElementById('withMaps').checked) {
        const text = new TextEncoder();
        for (const entry of folder.levels) {
            const stem = entry.name.replace(/\\/g, '/').replace(/\.[^./]*$/, '');
            files['maps/' + stem + '.txt'] =
                text.encode(call('editorMapText', ['array', 'number'], bytesArg(entry.bytes)));
        }
        for (const sprite of spriteFiles) {
            const bytes = folder.sprites[sprite.name];
            files['maps/' + sprite.name.replace(/\.spr$/i, '') + '.txt'] =
                text.encode(call('editorPictureText', ['array', 'number'], bytesArg(bytes)));
        }
    }
    const zip = fflate.zipSync(files, {level: 6, mtime: new Date(1980, 0, 1)});
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([zip], {type: 'application/zip'}));
    link.download = 'quendrafel-levels.zip';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    say(`Saved ${folder.levels.length} levels as quendrafel-levels.zip.`);
}

// ---- Playing ---------------------------------------------------------

let gameReady = null;
function gamePage() {
    if (!gameReady) {
        gameReady = new Promise((resolve) => {
            window.addEventListener('message', function ready(event) {
                if (event.origin !== location.origin || !event.data || event.data.quendrafel !== 'ready')
                    return;
                window.removeEventListener('message', ready);
                resolve();
            });
        });
        gameFrame.src = 'index.html#editor';
    }
    return gameReady;
}

window.addEventListener('message', (event) => {
    if (event.origin !== location.origin || !event.data || event.data.quendrafel !== 'ended')
        return;
    playOverlay.hidden = true;
    document.body.dataset.playing = 'no';
    if (event.data.report)
        say('The game stopped: ' + event.data.report, true);
    grid.focus();
});

async function play(levels, demo) {
    document.body.dataset.playing = 'starting';
    playOverlay.hidden = false;
    await gamePage();
    // The game page reads picked files as the browser gives them: as blobs.
    const files = gameFiles(levels).map((file) => ({path: file.path, file: new Blob([file.bytes])}));
    gameFrame.contentWindow.postMessage({quendrafel: 'play', files, demo}, location.origin);
    gameFrame.focus();
    gameFrame.contentWindow.focus();
    document.body.dataset.playing = 'yes';
}

// ---- Checking --------------------------------------------------------

// The folder as the game would find it, in the module's memory at `root`.
function withFolderAt(root, levels, use) {
    writeTree(root, gameFiles(levels));
    try {
        return use(root);
    } finally {
        removeTree(root);
    }
}

function showReport() {
    const known = folder.levels.length > 0 && verdicts.get(level().id);
    document.getElementById('report').textContent = known ? known.report : '';
}

function check() {
    const started = performance.now();
    const checked = withFolderAt('/check', folder.levels, (root) => callJson('editorCheck', ['string'], [root]));
    if (checked.error) {
        say('Not checked: ' + checked.error, true);
        return;
    }
    verdicts = new Map();
    checked.levels.forEach((entry, index) => {
        if (index < folder.levels.length) {
            verdicts.set(folder.levels[index].id, {text: entry.verdict, good: entry.passes, report: entry.report});
        }
    });
    const passing = checked.levels.filter((entry) => entry.passes).length;
    showList();
    showReport();
    say(`Checked: ${passing} of ${counted(checked.levels.length, 'level')} pass; ${checked.campaign.join('; ')}.` +
            (checked.findings.length ? ' ' + checked.findings.join(' ') : ''),
        passing < checked.levels.length || !checked.winnable);
    document.body.dataset.checkMs = String(Math.round(performance.now() - started));
}

// The level's tour, as the checker flies it, replayed in the game.
function showTour() {
    const levels = [level()];
    const made = withFolderAt('/tour', levels, (root) => callJson('editorTourDemo', ['string'], [root]));
    if (made.error) {
        say('No tour: ' + made.error, true);
        return;
    }
    play(levels, made.demo);
}

// ---- Start -----------------------------------------------------------

function button(id, action) {
    document.getElementById(id).addEventListener('click', (event) => {
        event.currentTarget.blur();
        action();
    });
}

async function start() {
    maker = await createQuendrafelEditor();
    legend = JSON.parse(maker.ccall('editorLegend', 'string', [], []));
    spriteFiles = JSON.parse(maker.ccall('editorSpriteFiles', 'string', [], []));
    mostLevels = maker.ccall('editorMostLevels', 'number', [], []);
    cellIndex = new Int32Array(LEVEL_BYTES);
    for (let column = 1; column <= COLUMNS; ++column) {
        for (let row = 1; row <= ROWS; ++row) {
            cellIndex[(column - 1) * ROWS + row - 1] =
                maker.ccall('editorCellIndex', 'number', ['number', 'number'], [column, row]);
        }
    }
    maker.FS.mkdir('/draw');
    tool = legend[1].value;
    startValue = legend.find((entry) => entry.symbol === 'S').value;
    const campaign = readFolder('/campaign');
    spriteShown = spriteFiles[0].name;
    showPalette();
    // The kept work, whether this tab owns it or shows another tab's.
    await new Promise((resolve) => {
        const show = (kept) => {
            showKept(kept, campaign.sprites);
            resolve();
        };
        storage = keptWorkStorage({onOwned: show, onLost: show});
    });
    document.body.dataset.readyMs = String(Math.round(performance.now()));
    document.body.dataset.ready = 'yes';
}

// The campaign's sprites before the module has a folder of its own.
folder = {
    levels: [],
    sprites: {}
};

const folderPicker = document.getElementById('folderPicker');
const filePicker = document.getElementById('filePicker');
button('newFolder', newFolder);
button('openFolder', () => folderPicker.click());
button('openFiles', () => filePicker.click());
button('saveZip', saveZip);
button('addLevel', () => addLevel());
button('duplicateLevel', () => addLevel(level().bytes.slice()));
button('deleteLevel', deleteLevel);
button('levelUp', () => moveLevel(selected, selected - 1));
button('levelDown', () => moveLevel(selected, selected + 1));
button('playLevel', () => play([level()]));
button('playFrom', () => play(folder.levels.slice(selected)));
button('check', check);
button('showTour', showTour);
document.getElementById('renameForm').addEventListener('submit', (event) => {
    event.preventDefault();
    if (rename(levelName.value))
        levelName.blur();
});
onPicked(
    [folderPicker, filePicker],
    (entries, picker) => openEntries(
        entries,
        picker === folderPicker  ? 'the folder' :
            entries.length === 1 ? entries[0].path :
                                   `${entries.length} files`));
window.addEventListener('resize', fitGrid);
start().catch((failure) => {
    console.error(failure);
    say('The editor could not start: ' + failure.message, true);
});
})();
