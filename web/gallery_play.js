// The game page's side of the gallery: a set's page links here with
// index.html#play=ID, #tour=ID (the checker's tours, as the page replays a
// demo), #record=ID-VERSION-RECORD (a player's record, replayed the same
// way) or #online=ID (a room over the set). The set's files come as the
// gallery's zip, unpacked in memory into what page.js plays as picked
// files. A plain script, so its functions are global.
'use strict';

// What the page's address asks of the gallery, or null.
function galleryAsked(hash) {
    const match = /^#(play|tour|online)=(\d+)$/.exec(hash);
    if (match)
        return {what: match[1], id: match[2]};
    // A record, on the files of the set's version that it won.
    const record = /^#record=(\d+)-(\d+)-(\d+)$/.exec(hash);
    return record ? {what: 'record', id: record[1], version: record[2], record: record[3]} : null;
}

let zipLibrary = null;
// fflate, the site's zip library, loaded only when a set is played.
function loadZipLibrary() {
    if (!zipLibrary) {
        zipLibrary = new Promise((resolve, reject) => {
            const script = document.createElement('script');
            script.src = 'fflate.js';
            script.onload = () => resolve(window.fflate);
            script.onerror = () => reject(new Error('fflate.js cannot be loaded'));
            document.head.append(script);
        });
    }
    return zipLibrary;
}

async function fetched(path, what) {
    let response;
    try {
        response = await fetch(GALLERY_API + path);
    } catch (failure) {
        throw new Error(`${what} cannot be fetched: ${failure.message}`);
    }
    if (!response.ok) {
        let reason = `the gallery answered ${response.status}`;
        try {
            reason = (await response.json()).reason || reason;
        } catch (failure) { /* no JSON: the status says it */
        }
        throw new Error(`${what}: ${reason}`);
    }
    return response;
}

// {files, demo, room} for the page's startGame: the set's files as blobs
// under their paths, the tour's text for #tour, a room to host for #online.
// A play (not a tour) is counted; a count that fails stops nothing.
async function gallerySetGame(asked) {
    const filesPath =
        asked.what === 'record' ? `/${asked.id}/versions/${asked.version}/files.zip` : `/${asked.id}/files.zip`;
    const [zip, fflate] =
        await Promise.all([fetched(filesPath, `set ${asked.id}`).then((r) => r.arrayBuffer()), loadZipLibrary()]);
    const files = Object.entries(fflate.unzipSync(new Uint8Array(zip)))
                      .filter(([path]) => !path.endsWith('/'))
                      .map(([path, bytes]) => ({path, file: new Blob([bytes])}));
    const game = {files, demo: undefined, room: undefined};
    if (asked.what === 'tour') {
        game.demo = await (await fetched(`/${asked.id}/tour.qdm`, `the tour of set ${asked.id}`)).text();
    } else if (asked.what === 'record') {
        game.demo = await (await fetched(`/${asked.id}/records/${asked.record}.qdm`, `record ${asked.record}`)).text();
    } else {
        if (asked.what === 'online')
            game.room = {role: 1, code: ''};
        fetch(`${GALLERY_API}/${asked.id}/plays`, {method: 'POST'}).catch((failure) => console.warn(failure));
    }
    return game;
}

// ---- A won game as a record of its set ------------------------------------

const recordForm = document.getElementById('recordForm');
const recordStatus = document.getElementById('recordStatus');
let offeredRecord = null;  // {setId, demo} while the form offers it

function hideRecordForm() {
    offeredRecord = null;
    recordForm.hidden = true;
}

// The won game's demo, offered beside the notice that the game is over.
function offerRecord(setId, demo) {
    offeredRecord = {setId, demo};
    recordStatus.textContent = '';
    recordForm.dataset.state = 'offered';
    document.getElementById('recordSubmit').disabled = false;
    recordForm.hidden = false;
}

function sayRecord(state, words) {
    recordForm.dataset.state = state;
    recordStatus.textContent = words;
}

// The record's answer once the server replayed it: listed or refused.
async function recordVerdict(setId, id) {
    for (;;) {
        const answer = await galleryRequest(`/${setId}/records/${id}`);
        if (answer.status !== 200)
            return {status: 'refused', reason: answer.body.reason};
        if (answer.body.status !== 'replaying')
            return answer.body;
        await new Promise((resolve) => setTimeout(resolve, 500));
    }
}

async function submitRecord(event) {
    event.preventDefault();
    if (!offeredRecord)
        return;
    const {setId, demo} = offeredRecord;
    const form = new FormData();
    form.append('demo', new Blob([demo], {type: 'text/plain'}), 'record.qdm');
    form.append('player', document.getElementById('recordPlayer').value);
    document.getElementById('recordSubmit').disabled = true;
    sayRecord('sending', 'Sending…');
    const answer = await galleryRequest(`/${setId}/records`, {method: 'POST', body: form});
    if (answer.status !== 202) {
        document.getElementById('recordSubmit').disabled = false;
        sayRecord('refused', 'Not taken: ' + answer.body.reason);
        return;
    }
    const kept = keepRecord(setId, answer.body.id, answer.body.record_token);
    sayRecord('replaying', 'The server replays the game…');
    const verdict = await recordVerdict(setId, answer.body.id);
    if (offeredRecord === null || offeredRecord.demo !== demo)
        return;  // another game began meanwhile
    if (verdict.status === 'listed') {
        sayRecord(
            'listed',
            'Listed: the game replays as it was played and is one of the set\'s records.' +
                (kept ? '' : ' (This browser could not keep its token: it cannot rate the set.)'));
    } else {
        sayRecord('refused', 'Refused: ' + verdict.reason);
    }
}

recordForm.addEventListener('submit', submitRecord);
// Typing a name is not playing.
recordForm.addEventListener('keydown', (event) => event.stopPropagation());
