#!/usr/bin/env bash
# Installs topo the ways its users do and runs what was installed, with no
# terminal, on the installed sample: it must write the same result files as
# the build's own topo. (The Debian package: tests/debian.sh.)
#
# usage: tests/install.sh linux BUILD
#        tests/install.sh windows WINDOWS_BUILD LINUX_TOPO
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
kind=$1
build=$(realpath "$2")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
. "$here/tests/lib.sh"

# File $1 holds printable ASCII alone (and CR LF), no line over 79 columns:
# an 80-column console shows it as written, in any code page.
asciishort() {
  ! LC_ALL=C grep -q $'[^ -~\r]' "$1" && [ "$(tr -d '\r' <"$1" | awk 'length > 79' | wc -l)" = 0 ]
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

  # From source, into a folder of one's own, stripped.
  cmake --install "$build" --prefix "$work/prefix" --strip >/dev/null
  for f in bin/topo bin/topocheck bin/topolook bin/toposerve share/man/man1/topo.1.gz share/man/man1/topocheck.1.gz \
    share/man/man1/topolook.1.gz share/doc/topo/README.md share/doc/topo/copyright share/doc/topo/changelog.gz \
    share/doc/topo/sample/TOPO.DIC share/doc/topo/sample/topo.bat \
    share/bash-completion/completions/topocheck share/bash-completion/completions/topolook \
    share/man/man1/toposerve.1.gz share/bash-completion/completions/toposerve; do
    [ -f "$work/prefix/$f" ] || fail "cmake --install: $f"
  done
  check "cmake --install --strip strips the programs" \
    '! readelf -S "$work/prefix/bin/topo" | grep -q "\.debug_info" && ! readelf -S "$work/prefix/bin/topocheck" | grep -q "\.symtab"'
  check "the manual pages are gzip -9n: no name, no time inside" \
    '[ "$(od -An -tu1 -j3 -N5 "$work/prefix/share/man/man1/topo.1.gz" | tr -s " ")" = " 0 0 0 0 0" ]'
  check "the licence is in the documentation folder" 'grep -q "^License: Expat" "$work/prefix/share/doc/topo/copyright"'

  mkdir -p "$work/run"
  cp "$work/prefix/share/doc/topo/sample/"* "$work/run/"
  runtopo "$work/prefix/bin/topo" "$work/run"
  check "installed topo writes the build's files" 'samefiles "$work/run" "$work/ref"'
  out=$("$work/prefix/bin/topocheck" "$work/prefix/share/doc/topo/sample/TOPO.DIC")
  check "installed topocheck finds the sample clean" '[ $? -eq 0 ] && [[ $out == *" 0 errors, 0 warnings" ]]' "$out"
  check "topocheck --version says $version" '[ "$("$work/prefix/bin/topocheck" --version)" = "topocheck $version" ]'
  (cd "$work/run" && "$work/prefix/bin/topolook" -w look rivertown >/dev/null)
  check "installed topolook -w writes topo's files" 'samefiles "$work/run/look/rivertown" "$work/ref"'

  # The manual pages are clean; linted from their own folder, where each
  # finds the other for its SEE ALSO.
  if command -v mandoc >/dev/null; then
    # The pages by themselves: no manual database of this machine's (an
    # installed topo package, say) takes part in the cross-references.
    nodb=$(mktemp -d)
    lint=$(cd "$here/man" && MANPATH="$nodb" mandoc -T lint topo.1 topocheck.1 topolook.1 toposerve.1 2>&1)
    rmdir "$nodb"
    check "mandoc -T lint finds nothing" '[ -z "$lint" ]' "$lint"
    # Quotes as meant: an opening quote never stands inside another quote
    # (a Ql that runs on over the next macro on its line).
    nested=$(for p in topo topocheck topolook toposerve; do mandoc -T utf8 "$here/man/$p.1"; done | grep "‘[^’]*‘" || true)
    check "the pages show no quote inside a quote" '[ -z "$nested" ]' "$nested"
  elif [ "${CI:-}" = true ]; then
    fail "mandoc -T lint: mandoc is missing"
  else
    echo "skip mandoc -T lint: install mandoc to run it"
  fi

else
  reference "$(realpath "$3")"
  export WINEDEBUG=-all
  (cd "$build" && rm -f ./*.zip && cpack -G ZIP >/dev/null 2>&1)
  zip="$build/topo-$version-win64.zip"
  check "cpack -G ZIP makes topo-$version-win64.zip" '[ -f "$zip" ]'
  listing=$(unzip -Z1 "$zip")
  for f in topo.exe topocheck.exe topolook.exe toposerve.exe TOPO.DIC topo.bat README.txt LICENSE.txt; do
    grep -qxF "topo-$version-win64/$f" <<<"$listing" || fail "the .zip holds $f" "$listing"
  done
  unzip -q "$zip" -d "$work/zip"
  dir="$work/zip/topo-$version-win64"
  for f in README.txt LICENSE.txt TOPO.DIC topo.bat; do
    check "$f has CR LF line ends" \
      '[ "$(grep -c $'"'"'\r$'"'"' "$dir/$f")" = "$(wc -l < "$dir/$f")" ] && [ "$(wc -l < "$dir/$f")" -gt 0 ]'
  done
  check "README.txt is plain ASCII, no line over 79 columns" 'asciishort "$dir/README.txt"'
  for p in topo.exe topocheck.exe topolook.exe toposerve.exe; do
    flags=$(x86_64-w64-mingw32-objdump -p "$dir/$p" | sed -n '/DllCharacteristics/,/^$/p')
    check "$p: ASLR with high entropy, and no code from data" \
      'grep -q DYNAMIC_BASE <<<"$flags" && grep -q HIGH_ENTROPY_VA <<<"$flags" && grep -q NX_COMPAT <<<"$flags"' "$flags"
  done
  runtopo wine "$dir/topo.exe" "$dir"
  check "topo.exe from the .zip writes the Linux program's files under Wine" 'samefiles "$dir" "$work/ref"'
  check "topocheck.exe from the .zip finds the sample clean" \
    '(cd "$dir" && timeout 60 wine topocheck.exe >/dev/null 2>&1)'
  (cd "$dir" && timeout 60 wine topolook.exe -w look rivertown >/dev/null 2>&1)
  check "topolook.exe from the .zip writes topo's files under Wine" 'samefiles "$dir/look/rivertown" "$work/ref"'
fi

echo "install: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
