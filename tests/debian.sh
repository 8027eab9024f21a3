#!/usr/bin/env bash
# The Debian package as a distribution builds it: the source and binary
# packages from a clean copy of the tree by dpkg-buildpackage (which runs
# the unit tests), lintian on the .changes, then the package's contents,
# the hardening of its programs, and debian/tests/smoke run against the
# unpacked package.
#
# usage: tests/debian.sh
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; [ -n "${2:-}" ] && printf '%s\n' "$2" | tail -n 40 | sed 's/^/     /'; }
check() { if eval "$2"; then ok "$1"; else fail "$1" "${3:-}"; fi; }

for tool in dpkg-buildpackage dh lintian git; do
  if ! command -v $tool >/dev/null; then
    if [ "${CI:-}" = true ]; then
      fail "$tool is missing (apt-get install dpkg-dev debhelper lintian git)"
      echo "debian: $passed passed, $failed failed"
      exit 1
    fi
    echo "debian: skipped, install dpkg-dev, debhelper, lintian and git to run it"
    exit 0
  fi
done

version=$(dpkg-parsechangelog -l "$here/debian/changelog" -S Version)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# A native source package takes in the whole tree: a clean copy of what
# is committed, in a folder of its own, since the results land beside it.
src=$work/topo-$version
mkdir -p "$src"
(cd "$here" && git archive --format=tar HEAD) | tar -x -C "$src"
start=$(date +%s)
if (cd "$src" && dpkg-buildpackage -us -uc >"$work/build.log" 2>&1); then
  ok "dpkg-buildpackage -us -uc builds the source and binary packages ($(($(date +%s) - start)) s)"
else
  fail "dpkg-buildpackage -us -uc builds the source and binary packages" "$(cat "$work/build.log")"
  echo "debian: $passed passed, $failed failed"
  exit 1
fi
check "the build ran the unit tests" 'grep -qE "tests passed, 0 tests failed out of [1-9]" "$work/build.log"' \
  "$(grep -E "tests passed|Test project" "$work/build.log")"
check "the build gave no warning of a flag defined twice" '! grep -q "redefined" "$work/build.log"' \
  "$(grep -B2 redefined "$work/build.log")"
changes=$(ls "$work"/topo_"$version"_*.changes)
deb=$(ls "$work"/topo_"$version"_*.deb)
check "the .changes, .dsc and .deb are there" '[ -f "$changes" ] && [ -f "$deb" ] && [ -f "$work/topo_$version.dsc" ]'
lint=$(lintian --fail-on error,warning --tag-display-limit 0 "$changes" 2>&1)
check "lintian --fail-on error,warning passes on the .changes" '[ $? -eq 0 ]' "$lint"
echo "$lint" | sed 's/^/     lintian: /'

root=$work/root
dpkg-deb -x "$deb" "$root"
for f in usr/bin/topo usr/bin/topocheck usr/bin/topolook usr/bin/toposerve usr/share/man/man1/toposerve.1.gz \
  usr/share/bash-completion/completions/toposerve \
  usr/share/man/man1/topo.1.gz usr/share/man/man1/topocheck.1.gz usr/share/man/man1/topolook.1.gz \
  usr/share/doc/topo/copyright usr/share/doc/topo/changelog.gz \
  usr/share/doc/topo/sample/TOPO.DIC usr/share/doc/topo/sample/topo.bat \
  usr/share/bash-completion/completions/topocheck usr/share/bash-completion/completions/topolook; do
  check "the package holds /$f" '[ -f "$root/$f" ]'
done
check "the sample is not compressed" '! ls "$root/usr/share/doc/topo/sample" | grep -q "\.gz$"'
check "the changelog is the package's own" \
  'zcat "$root/usr/share/doc/topo/changelog.gz" | head -n 1 | grep -qF "topo ($version)"'
info=$(dpkg-deb --info "$deb")
check "the package says its name, version, section, and that it needs the C and C++ libraries" \
  'grep -q "^ Package: topo$" <<<"$info" && grep -q "^ Version: $version$" <<<"$info" &&
   grep -q "^ Section: utils$" <<<"$info" && grep -q "^ Depends: .*libc6" <<<"$info" &&
   grep -q "^ Depends: .*libstdc++6" <<<"$info"' "$info"

# Hardened by dpkg-buildflags: position-independent, relocations read-only
# and bound at start, fortified functions, a stack protector.
for p in topo topocheck topolook toposerve; do
  bin=$root/usr/bin/$p
  check "$p is a position-independent executable" 'readelf -h "$bin" | grep -q "Type: *DYN"'
  check "$p has RELRO with BIND_NOW" 'readelf -l "$bin" | grep -q GNU_RELRO && readelf -d "$bin" | grep -q "BIND_NOW"'
  check "$p calls the fortified functions" 'readelf -W --dyn-syms "$bin" | grep -q "__[a-z]*_chk"'
  check "$p has a stack protector" 'readelf -W --dyn-syms "$bin" | grep -q "__stack_chk_fail"'
  check "$p is stripped" '! readelf -S "$bin" | grep -q "\.symtab"'
  check "$p uses the system's C++ library" 'readelf -d "$bin" | grep -q "NEEDED.*libstdc++\.so"'
done

smoke=$(BIN=$root/usr/bin DOC=$root/usr/share/doc/topo sh "$src/debian/tests/smoke" 2>&1)
check "debian/tests/smoke passes on the unpacked package" '[ $? -eq 0 ]' "$smoke"

echo "debian: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
