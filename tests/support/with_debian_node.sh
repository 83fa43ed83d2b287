#!/usr/bin/env bash
# Runs a command as on a plain Debian 12, whose node is its own nodejs 18 with
# its own npm, on a machine that has another Node.js installed: Debian's
# packages (nodejs, libnode108, npm and the node-* modules npm needs) are
# fetched with apt-get download and unpacked into a scratch folder, which a
# private mount namespace lays over /usr; the other node's modules in
# /usr/lib/node_modules are hidden. Nothing outside the namespace changes.
# Needs root (for the namespace and its mounts).
#
#   tests/support/with_debian_node.sh FOLDER COMMAND...
#
# FOLDER keeps the packages and the unpacked tree for later runs.
set -euo pipefail
folder=${1:?usage: with_debian_node.sh FOLDER COMMAND...}
shift
(($# > 0)) || { echo "usage: with_debian_node.sh FOLDER COMMAND..." >&2; exit 2; }
mkdir -p "$folder"
folder=$(cd "$folder" && pwd)

if [[ ! -x $folder/root/usr/bin/node ]]; then
    version=$(apt-cache madison nodejs | awk '$3 ~ /dfsg/ { print $3; exit }')
    [[ -n $version ]] || { echo "with_debian_node.sh: Debian's archive offers no nodejs" >&2; exit 1; }
    # Every package the three pull in that the machine does not have.
    wanted=()
    while read -r package; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || wanted+=("$package")
    done < <(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
        --no-enhances --no-pre-depends "nodejs=$version" libnode108 npm | grep -v '^[ <]' | sort -u |
        grep -vxE 'nodejs|cdebconf|libdebian-installer4|libnewt0.52|libtextwrap1|install-info')
    mkdir -p "$folder/debs"
    (cd "$folder/debs" && apt-get download "nodejs=$version" "${wanted[@]}")
    rm -rf "$folder/root"
    mkdir "$folder/root.new"
    for deb in "$folder"/debs/*.deb; do dpkg -x "$deb" "$folder/root.new"; done
    mv "$folder/root.new" "$folder/root"
fi

exec unshare --mount --propagation private bash -c '
set -e
mount -t overlay overlay -o lowerdir="$0/usr:/usr" /usr
[[ ! -d /usr/lib/node_modules ]] || mount -t tmpfs tmpfs /usr/lib/node_modules
echo "with_debian_node.sh: node $(node --version) ($(command -v node)), npm $(npm --version) ($(command -v npm))"
exec "$@"' "$folder/root" "$@"
