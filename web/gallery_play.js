// The game page's side of the gallery: a set's page links here with
// index.html#play=ID, #tour=ID (the checker's tours, as the page replays a
// demo) or #online=ID (a room over the set). The set's files come as the
// gallery's zip, unpacked in memory into what page.js plays as picked
// files. A plain script, so its functions are global.
'use strict';

// What the page's address asks of the gallery, or null.
function galleryAsked(hash) {
    const match = /^#(play|tour|online)=(\d+)$/.exec(hash);
    return match ? {what: match[1], id: match[2]} : null;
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
    const [zip, fflate] = await Promise.all(
        [fetched(`/${asked.id}/files.zip`, `set ${asked.id}`).then((r) => r.arrayBuffer()), loadZipLibrary()]);
    const files = Object.entries(fflate.unzipSync(new Uint8Array(zip)))
                      .filter(([path]) => !path.endsWith('/'))
                      .map(([path, bytes]) => ({path, file: new Blob([bytes])}));
    const game = {files, demo: undefined, room: undefined};
    if (asked.what === 'tour') {
        game.demo = await (await fetched(`/${asked.id}/tour.qdm`, `the tour of set ${asked.id}`)).text();
    } else {
        if (asked.what === 'online')
            game.room = {role: 1, code: ''};
        fetch(`${GALLERY_API}/${asked.id}/plays`, {method: 'POST'}).catch((failure) => console.warn(failure));
    }
    return game;
}
