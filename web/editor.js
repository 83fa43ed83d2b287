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
const NEW_FOLDER_NAME = 'quendrafel-levels';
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

let maker = null;      // the module
let legend = [];       // [{symbol, value, name}]
let spriteFiles = [];  // [{name, draws}]
let cellIndex = null;  // cellIndex[(column - 1) * ROWS + row - 1]: the byte of the cell in a level file
// {levels: [{id, name, bytes}], sprites: {name: bytes}, spriteNames: {name: the file's name}, name}
let folder = null;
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

// With `undoable`, the message offers the Undo that takes the step back.
function say(text, bad, undoable) {
    message.textContent = text;
    message.classList.toggle('bad', Boolean(bad));
    if (undoable) {
        const back = document.createElement('button');
        back.type = 'button';
        back.id = 'undoStep';
        back.textContent = 'Undo';
        back.addEventListener('click', () => {
            undo();
            say('Undone: your work is as it was before.');
        });
        message.append(' ', back);
    }
}

function call(name, types, args) { return maker.ccall(name, 'string', types, args); }
function callJson(name, types, args) { return JSON.parse(call(name, types, args)); }
function bytesArg(bytes) { return [bytes, bytes.length]; }

function level() { return folder.levels[selected]; }

function freshLevel(name, bytes) { return {id: nextId++, name, bytes: bytes || new Uint8Array(LEVEL_BYTES)}; }

// ---- Drawing ---------------------------------------------------------

function writeSprites() {
    for (const [name, bytes] of Object.entries(folder.sprites))
        putFile(maker, '/draw/' + name, bytes);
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
    putFile(maker, '/draw/LEVEL.LEV', bytes);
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
    drawMarks();
    showFacts(bytes);
    // For the figures (bench/web/editor_figures.mjs): when and how long.
    document.body.dataset.drawn = String(Number(document.body.dataset.drawn || 0) + 1);
    document.body.dataset.drawnAt = String(performance.now());
    document.body.dataset.drawMs = (performance.now() - started).toFixed(2);
}

// Above the game's picture, on a canvas of its own: the grid lines on
// request, the start cells (which the game draws as nothing), the selected
// block and the cell under the pointer.
function drawMarks() {
    if (!folder || folder.levels.length === 0)
        return;
    const bytes = stroke ? stroke.bytes : level().bytes;
    const marks = document.getElementById('marks').getContext('2d');
    marks.clearRect(0, 0, GRID_WIDTH, GRID_HEIGHT);
    if (document.getElementById('gridLines').checked) {
        marks.strokeStyle = 'rgba(120, 120, 120, 0.6)';
        marks.lineWidth = 1;
        marks.beginPath();
        for (let column = 1; column < COLUMNS; ++column) {
            marks.moveTo(column * CELL + 0.5, 0);
            marks.lineTo(column * CELL + 0.5, GRID_HEIGHT);
        }
        for (let row = 1; row < ROWS; ++row) {
            marks.moveTo(0, row * CELL + 0.5);
            marks.lineTo(GRID_WIDTH, row * CELL + 0.5);
        }
        marks.stroke();
    }
    // The game starts on the last start cell it reads, column by column.
    const starts = [];
    for (let column = 1; column <= COLUMNS; ++column) {
        for (let row = 1; row <= ROWS; ++row) {
            if (cellValue(bytes, column, row) === startValue)
                starts.push({column, row});
        }
    }
    marks.font = 'bold 14px sans-serif';
    marks.textAlign = 'center';
    marks.textBaseline = 'middle';
    marks.lineWidth = 2;
    starts.forEach(({column, row}, index) => {
        const counts = index === starts.length - 1;
        const left = (column - 1) * CELL;
        const top = (row - 1) * CELL;
        marks.strokeStyle = counts ? '#4af' : '#567';
        marks.fillStyle = marks.strokeStyle;
        marks.strokeRect(left + 1, top + 1, CELL - 2, CELL - 2);
        marks.fillText('S', left + CELL / 2, top + CELL / 2 + 1);
    });
    drawCheckMarks(marks);
    if (selection) {
        const {left, right, top, bottom} = corners(selection.from, selection.to);
        marks.setLineDash([4, 3]);
        marks.strokeStyle = '#fc6';
        marks.strokeRect(
            (left - 1) * CELL + 1, (top - 1) * CELL + 1, (right - left + 1) * CELL - 2, (bottom - top + 1) * CELL - 2);
        marks.setLineDash([]);
    }
    if (hovered) {
        marks.fillStyle = 'rgba(150, 200, 255, 0.3)';
        marks.fillRect((hovered.column - 1) * CELL, (hovered.row - 1) * CELL, CELL, CELL);
    }
}

let pointedCell = null;  // a finding's cell, shown after a click on it in the report

// The selected level's check on its map: the tour's path, the stones it
// flies into, the flags walled in by stones, and a finding's cell.
function drawCheckMarks(marks) {
    const known = verdicts.get(level().id);
    if (known && known.marks && document.getElementById('showCheck').checked) {
        const {path, stones, walled} = known.marks;
        if (path.length > 1) {
            marks.strokeStyle = 'rgba(90, 220, 120, 0.8)';
            marks.lineWidth = 1.5;
            marks.beginPath();
            path.forEach(([x, y], index) => {
                if (index === 0) {
                    marks.moveTo(x - CELL, y - CELL);
                } else {
                    marks.lineTo(x - CELL, y - CELL);
                }
            });
            marks.stroke();
        }
        marks.lineWidth = 2;
        marks.strokeStyle = '#f55';
        for (const [column, row] of stones) {
            const left = (column - 1) * CELL;
            const top = (row - 1) * CELL;
            marks.beginPath();
            marks.moveTo(left + 3, top + 3);
            marks.lineTo(left + CELL - 3, top + CELL - 3);
            marks.moveTo(left + CELL - 3, top + 3);
            marks.lineTo(left + 3, top + CELL - 3);
            marks.stroke();
        }
        marks.strokeStyle = '#fa3';
        for (const [column, row] of walled) {
            marks.beginPath();
            marks.arc((column - 0.5) * CELL, (row - 0.5) * CELL, CELL * 0.7, 0, 2 * Math.PI);
            marks.stroke();
        }
    }
    if (pointedCell) {
        marks.strokeStyle = '#fff';
        marks.lineWidth = 3;
        marks.strokeRect((pointedCell.column - 1) * CELL - 3, (pointedCell.row - 1) * CELL - 3, CELL + 6, CELL + 6);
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

// The grid fits its room in the window, times `zoom`; on a touch screen no
// cell is smaller than a finger's 32 CSS pixels. Beyond its room, it scrolls.
const gridBox = document.getElementById('gridBox');
let zoom = 1;
const MOST_ZOOM = 8;
const FINGER_CELL = 32;

function fitGrid() {
    const area = document.getElementById('gridArea');
    const width = area.clientWidth - 16;
    const height = Math.max(200, window.innerHeight - gridBox.getBoundingClientRect().top + window.scrollY - 120);
    let fit = Math.min(width / GRID_WIDTH, height / GRID_HEIGHT);
    // Whole scales keep every cell's pixels alike.
    if (fit >= 1)
        fit = Math.floor(fit);
    if (window.matchMedia('(pointer: coarse)').matches)
        fit = Math.max(fit, FINGER_CELL / CELL);
    grid.style.width = Math.round(GRID_WIDTH * fit * zoom) + 'px';
    gridBox.style.maxHeight = Math.round(Math.max(height, GRID_HEIGHT * fit)) + 'px';
    document.getElementById('zoomShown').textContent = Math.round(zoom * 100) + ' %';
    document.body.dataset.zoom = String(zoom);
}

function setZoom(value) {
    zoom = Math.min(MOST_ZOOM, Math.max(1, value));
    fitGrid();
}

gridBox.addEventListener('wheel', (event) => {
    if (!event.ctrlKey)
        return;
    event.preventDefault();
    setZoom(zoom * Math.exp(-event.deltaY / 400));
}, {passive: false});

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
            verdict.title = known.text;
            verdict.classList.add(known.good ? 'good' : 'bad');
        }
        // A handle to drag by finger (a touch drag on the list scrolls it).
        const handle = document.createElement('span');
        handle.className = 'handle';
        handle.textContent = '≡';
        handle.title = 'Drag to move the level in the list';
        handle.addEventListener('pointerdown', (event) => startReorder(event, index));
        item.append(handle, name, verdict);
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
    // The selected level in sight, however it came to be selected.
    const shown = levelList.children[selected];
    if (shown)
        shown.scrollIntoView({block: 'nearest'});
}

// A level dragged by its handle: dropped on the level it is over.
let reorder = null;  // {from, over}
function startReorder(event, index) {
    if (event.pointerType !== 'touch')
        return;  // the mouse drags the whole item
    event.preventDefault();
    event.target.setPointerCapture(event.pointerId);
    reorder = {from: index, over: index};
    const move = (moved) => {
        const under = document.elementFromPoint(moved.clientX, moved.clientY);
        const item = under && under.closest('#levelList li');
        for (const other of levelList.children)
            other.classList.toggle('dropTarget', other === item);
        if (item)
            reorder.over = Number(item.dataset.index);
    };
    const end = () => {
        event.target.removeEventListener('pointermove', move);
        event.target.removeEventListener('pointerup', end);
        event.target.removeEventListener('pointercancel', end);
        const {from, over} = reorder;
        reorder = null;
        moveLevel(from, over);
        for (const other of levelList.children)
            other.classList.remove('dropTarget');
    };
    event.target.addEventListener('pointermove', move);
    event.target.addEventListener('pointerup', end);
    event.target.addEventListener('pointercancel', end);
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
    changes += 1;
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
    const gone = level().name;
    changeList(() => folder.levels.splice(at, 1), Math.min(at, folder.levels.length - 2));
    say(`Deleted ${gone}.`, false, true);
}

function moveLevel(from, to) {
    if (from === to || from < 0 || from >= folder.levels.length || to < 0 || to >= folder.levels.length)
        return;
    changeList(() => {
        const [moved] = folder.levels.splice(from, 1);
        folder.levels.splice(to, 0, moved);
    }, to);
}

// {problem, warning}: the maker's rule for a level's name in this folder.
function nameProblem(name, exceptIndex) {
    const others = folder.levels.filter((entry, index) => index !== exceptIndex).map((entry) => entry.name);
    return callJson('editorNameProblem', ['string', 'string'], [name, others.join('\n')]);
}

function rename(name) {
    const {problem, warning} = nameProblem(name, selected);
    if (problem) {
        say(`"${name}": ${problem}.`, true);
        return false;
    }
    const at = selected;
    changeList(() => {
        folder.levels[at] = {...folder.levels[at], name};
    }, at);
    say(warning ? `Renamed; ${warning}.` : '');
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
            folder.spriteNames = {...state.spriteNames};
            folder.name = state.name;
            folder.gallery = state.gallery || null;
            showFolderName();
            showGallerySet();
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

// The grid's tools: what a press, a drag and a release do.
const TOOLS = [
    {id: 'pen', key: 'p', name: 'Pen', hint: 'click or drag to paint, Shift-drag for a filled rectangle'},
    {id: 'line', key: 'l', name: 'Line', hint: 'drag from one end of the line to the other'},
    {id: 'rectangle', key: 'r', name: 'Rectangle', hint: 'drag from corner to corner: the outline'},
    {id: 'box', key: 'b', name: 'Filled rectangle', hint: 'drag from corner to corner'},
    {id: 'fill', key: 'g', name: 'Fill', hint: 'click: the cell and every cell like it joined to it side by side'},
    {
        id: 'select',
        key: 'e',
        name: 'Select',
        hint: 'drag a block; Ctrl+C copies it, Ctrl+X cuts it, Delete clears it; Ctrl+V pastes it at the pointer, ' +
            'in this level or another'
    },
];
let mode = 'pen';
let hovered = null;    // the cell under the pointer
let selection = null;  // {from, to}: the selected block, corner cells
let clipboard = null;  // {columns, rows, values}: a copied block, kept from level to level

function cellAt(event) {
    const box = grid.getBoundingClientRect();
    const column = 1 + Math.floor((event.clientX - box.left) / box.width * COLUMNS);
    const row = 1 + Math.floor((event.clientY - box.top) / box.height * ROWS);
    if (column < 1 || column > COLUMNS || row < 1 || row > ROWS)
        return null;
    return {column, row};
}

function cellValue(bytes, column, row) { return bytes[cellIndex[(column - 1) * ROWS + row - 1]]; }
function paintCell(bytes, column, row, value) { bytes[cellIndex[(column - 1) * ROWS + row - 1]] = value; }

// Every cell on the way from one cell to another, so that a quick drag
// leaves no gaps and a line has no holes.
function paintLine(bytes, from, to, value) {
    const steps = Math.max(Math.abs(to.column - from.column), Math.abs(to.row - from.row));
    for (let i = 0; i <= steps; ++i) {
        const t = steps === 0 ? 0 : i / steps;
        paintCell(
            bytes, Math.round(from.column + (to.column - from.column) * t),
            Math.round(from.row + (to.row - from.row) * t), value);
    }
}

function corners(from, to) {
    return {
        left: Math.min(from.column, to.column),
        right: Math.max(from.column, to.column),
        top: Math.min(from.row, to.row),
        bottom: Math.max(from.row, to.row)
    };
}

function paintRectangle(bytes, from, to, value, outline) {
    const {left, right, top, bottom} = corners(from, to);
    for (let column = left; column <= right; ++column) {
        for (let row = top; row <= bottom; ++row) {
            if (!outline || column === left || column === right || row === top || row === bottom)
                paintCell(bytes, column, row, value);
        }
    }
}

// The cell and every cell of its value joined to it across a side.
function floodFill(bytes, from, value) {
    const old = cellValue(bytes, from.column, from.row);
    if (old === value)
        return;
    const waiting = [from];
    while (waiting.length > 0) {
        const {column, row} = waiting.pop();
        if (column < 1 || column > COLUMNS || row < 1 || row > ROWS || cellValue(bytes, column, row) !== old)
            continue;
        paintCell(bytes, column, row, value);
        waiting.push(
            {column: column + 1, row}, {column: column - 1, row}, {column, row: row + 1}, {column, row: row - 1});
    }
}

// A level has one start: painting a start moves it there.
function keepOneStart(bytes, at) {
    for (let column = 1; column <= COLUMNS; ++column) {
        for (let row = 1; row <= ROWS; ++row) {
            if (cellValue(bytes, column, row) === startValue && (column !== at.column || row !== at.row))
                paintCell(bytes, column, row, 0);
        }
    }
}

// The selected level's cells changed by `change` (given a copy), as one step.
function editCells(change) {
    const entry = level();
    const after = entry.bytes.slice();
    change(after);
    if (after.every((value, index) => value === entry.bytes[index]))
        return;
    folder.levels[selected] = {...entry, bytes: after};
    record({kind: 'cells', id: entry.id, before: entry.bytes, after});
    forgetVerdicts();
    scheduleDraw();
    keep();
}

// What the stroke under way paints, from its first cell to `cell`.
function strokeTo(cell) {
    const {kind, from, value} = stroke;
    if (kind === 'pen') {
        paintLine(stroke.bytes, stroke.last, cell, value);
        if (value === startValue)
            keepOneStart(stroke.bytes, cell);
    } else {
        stroke.bytes = stroke.before.slice();
        if (kind === 'line') {
            paintLine(stroke.bytes, from, cell, value);
        } else {
            paintRectangle(stroke.bytes, from, cell, value, kind === 'rectangle');
        }
    }
    stroke.last = cell;
}

// Two fingers on the grid zoom and pan; a finger alone paints.
const touches = new Map();  // pointerId -> {x, y}
let pinch = null;           // {distance, zoom, x, y}

function pinchState() {
    const [a, b] = [...touches.values()];
    return {distance: Math.hypot(a.x - b.x, a.y - b.y), x: (a.x + b.x) / 2, y: (a.y + b.y) / 2};
}

grid.addEventListener('contextmenu', (event) => event.preventDefault());
grid.addEventListener('pointerdown', (event) => {
    if (event.pointerType === 'touch') {
        touches.set(event.pointerId, {x: event.clientX, y: event.clientY});
        if (touches.size === 2) {
            // The second finger: what the first began is no paint.
            stroke = null;
            scheduleDraw();
            pinch = {...pinchState(), zoom};
            return;
        }
        if (touches.size > 2)
            return;
    }
    const cell = cellAt(event);
    if (!cell || stroke || (event.button !== 0 && event.button !== 2))
        return;
    event.preventDefault();
    grid.setPointerCapture(event.pointerId);
    const value = event.button === 2 ? 0 : tool;
    if (mode === 'fill') {
        editCells((bytes) => floodFill(bytes, cell, value));
        return;
    }
    if (mode === 'select') {
        selection = {from: cell, to: cell, dragging: true};
        drawMarks();
        return;
    }
    const kind = mode === 'pen' && event.shiftKey ? 'box' : mode;
    const before = level().bytes;
    stroke = {kind, before, bytes: before.slice(), value, from: cell, last: cell};
    strokeTo(cell);
    scheduleDraw();
});
grid.addEventListener('pointermove', (event) => {
    if (touches.has(event.pointerId)) {
        touches.set(event.pointerId, {x: event.clientX, y: event.clientY});
        if (pinch && touches.size === 2) {
            const now = pinchState();
            setZoom(pinch.zoom * now.distance / pinch.distance);
            gridBox.scrollLeft -= now.x - pinch.x;
            gridBox.scrollTop -= now.y - pinch.y;
            pinch = {...now, zoom: pinch.zoom * now.distance / pinch.distance};
            pinch.distance = now.distance;
            return;
        }
    }
    const cell = cellAt(event);
    document.getElementById('cell').textContent = cell ? `column ${cell.column}, row ${cell.row}` : '\u00a0';
    if (cell?.column !== hovered?.column || cell?.row !== hovered?.row) {
        hovered = cell;
        drawMarks();
    }
    if (!cell)
        return;
    if (selection && selection.dragging) {
        selection.to = cell;
        drawMarks();
        return;
    }
    if (!stroke)
        return;
    strokeTo(cell);
    scheduleDraw();
});
function endStroke(event) {
    if (event && touches.delete(event.pointerId) && touches.size < 2)
        pinch = null;
    if (selection)
        selection.dragging = false;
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
// A finger lifted away from the grid is no longer on it.
for (const type of ['pointerup', 'pointercancel']) {
    window.addEventListener(type, (event) => {
        if (touches.delete(event.pointerId) && touches.size < 2)
            pinch = null;
    });
}
grid.addEventListener('pointerleave', () => {
    document.getElementById('cell').textContent = '\u00a0';
    hovered = null;
    drawMarks();
});

// ---- Blocks and the whole level ----------------------------------------

function copySelection() {
    if (!selection)
        return false;
    const {left, right, top, bottom} = corners(selection.from, selection.to);
    const values = [];
    for (let column = left; column <= right; ++column) {
        for (let row = top; row <= bottom; ++row)
            values.push(cellValue(level().bytes, column, row));
    }
    clipboard = {columns: right - left + 1, rows: bottom - top + 1, values};
    return true;
}

function clearSelection() {
    if (!selection)
        return;
    editCells((bytes) => paintRectangle(bytes, selection.from, selection.to, 0, false));
}

// The copied block with its top left corner at the pointer's cell (else at
// the selection's), cut off at the level's edge; the block then selected.
function paste() {
    if (!clipboard)
        return;
    const at = hovered || (selection ? corners(selection.from, selection.to) : null);
    const left = at ? at.column ?? at.left : 1;
    const top = at ? at.row ?? at.top : 1;
    editCells((bytes) => {
        let i = 0;
        for (let column = left; column < left + clipboard.columns; ++column) {
            for (let row = top; row < top + clipboard.rows; ++row, ++i) {
                if (column <= COLUMNS && row <= ROWS)
                    paintCell(bytes, column, row, clipboard.values[i]);
            }
        }
    });
    selection = {
        from: {column: left, row: top},
        to: {column: Math.min(COLUMNS, left + clipboard.columns - 1), row: Math.min(ROWS, top + clipboard.rows - 1)}
    };
    drawMarks();
}

// The whole level mirrored, or shifted by a cell (what leaves one edge comes
// in at the other, so that nothing is lost).
function transformLevel(where) {
    editCells((bytes) => {
        const before = bytes.slice();
        for (let column = 1; column <= COLUMNS; ++column) {
            for (let row = 1; row <= ROWS; ++row) {
                const [fromColumn, fromRow] = where(column, row);
                paintCell(bytes, column, row, cellValue(before, fromColumn, fromRow));
            }
        }
    });
}
const wrap = (value, size) => ((value - 1 + size) % size) + 1;
const TRANSFORMS = {
    mirrorAcross: (column, row) => [COLUMNS + 1 - column, row],
    mirrorDown: (column, row) => [column, ROWS + 1 - row],
    shiftLeft: (column, row) => [wrap(column + 1, COLUMNS), row],
    shiftRight: (column, row) => [wrap(column - 1, COLUMNS), row],
    shiftUp: (column, row) => [column, wrap(row + 1, ROWS)],
    shiftDown: (column, row) => [column, wrap(row - 1, ROWS)],
};

// ---- Palette and tools -------------------------------------------------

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
    const tools = document.getElementById('tools');
    tools.replaceChildren(...TOOLS.map((entry) => {
        const choice = document.createElement('button');
        choice.type = 'button';
        choice.dataset.tool = entry.id;
        choice.title = `${entry.name} (key ${entry.key.toUpperCase()}): ${entry.hint}`;
        choice.innerHTML = `<kbd></kbd> `;
        choice.firstChild.textContent = entry.key.toUpperCase();
        choice.append(entry.name);
        choice.addEventListener('click', () => chooseTool(entry.id));
        return choice;
    }));
    chooseTool(mode);
}

function choose(value) {
    tool = value;
    for (const choice of document.querySelectorAll('#palette button')) {
        choice.setAttribute('aria-pressed', String(Number(choice.dataset.value) === value));
    }
}

function chooseTool(id) {
    mode = id;
    if (id !== 'select' && selection) {
        selection = null;
        drawMarks();
    }
    for (const choice of document.querySelectorAll('#tools button'))
        choice.setAttribute('aria-pressed', String(choice.dataset.tool === id));
    const chosen = TOOLS.find((entry) => entry.id === id);
    document.getElementById('hint').textContent = `${chosen.name}: ${chosen.hint}. Right button: the same with empty.`;
}

document.addEventListener('keydown', (event) => {
    if (!folder || !playOverlay.hidden)
        return;
    const typing = event.target instanceof HTMLInputElement && event.target.type === 'text';
    const key = event.key.toLowerCase();
    if ((event.ctrlKey || event.metaKey) && !event.altKey && ['z', 'y', 'c', 'x', 'v'].includes(key)) {
        if (typing)
            return;
        event.preventDefault();
        if (key === 'c') {
            copySelection();
        } else if (key === 'x') {
            if (copySelection())
                clearSelection();
        } else if (key === 'v') {
            paste();
        } else if (key === 'y' || event.shiftKey) {
            redo();
        } else {
            undo();
        }
        return;
    }
    if (typing || event.ctrlKey || event.metaKey || event.altKey)
        return;
    if ((event.key === 'Delete' || event.key === 'Backspace') && selection) {
        event.preventDefault();
        clearSelection();
        return;
    }
    if (event.key === 'Escape' && selection) {
        selection = null;
        drawMarks();
        return;
    }
    if (event.key === '?') {
        toggleHelp();
        return;
    }
    const chosenTool = TOOLS.find((entry) => entry.key === key);
    if (chosenTool) {
        chooseTool(chosenTool.id);
        return;
    }
    const index = legend.findIndex((entry, at) => event.key === String(at + 1) || key === entry.symbol.toLowerCase());
    if (index >= 0)
        choose(legend[index].value);
});

// ---- Sprites ---------------------------------------------------------

function spritePixels(bytes) { return callJson('editorSpritePixels', ['array', 'number'], bytesArg(bytes)); }

function drawSprite(canvas, bytes, scale) { drawPixels(canvas, spritePixels(bytes), scale); }

// pixels[y * 20 + x]: 1 white, 0 black.
function drawPixels(canvas, pixels, scale) {
    const context = canvas.getContext('2d', {alpha: false});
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
    document.getElementById('spriteName').textContent = `${name}: ${draws}.`;
}

// The sprite's pen: the colour it paints ('flip': the other one of the
// first pixel pressed), and whether a press fills.
let spritePen = 'flip';
let spriteFill = false;
let spriteStroke = null;  // {before, pixels, colour, last}

function spritePixelAt(event) {
    const box = spriteLarge.getBoundingClientRect();
    const x = Math.floor((event.clientX - box.left) / box.width * SPRITE_SIDE);
    const y = Math.floor((event.clientY - box.top) / box.height * SPRITE_SIDE);
    return x < 0 || x >= SPRITE_SIDE || y < 0 || y >= SPRITE_SIDE ? null : {x, y};
}

function fillPixels(pixels, from, colour) {
    const old = pixels[from.y * SPRITE_SIDE + from.x];
    if (old === colour)
        return;
    const waiting = [from];
    while (waiting.length > 0) {
        const {x, y} = waiting.pop();
        if (x < 0 || x >= SPRITE_SIDE || y < 0 || y >= SPRITE_SIDE || pixels[y * SPRITE_SIDE + x] !== old)
            continue;
        pixels[y * SPRITE_SIDE + x] = colour;
        waiting.push({x: x + 1, y}, {x: x - 1, y}, {x, y: y + 1}, {x, y: y - 1});
    }
}

function penTo(pixel) {
    const {last, pixels, colour} = spriteStroke;
    const steps = Math.max(Math.abs(pixel.x - last.x), Math.abs(pixel.y - last.y));
    for (let i = 0; i <= steps; ++i) {
        const t = steps === 0 ? 0 : i / steps;
        pixels[Math.round(last.y + (pixel.y - last.y) * t) * SPRITE_SIDE + Math.round(last.x + (pixel.x - last.x) * t)] =
            colour;
    }
    spriteStroke.last = pixel;
    drawPixels(spriteLarge, pixels, SPRITE_SCALE);
}

// A stroke, or a fill, is one step: the file is made once, at its end.
function endSpriteStroke() {
    if (!spriteStroke)
        return;
    const {before, pixels} = spriteStroke;
    spriteStroke = null;
    let picture = '';
    for (let y = 0; y < SPRITE_SIDE; ++y) {
        for (let x = 0; x < SPRITE_SIDE; ++x)
            picture += pixels[y * SPRITE_SIDE + x] ? '#' : '.';
        picture += '\n';
    }
    const after = Uint8Array.from(callJson('editorSpriteFile', ['string'], [picture]));
    if (after.every((value, index) => value === before[index])) {
        showSprite(spriteShown);
        return;
    }
    folder.sprites[spriteShown] = after;
    record({kind: 'sprite', name: spriteShown, before, after});
    forgetVerdicts();
    writeSprites();
    showSprite(spriteShown);
    showSpriteButtons();
    scheduleDraw();
    keep();
}

function chooseSpritePen(pen, fill) {
    spritePen = pen;
    spriteFill = fill;
    for (const choice of document.querySelectorAll('#spritePens button')) {
        const pressed = choice.dataset.pen === 'fill' ? fill : choice.dataset.pen === pen;
        choice.setAttribute('aria-pressed', String(pressed));
    }
}

spriteLarge.addEventListener('pointerdown', (event) => {
    const pixel = spritePixelAt(event);
    if (!pixel || spriteStroke)
        return;
    event.preventDefault();
    spriteLarge.setPointerCapture(event.pointerId);
    const before = folder.sprites[spriteShown];
    const pixels = spritePixels(before);
    const pressed = pixels[pixel.y * SPRITE_SIDE + pixel.x];
    const colour = spritePen === 'flip' ? 1 - pressed : spritePen === 'white' ? 1 : 0;
    spriteStroke = {before, pixels, colour, last: pixel};
    if (spriteFill) {
        fillPixels(pixels, pixel, colour);
        endSpriteStroke();
        return;
    }
    penTo(pixel);
});
spriteLarge.addEventListener('pointermove', (event) => {
    const pixel = spritePixelAt(event);
    if (spriteStroke && pixel)
        penTo(pixel);
});
spriteLarge.addEventListener('pointerup', endSpriteStroke);
spriteLarge.addEventListener('pointercancel', endSpriteStroke);
for (const choice of document.querySelectorAll('#spritePens button')) {
    choice.addEventListener('click', () => {
        if (choice.dataset.pen === 'fill') {
            chooseSpritePen(spritePen, !spriteFill);
        } else {
            chooseSpritePen(choice.dataset.pen, spriteFill);
        }
    });
}

// ---- Keeping the work ------------------------------------------------

let storage = null;  // editor_storage.js's, once the module is loaded

// Written after every change: a reload or a crash finds the work as it was,
// and its last undo steps.
function keep() {
    storage?.keep({
        levels: folder.levels.map((entry) => ({id: entry.id, name: entry.name, bytes: entry.bytes})),
        sprites: {...folder.sprites},
        spriteNames: {...folder.spriteNames},
        name: folder.name,
        gallery: folder.gallery || null,
        selected,
        nextId,
        undo: undoStack.slice(-KEPT_STEPS),
        redo: redoStack.slice(-KEPT_STEPS),
    });
}

// The work as the kept record holds it (a record without level ids, from
// before they were kept, comes without its undo steps), or a new folder.
function showKept(kept, campaignSprites, campaignNames) {
    stroke = null;
    undoStack.length = 0;
    redoStack.length = 0;
    if (kept && kept.levels && kept.levels.length > 0) {
        const withIds = kept.levels.every((entry) => Number.isInteger(entry.id));
        const levels = kept.levels.map(
            (entry) =>
                withIds ? {id: entry.id, name: entry.name, bytes: entry.bytes} : freshLevel(entry.name, entry.bytes));
        folder = {
            levels,
            sprites: {...campaignSprites, ...kept.sprites},
            spriteNames: {...campaignNames, ...kept.spriteNames},
            name: kept.name || NEW_FOLDER_NAME,
            gallery: kept.gallery || null
        };
        nextId = Math.max(nextId, kept.nextId || 0, ...levels.map((entry) => entry.id + 1));
        selected = Math.min(kept.selected || 0, levels.length - 1);
        if (withIds) {
            undoStack.push(...(kept.undo || []));
            redoStack.push(...(kept.redo || []));
        }
    } else {
        folder = {
            levels: [freshLevel('LEVEL01.LEV')],
            sprites: campaignSprites,
            spriteNames: campaignNames,
            name: NEW_FOLDER_NAME
        };
        selected = 0;
    }
    verdicts = new Map();
    showFolderName();
    showGallerySet();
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
        return {
            zip: new Uint8Array(await zips[0].file.arrayBuffer()),
            zipName: zips[0].path,
            skipped: [],
            name: zips[0].path.split('/').pop().replace(/\.zip$/i, '')
        };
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
    const relative = entries.length > 0 ? entries[0].file.webkitRelativePath || '' : '';
    return {files, skipped, zip: false, name: relative.includes('/') ? relative.split('/')[0] : ''};
}

// A game folder in the module's memory, read as the game reads it. The
// sprites it lacks are the editor's own, under the names they had.
function readFolder(root) {
    const opened = callJson('editorOpenFolder', ['string'], [root]);
    const levels = opened.levels.map((entry) => freshLevel(entry.name, Uint8Array.from(entry.bytes)));
    const sprites = {...folder.sprites};
    const spriteNames = {...folder.spriteNames};
    for (const sprite of opened.sprites) {
        sprites[sprite.name] = Uint8Array.from(sprite.bytes);
        spriteNames[sprite.name] = sprite.file;
    }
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
    return {levels, sprites, spriteNames, notes, list: opened.list, spritesFound};
}

function snapshotFolder() {
    return {
        levels: snapshotLevels(),
        sprites: {...folder.sprites},
        spriteNames: {...folder.spriteNames},
        name: folder.name,
        gallery: folder.gallery || null,
        selected
    };
}

// The folder changed whole (opened, new, files added), as one step that the
// message's Undo takes back.
function changeFolder(change, selectAfter) {
    const before = snapshotFolder();
    change();
    if (folder.levels.length > mostLevels)
        folder.levels.length = mostLevels;
    selected = Math.min(selectAfter, folder.levels.length - 1);
    record({kind: 'folder', before, after: snapshotFolder()});
    forgetVerdicts();
    showFolderName();
    showGallerySet();
    writeSprites();
    showSpriteButtons();
    showSprite(spriteShown);
    select(selected);
    keep();
}

// Loose files join the folder: their levels after the selected one (a
// level of the same name takes the new bytes), their sprites' pixels in
// place of the folder's, under the folder's names.
function addFiles(opened) {
    let last = selected;
    changeFolder(() => {
        folder.sprites = opened.sprites;
        let at = selected + 1;
        for (const entry of opened.levels) {
            const same = folder.levels.findIndex((other) => other.name.toUpperCase() === entry.name.toUpperCase());
            if (same >= 0) {
                folder.levels[same] = {...folder.levels[same], bytes: entry.bytes};
                last = same;
            } else {
                folder.levels.splice(at, 0, entry);
                last = at++;
            }
        }
    }, selected);
    select(last);
}

async function openEntries(entries, what, loose) {
    const started = performance.now();
    try {
        await openPicked(entries, what, loose);
    } finally {
        // For the figures (bench/web/zip_figures.mjs): how long the opening took.
        document.body.dataset.openMs = (performance.now() - started).toFixed(1);
        document.body.dataset.opened = String(Number(document.body.dataset.opened || 0) + 1);
    }
}

async function openPicked(entries, what, loose) {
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
            read.name = unzipped.top || read.name;
        } else {
            writeTree(maker, root, read.files);
        }
        // The zip's or the picked folder's name, where it can name a saved one.
        const name =
            read.name && !call('editorFolderNameProblem', ['string'], [read.name]) ? read.name : NEW_FOLDER_NAME;
        const opened = readFolder(root);
        opened.notes.push(...read.skipped);
        const notes = opened.notes.length ? ' ' + opened.notes.join('; ') + '.' : '';
        // Loose files without a list are pieces of the folder shown.
        if (loose && !read.zip && !opened.list) {
            if (opened.levels.length === 0 && !opened.spritesFound) {
                say(`Not opened: ${opened.notes.join('; ') || 'no level or sprite in it'}. Your work is as it was.`,
                    true);
                return;
            }
            addFiles(opened);
            say(`Added ${what} to the folder: ` +
                    (opened.levels.length ? counted(opened.levels.length, 'level') : 'sprites') + '.' + notes,
                opened.notes.length > 0, true);
            return;
        }
        if (opened.levels.length === 0 && !opened.spritesFound && opened.notes.length > 0) {
            say(`Not opened: ${opened.notes.join('; ')}. Your work is as it was.`, true);
        } else if (opened.levels.length === 0 && !opened.spritesFound) {
            say(`${what}: no level in it (a LEV.INI, its levels, or text maps). Your work is as it was.`, true);
        } else if (opened.levels.length === 0) {
            changeFolder(() => {
                folder.sprites = opened.sprites;
            }, selected);
            say(`Opened ${what}: sprites.` + notes, opened.notes.length > 0, true);
        } else {
            changeFolder(() => {
                folder = {levels: opened.levels, sprites: opened.sprites, spriteNames: opened.spriteNames, name};
            }, 0);
            say(`Opened ${what}: ${counted(opened.levels.length, 'level')}.` + notes, opened.notes.length > 0, true);
        }
    } catch (failure) {
        console.error(failure);
        say(`Not opened: ${failure.message || failure}. Your work is as it was.`, true);
    } finally {
        removeTree(maker, root);
    }
}

// The campaign's sprites under the campaign's names, and one empty level.
function newFolder() {
    const campaign = readFolder('/campaign');
    changeFolder(() => {
        folder = {
            levels: [freshLevel('LEVEL01.LEV')],
            sprites: campaign.sprites,
            spriteNames: campaign.spriteNames,
            name: NEW_FOLDER_NAME
        };
    }, 0);
    say('A new folder: the campaign\'s sprites and one empty level.', false, true);
}

// ---- The folder's name -------------------------------------------------

const folderName = document.getElementById('folderName');
function showFolderName() { folderName.value = folder.name; }

// The zip's top folder, as the maker names it.
function renameFolder(name) {
    const problem = call('editorFolderNameProblem', ['string'], [name]);
    if (problem) {
        say(`The folder's name "${name}": ${problem}.`, true);
        showFolderName();
        return;
    }
    if (name === folder.name)
        return;
    changeFolder(() => {
        folder.name = name;
    }, selected);
    say('');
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
        files.push({path: folder.spriteNames[sprite.name], bytes: folder.sprites[sprite.name]});
    return files;
}

// The folder as a zip of one folder of its name: unpacked beside another
// copy of it, it replaces that copy's files name for name. Saved, and
// published as it is.
function folderZip() {
    const files = {};
    const top = folder.name + '/';
    for (const file of gameFiles(folder.levels))
        files[top + file.path] = file.bytes;
    if (document.getElementById('withMaps').checked) {
        const text = new TextEncoder();
        for (const entry of folder.levels) {
            const stem = entry.name.replace(/\\/g, '/').replace(/\.[^./]*$/, '');
            files[top + 'maps/' + stem + '.txt'] =
                text.encode(call('editorMapText', ['array', 'number'], bytesArg(entry.bytes)));
        }
        for (const sprite of spriteFiles) {
            const bytes = folder.sprites[sprite.name];
            files[top + 'maps/' + sprite.name.replace(/\.spr$/i, '') + '.txt'] =
                text.encode(call('editorPictureText', ['array', 'number'], bytesArg(bytes)));
        }
    }
    return fflate.zipSync(files, {level: 6, mtime: new Date(1980, 0, 1)});
}

function saveZip() {
    const zip = folderZip();
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([zip], {type: 'application/zip'}));
    link.download = folder.name + '.zip';
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 10000);
    say(`Saved ${counted(folder.levels.length, 'level')} as ${link.download}, in its folder ${folder.name}.`);
}

// ---- The gallery -------------------------------------------------------

// The set the folder came from or was published as ({id, title}), linked
// from the header.
function showGallerySet() {
    const link = document.getElementById('fromGallery');
    link.hidden = !folder.gallery;
    if (folder.gallery) {
        link.href = setPage(folder.gallery.id);
        link.textContent = `the set "${folder.gallery.title}" in the gallery`;
    }
}

let openPublish = null;
function publishFolder() {
    if (folder.levels.length === 0)
        return;
    openPublish = openPublish || publishDialog();
    openPublish({
        zip: folderZip,
        name: folder.name,
        gallery: folder.gallery ? folder.gallery.id : null,
        published(id) {
            folder.gallery = {id, title: (makerKeys()[id] || {}).title || folder.name};
            showGallerySet();
            keep();
        },
    });
}

// editor.html#gallery=ID: a copy of the gallery's set in place of the work
// (the message's Undo takes it back), opened as a picked zip is.
async function openFromGallery(id) {
    history.replaceState(null, '', location.pathname);
    say('Fetching the set from the gallery…');
    const set = await galleryRequest('/' + id);
    let zip = null;
    if (set.status === 200) {
        try {
            const response = await fetch(`${GALLERY_API}/${id}/files.zip`);
            if (response.ok)
                zip = await response.arrayBuffer();
            else
                set.body.reason =
                    (await response.json().catch(() => ({}))).reason || `the gallery answered ${response.status}`;
        } catch (failure) {
            set.body.reason = failure.message;
        }
    }
    if (!zip) {
        say(`Not opened: the gallery's set ${id}: ${set.body.reason}. Your work is as it was.`, true);
        return;
    }
    // The folder's name from the title, where the title can name one.
    const stem = set.body.title.replace(/[^A-Za-z0-9_-]+/g, '-').replace(/^-+|-+$/g, '').slice(0, 40);
    const name = stem && !call('editorFolderNameProblem', ['string'], [stem]) ? stem : NEW_FOLDER_NAME;
    const before = folder;
    await openEntries(
        [{path: name + '.zip', file: new File([zip], name + '.zip')}], `"${set.body.title}" from the gallery`);
    if (folder === before)
        return;
    folder.gallery = {id: Number(id), title: set.body.title};
    showGallerySet();
    keep();
    message.append(' ', element('a', {href: setPage(id)}, 'Back to the set'));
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
    if (event.origin === location.origin && event.data && event.data.quendrafel === 'tourFrame') {
        document.getElementById('tourFrame').textContent = `frame ${event.data.frame}`;
        document.body.dataset.tourFrame = String(event.data.frame);
        return;
    }
    if (event.origin !== location.origin || !event.data || event.data.quendrafel !== 'ended')
        return;
    playOverlay.hidden = true;
    document.body.dataset.playing = 'no';
    if (event.data.report)
        say('The game stopped: ' + event.data.report, true);
    grid.focus();
});

// `what` says what is played, above the game.
async function play(levels, demo, what) {
    document.body.dataset.playing = 'starting';
    document.getElementById('playing').textContent = what + ' Escape returns to the editor.';
    document.getElementById('tourControls').hidden = !demo;
    document.getElementById('tourFrame').textContent = 'frame 0';
    document.body.dataset.tourFrame = '0';
    showTourSpeed(1);
    playOverlay.hidden = false;
    await gamePage();
    // The game page reads picked files as the browser gives them: as blobs.
    const files = gameFiles(levels).map((file) => ({path: file.path, file: new Blob([file.bytes])}));
    gameFrame.contentWindow.postMessage({quendrafel: 'play', files, demo}, location.origin);
    gameFrame.focus();
    gameFrame.contentWindow.focus();
    document.body.dataset.playing = 'yes';
}

// The tour's pace: times the game's, 0 stopped (Step plays one frame).
function showTourSpeed(speed) {
    for (const choice of document.querySelectorAll('#tourControls button[data-speed]'))
        choice.setAttribute('aria-pressed', String(Number(choice.dataset.speed) === speed));
}

function tourPace(speed) {
    showTourSpeed(speed);
    gameFrame.contentWindow.postMessage({quendrafel: 'tourPace', speed}, location.origin);
    gameFrame.focus();
}

for (const choice of document.querySelectorAll('#tourControls button[data-speed]'))
    choice.addEventListener('click', () => tourPace(Number(choice.dataset.speed)));
document.getElementById('tourStep').addEventListener('click', () => {
    tourPace(0);
    gameFrame.contentWindow.postMessage({quendrafel: 'tourStep'}, location.origin);
});

// ---- Checking --------------------------------------------------------

// The report, each cell it names a link that shows the cell on the map.
function showReport() {
    const known = folder.levels.length > 0 && verdicts.get(level().id);
    const report = document.getElementById('report');
    pointedCell = null;
    const text = known ? known.report : '';
    const parts = [];
    let at = 0;
    for (const match of text.matchAll(/column (\d+), row (\d+)/g)) {
        parts.push(text.slice(at, match.index));
        const link = document.createElement('a');
        link.href = '#';
        link.className = 'cell';
        link.textContent = match[0];
        const cell = {column: Number(match[1]), row: Number(match[2])};
        link.addEventListener('click', (event) => {
            event.preventDefault();
            pointedCell = cell;
            drawMarks();
        });
        parts.push(link);
        at = match.index + match[0].length;
    }
    parts.push(text.slice(at));
    report.replaceChildren(...parts);
}

// The check runs in a worker of its own (editor_worker.js), which keeps the
// levels' reports from one check to the next; Cancel ends it.
let checkWorker = null;
let checking = null;  // the check under way: {started, levels, changes}
let changes = 0;      // every change of the folder counts one

function showChecking(on) {
    document.getElementById('check').disabled = on;
    document.getElementById('cancelCheck').style.visibility = on ? 'visible' : 'hidden';
    document.body.dataset.checking = on ? 'yes' : 'no';
}

// One job of the worker at a time: `progress` hears of each level decided,
// `done` gets the answer. False while another job runs.
function askWorker(message, progress, done) {
    if (checking)
        return false;
    if (!checkWorker) {
        checkWorker = new Worker('editor_worker.js');
        checkWorker.onerror = (event) => {
            event.preventDefault();
            checkWorker.terminate();
            checkWorker = null;
            checking = null;
            showChecking(false);
            say('The check could not run: ' + (event.message || 'its worker failed') + '.', true);
        };
    }
    checking = {started: performance.now(), changes};
    showChecking(true);
    checkWorker.onmessage = (event) => {
        if (event.data.progress) {
            progress(event.data.progress);
            return;
        }
        const run = checking;
        checking = null;
        showChecking(false);
        if (event.data.failed) {
            say('Not checked: ' + event.data.failed, true);
        } else if (run.changes !== changes) {
            say('The folder changed during the check: its verdicts are no longer the folder\'s. Check again.', true);
        } else {
            done(event.data, run);
        }
        document.body.dataset.checks = String(Number(document.body.dataset.checks || 0) + 1);
    };
    checkWorker.postMessage(message);
    return true;
}

function check() {
    const levels = folder.levels.slice();
    const asked = askWorker(
        {files: gameFiles(levels)},
        ({done, fresh}) =>
            say(`Checking: ${done} of ${counted(levels.length, 'level')} decided (${fresh} afresh, ` +
                `${done - fresh} as before)…`),
        (answer, run) => {
            showVerdicts(levels, answer.checked);
            document.body.dataset.checkMs = String(Math.round(performance.now() - run.started));
            document.body.dataset.checkFresh = String(answer.checked.fresh);
        });
    if (asked)
        say(`Checking ${counted(levels.length, 'level')}…`);
}

// The worker ends, and with it the reports it kept: the next check starts afresh.
function cancelCheck() {
    if (!checking)
        return;
    checkWorker.terminate();
    checkWorker = null;
    checking = null;
    showChecking(false);
    say('The check was cancelled.');
}

function showVerdicts(levels, checked) {
    if (checked.error) {
        say('Not checked: ' + checked.error, true);
        return;
    }
    verdicts = new Map();
    checked.levels.forEach((entry, index) => {
        if (index < levels.length)
            verdicts.set(
                levels[index].id, {text: entry.verdict, good: entry.passes, report: entry.report, marks: entry.marks});
    });
    const passing = checked.levels.filter((entry) => entry.passes).length;
    showList();
    showReport();
    drawMarks();
    say(`Checked: ${passing} of ${counted(checked.levels.length, 'level')} pass; ${checked.campaign.join('; ')}.` +
            (checked.findings.length ? ' ' + checked.findings.join(' ') : ''),
        passing < checked.levels.length || !checked.winnable);
}

// The level's tour, as the checker flies it, replayed in the game.
// The level's tour, found in the check's worker (at once when a check
// already decided the level alone, as the first of a list).
function showTour() {
    const levels = [level()];
    const asked = askWorker({files: gameFiles(levels), tour: true}, () => {}, (answer) => {
        if (answer.toured.error) {
            say('No tour: ' + answer.toured.error, true);
            return;
        }
        say('');
        play(levels, answer.toured.demo, `The checker's tour of ${levels[0].name}, played by the game.`);
    });
    say(asked ? `Finding the tour of ${levels[0].name}…` : 'The check is under way: wait for it, or Cancel it.');
}

// ---- Help ------------------------------------------------------------

function toggleHelp() {
    const help = document.getElementById('helpPanel');
    help.hidden = !help.hidden;
    document.getElementById('help').setAttribute('aria-expanded', String(!help.hidden));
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
    maker.ccall('editorPutCampaign', null, [], []);
    tool = legend[1].value;
    startValue = legend.find((entry) => entry.symbol === 'S').value;
    const campaign = readFolder('/campaign');
    spriteShown = spriteFiles[0].name;
    showPalette();
    // The kept work, whether this tab owns it or shows another tab's.
    await new Promise((resolve) => {
        const show = (kept) => {
            showKept(kept, campaign.sprites, campaign.spriteNames);
            resolve();
        };
        storage = keptWorkStorage({onOwned: show, onLost: show});
    });
    const fromGallery = /^#gallery=(\d+)$/.exec(location.hash);
    if (fromGallery)
        await openFromGallery(fromGallery[1]);
    document.body.dataset.readyMs = String(Math.round(performance.now()));
    document.body.dataset.ready = 'yes';
}

// The campaign's sprites before the module has a folder of its own.
folder = {
    levels: [],
    sprites: {},
    spriteNames: {},
    name: NEW_FOLDER_NAME
};

const folderPicker = document.getElementById('folderPicker');
const filePicker = document.getElementById('filePicker');
button('newFolder', newFolder);
button('openFolder', () => folderPicker.click());
button('openFiles', () => filePicker.click());
button('saveZip', saveZip);
button('publishButton', publishFolder);
button('addLevel', () => addLevel());
button('duplicateLevel', () => addLevel(level().bytes.slice()));
button('deleteLevel', deleteLevel);
button('levelUp', () => moveLevel(selected, selected - 1));
button('levelDown', () => moveLevel(selected, selected + 1));
button('playLevel', () => play([level()], undefined, `Playing ${level().name} alone.`));
button('playFrom', () => {
    const after = folder.levels.length - selected - 1;
    play(
        folder.levels.slice(selected), undefined,
        `Playing from ${level().name}: this level and the ${counted(after, 'level')} after it, as one game.`);
});
button('check', check);
button('undo', undo);
button('redo', redo);
button('zoomIn', () => setZoom(zoom * 1.25));
button('zoomOut', () => setZoom(zoom / 1.25));
button('zoomFit', () => setZoom(1));
button('help', () => toggleHelp());
for (const name of Object.keys(TRANSFORMS))
    button(name, () => transformLevel(TRANSFORMS[name]));
document.getElementById('gridLines').addEventListener('change', drawMarks);
document.getElementById('showCheck').addEventListener('change', drawMarks);
button('cancelCheck', cancelCheck);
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
                                   `${entries.length} files`,
        picker === filePicker));
folderName.addEventListener('change', () => renameFolder(folderName.value));
window.addEventListener('resize', fitGrid);
start().catch((failure) => {
    console.error(failure);
    say('The editor could not start: ' + failure.message, true);
});
})();
