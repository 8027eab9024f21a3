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
source "$here/completions/toposerve"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
printf 'alder*1a\nnew*2b\nnew york*1a\nnew yorkshire*3c\nnewt*\nrivertown*1ab\r\nsa\xe9*1a\nsa\xe9s*1a\nback\\slash*1a\nmill*note/4x\x27-y/5z-north/6q\x27/:r\nynys m\xc3\xb4n*1a\nrl\xe2\x80\xaeo*1a\n' > TOPO.DIC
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
expect "the options of toposerve" "$(complete _toposerve toposerve --)" "--bind|--dictionary|--help|--port|--version|"
expect "a file after toposerve's -D" "$(complete _toposerve toposerve -D OT)" "OTHER.DIC|"
expect "nothing offered after --port" "$(complete _toposerve toposerve --port 8)" ""
expect "a file after -D" "$(complete _topolook topolook -D OT)" "OTHER.DIC|"
expect "a folder after -w" "$(complete _topolook topolook -w fo)" "folder|"
expect "names by prefix, one with a blank quoted" "$(complete _topolook topolook new)" \
  'new|new\ york|new\ yorkshire|newt|'
expect "a quoted prefix" "$(complete _topolook topolook 'new\ yorks')" 'new\ yorkshire|'
# Inside an open quote readline replaces only what follows the quote.
expect "a prefix in quotes: the rest of each name, as the quote wants it" \
  "$(complete _topolook topolook "'new y")" 'new york|new yorkshire|'
expect "a quote opened inside the word" "$(complete _topolook topolook "new' yorks")" ' yorkshire|'
expect "a prefix in double quotes" "$(complete _topolook topolook '"back')" 'back\\slash|'
expect "a command in the word is never run" "$(complete _topolook topolook '$(touch ran)')" ""
expect "... nor in back quotes" "$(complete _topolook topolook '`touch ran`')" ""
expect "... nor after -D" "$(complete _topolook topolook -D '$(touch ran)' a)" ""
expect "and nothing ran" "$(ls ran 2>/dev/null)" ""
expect "a CR LF line" "$(complete _topolook topolook riv)" 'rivertown|'
expect "names ending in a byte above 0x7F, in a UTF-8 locale: each apart" \
  "$(LC_ALL=C.UTF-8 complete _topolook topolook sa)" "sa\$'\\351'|sa\$'\\351's|"
# In a UTF-8 locale a name of well-formed UTF-8 that topolook's messages
# show goes in as it is; a right-to-left override, which they escape, as in
# the C locale.
expect "a UTF-8 name in a UTF-8 locale, as it is" "$(LC_ALL=C.UTF-8 complete _topolook topolook yn)" \
  $'ynys\\ m\303\264n|'
expect "... inside the quote opened" "$(LC_ALL=C.UTF-8 complete _topolook topolook "'yn")" $'ynys m\303\264n|'
expect "... and in the C locale a byte at a time" "$(LC_ALL=C complete _topolook topolook yn)" "ynys\\ m\$'\\303'\$'\\264'n|"
expect "a name with a format character, escaped in a UTF-8 locale too" \
  "$(LC_ALL=C.UTF-8 complete _topolook topolook rl)" "rl\$'\\342'\$'\\200'\$'\\256'o|"
# Names that share the first bytes of a character, or whose forms share
# the start of an escape: the common start up to the last whole character
# is offered beside them, so readline puts in that and no more.
mkdir welsh
printf 'caf\xc3\xa9 a*1a\ncaf\xc3\xa9 b*1a\nt\xc5\xb5r*1a\nt\xc5\xb7 ddewi*1a\n' > welsh/TOPO.DIC
expect "a character shared in part, C locale" "$(cd welsh && LC_ALL=C complete _topolook topolook t)" \
  "t|t\$'\\305'\$'\\265'r|t\$'\\305'\$'\\267'\\ ddewi|"
expect "... in a UTF-8 locale" "$(cd welsh && LC_ALL=C.UTF-8 complete _topolook topolook t)" $'t|t\305\265r|t\305\267\\ ddewi|'
expect "... in an open quote" "$(cd welsh && LC_ALL=C complete _topolook topolook "'t")" \
  "t|t'\$'\\305'''\$'\\265''r|t'\$'\\305'''\$'\\267'' ddewi|"
expect "a whole character shared: no more offered" "$(cd welsh && LC_ALL=C complete _topolook topolook c)" \
  "caf\$'\\303'\$'\\251'\\ a|caf\$'\\303'\$'\\251'\\ b|"
expect "codes after -k, each once, cut at their marks" "$(complete _topolook topolook -k 1)" "1a|1ab|"
expect "codes after --code, a note skipped" "$(complete _topolook topolook --code -- '')" "1a|1ab|2b|3c|4x|5z|6q|"
expect "names after -- -k" "$(complete _topolook topolook -- -k mi)" "mill|"
expect "the census among topocheck's options" "$(complete _topocheck topocheck --co)" "--codes|"
expect "the new options of topolook" "$(complete _topolook topolook --re)" "--related|"
expect "a prefix of no name" "$(complete _topolook topolook qqq)" ""
expect "a backslash in the prefix" "$(complete _topolook topolook 'back\\s')" 'back\\slash|'
expect "names from the dictionary -D names" "$(complete _topolook topolook -D OTHER.DIC z)" "zulu|"
expect "no dictionary, no names" "$(cd folder && complete _topolook topolook a)" ""

# The same names completed by an interactive bash in a terminal, as a user
# meets them: the prefix typed, Tab, Enter; the word the command was given
# must be the dictionary's name byte for byte, whichever quote was opened.
if ! command -v tmux >/dev/null; then
  if [ "${CI:-}" = true ]; then
    failed=$((failed + 1))
    echo "FAIL tmux is missing: the completions in a terminal did not run"
  else
    echo "skip the completions in a terminal: install tmux to run them"
  fi
else
  printf "alder*1a\nit's here*1a\nm\xc3\xb4n a*1a\nm\xc3\xb4n b*1a\nsa\xe9 x*1a\ncash \$d*1a\nback\\\\sl x*1a\nq\"uo x*1a\nbang! x*1a\nt\xc5\xb5r*1a\nt\xc5\xb7 ddewi*1a\nynys m\xc3\xb4n*1a\nrl\xe2\x80\xaeo x*1a\n" > TOPO.DIC
  cat > rc <<EOF
PS1='ready> '
source $bc
source $here/completions/topolook
# The command shows the bytes it was given, and nothing else.
topolook() { printf '%s' "\$1" | od -An -tx1 | tr -d ' \\n' > "$work/got.tmp"; mv "$work/got.tmp" "$work/got"; }
EOF
  # typed KEYS LOCALE [CLOSE]: what topolook got, in hex, after KEYS, Tab,
  # CLOSE and Enter.
  n=0
  # The servers' sockets go with the scratch folder.
  export TMUX_TMPDIR=$work
  typed() {
    n=$((n + 1))
    local sock=topo-completion-$$-$n i
    rm -f "$work/got"
    tmux -L "$sock" -f /dev/null new-session -d -x 160 -y 10 \
      "cd '$work' && LC_ALL=$2 TERM=xterm bash --noprofile --rcfile '$work/rc' -i"
    # Generous deadlines: a loaded machine starts bash slowly.
    for ((i = 0; i < 300; i++)); do
      tmux -L "$sock" capture-pane -p 2>/dev/null | grep -q 'ready>' && break
      sleep 0.1
    done
    tmux -L "$sock" send-keys -l "topolook $1"
    tmux -L "$sock" send-keys Tab
    # Where Tab leaves a quote open (two names), the quote is closed.
    [ -n "${3:-}" ] && tmux -L "$sock" send-keys -l "$3"
    tmux -L "$sock" send-keys Enter
    for ((i = 0; i < 300; i++)); do
      [ -e "$work/got" ] && break
      sleep 0.1
    done
    cat "$work/got" 2>/dev/null
    tmux -L "$sock" kill-server 2>/dev/null
  }
  hex() { printf '%s' "$1" | od -An -tx1 | tr -d ' \n'; }
  # Each row: the prefix typed, then the name it must give (printf escapes).
  # A prefix of one name's only is completed whole; of two names', to
  # their common start, never inside a character or an escape, and the
  # quote left open is closed by the third field.
  while IFS='|' read -r keys name close; do
    for loc in C C.UTF-8; do
      expect "in a terminal ($loc): $keys" "$(typed "$keys" $loc "$close")" "$(hex "$(printf "$name")")"
    done
  done <<'ROWS'
al|alder
'al|alder
"al|alder
it|it's here
'it|it's here
"it|it's here
sa|sa\351 x
'sa|sa\351 x
"sa|sa\351 x
$'sa|sa\351 x
'cas|cash $d
"cas|cash $d
bac|back\\sl x
'bac|back\\sl x
"bac|back\\sl x
'q|q"uo x
"q|q"uo x
ban|bang! x
"ban|bang! x
yn|ynys m\303\264n
'yn|ynys m\303\264n
"yn|ynys m\303\264n
rl|rl\342\200\256o x
"rl|rl\342\200\256o x
t|t
't|t|'
"t|t|"
$'t|t|'
m|m\303\264n\040
'm|m\303\264n\040|'
"m|m\303\264n\040|"
ROWS
fi

echo "completion: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
