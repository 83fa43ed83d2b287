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
