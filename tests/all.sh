#!/usr/bin/env bash
# Builds topo and runs every test: a plain build, one under AddressSanitizer
# and UndefinedBehaviorSanitizer, the installation, the Debian package
# (built by dpkg-buildpackage, which runs the unit tests once more), the fuzz
# targets with libFuzzer for a bounded time each (TOPO_FUZZ_SECONDS,
# default 60), and the Windows programs cross-built with mingw-w64 and run
# under Wine (unit tests, tests/wine-run.sh, the .zip, and the .msi).
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

# The last line says whether everything passed and how long it took, on a
# failure too, with the step it failed in; and no Wine server is left
# running, whatever failed.
started=$(date +%s)
step="the start"
step() {
  step=$1
  echo "== $1"
}
# Every test or step skipped, with its reason, one a line: listed at the
# end, so that a green run says what it did not try.
skips=$(mktemp)
skip() {
  echo "== $1"
  printf '%s\n' "$1" >>"$skips"
}
# The tests a ctest run skipped, from its log: each test's name and the
# reason GoogleTest gave, or the skip line a script printed.
ctestskips() {
  local log="$1/Testing/Temporary/LastTest.log"
  [ -r "$log" ] || return 0
  awk -v where="$1" '
    / Testing: / { name = $NF }
    reason { printf "%s: %s (%s)\n", name, $0, where; reason = 0; next }
    /: Skipped$/ { reason = 1 }
    /^skip / || /^[a-z]+: skipped/ { printf "%s: %s (%s)\n", name, $0, where }' "$log" >>"$skips"
}
# Runs a script, its output shown and its skip lines kept.
runscript() {
  local log status=0
  log=$(mktemp)
  "$@" 2>&1 | tee "$log" || status=$?
  grep -E '^skip |^[a-z]+: skipped' "$log" | sed "s|\$| ($1 $2)|" >>"$skips" || true
  rm -f "$log"
  return $status
}
finish() {
  local status=$?
  if command -v wineserver >/dev/null && [ -n "${WINEPREFIX:-}" ]; then
    wineserver -k 2>/dev/null || true
  fi
  if [ -s "$skips" ]; then
    echo "skipped, $(wc -l <"$skips") in all:"
    sed 's/^/  - /' "$skips"
  else
    echo "skipped: nothing"
  fi
  rm -f "$skips"
  local took=$(($(date +%s) - started))
  if [ "$status" -eq 0 ]; then
    echo "tests/all.sh: everything passed, in $((took / 60)) min $((took % 60)) s"
  else
    echo "tests/all.sh: FAILED in $step (status $status), after $((took / 60)) min $((took % 60)) s"
  fi
}
trap finish EXIT
# A run ended by a signal (a CI's time limit, Ctrl-C) is a failure: without
# these, bash runs the exit trap with the status of the last command done,
# which can be 0.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Runs ctest in a build folder and fails when it finds no test to run: a
# folder configured once without its tests would otherwise pass unseen.
# (CTest's own --no-tests=error needs a newer CMake than this project asks.)
runtests() {
  local dir=$1
  shift
  local log
  log=$(mktemp)
  local status=0
  (cd "$dir" && ctest "$@") 2>&1 | tee "$log" || status=$?
  if grep -q "No tests were found" "$log" || ! grep -qE "tests passed|tests failed" "$log"; then
    echo "no tests ran in $dir" >&2
    status=1
  fi
  rm -f "$log"
  return $status
}

for kind in plain sanitize; do
  dir=build-$kind
  # Each folder is configured with what it needs, whatever its cache
  # holds from an earlier configure.
  opts=(-DTOPO_TESTS=ON -DTOPO_SANITIZE=OFF)
  [ "$kind" = sanitize ] && opts=(-DTOPO_TESTS=ON -DTOPO_SANITIZE=ON)
  step "$kind build"
  cmake -S . -B "$dir" "${opts[@]}" >/dev/null
  cmake --build "$dir" -j "$jobs"
  step "$kind tests"
  # The tests mostly wait on the program they drive, so run them side by
  # side, three for each core.
  runtests "$dir" -j "$((jobs * 3))" --output-on-failure
  ctestskips "$dir"
done

step "installing: cmake --install and the manual pages"
runscript bash tests/install.sh linux build-plain
step "the Debian package: dpkg-buildpackage from a clean copy, lintian, the smoke test"
runscript bash tests/debian.sh

# Each fuzz target for a bounded time, from the seed corpus and every input
# that once found a fault; a new input found goes to build-fuzz only.
# Whether clang can link a libFuzzer program here: a small probe says it.
fuzzprobe() {
  command -v clang++ >/dev/null || return 1
  local d
  d=$(mktemp -d)
  printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char *, unsigned long) { return 0; }\n' >"$d/probe.cc"
  clang++ -fsanitize=fuzzer "$d/probe.cc" -o "$d/probe" >/dev/null 2>&1
  local ok=$?
  rm -rf "$d"
  return $ok
}

if fuzzprobe; then
  seconds=${TOPO_FUZZ_SECONDS:-60}
  step "fuzz build"
  cmake -S . -B build-fuzz -DCMAKE_CXX_COMPILER=clang++ -DTOPO_FUZZ=ON -DTOPO_TESTS=OFF >/dev/null
  cmake --build build-fuzz -j "$jobs"
  step "fuzzing, $seconds s a target"
  mkdir -p build-fuzz/crashes
  # The targets fuzz/CMakeLists.txt lists, as the build made them.
  for exe in build-fuzz/fuzz/*_fuzzer; do
    t=$(basename "$exe" _fuzzer)
    mkdir -p "build-fuzz/corpus/$t"
    dirs=("build-fuzz/corpus/$t" "fuzz/corpus/$t")
    [ -d "fuzz/regress/$t" ] && dirs+=("fuzz/regress/$t")
    if ! "$exe" -max_total_time="$seconds" -max_len=4096 -timeout=10 \
      -dict=fuzz/topo.dict -artifact_prefix="build-fuzz/crashes/$t-" "${dirs[@]}" \
      >"build-fuzz/$t.log" 2>&1; then
      tail -n 40 "build-fuzz/$t.log"
      echo "fuzz target $t failed; the input that shows it:" build-fuzz/crashes/"$t"-* >&2
      exit 1
    fi
    echo "$t: $(grep -E '^#[0-9]+[[:space:]]+DONE' "build-fuzz/$t.log" | tail -n 1 | tr -s '\t ' ' ')"
  done
elif [ "${CI:-}" = true ]; then
  echo "the fuzz targets need clang and libclang-rt-dev" >&2
  exit 1
else
  skip "fuzzing skipped: install clang and libclang-rt-dev to run it"
fi

if command -v x86_64-w64-mingw32-g++-posix >/dev/null && command -v wine >/dev/null &&
  command -v tmux >/dev/null; then
  export WINEDEBUG=-all
  # A Wine prefix of the build's own, made afresh in a clean build tree.
  export WINEPREFIX="${WINEPREFIX:-$PWD/build-windows/wine}"
  step "windows build"
  # toposerve.exe compiles cpp-httplib's own header, from Debian's source.
  bash tools/httplib-source.sh build-windows/httplib
  cmake -S . -B build-windows -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DTOPO_TESTS=ON \
    -DTOPO_HTTPLIB_SOURCE="$PWD/build-windows/httplib" >/dev/null
  cmake --build build-windows -j "$jobs"
  step "windows tests under wine"
  # Wine's first start makes its prefix; keep it out of the test's timeout.
  wineserver -p >/dev/null 2>&1 || true
  timeout 300 wine cmd /c exit </dev/null >/dev/null 2>&1 || true
  runtests build-windows --output-on-failure
  ctestskips build-windows
  runscript bash tests/wine-run.sh build-plain/topo build-windows/topo.exe
  step "installing on Windows: the .zip"
  runscript bash tests/install.sh windows build-windows build-plain/topo
  if command -v wixl >/dev/null && command -v msibuild >/dev/null; then
    step "installing on Windows: the .msi, installed, upgraded and removed under Wine"
    runscript bash tests/msi.sh build-windows build-plain/topo
  elif [ "${CI:-}" = true ]; then
    echo "the Windows installer's tests need wixl and msitools" >&2
    exit 1
  else
    skip "the Windows installer's tests skipped: install wixl and msitools to run them"
  fi
elif [ "${CI:-}" = true ]; then
  echo "the Windows tests need g++-mingw-w64-x86-64-posix, wine and tmux" >&2
  exit 1
else
  skip "windows tests skipped: install g++-mingw-w64-x86-64-posix, wine and tmux to run them"
fi
