// The editor's work kept in this browser (IndexedDB), for editor.js; loaded
// before it as a plain script, so its function is global. The work is one
// record, written as each change is made (no write waits for another), so a
// reload right after a change finds it. One tab at a time owns the record
// (a Web Lock): another tab says so and offers to take the work over, which
// the owner hands on after its last write. When the browser keeps nothing,
// the page says so for as long as it is open.
'use strict';

const KEPT_DATABASE = 'quendrafel-editor';
const KEPT_STORE = 'work';
const KEPT_KEY = 'folder';
const OWNER_LOCK = 'quendrafel-editor-work';
const LAST_WORDS = 'quendrafel-editor-last-words';
// How long an owner has to hand the work on before it is taken from it (a
// tab the browser has frozen answers nothing).
const HAND_ON_MS = 2000;
// How long a page waits for the work before it says that another tab has it.
const OWNER_GONE_MS = 500;

// The work as text for the page's synchronous storage, its bytes in base64.
function asText(work) {
    return JSON.stringify(work, (key, value) => {
        if (!(value instanceof Uint8Array))
            return value;
        let text = '';
        for (const byte of value)
            text += String.fromCharCode(byte);
        return {base64: btoa(text)};
    });
}

function fromText(text) {
    if (!text)
        return null;
    return JSON.parse(text, (key, value) => {
        if (!value || typeof value.base64 !== 'string' || Object.keys(value).length !== 1)
            return value;
        return Uint8Array.from(atob(value.base64), (c) => c.charCodeAt(0));
    });
}

// onOwned(kept) runs each time this tab comes to own the work, with the
// record as the last owner left it (or null); onLost(kept) when another tab
// owns it, with the record as that tab keeps it, to show under the notice.
// Returns {keep(work)}.
function keptWorkStorage({onOwned, onLost}) {
    const refusedNotice = document.getElementById('notKept');
    const otherTab = document.getElementById('otherTab');
    const tab = Math.random().toString(36).slice(2);
    const channel = 'BroadcastChannel' in window ? new BroadcastChannel(OWNER_LOCK) : null;
    let database = null;
    let owner = false;
    let release = null;        // ends this tab's hold on the lock
    let waiting = null;        // the request queued for the lock while another tab owns it
    let lastWrite = null;      // the newest transaction, until it completes
    let newest = null;         // the work it writes
    const writes = new Set();  // every write not yet complete
    let count = 0;

    function refused(reason) {
        console.warn('IndexedDB:', reason);
        refusedNotice.hidden = false;
        document.body.dataset.notKept = 'yes';
    }

    function write(work) {
        const number = ++count;
        let transaction;
        try {
            transaction = database.transaction(KEPT_STORE, 'readwrite');
            try {
                transaction.objectStore(KEPT_STORE).put(work, KEPT_KEY);
            } catch (failure) {
                // An undo step the browser cannot store: the work without them.
                if (failure.name !== 'DataCloneError')
                    throw failure;
                work = {...work, undo: [], redo: []};
                transaction.objectStore(KEPT_STORE).put(work, KEPT_KEY);
            }
        } catch (failure) {
            refused(failure);
            return;
        }
        lastWrite = transaction;
        newest = work;
        const done = new Promise((resolve) => {
            transaction.oncomplete = () => {
                document.body.dataset.kept = String(number);
                resolve();
            };
            transaction.onabort = transaction.onerror = () => {
                refused(transaction.error);
                resolve();
            };
        });
        writes.add(done);
        done.then(() => {
            writes.delete(done);
            if (lastWrite === transaction)
                lastWrite = null;
            // Written: the last words, if any, are older.
            if (writes.size === 0) {
                try {
                    localStorage.removeItem(LAST_WORDS);
                } catch {
                    // no such storage
                }
            }
        });
    }

    // The page may go at any moment once hidden, and a write still under
    // way when it unloads is lost: the newest work is also put, at once, in
    // the page's synchronous storage, which the next start takes when it is
    // newer than the record.
    function flush() {
        if (!owner || writes.size === 0 || !newest)
            return;
        for (const work of [newest, {...newest, undo: [], redo: []}]) {
            try {
                localStorage.setItem(LAST_WORDS, asText(work));
                break;
            } catch {
                // too large with its undo steps, or no such storage
            }
        }
        if (lastWrite && typeof lastWrite.commit === 'function') {
            try {
                lastWrite.commit();
            } catch {
                // already committing
            }
        }
    }
    window.addEventListener('pagehide', flush);
    window.addEventListener('beforeunload', flush);
    document.addEventListener('visibilitychange', () => {
        if (document.visibilityState === 'hidden')
            flush();
    });

    function readKept() {
        return new Promise((resolve) => {
            if (!database) {
                resolve(null);
                return;
            }
            const request = database.transaction(KEPT_STORE).objectStore(KEPT_STORE).get(KEPT_KEY);
            request.onsuccess = () => resolve(request.result || null);
            request.onerror = () => resolve(null);
        });
    }

    // The record, or the last words of a page that unloaded before its
    // write was done, whichever is newer; the owner writes the newer back.
    async function readNewest() {
        const kept = await readKept();
        let words = null;
        try {
            words = fromText(localStorage.getItem(LAST_WORDS));
        } catch {
            // none, or unreadable
        }
        if (!words || (kept && kept.savedAt >= words.savedAt))
            return kept;
        write(words);
        return words;
    }

    async function owned() {
        owner = true;
        otherTab.hidden = true;
        document.body.dataset.owner = 'yes';
        onOwned(await readNewest());
    }

    // Holds the lock until `release` is called or another tab steals it.
    function hold(lock) {
        if (!lock)
            return null;
        return new Promise((resolve) => {
            release = resolve;
            owned();
        });
    }

    async function showOtherOwner() {
        otherTab.hidden = false;
        document.body.dataset.owner = 'no';
        onLost(await readKept());
    }

    function lost() {
        owner = false;
        release = null;
        waitForTheLock();
        showOtherOwner();
    }

    // Under the notice, keys do nothing but on the notice itself: no change
    // is made here that this tab would not keep.
    window.addEventListener('keydown', (event) => {
        if (!owner && !otherTab.contains(event.target)) {
            event.stopImmediatePropagation();
            event.preventDefault();
        }
    }, true);

    // Queued behind the owner: the work comes here when the owner's tab closes.
    function waitForTheLock() {
        const controller = new AbortController();
        waiting = controller;
        navigator.locks.request(OWNER_LOCK, {signal: controller.signal}, hold).then(lost, (failure) => {
            if (failure.name === 'AbortError' && waiting !== controller)
                return;  // given up for a steal
            lost();
        });
    }

    function takeOver() {
        if (owner)
            return;
        channel?.postMessage({handOn: tab});
        // A frozen owner cannot answer: the lock is taken from it.
        setTimeout(() => {
            if (owner)
                return;
            const queued = waiting;
            waiting = null;
            queued?.abort();
            navigator.locks.request(OWNER_LOCK, {steal: true}, hold).then(lost, lost);
        }, HAND_ON_MS);
    }
    document.getElementById('takeOver').addEventListener('click', takeOver);

    channel?.addEventListener('message', async (event) => {
        if (!event.data || !event.data.handOn || event.data.handOn === tab || !owner)
            return;
        // Everything written first, then the lock handed on.
        owner = false;
        otherTab.hidden = false;
        flush();
        await Promise.all([...writes]);
        const letGo = release;
        release = null;
        letGo?.();
    });

    function open() {
        return new Promise((resolve, reject) => {
            const request = indexedDB.open(KEPT_DATABASE, 1);
            request.onupgradeneeded = () => request.result.createObjectStore(KEPT_STORE);
            request.onsuccess = () => resolve(request.result);
            request.onerror = () => reject(request.error);
            request.onblocked = () => reject(new Error('the database is blocked'));
        });
    }

    (async () => {
        try {
            database = await open();
        } catch (failure) {
            refused(failure);
        }
        if (!database || !navigator.locks) {
            // Nothing to share between tabs: this one works alone.
            owned();
            return;
        }
        // In the queue from the start: a reloaded page's lock is let go of
        // a moment after the new page asks for it.
        waitForTheLock();
        setTimeout(() => {
            if (!owner)
                showOtherOwner();
        }, OWNER_GONE_MS);
    })();

    return {
        // The work as it is now, written at once when this tab owns it.
        keep(work) {
            if (!owner)
                return;
            if (database)
                write({...work, savedAt: performance.timeOrigin + performance.now()});
        },
    };
}
