#!/usr/bin/env python3
"""The guest of an online game reads the game's files only in its scratch
folder and writes nowhere but there and beside its demo, as strace saw it.

    guest_boundary.py STRACE_LOG DEMO
"""
import os
import re
import sys

trace, demo = sys.argv[1:]
lines = open(trace, encoding="utf-8", errors="replace").read().splitlines()
made = {m.group(1) for line in lines
        if (m := re.search(r'mkdir(?:at)?\((?:AT_FDCWD, )?"([^"]*/quendrafel-online-[^"/]*)"', line))
        and "= -1" not in line}
if len(made) != 1:
    sys.exit(f"FAIL: the guest made {len(made)} scratch folders: {sorted(made)}")
scratch = made.pop()
demo_folder = os.path.dirname(demo)
game_file = re.compile(r"(LEV\.INI|\.SPR|\.LEV)$", re.I)
call = re.compile(r'\b(open|openat|creat|mkdir|mkdirat|rename|renameat2?|unlink|unlinkat)\((?:AT_FDCWD, |\d+, )?"([^"]*)"(.*)')
faults = []
for line in lines:
    found = call.search(line)
    if not found or "= -1" in line:
        continue
    name, path, rest = found.groups()
    # Relative names are the game's, in the folder it plays in: the scratch folder.
    path = os.path.normpath(path if os.path.isabs(path) else os.path.join(scratch, path))
    inside = path == scratch or path.startswith(scratch + "/")
    writes = name not in ("open", "openat") or re.search(r"O_WRONLY|O_RDWR|O_CREAT|O_TRUNC", rest)
    beside_demo = os.path.dirname(path) == demo_folder
    if (writes and not inside and not beside_demo and not path.startswith("/dev/")) or \
            (game_file.search(path) and not inside):
        faults.append(line)
if faults:
    sys.exit("FAIL: the guest reached outside its scratch folder:\n" + "\n".join(faults[:10]))
print(f"boundary: the guest's game files stayed in {scratch}")
