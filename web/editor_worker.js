// The editor's check, off the page's thread: the same module as the page's
// (quendrafel-editor.wasm), over the folder the page sends. It keeps each
// level's report between checks, so that a check after an edit decides only
// the levels that changed. The page ends the worker to cancel a check.
//   in:  {files: [{path, bytes}], tour}
//   out: {progress: {done, fresh}} as levels are decided, then {checked}
//        (the check), or {toured} (with tour: the tours as a demo)
'use strict';

importScripts('editor_files.js', 'quendrafel-editor.js');

const maker = createQuendrafelEditor({
    onCheckProgress: (done, fresh) => postMessage({progress: {done, fresh}}),
});

onmessage = async (event) => {
    const module = await maker;
    const root = '/check';
    writeTree(module, root, event.data.files);
    try {
        if (event.data.tour) {
            postMessage({toured: JSON.parse(module.ccall('editorTourDemo', 'string', ['string'], [root]))});
        } else {
            postMessage({checked: JSON.parse(module.ccall('editorCheck', 'string', ['string'], [root]))});
        }
    } catch (failure) {
        postMessage({failed: String(failure.message || failure)});
    } finally {
        removeTree(module, root);
    }
};
