// What the game's page (page.js) and the editor's (editor.js) both make of a
// folder picked with an <input type=file webkitdirectory>; loaded before
// either, as a plain script, so its function is global.
'use strict';

// Picked folder: paths start with the folder's own name, which goes.
function pickedEntries(fileList) {
    return Array.from(fileList, (file) => {
        const relative = file.webkitRelativePath || file.name;
        const slash = relative.indexOf('/');
        return {path: file.webkitRelativePath && slash >= 0 ? relative.slice(slash + 1) : file.name, file};
    });
}

// Each pick from these pickers goes to use (its entries and the picker); the
// picker is emptied, so that picking the same files again is a pick too.
function onPicked(pickers, use) {
    for (const picker of pickers) {
        picker.addEventListener('change', async () => {
            if (picker.files.length === 0)
                return;
            const entries = pickedEntries(picker.files);
            picker.value = '';
            await use(entries, picker);
        });
    }
}
