// A game folder written into the editor module's memory file system and
// taken away again: by the editor's page (editor.js) and by its check's
// worker (editor_worker.js), each over its own module. A plain script, so
// its functions are global.
'use strict';

// files: [{path, bytes}], paths below root with "/" between folders.
function writeTree(FS, root, files) {
    FS.mkdir(root);
    for (const file of files) {
        let sofar = root;
        for (const part of file.path.split('/').slice(0, -1)) {
            sofar += '/' + part;
            if (!FS.analyzePath(sofar).exists)
                FS.mkdir(sofar);
        }
        if (!FS.analyzePath(root + '/' + file.path).exists)
            FS.writeFile(root + '/' + file.path, file.bytes);
    }
}

function removeTree(FS, path) {
    for (const name of FS.readdir(path)) {
        if (name === '.' || name === '..')
            continue;
        const child = path + '/' + name;
        if (FS.isDir(FS.stat(child).mode)) {
            removeTree(FS, child);
        } else {
            FS.unlink(child);
        }
    }
    FS.rmdir(path);
}
