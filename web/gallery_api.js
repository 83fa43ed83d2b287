// What the gallery's page (gallery.js), the editor's Publish (publish.js) and
// the game page's sets (gallery_play.js) share: the server's JSON API, the
// makers' keys kept in this browser, and elements built from user text as
// text nodes only. A plain script, so its functions are global.
'use strict';

const GALLERY_API = '/api/sets';
// Each set published from this browser: {id: {key, title}}. The key is the
// maker's, handed out once by the server; with it the maker publishes a new
// version of the set or withdraws it.
const MAKER_KEYS = 'quendrafel-gallery-keys';

function makerKeys() {
    try {
        const kept = JSON.parse(localStorage.getItem(MAKER_KEYS) || '{}');
        return kept && typeof kept === 'object' ? kept : {};
    } catch (failure) {
        return {};  // storage turned off or the record spoilt: no keys
    }
}

// True when the key is kept.
function keepMakerKey(id, key, title) {
    const kept = makerKeys();
    kept[id] = {key, title};
    try {
        localStorage.setItem(MAKER_KEYS, JSON.stringify(kept));
        return true;
    } catch (failure) {
        return false;
    }
}

function makerKeyOf(id) {
    const entry = makerKeys()[id];
    return entry && typeof entry.key === 'string' ? entry.key : null;
}

// Any key of this browser's maker: new sets are published under it, so that
// they share their maker.
function anyMakerKey() {
    for (const entry of Object.values(makerKeys())) {
        if (entry && typeof entry.key === 'string')
            return entry.key;
    }
    return null;
}

// An element with attributes (props) and children, each child a node or a
// text, which becomes a text node: user text never becomes HTML.
function element(tag, props, ...children) {
    const made = document.createElement(tag);
    for (const [name, value] of Object.entries(props || {})) {
        if (name === 'className')
            made.className = value;
        else if (name.startsWith('on'))
            made.addEventListener(name.slice(2), value);
        else
            made.setAttribute(name, value);
    }
    for (const child of children) {
        if (child !== null && child !== undefined)
            made.append(typeof child === 'string' ? document.createTextNode(child) : child);
    }
    return made;
}

// The server's answer as {status, body}; a body that is no JSON is {reason}.
async function galleryRequest(path, options) {
    let response;
    try {
        response = await fetch(GALLERY_API + path, options);
    } catch (failure) {
        return {status: 0, body: {reason: 'the gallery cannot be reached: ' + failure.message}};
    }
    const text = await response.text();
    let body;
    try {
        body = JSON.parse(text);
    } catch (failure) {
        body = {reason: text.trim() || `the gallery answered ${response.status}`};
    }
    return {status: response.status, body};
}

function setPage(id) { return 'gallery.html#set=' + encodeURIComponent(id); }

// A level's verdict as the gallery shows it: the checker's words, with the
// lives its tour loses.
function verdictWords(level) {
    if (level.passes && typeof level.lives === 'number' && level.lives > 0)
        return `${level.verdict}: its tour loses ${plural(level.lives, 'life', 'lives')}`;
    return level.verdict_line || level.verdict;
}

function plural(count, one, many) { return `${count} ${count === 1 ? one : many}`; }
