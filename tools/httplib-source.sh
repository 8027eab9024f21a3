#!/usr/bin/env bash
# tools/httplib-source.sh DIR: puts cpp-httplib's single header, httplib.h,
# in DIR, from Debian's source package of the library (with Debian's
# patches), for the Windows build of toposerve: Debian's binary package
# holds the header of a shared library built for Linux only. apt-get
# fetches the source with a sources list of its own, so the machine's is
# left as it is. Does nothing when DIR/httplib.h is there already.
set -euo pipefail
dir=$1
[ -f "$dir/httplib.h" ] && exit 0
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/lists/partial" "$work/parts"
. /etc/os-release
cat >"$work/parts/src.sources" <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: ${VERSION_CODENAME:-bookworm} ${VERSION_CODENAME:-bookworm}-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
apt=(apt-get -q -o Dir::Etc::SourceList=/dev/null -o Dir::Etc::SourceParts="$work/parts"
  -o Dir::State::Lists="$work/lists" -o APT::Sandbox::User=root)
"${apt[@]}" update >/dev/null
(cd "$work" && "${apt[@]}" source --download-only cpp-httplib >/dev/null)
# apt checked the files against the signed index; the maintainer's own
# signature on the .dsc needs a keyring this machine may not have.
dpkg-source --no-check -x "$work"/cpp-httplib_*.dsc "$work/src" >/dev/null 2>&1
mkdir -p "$dir"
cp "$work/src/httplib.h" "$dir/httplib.h"
echo "httplib-source: $dir/httplib.h from $(basename "$work"/cpp-httplib_*.dsc .dsc)"
