#!/usr/bin/env bash
# The bash completion of topocheck and topolook, as bash-completion runs
# it: the words of a command line set as bash sets them, the function
# called, COMPREPLY read.
#
# usage: tests/completion.sh
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
bc=/usr/share/bash-completion/bash_completion
if [ ! -r "$bc" ]; then
  if [ "${CI:-}" = true ]; then
    echo "completion: bash-completion is missing"
    echo "completion: 0 passed, 1 failed"
    exit 1
  fi
  echo "completion: skipped, install bash-completion to run it"
  exit 0
fi
# shellcheck disable=SC1090
source "$bc"
source "$here/completions/topocheck"
source "$here/completions/topolook"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'alder*1a\nnew*2b\nnew york*1a\nnew yorkshire*3c\nnewt*\nrivertown*1ab\r\nsa\xe9*1a\nsa\xe9s*1a\nback\\slash*1a\n' > TOPO.DIC
printf 'zulu*1a\n' > OTHER.DIC
mkdir folder

passed=0
failed=0
# complete FUNCTION WORD...: the last word is the one completed, as typed.
complete() {
  local fn=$1
  shift
  COMP_WORDS=("$@")
  COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
  COMP_LINE="$*"
  COMP_POINT=${#COMP_LINE}
  COMPREPLY=()
  "$fn" "${COMP_WORDS[0]}" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}" 2>/dev/null
  [ ${#COMPREPLY[@]} -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort | tr '\n' '|'
}
expect() {
  if [ "$2" = "$3" ]; then
    passed=$((passed + 1))
    echo "ok   $1"
  else
    failed=$((failed + 1))
    echo "FAIL $1: got [$2], want [$3]"
  fi
}

expect "an option of topocheck" "$(complete _topocheck topocheck --so)" "--sort|"
expect "a file for topocheck" "$(complete _topocheck topocheck TO)" "TOPO.DIC|"
expect "a file after -o" "$(complete _topocheck topocheck --sort -o OT)" "OTHER.DIC|"
expect "an option of topolook" "$(complete _topolook topolook --q)" "--quiet|"
expect "a file after -D" "$(complete _topolook topolook -D OT)" "OTHER.DIC|"
expect "a folder after -w" "$(complete _topolook topolook -w fo)" "folder|"
expect "names by prefix, one with a blank quoted" "$(complete _topolook topolook new)" \
  'new|new\ york|new\ yorkshire|newt|'
expect "a quoted prefix" "$(complete _topolook topolook 'new\ yorks')" 'new\ yorkshire|'
expect "a prefix in quotes" "$(complete _topolook topolook "'new y")" 'new\ york|new\ yorkshire|'
expect "a CR LF line" "$(complete _topolook topolook riv)" 'rivertown|'
expect "names ending in a byte above 0x7F, in a UTF-8 locale: each apart" \
  "$(LC_ALL=C.UTF-8 complete _topolook topolook sa)" "\$'sa\\351'|\$'sa\\351s'|"
expect "a prefix of no name" "$(complete _topolook topolook qqq)" ""
expect "a backslash in the prefix" "$(complete _topolook topolook 'back\\s')" 'back\\slash|'
expect "names from the dictionary -D names" "$(complete _topolook topolook -D OTHER.DIC z)" "zulu|"
expect "no dictionary, no names" "$(cd folder && complete _topolook topolook a)" ""

echo "completion: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
