#!/usr/bin/env bash
# Builds topo and runs every test: a plain build, then one under
# AddressSanitizer and UndefinedBehaviorSanitizer.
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
