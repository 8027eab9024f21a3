#!/usr/bin/env bash
# Builds topo and runs every test: a plain build, one under AddressSanitizer
# and UndefinedBehaviorSanitizer, and the Windows program cross-built with
# mingw-w64 and run under Wine (unit tests, then tests/wine-run.sh).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

for kind in plain sanitize; do
  dir=build-$kind
  opts=()
  [ "$kind" = sanitize ] && opts=(-DTOPO_SANITIZE=ON)
  echo "== $kind build"
  cmake -S . -B "$dir" "${opts[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  echo "== $kind tests"
  # The tests mostly wait on the program they drive, so run them side by side.
  ctest --test-dir "$dir" -j 6 --output-on-failure
done

if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null &&
  command -v tmux >/dev/null; then
  export WINEDEBUG=-all
  # A Wine prefix of the build's own, made afresh in a clean build tree.
  export WINEPREFIX="${WINEPREFIX:-$PWD/build-windows/wine}"
  # Whatever fails below, no Wine server is left running.
  trap 'wineserver -k 2>/dev/null || true' EXIT
  echo "== windows build"
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake >/dev/null
  cmake --build build-windows -j "$jobs"
  echo "== windows tests under wine"
  # Wine's first start makes its prefix; keep it out of the test's timeout.
  wineserver -p >/dev/null 2>&1 || true
  timeout 300 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  ctest --test-dir build-windows --output-on-failure
  bash tests/wine-run.sh build-plain/topo build-windows/topo.exe
elif [ "${CI:-}" = true ]; then
  echo "the Windows tests need g++-mingw-w64-x86-64-posix, wine and tmux" >&2
  exit 1
else
  echo "== windows tests skipped: install g++-mingw-w64-x86-64-posix, wine and tmux to run them"
fi
