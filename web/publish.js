// The editor's "Publish": a dialog that sends the folder's zip (the bytes
// of "Save .zip") to the gallery as a new set or a new version of one of
// this browser's sets, waits for the server's check, and shows the set's
// page or the checker's findings; also withdraws a set. The maker keys stay
// in this browser (gallery_api.js). A plain script, so its function is
// global; every user text is a text node.
'use strict';

// How often and how long the check is waited for.
const PUBLISH_POLL_MS = 400;
const PUBLISH_WAIT_MS = 3 * 60 * 1000;
const PUBLISH_MAKER_NAME = 'quendrafel-gallery-maker';

function publishDialog() {
    const dialog = document.getElementById('publish');
    const form = document.getElementById('publishForm');
    const as = document.getElementById('publishAs');
    const title = document.getElementById('publishName');
    const makerName = document.getElementById('publishMaker');
    const description = document.getElementById('publishDescription');
    const licence = document.getElementById('publishLicence');
    const puzzle = document.getElementById('publishPuzzle');
    const status = document.getElementById('publishStatus');
    const send = document.getElementById('publishSend');
    const withdrawButton = document.getElementById('publishWithdraw');
    let folder = null;  // {zip(), name, gallery, published(set)} of the open dialog
    let busy = false;

    function tell(state, ...parts) {
        status.replaceChildren(
            ...parts.map((part) => (typeof part === 'string' ? document.createTextNode(part) : part)));
        dialog.dataset.state = state;
    }

    function showAs() {
        const version = as.value !== '';
        for (const field of [title, makerName, licence, description])
            field.disabled = version;
        withdrawButton.hidden = !version;
    }

    function fillAs(chosen) {
        const options = [element('option', {value: ''}, 'a new set')];
        for (const [id, entry] of Object.entries(makerKeys()))
            options.push(element('option', {value: id}, `a new version of "${entry.title}" (set ${id})`));
        as.replaceChildren(...options);
        as.value = chosen && makerKeyOf(chosen) ? String(chosen) : '';
        showAs();
    }

    async function waitForCheck(id) {
        const deadline = Date.now() + PUBLISH_WAIT_MS;
        for (;;) {
            const answer = await galleryRequest('/' + id);
            if (answer.status === 200 && answer.body.status !== 'checking')
                return answer.body;
            if (answer.status !== 200 && answer.status !== 0)
                return {status: 'refused', reason: answer.body.reason, levels: []};
            if (Date.now() > deadline)
                return {
                    status: 'refused',
                    reason: 'the check took too long: look at the set\'s page later',
                    levels: []
                };
            await new Promise((resolve) => setTimeout(resolve, PUBLISH_POLL_MS));
        }
    }

    function setLink(id, text) {
        return element('a', {href: setPage(id), id: 'publishedLink', target: '_blank'}, text);
    }

    async function publish() {
        const version = as.value;
        const fields = new FormData();
        fields.append('zip', new Blob([folder.zip()], {type: 'application/zip'}), folder.name + '.zip');
        if (puzzle.checked)
            fields.append('puzzle', '1');
        let key = version ? makerKeyOf(version) : anyMakerKey();
        if (!version) {
            fields.append('title', title.value);
            fields.append('maker', makerName.value);
            fields.append('licence', licence.value);
            if (description.value.trim())
                fields.append('description', description.value);
            try {
                localStorage.setItem(PUBLISH_MAKER_NAME, makerName.value);
            } catch (failure) { /* the name is typed again next time */
            }
        }
        const shownTitle = version ? makerKeys()[version].title : title.value;
        tell('sending', 'Sending the folder…');
        const post = (withKey) => {
            if (withKey)
                fields.set('maker_key', withKey);
            else
                fields.delete('maker_key');
            return galleryRequest(version ? `/${version}/versions` : '', {method: 'POST', body: fields});
        };
        let answer = await post(key);
        // A key this gallery does not know (its database started afresh):
        // a new set goes as a new maker's.
        if (answer.status === 403 && !version && key) {
            key = null;
            answer = await post(null);
        }
        if (answer.status === 409 && answer.body.id) {
            tell('refused', 'These files are already in the gallery: ', setLink(answer.body.id, 'its page'), '.');
            return;
        }
        if (answer.status !== 202) {
            tell('refused', 'Not published: ' + answer.body.reason);
            return;
        }
        const id = answer.body.id;
        const kept = keepMakerKey(id, answer.body.maker_key || key, shownTitle);
        folder.published(id);
        fillAs(id);
        tell('checking', `Sent: the gallery checks every level of "${shownTitle}"…`);
        const checked = await waitForCheck(id);
        const keyWords =
            kept ? '' : ' This browser cannot keep the maker\'s key: no new version or withdrawal from here.';
        if (checked.status === 'listed') {
            tell('listed', `Listed: "${shownTitle}" is in the gallery: `, setLink(id, 'its page'), '.' + keyWords);
            return;
        }
        // The levels that do not pass, each with its verdict; else the
        // server's reason (a set that could not be checked).
        const failing = (checked.levels || []).filter((level) => !level.passes);
        if (failing.length === 0) {
            tell('refused', `Refused: ${checked.reason || checked.status}.` + keyWords);
            return;
        }
        const findings = element(
            'ul', {id: 'publishFindings'},
            ...failing.map(
                (level) => element('li', {}, `level ${level.number} "${level.name}": ${verdictWords(level)}`)));
        tell(
            'refused',
            `Refused: ${plural(failing.length, 'level', 'levels')} of ${checked.levels.length} ` +
                `${failing.length === 1 ? 'does' : 'do'} not pass the check:` + keyWords,
            findings);
    }

    async function withdraw() {
        const id = as.value;
        const entry = makerKeys()[id];
        if (!entry || !window.confirm(`Withdraw "${entry.title}" (set ${id}) from the gallery?`))
            return;
        const fields = new FormData();
        fields.append('maker_key', entry.key);
        const answer = await galleryRequest(`/${id}/withdraw`, {method: 'POST', body: fields});
        tell(
            answer.status === 200 ? 'withdrawn' : 'refused',
            answer.status === 200 ? `"${entry.title}" is withdrawn from the gallery.` :
                                    'Not withdrawn: ' + answer.body.reason);
    }

    const guarded = (action) => async () => {
        if (busy)
            return;
        busy = true;
        send.disabled = true;
        try {
            await action();
        } catch (failure) {
            console.error(failure);
            tell('refused', 'Not published: ' + (failure.message || failure));
        } finally {
            busy = false;
            send.disabled = false;
        }
    };
    form.addEventListener('submit', (event) => {
        event.preventDefault();
        guarded(publish)();
    });
    withdrawButton.addEventListener('click', guarded(withdraw));
    as.addEventListener('change', showAs);
    document.getElementById('publishClose').addEventListener('click', () => dialog.close());
    // Typing here is not editing the level; once closed, the keys are the
    // editor's again, even those pressed with the focus left on its button.
    dialog.addEventListener('keydown', (event) => {
        if (dialog.open)
            event.stopPropagation();
    });
    dialog.addEventListener('close', () => {
        if (dialog.contains(document.activeElement))
            document.activeElement.blur();
    });

    // of: {zip() the bytes, name (the folder's), gallery (the set it came
    // from or was published as, or null), published(id)}.
    return (of) => {
        folder = of;
        if (!busy)
            tell('', '');
        fillAs(of.gallery);
        if (!title.value)
            title.value = of.name;
        if (!makerName.value) {
            try {
                makerName.value = localStorage.getItem(PUBLISH_MAKER_NAME) || '';
            } catch (failure) { /* nothing kept */
            }
        }
        dialog.showModal();
    };
}
