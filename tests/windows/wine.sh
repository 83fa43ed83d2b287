#!/usr/bin/env bash
# Runs a Windows program under Debian's wine64, headless and quiet:
#   wine.sh PROGRAM.exe [ARGUMENTS...]
# The Wine prefix lives in the user's cache (QUENDRAFEL_WINEPREFIX overrides
# it), so only the first run on a machine pays for creating it. Mono and
# Gecko are never offered: nothing here needs .NET or a browser engine.
set -euo pipefail

wine=$(command -v wine64 || true)
[[ -n $wine ]] || wine=/usr/lib/wine/wine64
[[ -x $wine ]] || { echo "wine.sh: wine64 is not installed (apt-get install wine64)" >&2; exit 127; }

export WINEPREFIX=${QUENDRAFEL_WINEPREFIX:-${XDG_CACHE_HOME:-$HOME/.cache}/quendrafel/wine-prefix}
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# No X display unless the caller gave one: the unit tests need none, and
# Wine then makes no windows.
[[ -n ${QUENDRAFEL_WINE_DISPLAY:-} ]] && export DISPLAY=$QUENDRAFEL_WINE_DISPLAY || unset DISPLAY
unset WAYLAND_DISPLAY
# Wine hands the environment on: a Linux SDL driver name would stop SDL there.
unset SDL_VIDEODRIVER
mkdir -p "$(dirname "$WINEPREFIX")"
exec "$wine" "$@"
