#!/usr/bin/env bash
# Installs topo the ways its users do and runs what was installed, with no
# terminal, on the installed sample: it must write the same result files as
# the build's own topo.
#
# usage: tests/install.sh linux BUILD
#        tests/install.sh windows WINDOWS_BUILD LINUX_TOPO
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
kind=$1
build=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; [ -n "${2:-}" ] && printf '%s\n' "$2" | sed 's/^/     /'; }
check() { if eval "$2"; then ok "$1"; else fail "$1" "${3:-}"; fi; }

# Runs topo ($1, with any words before it, such as wine) in folder $2 on
# the name rivertown until its closing summary, then ends it: the pause is
# not waited out.
runtopo() {
  local dir=${*: -1} i
  (cd "$dir" && exec "${@:1:$#-1}" < <(printf 'rivertown\n') > out.txt 2> err.txt) &
  local pid=$!
  for ((i = 0; i < 600; i++)); do
    grep -qF "Open the Text Editor" "$dir/out.txt" 2>/dev/null && break
    sleep 0.05
  done
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  rm -f "$dir/out.txt" "$dir/err.txt"
}

# The .DOC files of folders $1 and $2 are the same, and there are some.
samefiles() {
  local a b f
  a=$(cd "$1" && ls *.DOC 2>/dev/null)
  b=$(cd "$2" && ls *.DOC 2>/dev/null)
  [ -n "$a" ] && [ "$a" = "$b" ] || return 1
  for f in $a; do cmp -s "$1/$f" "$2/$f" || return 1; done
}

# What the build's topo writes for the sample.
reference() {
  mkdir -p "$work/ref"
  cp "$here/sample/TOPO.DIC" "$here/sample/topo.bat" "$work/ref/"
  runtopo "$1" "$work/ref"
}

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")

if [ "$kind" = linux ]; then
  reference "$build/topo"

  # From source, into a folder of one's own.
  cmake --install "$build" --prefix "$work/prefix" >/dev/null
  for f in bin/topo bin/topocheck share/man/man1/topo.1 share/man/man1/topocheck.1 \
    share/doc/topo/README.md share/doc/topo/sample/TOPO.DIC share/doc/topo/sample/topo.bat; do
    [ -f "$work/prefix/$f" ] || fail "cmake --install: $f"
  done
  mkdir -p "$work/run"
  cp "$work/prefix/share/doc/topo/sample/"* "$work/run/"
  runtopo "$work/prefix/bin/topo" "$work/run"
  check "installed topo writes the build's files" 'samefiles "$work/run" "$work/ref"'
  out=$("$work/prefix/bin/topocheck" "$work/prefix/share/doc/topo/sample/TOPO.DIC")
  check "installed topocheck finds the sample clean" '[ $? -eq 0 ] && [[ $out == *" 0 errors, 0 warnings" ]]' "$out"
  check "topocheck --version says $version" '[ "$("$work/prefix/bin/topocheck" --version)" = "topocheck $version" ]'

  # The manual pages are clean; linted from their own folder, where each
  # finds the other for its SEE ALSO.
  if command -v mandoc >/dev/null; then
    # The pages by themselves: no manual database of this machine's (an
    # installed topo package, say) takes part in the cross-references.
    nodb=$(mktemp -d)
    lint=$(cd "$here/man" && MANPATH="$nodb" mandoc -T lint topo.1 topocheck.1 2>&1)
    rmdir "$nodb"
    check "mandoc -T lint finds nothing" '[ -z "$lint" ]' "$lint"
  elif [ "${CI:-}" = true ]; then
    fail "mandoc -T lint: mandoc is missing"
  else
    echo "skip mandoc -T lint: install mandoc to run it"
  fi

  # The .deb: its contents and its control data, then installed with dpkg
  # into a root of its own, run, and removed.
  (cd "$build" && rm -f ./*.deb && cpack -G DEB >/dev/null 2>&1)
  deb=$(ls "$build"/topo_"$version"_*.deb 2>/dev/null | head -n 1)
  check "cpack -G DEB makes topo_${version}_ARCH.deb" '[ -n "$deb" ]'
  contents=$(dpkg-deb --contents "$deb" | awk '{print $6}')
  for f in ./usr/bin/topo ./usr/bin/topocheck ./usr/share/man/man1/topo.1 ./usr/share/man/man1/topocheck.1 \
    ./usr/share/doc/topo/README.md ./usr/share/doc/topo/sample/TOPO.DIC ./usr/share/doc/topo/sample/topo.bat; do
    grep -qxF "$f" <<<"$contents" || fail "the .deb holds $f" "$contents"
  done
  info=$(dpkg-deb --info "$deb")
  check "the .deb says its name, version and section" \
    'grep -q "^ Package: topo$" <<<"$info" && grep -q "^ Version: $version$" <<<"$info" && grep -q "^ Section: utils$" <<<"$info"' "$info"
  root=$work/root
  mkdir -p "$root/var/lib/dpkg/info" "$root/var/lib/dpkg/updates"
  touch "$root/var/lib/dpkg/status" "$root/var/lib/dpkg/available"
  # The root has no C library package of its own: the one of this machine
  # serves, so the dependency on it is waived here.
  dpkg --root="$root" --force-depends -i "$deb" >/dev/null 2>&1
  check "dpkg -i installs the package" '[ -x "$root/usr/bin/topo" ] && [ -x "$root/usr/bin/topocheck" ]'
  mkdir -p "$work/debrun"
  cp "$root/usr/share/doc/topo/sample/"* "$work/debrun/"
  runtopo "$root/usr/bin/topo" "$work/debrun"
  check "topo from the .deb writes the build's files" 'samefiles "$work/debrun" "$work/ref"'
  check "topocheck from the .deb finds the sample clean" '"$root/usr/bin/topocheck" "$work/debrun/TOPO.DIC" >/dev/null'
  dpkg --root="$root" -r topo >/dev/null 2>&1
  check "dpkg -r removes it" '[ ! -e "$root/usr/bin/topo" ]'
else
  reference "$(realpath "$3")"
  export WINEDEBUG=-all
  (cd "$build" && rm -f ./*.zip && cpack -G ZIP >/dev/null 2>&1)
  zip="$build/topo-$version-win64.zip"
  check "cpack -G ZIP makes topo-$version-win64.zip" '[ -f "$zip" ]'
  listing=$(unzip -Z1 "$zip")
  for f in topo.exe topocheck.exe TOPO.DIC topo.bat README.txt; do
    grep -qxF "topo-$version-win64/$f" <<<"$listing" || fail "the .zip holds $f" "$listing"
  done
  unzip -q "$zip" -d "$work/zip"
  dir="$work/zip/topo-$version-win64"
  check "README.txt has CR LF line ends" \
    '[ "$(grep -c $'"'"'\r$'"'"' "$dir/README.txt")" = "$(wc -l < "$dir/README.txt")" ]'
  runtopo wine "$dir/topo.exe" "$dir"
  check "topo.exe from the .zip writes the Linux program's files under Wine" 'samefiles "$dir" "$work/ref"'
  check "topocheck.exe from the .zip finds the sample clean" \
    '(cd "$dir" && timeout 60 wine topocheck.exe >/dev/null 2>&1)'
fi

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
