#!/usr/bin/env bash
# Drives the Windows topo.exe under Wine as a user at a Windows console
# would: inside tmux, which gives Wine a real console with no display; every
# key is sent only once its prompt is on the screen. The result files are
# compared byte for byte with what the Linux program writes from the same
# dictionary.
#
# usage: tests/wine-run.sh LINUX_TOPO WINDOWS_TOPO_EXE
#
# It uses the Wine prefix WINEPREFIX names, or one of its own that it makes
# and removes; either way it stops only that prefix's Wine server, never
# the user's own.
set -u
linux=$(realpath "$1")
exe=$(realpath "$2")
data=$(cd "$(dirname "$0")/data" && pwd)
export WINEDEBUG=-all
sock=topo-wine-$$-0
runs=0
work=$(mktemp -d)
passed=0
failed=0
export WINEPREFIX="${WINEPREFIX:-$work/wine}"
trap 'tmux -L "$sock" kill-server 2>/dev/null; wineserver -k 2>/dev/null; rm -rf "$work"' EXIT

# Wine's first start makes its prefix and starts its server: keep that out
# of every step below. Its stderr goes to a file, never to a pipe we wait on.
wineserver -p >/dev/null 2>&1
timeout 300 wine cmd /c exit </dev/null >/dev/null 2>"$work/warm.err"

ok() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; [ -n "${2:-}" ] && printf '%s\n' "$2" | sed 's/^/     /'; }

screen() { tmux -L "$sock" capture-pane -p -t topo 2>/dev/null; }

# Waits up to $2 seconds (default 20) until the screen shows $1; with $3
# -x, until a whole line is $1: a prompt that follows a typed name, not the
# same words still there from before.
waitscreen() {
  local i
  for ((i = 0; i < ${2:-20} * 10; i++)); do
    screen | grep -qF ${3:-} -- "$1" && return 0
    sleep 0.1
  done
  return 1
}
waitline() { waitscreen "$1" "${2:-20}" -x; }

# Waits up to $2 seconds until file $1 exists.
waitfile() {
  local i
  for ((i = 0; i < ${2:-20} * 10; i++)); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  return 1
}

# Runs the shell command $1 inside a fresh tmux console. Each run has a
# tmux server of its own: a server that is still going away would take the
# new session with it.
newconsole() {
  tmux -L "$sock" kill-server 2>/dev/null
  runs=$((runs + 1))
  sock=topo-wine-$$-$runs
  tmux -L "$sock" new-session -d -s topo -x 100 -y 40 "$1"
}

# Starts topo.exe in folder $1 inside a fresh tmux console, with the
# environment words $2 if any.
startconsole() {
  newconsole "cd '$1' && ${2:-} wine '$exe' 2>wine.err; echo \$? > ended; sleep 600"
}

# A dictionary of 2,000 place names whose digits the codes 1 to 9 of
# rivertown find in nearly every line, for the console's frames.
densedict() {
  awk 'BEGIN { for (i = 0; i < 2000; i++) printf "place%04d*%da/%d%c\n", i, (i * 7) % 10, (i * 3) % 10, 97 + i % 26;
               print "rivertown*1/2/3/4/5/6/7/8/9" }' >"$1"
}

# The result files of the Linux program for dictionary $1, in folder $2.
linuxfiles() {
  mkdir -p "$2"
  cp "$1" "$2/TOPO.DIC"
  (cd "$2" && printf 'rivertown\n' | timeout -s INT 5 setsid "$linux" >/dev/null 2>&1)
}

# Compares the .DOC files of folders $1 and $2.
samefiles() {
  local a b out=""
  a=$(cd "$1" && ls *.DOC 2>/dev/null)
  b=$(cd "$2" && ls *.DOC 2>/dev/null)
  [ "$a" = "$b" ] || out="files differ: [$a] [$b]"
  for f in $a; do
    cmp -s "$1/$f" "$2/$f" || out="$out $f differs"
  done
  [ -z "$out" ] && [ -n "$a" ]
}

# Wine's first console in a prefix: the command interpreter in a tmux
# console, as topo.exe runs topo.bat in one. Once (a CI run on a loaded
# machine) the first such start stuck before anything reached the screen,
# with the terminal still echoing keys: Wine's start-up, not the program's.
# It is made here, with a generous deadline and up to three tries, so that
# the program's own steps below start from a console that works.
consoleready() {
  local try dir="$work/warm"
  mkdir -p "$dir"
  for try in 1 2 3; do
    newconsole "cd '$dir' && wine cmd /c echo console ready 2>wine.err; sleep 600"
    waitscreen "console ready" 120 && return 0
    echo "note: Wine's console did not start on try $try: $(screen | tr -s '\n' ' ')" >&2
  done
  return 1
}
consoleready || fail "Wine starts a console" "$(screen; cat "$work/warm/wine.err" 2>/dev/null)"

linuxfiles "$data/road.dic" "$work/linux"

# The whole road at the console, with an LF and then a CR LF dictionary.
for ends in lf crlf; do
  dir="$work/console-$ends"
  mkdir -p "$dir"
  if [ $ends = lf ]; then cp "$data/road.dic" "$dir/TOPO.DIC"; else sed 's/$/\r/' "$data/road.dic" > "$dir/TOPO.DIC"; fi
  printf ': the start-up script\r\necho script ran> ran.txt\r\n' > "$dir/topo.bat"
  startconsole "$dir"
  if waitscreen "V O V I D O V A" 60 && waitscreen "Press any key ..."; then
    ok "$ends: title block"
  else
    fail "$ends: title block" "$(screen; ls "$dir"; cat "$dir/wine.err" 2>/dev/null)"
  fi
  if [ -e "$dir/ran.txt" ]; then ok "$ends: topo.bat ran"; else fail "$ends: topo.bat ran"; fi
  tmux -L "$sock" send-keys -t topo x
  waitscreen "Type in a place name" && tmux -L "$sock" send-keys -t topo nowhere Enter
  waitline " Press any key ..." && tmux -L "$sock" send-keys -t topo y
  if waitscreen "WORD NOT FOUND" && ! screen | grep -qF "V O V I D O V A"; then
    ok "$ends: not found, on a cleared screen"
  else
    fail "$ends: not found, on a cleared screen" "$(screen)"
  fi
  tmux -L "$sock" send-keys -t topo rivertown Enter
  waitline " Press any key ..." && tmux -L "$sock" send-keys -t topo y
  if waitscreen "3 Streams were closed" && waitscreen "Open the Text Editor"; then
    ok "$ends: closing summary"
  else
    fail "$ends: closing summary" "$(screen)"
  fi
  if samefiles "$dir" "$work/linux"; then ok "$ends: same files as on Linux"; else fail "$ends: same files as on Linux"; fi
  tmux -L "$sock" send-keys -t topo C-c
  if waitfile "$dir/ended" 10; then ok "$ends: Ctrl-C ends the pause"; else fail "$ends: Ctrl-C ends the pause"; fi
done

# Ctrl-C at the first key wait: the run ends at once and makes no file.
dir="$work/interrupt"
mkdir -p "$dir"
cp "$data/road.dic" "$dir/TOPO.DIC"
startconsole "$dir"
waitscreen "Press any key ..."
tmux -L "$sock" send-keys -t topo C-c
if waitfile "$dir/ended" 10 && [ -z "$(cd "$dir" && ls *.DOC 2>/dev/null)" ]; then
  ok "Ctrl-C at a key wait"
else
  fail "Ctrl-C at a key wait" "$(screen; ls "$dir")"
fi

# Names from a file, in a console: standard input is no console, so the
# run never waits for a key and never clears, as in a batch job.
dir="$work/redirected"
mkdir -p "$dir"
cp "$data/road.dic" "$dir/TOPO.DIC"
printf 'nowhere\r\nrivertown\r\n' > "$dir/names.txt"
newconsole "cd '$dir' && wine '$exe' < names.txt 2>wine.err; echo \$? > ended; sleep 600"
if waitscreen "3 Streams were closed" &&
  samefiles "$dir" "$work/linux"; then
  ok "names from a file in a console: no key wait, nothing cleared"
else
  fail "names from a file in a console: no key wait, nothing cleared" "$(screen)"
fi
tmux -L "$sock" kill-server 2>/dev/null

# Thousands of hits at the console, gathered into frames: with escape
# sequences (which Wine takes), and without them, as on a console before
# Windows 10 (TOPO_TEST_NOVT), where each frame clears once at its end.
densedict "$work/dense.dic"
linuxfiles "$work/dense.dic" "$work/dense-linux"
for how in vt novt; do
  dir="$work/dense-$how"
  mkdir -p "$dir"
  cp "$work/dense.dic" "$dir/TOPO.DIC"
  env=""
  [ $how = novt ] && env="TOPO_TEST_NOVT=1"
  startconsole "$dir" "$env"
  waitscreen "Press any key ..." && tmux -L "$sock" send-keys -t topo x
  waitscreen "Type in a place name" && tmux -L "$sock" send-keys -t topo rivertown Enter
  waitline " Press any key ..." && tmux -L "$sock" send-keys -t topo y
  if waitscreen "Open the Text Editor" 300 && samefiles "$dir" "$work/dense-linux"; then
    ok "$how: thousands of hits at the console, the Linux program's files"
  else
    fail "$how: thousands of hits at the console, the Linux program's files" "$(screen)"
  fi
  tmux -L "$sock" kill-server 2>/dev/null
done

# Piped input and no console at all, as in a batch job: no key wait, no
# hang, no escape sequence, the same files. Interrupted once the summary
# is out, instead of waiting out the pause.
dir="$work/piped"
mkdir -p "$dir"
cp "$data/road.dic" "$dir/TOPO.DIC"
# A class file that is another name of a file elsewhere (a hard link,
# which Wine shows) is replaced, never written through.
echo "keep me" > "$work/elsewhere.txt"
ln "$work/elsewhere.txt" "$dir/CLASS0.DOC"
(cd "$dir" && printf 'nowhere\nrivertown\n' | setsid wine "$exe" >out.txt 2>wine.err) &
pid=$!
for ((i = 0; i < 200; i++)); do
  grep -qF "Open the Text Editor" "$dir/out.txt" 2>/dev/null && break
  sleep 0.1
done
if grep -qF "WORD NOT FOUND" "$dir/out.txt" && grep -qF "3 Streams were closed" "$dir/out.txt" &&
  ! grep -q $'\033' "$dir/out.txt"; then
  ok "piped input without a console"
else
  fail "piped input without a console" "$(cat "$dir/out.txt" 2>/dev/null | tail -5)"
fi
if samefiles "$dir" "$work/linux"; then ok "piped: same files as on Linux"; else fail "piped: same files as on Linux"; fi
if [ "$(cat "$work/elsewhere.txt")" = "keep me" ]; then
  ok "piped: a hard link as CLASS0.DOC is replaced, its other name kept"
else
  fail "piped: a hard link as CLASS0.DOC is replaced, its other name kept"
fi
wineserver -k 2>/dev/null
wait $pid 2>/dev/null

# A dictionary whose name is a link to a result file's name: that file is
# the dictionary (Wine gives a link and its target one file index), and is
# refused rather than emptied. And a missing dictionary says which and why.
for res in CLASS0.DOC RELSHIP.DOC; do
  dir="$work/dictis-$res"
  mkdir -p "$dir"
  cp "$data/road.dic" "$dir/$res"
  ln -s "$res" "$dir/TOPO.DIC"
  (cd "$dir" && printf 'rivertown\n' | timeout 120 setsid wine "$exe" >out.txt 2>wine.err) &
  pid=$!
  for ((i = 0; i < 600; i++)); do
    grep -qF "it is the dictionary" "$dir/out.txt" 2>/dev/null && break
    sleep 0.1
  done
  if tr -d '\r' <"$dir/out.txt" | grep -qF -x "   it is the dictionary" && cmp -s "$dir/$res" "$data/road.dic"; then
    ok "TOPO.DIC a link to $res: refused, the dictionary kept"
  else
    fail "TOPO.DIC a link to $res: refused, the dictionary kept" "$(tail -5 "$dir/out.txt" 2>/dev/null)"
  fi
  wineserver -k 2>/dev/null
  wait $pid 2>/dev/null
done
dir="$work/nodict"
mkdir -p "$dir"
(cd "$dir" && printf 'rivertown\n' | timeout 120 wine "$exe" >out.txt 2>wine.err)
if tr -d '\r' <"$dir/out.txt" | grep -qE '^   "TOPO.DIC": .+'; then
  ok "no dictionary: its name and the reason"
else
  fail "no dictionary: its name and the reason" "$(tail -3 "$dir/out.txt")"
fi

# topolook.exe: the same lines as the Linux program, and topo's files.
look="$(dirname "$exe")/topolook.exe"
linuxlook="$(dirname "$linux")/topolook"
dir="$work/look"
mkdir -p "$dir"
cp "$data/road.dic" "$dir/TOPO.DIC"
(cd "$dir" && timeout 120 wine "$look" rivertown nowhere > out.txt 2>err.txt; echo $? > status)
(cd "$dir" && "$linuxlook" rivertown nowhere > linux.txt 2>/dev/null)
if [ "$(cat "$dir/status")" = 1 ] && [ "$(tr -d '\r' <"$dir/out.txt")" = "$(cat "$dir/linux.txt")" ] &&
  grep -qF '"nowhere": not found' "$dir/err.txt"; then
  ok "topolook.exe answers as the Linux program"
else
  fail "topolook.exe answers as the Linux program" "$(cat "$dir/status" "$dir/out.txt" "$dir/err.txt")"
fi
(cd "$dir" && timeout 120 wine "$look" -w OUT rivertown >/dev/null 2>&1)
if samefiles "$dir/OUT/rivertown" "$work/linux"; then
  ok "topolook.exe -w writes the Linux program's files"
else
  fail "topolook.exe -w writes the Linux program's files" "$(ls "$dir/OUT/rivertown" 2>&1)"
fi
# Again over that folder, with a file of an earlier answer in it: the new
# folder takes the earlier one's place whole (renamed aside, the new one
# in, the earlier one removed), and no temporary folder is left.
printf ' earlier\r\n' > "$dir/OUT/rivertown/WATER0.DOC"
(cd "$dir" && timeout 120 wine "$look" -w OUT rivertown > again.txt 2>&1; echo $? > status)
if [ "$(cat "$dir/status")" = 0 ] && samefiles "$dir/OUT/rivertown" "$work/linux" &&
  [ "$(ls -A "$dir/OUT" | tr '\n' ' ')" = "rivertown " ]; then
  ok "topolook.exe -w replaces an earlier folder whole"
else
  fail "topolook.exe -w replaces an earlier folder whole" "$(cat "$dir/status" "$dir/again.txt"; ls -A "$dir/OUT" "$dir/OUT/rivertown")"
fi

# sameas WHAT WINDOWS LINUX ARGS...: the Windows program, run in $dir with
# ARGS, writes what the Linux one writes there, line ends aside, and
# exits alike.
sameas() {
  local what=$1 windows=$2 linux=$3
  shift 3
  (cd "$dir" && timeout 120 wine "$windows" "$@" > out.txt 2>err.txt; echo $? > status)
  (cd "$dir" && "$linux" "$@" > linux.txt 2>linux.err; echo $? > linux.status)
  if [ "$(cat "$dir/status")" = "$(cat "$dir/linux.status")" ] && [ -s "$dir/linux.txt" ] &&
    [ "$(tr -d '\r' <"$dir/out.txt")" = "$(cat "$dir/linux.txt")" ] &&
    [ "$(tr -d '\r' <"$dir/err.txt")" = "$(cat "$dir/linux.err")" ]; then
    ok "$what"
  else
    fail "$what" "$(cat "$dir/status" "$dir/out.txt" "$dir/err.txt" | head -20)"
  fi
}

# The other questions topolook.exe answers, each as the Linux program does:
# a class by its code, the closest relatives, JSON lines.
for args in "-k 2cd 1ab 9zz" "-r rivertown alham" "--json rivertown nowhere" "--json -r rivertown"; do
  # shellcheck disable=SC2086
  sameas "topolook.exe $args answers as the Linux program" "$look" "$linuxlook" $args
done

# Names as they are typed, for a dictionary in UTF-8 and one in a code
# page: on the command line, and at topo's prompt, where the console hands
# keys as UTF-16 and the program takes them as the dictionary's bytes.
dir="$work/welsh"
mkdir -p "$dir/cp"
printf 'kemperle*1x\nt\xc5\xb5r*1x\nt\xc5\xb7 ddewi*1x/2y\nynys m\xc3\xb4n*2y\n' > "$dir/TOPO.DIC"
printf 'ynys m\xf4n*2y\n' > "$dir/cp/TOPO.DIC"
(cd "$dir" && timeout 120 wine "$look" -c 'tŷ ddewi' 'tŵr' > out.txt 2>err.txt; echo $? > status)
if [ "$(cat "$dir/status")" = 0 ] &&
  [ "$(tr -d '\r' <"$dir/out.txt")" = "$(printf 't\xc5\xb7 ddewi\tSUBSTIT0.DOC\t1x\nt\xc5\xb7 ddewi\tCLASS0.DOC\t2y\nt\xc5\xb5r\tSUBSTIT0.DOC\t1x')" ]; then
  ok "topolook.exe takes a Welsh name of the command line in UTF-8 for a UTF-8 dictionary"
else
  fail "topolook.exe takes a Welsh name of the command line in UTF-8 for a UTF-8 dictionary" "$(cat "$dir/status" "$dir/out.txt" "$dir/err.txt" | od -c | head)"
fi
(cd "$dir/cp" && timeout 120 wine "$look" -c 'ynys môn' > out.txt 2>err.txt; echo $? > status)
if [ "$(cat "$dir/cp/status")" = 0 ] && [ "$(tr -d '\r' <"$dir/cp/out.txt")" = "$(printf 'ynys m\xf4n\tCLASS0.DOC\t2y')" ]; then
  ok "topolook.exe takes a name in the code page for a code-page dictionary"
else
  fail "topolook.exe takes a name in the code page for a code-page dictionary" "$(cat "$dir/cp/status" "$dir/cp/out.txt" "$dir/cp/err.txt" | od -c | head)"
fi
startconsole "$dir"
waitscreen "Press any key ..." 60 && tmux -L "$sock" send-keys -t topo x
if waitscreen "Type in a place name" && tmux -L "$sock" send-keys -t topo -l 'tŷ ddewi' && tmux -L "$sock" send-keys -t topo Enter &&
  waitline " Press any key ..." && tmux -L "$sock" send-keys -t topo y && waitscreen "Open the Text Editor" 60 &&
  [ "$(cat "$dir/CLASS0.DOC" 2>/dev/null)" = "$(printf ' t\xc5\xb7 ddewi\r\n ynys m\xc3\xb4n\r')" ]; then
  ok "topo.exe takes a Welsh name typed at its prompt for a UTF-8 dictionary"
else
  fail "topo.exe takes a Welsh name typed at its prompt for a UTF-8 dictionary" "$(screen; ls "$dir"; od -c "$dir/CLASS0.DOC" 2>&1 | head -5)"
fi
tmux -L "$sock" send-keys -t topo C-c
waitfile "$dir/ended" 10

# topocheck.exe: the findings and the exit status, and a sort in place,
# which must replace the file that is open for reading no more.
check="$(dirname "$exe")/topocheck.exe"
dir="$work/check"
mkdir -p "$dir"
printf 'b*1a\r\na*2b\r\n' > "$dir/TOPO.DIC"
(cd "$dir" && timeout 60 wine "$check" > out.txt 2>wine.err; echo $? > status)
if [ "$(cat "$dir/status")" = 1 ] &&
  grep -qF 'TOPO.DIC:1: error: "b" sorts after the entry after it; topo cannot find it (line 2)' "$dir/out.txt"; then
  ok "topocheck.exe finds a line out of order"
else
  fail "topocheck.exe finds a line out of order" "$(cat "$dir/status" "$dir/out.txt")"
fi
ln "$dir/TOPO.DIC" "$work/other.dic"
(cd "$dir" && timeout 60 wine "$check" --sort > out.txt 2>err.txt; echo $? > status)
if [ "$(cat "$dir/status")" = 2 ] && grep -qF "has other names" "$dir/err.txt" &&
  [ "$(cat "$dir/TOPO.DIC")" = "$(printf 'b*1a\r\na*2b\r')" ]; then
  ok "topocheck.exe --sort refuses a hard-linked file"
else
  fail "topocheck.exe --sort refuses a hard-linked file" "$(cat "$dir/status" "$dir/err.txt")"
fi
rm -f "$work/other.dic" "$dir/err.txt"
(cd "$dir" && timeout 60 wine "$check" --sort TOPO.DIC > out.txt 2>wine.err; echo $? > status)
if [ "$(cat "$dir/status")" = 0 ] && [ "$(cat "$dir/TOPO.DIC")" = "$(printf 'a*2b\r\nb*1a\r')" ] &&
  [ "$(ls "$dir" | tr '\n' ' ')" = "TOPO.DIC out.txt status wine.err " ]; then
  ok "topocheck.exe --sort in place"
else
  fail "topocheck.exe --sort in place" "$(cat "$dir/status" "$dir/out.txt"; ls "$dir")"
fi

# Standard input and output carry the bytes as they are: a CR LF
# dictionary sorted from standard input to standard output keeps its CRs,
# and a Ctrl-Z byte ends nothing.
printf 'b*2b\r\na\x1a*1a\r\n' > "$dir/IN.DIC"
(cd "$dir" && timeout 60 wine "$check" --sort -o - - < IN.DIC > OUT.DIC 2>err.txt)
if [ "$(od -An -tx1 "$dir/OUT.DIC" | tr -d ' \n')" = "$(printf 'a\x1a*1a\r\nb*2b\r\n' | od -An -tx1 | tr -d ' \n')" ]; then
  ok "topocheck.exe --sort -o - - keeps the bytes"
else
  fail "topocheck.exe --sort -o - - keeps the bytes" "$(od -c "$dir/OUT.DIC" | head -5)"
fi

# The census of codes, as the Linux program takes it.
cp "$data/road.dic" "$dir/ROAD.DIC"
printf 'x1*9qq\r\n' >> "$dir/ROAD.DIC"
sameas "topocheck.exe --codes takes the census as the Linux program" "$check" "$(dirname "$linux")/topocheck" \
  --codes ROAD.DIC

# toposerve.exe: a page and the API answered on 127.0.0.1 under Wine, the
# API as the Linux topolook answers, a stranger's Host refused, and Ctrl-C
# (here the end of its Wine process) ending it.
serve="$(dirname "$exe")/toposerve.exe"
if [ -f "$serve" ]; then
  dir="$work/serve"
  mkdir -p "$dir"
  cp "$data/../../sample/TOPO.DIC" "$dir/TOPO.DIC"
  (cd "$dir" && exec timeout 300 wine "$serve" --port 0 > out.txt 2>err.txt) &
  served=$!
  for _ in $(seq 1 120); do grep -q "serving" "$dir/out.txt" 2>/dev/null && break; sleep 0.5; done
  port=$(sed -n 's|.*http://127\.0\.0\.1:\([0-9]*\)/.*|\1|p' "$dir/out.txt" | tr -d '\r')
  # STATUS and body of a GET, with the Host header given.
  get() {
    python3 - "$port" "$1" "${2:-127.0.0.1:$port}" <<'PY'
import http.client, sys
c = http.client.HTTPConnection("127.0.0.1", int(sys.argv[1]), timeout=60)
c.request("GET", sys.argv[2], headers={"Host": sys.argv[3]})
r = c.getresponse()
sys.stdout.buffer.write(b"%d\n" % r.status + r.read())
PY
  }
  if [ -n "$port" ] && [ "$(get /name/rivertown | head -n 1)" = 200 ] && get /name/rivertown | grep -q "<h1>rivertown</h1>"; then
    ok "toposerve.exe answers a name's page on 127.0.0.1"
  else
    fail "toposerve.exe answers a name's page on 127.0.0.1" "$(cat "$dir/out.txt" "$dir/err.txt")"
  fi
  (cd "$dir" && "$(dirname "$linux")/topolook" --json --whole-name rivertown > linux.json)
  if [ -n "$port" ] && [ "$(get /api/name/rivertown | tail -n +2)" = "$(cat "$dir/linux.json")" ]; then
    ok "toposerve.exe's API answers as the Linux topolook --json"
  else
    fail "toposerve.exe's API answers as the Linux topolook --json"
  fi
  if [ -n "$port" ] && [ "$(get / evil.example | head -n 1)" = 421 ]; then
    ok "toposerve.exe refuses a stranger's Host"
  else
    fail "toposerve.exe refuses a stranger's Host"
  fi
  kill "$served" 2>/dev/null
  wait "$served" 2>/dev/null
  if [ "$(ls "$dir" | tr '\n' ' ')" = "TOPO.DIC err.txt linux.json out.txt " ]; then
    ok "toposerve.exe leaves nothing behind"
  else
    fail "toposerve.exe leaves nothing behind" "$(ls "$dir")"
  fi
else
  fail "toposerve.exe was built" "$serve"
fi

echo "wine: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
