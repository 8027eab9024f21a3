#!/usr/bin/env bash
# Times topo.exe under Wine in a tmux console on a dense dictionary: from
# the key after the name to the closing hint, with escape sequences (which
# Wine takes) and without them (TOPO_TEST_NOVT, as on a console before
# Windows 10). The 2,001-line dictionary is the first 2,000 lines of
# compare.py's dense one and its last entry, whose codes 1 to 9 give about
# 4,800 hits. The class files are compared with the Linux program's.
#
# usage: bench/wine-console.sh LINUX_TOPO WINDOWS_TOPO_EXE
# Its scratch folder is $TOPO_BENCH_DIR, kept between runs, or a new one
# in the system's temporary folder.
set -u
# The whole comment above, without its marks: what it does, its arguments
# and where it works.
usage() { sed -n '2,/^set -u/{/^set -u/d;s/^# \{0,1\}//;p}' "$0"; }
case "${1:-}" in
-h | --help) usage; exit 0 ;;
esac
if [ $# -lt 2 ]; then
  usage >&2
  exit 2
fi
linux=$(realpath "$1")
exe=$(realpath "$2")
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
bench=${TOPO_BENCH_DIR:-$work/bench}
python3 -c "import sys; sys.path.insert(0, '$here'); import compare; compare.makecases('$bench')"
export WINEDEBUG=-all
export WINEPREFIX="${WINEPREFIX:-$work/wine}"
sock=topo-bench-$$
trap 'tmux -L "$sock" kill-server 2>/dev/null; wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
wineserver -p >/dev/null 2>&1
timeout 300 wine cmd /c exit </dev/null >/dev/null 2>&1

name=$(tail -n 1 "$bench/dense/TOPO.DIC" | cut -d '*' -f 1)
{ head -n 2000 "$bench/dense/TOPO.DIC"; tail -n 1 "$bench/dense/TOPO.DIC"; } >"$work/TOPO.DIC"
mkdir "$work/linux"
cp "$work/TOPO.DIC" "$work/linux/"
(cd "$work/linux" && printf '%s\n' "$name" | timeout -s INT 10 setsid "$linux" >out.txt 2>&1)
echo "$(wc -l <"$work/TOPO.DIC") lines, $(grep -c '^ Class\|^Class' "$work/linux/out.txt") hits"

screen() { tmux -L "$sock" capture-pane -p -t topo 2>/dev/null; }
waitfor() {
  local i
  for ((i = 0; i < ${2:-200} * 100; i++)); do
    screen | grep -qF -- "$1" && return 0
    sleep 0.01
  done
  return 1
}

for how in vt novt; do
  dir="$work/$how"
  mkdir "$dir"
  cp "$work/TOPO.DIC" "$dir/"
  env=""
  [ $how = novt ] && env="TOPO_TEST_NOVT=1"
  # A tmux server of its own for each run: one still going away would take
  # the new session with it.
  tmux -L "$sock" kill-server 2>/dev/null
  sock=topo-bench-$$-$how
  tmux -L "$sock" new-session -d -s topo -x 120 -y 40 "cd '$dir' && $env wine '$exe'; sleep 600"
  waitfor "Press any key ..." && tmux -L "$sock" send-keys -t topo x
  waitfor "Type in a place name" && tmux -L "$sock" send-keys -t topo "$name" Enter
  sleep 0.5
  start=$(date +%s.%N)
  tmux -L "$sock" send-keys -t topo y
  waitfor "Open the Text Editor" 600
  end=$(date +%s.%N)
  same=same
  for f in "$work"/linux/*.DOC; do cmp -s "$f" "$dir/$(basename "$f")" || same=different; done
  printf '%-5s %6.2f s from the key to the closing hint; class files %s to the Linux program'"'"'s\n' \
    "$how" "$(awk "BEGIN { print $end - $start }")" "$same"
done
