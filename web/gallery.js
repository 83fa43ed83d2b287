// The gallery's page: the listing of the sets (sort, search, the verdict
// filter) and a set's own view (gallery.html#set=ID), from the server's JSON
// API (gallery_api.js). The game page plays, tours and hosts a set
// (index.html#play=ID, #tour=ID, #online=ID; gallery_play.js), the editor
// opens a copy (editor.html#gallery=ID). Every user text is a text node.
'use strict';

(function() {
const status = document.getElementById('status');
const list = document.getElementById('list');
const sets = document.getElementById('sets');
const view = document.getElementById('view');
const setView = document.getElementById('setView');
const sort = document.getElementById('sort');
const verdict = document.getElementById('verdict');
const words = document.getElementById('words');
const more = document.getElementById('more');

function say(text, bad) {
    status.textContent = text;
    status.classList.toggle('bad', Boolean(bad));
}

function picture(level, alt) {
    return element('img', {className: 'picture', src: level.picture, alt, width: '640', height: '480'});
}

function ratingWords(set) {
    if (typeof set.rating !== 'number')
        return 'not rated yet';
    return `rated ${set.rating} of 5 (${plural(set.ratings || 0, 'rating', 'ratings')})`;
}

function facts(set) {
    return element(
        'p', {className: 'facts'},
        `by ${set.maker} · ${plural(set.levels.length, 'level', 'levels')} · ` +
            `${plural(set.plays || 0, 'play', 'plays')} · ${ratingWords(set)} · ${set.licence}`,
        set.puzzle ? element('span', {className: 'puzzle'}, ' · puzzle: not every level can be won') : null);
}

function verdictList(set) {
    return element(
        'ol', {className: 'verdicts', 'aria-label': 'Each level\'s verdict'},
        ...set.levels.map(
            (level) =>
                element('li', {className: level.passes ? 'good' : 'bad'}, `${level.name}: ${verdictWords(level)}`)));
}

// ---- The listing -------------------------------------------------------

let asked = 0;  // the newest listing asked for: an older answer is dropped
// The listing's first page, or with `offset` the next page added below it.
async function showListing(offset = 0) {
    const query = new URLSearchParams({sort: sort.value});
    if (offset)
        query.set('offset', String(offset));
    if (verdict.value)
        query.set('verdict', verdict.value);
    if (words.value.trim())
        query.set('q', words.value.trim());
    const mine = ++asked;
    say('Loading…');
    const answer = await galleryRequest('?' + query);
    if (mine !== asked)
        return;
    if (answer.status !== 200) {
        say('The listing cannot be shown: ' + answer.body.reason, true);
        return;
    }
    const cards = answer.body.sets.map((set) => {
        const first = set.levels.find((level) => level.picture);
        return element(
            'li', {'data-id': String(set.id)},
            element('a', {href: setPage(set.id)}, first ? picture(first, `${set.title}: its first level`) : null),
            element('h2', {className: 'title'}, element('a', {href: setPage(set.id)}, set.title)), facts(set),
            verdictList(set));
    });
    if (offset)
        sets.append(...cards);
    else
        sets.replaceChildren(...cards);
    const next = answer.body.next_offset;
    more.hidden = next === undefined;
    more.onclick = () => showListing(next);
    say(sets.children.length === 0 ?
            'No set is listed' + (words.value.trim() || verdict.value ? ' for this search.' : ' yet.') :
            '');
    // For the figures (bench/web/gallery_figures.mjs) and the tests: when the
    // listing and its first picture were there.
    document.body.dataset.listed = String(sets.children.length);
    const firstPicture = sets.querySelector('img');
    if (firstPicture) {
        const loaded = () => {
            document.body.dataset.firstPictureMs = String(Math.round(performance.now()));
        };
        if (firstPicture.complete && firstPicture.naturalWidth > 0)
            loaded();
        else
            firstPicture.addEventListener('load', loaded, {once: true});
    }
}

// ---- A set -------------------------------------------------------------

function actionLink(id, text, href, title) { return element('a', {id, href, title, className: 'action'}, text); }

async function withdraw(set) {
    const key = makerKeyOf(set.id);
    if (!key || !window.confirm(`Withdraw "${set.title}" from the gallery? Nobody can play or download it then.`))
        return;
    const form = new FormData();
    form.append('maker_key', key);
    const answer = await galleryRequest(`/${set.id}/withdraw`, {method: 'POST', body: form});
    if (answer.status !== 200) {
        say('Not withdrawn: ' + answer.body.reason, true);
        return;
    }
    say(`"${set.title}" is withdrawn.`);
    showSet(set.id);
}

// ---- Records, stars and reports -------------------------------------------

function recordLine(set, record) {
    const seconds = (record.frames / 10).toFixed(1);
    return element(
        'li', {'data-record': String(record.id)}, record.player,
        ` · ${plural(record.frames, 'frame', 'frames')} (about ${seconds} s) · ${
            plural(record.points, 'point', 'points')} · `,
        element('a', {href: `index.html#record=${set.id}-${record.version}-${record.id}`}, 'Watch'));
}

async function recordsPart(set) {
    const part = element('section', {id: 'records'}, element('h3', {}, 'Records'));
    const answer = await galleryRequest(`/${set.id}/records`);
    if (answer.status !== 200) {
        part.append(element('p', {className: 'puzzle'}, 'The records cannot be shown: ' + answer.body.reason));
        return part;
    }
    if (answer.body.fastest.length === 0) {
        part.append(element('p', {className: 'facts'}, 'No record yet: win the set with "Play" and submit the game.'));
        return part;
    }
    for (const [title, id, records] of [
             ['Fastest win', 'fastest', answer.body.fastest], ['Most points', 'mostPoints', answer.body.most_points]]) {
        part.append(
            element('h4', {}, title),
            element('ol', {id, className: 'records'}, ...records.map((record) => recordLine(set, record))));
    }
    return part;
}

// The stars this browser may give: with a listed record of the set that it
// submitted (the server tells which of the kept ones are listed).
async function starsPart(set) {
    let listed = null;
    for (const kept of recordsKeptFor(set.id)) {
        const answer = await galleryRequest(`/${set.id}/records/${kept.id}`);
        if (answer.status === 200 && answer.body.status === 'listed') {
            listed = kept;
            break;
        }
    }
    if (!listed)
        return null;
    const said = element('span', {id: 'rateStatus', role: 'status'});
    const rate = async (stars) => {
        const form = new FormData();
        form.append('stars', String(stars));
        form.append('record', String(listed.id));
        form.append('record_token', listed.token);
        const answer = await galleryRequest(`/${set.id}/ratings`, {method: 'POST', body: form});
        if (answer.status !== 200) {
            said.textContent = 'Not rated: ' + answer.body.reason;
            return;
        }
        set.rating = answer.body.rating;
        set.ratings = answer.body.ratings;
        document.getElementById('setFacts').replaceWith(factsOfSet(set));
        said.textContent = `You gave ${plural(stars, 'star', 'stars')}.`;
    };
    const buttons = [1, 2, 3, 4, 5].map(
        (stars) => element(
            'button', {
                type: 'button',
                'data-stars': String(stars),
                title: plural(stars, 'star', 'stars'),
                onclick: () => rate(stars)
            },
            '★'.repeat(stars)));
    return element('p', {id: 'stars', className: 'actions'}, 'You won this set: rate it ', ...buttons, said);
}

function reportPart(set) {
    if (set.review)
        return element('p', {id: 'underReview', className: 'puzzle'}, 'This set is under review.');
    const reason = element('input', {
        id: 'reportReason',
        type: 'text',
        size: '40',
        maxlength: '300',
        placeholder: 'what is wrong with it',
        'aria-label': 'Why you report this set'
    });
    const said = element('span', {id: 'reportStatus', role: 'status'});
    const form = element(
        'form', {id: 'reportForm', className: 'actions'}, reason,
        element('button', {type: 'submit', id: 'reportSet'}, 'Report this set'), said);
    form.addEventListener('submit', async (event) => {
        event.preventDefault();
        const fields = new FormData();
        fields.append('reason', reason.value);
        const answer = await galleryRequest(`/${set.id}/reports`, {method: 'POST', body: fields});
        if (answer.status !== 202) {
            said.textContent = 'Not reported: ' + answer.body.reason;
            return;
        }
        form.replaceWith(
            element('p', {id: 'underReview', className: 'puzzle'}, 'Thank you: this set is under review.'));
    });
    return form;
}

function factsOfSet(set) {
    const made = facts(set);
    made.id = 'setFacts';
    return made;
}

async function showSet(id) {
    setView.replaceChildren();
    say('Loading…');
    const answer = await galleryRequest('/' + encodeURIComponent(id));
    if (answer.status !== 200) {
        say('This set cannot be shown: ' + answer.body.reason, true);
        return;
    }
    const set = answer.body;
    document.title = `${set.title}: Quendrafel gallery`;
    const parts = [element('h2', {className: 'title'}, set.title), factsOfSet(set)];
    if (set.description)
        parts.push(element('p', {className: 'description'}, set.description));
    if (set.status === 'listed') {
        const zipName = (set.title.replace(/[^A-Za-z0-9_-]+/g, '-').replace(/^-+|-+$/g, '') || 'levels') + '.zip';
        parts.push(element(
            'div', {className: 'actions'},
            actionLink('playSet', 'Play', 'index.html#play=' + set.id, 'The game plays the set on its page'),
            set.tour ? actionLink(
                           'tourSet', 'Watch the tour', 'index.html#tour=' + set.id,
                           'The checker\'s tours of every level, played by the game') :
                       null,
            actionLink(
                'onlineSet', 'Play online with a friend', 'index.html#online=' + set.id,
                'Opens a room over this set for a friend on another machine'),
            actionLink(
                'editSet', 'Open in the editor', 'editor.html#gallery=' + set.id,
                'A copy of the set in the editor, in place of its work (Undo takes it back)'),
            element(
                'a',
                {href: `${GALLERY_API}/${set.id}/files.zip`, download: zipName, id: 'download', className: 'action'},
                'Download .zip'),
            makerKeyOf(set.id) ?
                element('button', {type: 'button', id: 'withdraw', onclick: () => withdraw(set)}, 'Withdraw') :
                null));
    } else {
        parts.push(
            element('p', {className: 'puzzle'}, `This set is ${set.status}` + (set.reason ? `: ${set.reason}` : '.')));
    }
    if (set.status === 'listed') {
        const [records, stars] = await Promise.all([recordsPart(set), starsPart(set)]);
        parts.push(records, stars, reportPart(set));
    }
    parts.push(element('h3', {}, 'The checker\'s report'), element('div', {className: 'report'}, verdictList(set)));
    parts.push(element(
        'ol', {className: 'levels', 'aria-label': 'The levels'},
        ...set.levels.map(
            (level) => element(
                'li', {}, level.picture ? picture(level, `level ${level.number}, ${level.name}`) : null,
                element('p', {className: 'facts'}, `${level.number}. ${level.name}`)))));
    setView.replaceChildren(...parts);
    say('');
    document.body.dataset.shownSet = String(set.id);
}

// ---- Which view --------------------------------------------------------

function route() {
    const match = /^#set=(\d+)$/.exec(location.hash);
    list.hidden = Boolean(match);
    view.hidden = !match;
    if (match) {
        showSet(match[1]);
    } else {
        document.title = 'Quendrafel gallery';
        showListing();
    }
}

document.getElementById('search').addEventListener('submit', (event) => {
    event.preventDefault();
    if (location.hash)
        location.hash = '';
    else
        showListing();
});
for (const control of [sort, verdict])
    control.addEventListener('change', () => (location.hash ? (location.hash = '') : showListing()));
window.addEventListener('hashchange', route);
route();
})();
