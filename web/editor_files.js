// A game folder put into the editor module's memory folder and taken away
// again: by the editor's page (editor.js) and by its check's worker
// (editor_worker.js), each over its own module. A plain script, so its
// functions are global.
'use strict';

// One file's bytes at `path` ("/" between folders), through the module's heap.
function putFile(module, path, bytes) {
    const at = module._malloc(Math.max(1, bytes.length));
    try {
        module.HEAPU8.set(bytes, at);
        return module.ccall('editorPutFile', 'boolean', ['string', 'number', 'number'], [path, at, bytes.length]);
    } finally {
        module._free(at);
    }
}

// files: [{path, bytes}], paths below root with "/" between folders.
function writeTree(module, root, files) {
    for (const file of files)
        putFile(module, root + '/' + file.path, file.bytes);
}

function removeTree(module, path) { module.ccall('editorRemove', null, ['string'], [path]); }
