#!/usr/bin/env bash
# Runs a link of the page's programs and fails it when Asyncify's list names
# a function the program does not have: inlined, renamed or gone, its waits
# are no longer covered by that name, and the list must be put right.
#   asyncify_link.sh LINK-COMMAND...
set -uo pipefail
log=$(mktemp)
trap 'rm -f "$log"' EXIT
"$@" 2>"$log"
status=$?
cat "$log" >&2
if ((status == 0)) && grep -q 'Asyncify onlylist contained' "$log"; then
    echo "error: the Asyncify list does not match the program (see web/CMakeLists.txt)" >&2
    status=1
fi
if ((status != 0)); then
    # No output of a failed link stays behind to look up to date.
    while (($# > 0)); do
        if [[ $1 == -o && $# -gt 1 ]]; then rm -f "$2" "${2%.js}.wasm"; fi
        shift
    done
fi
exit "$status"
