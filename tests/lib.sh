# What the installation tests share: their tally, and running topo on the
# sample as its users do. Sourced by tests/install.sh and tests/msi.sh.
passed=0
failed=0
ok() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; [ -n "${2:-}" ] && printf '%s\n' "$2" | sed 's/^/     /'; }
check() { if eval "$2"; then ok "$1"; else fail "$1" "${3:-}"; fi; }

# Runs topo ($1, with any words before it, such as wine) in folder $2 on
# the name rivertown until its closing summary, then ends it: the pause is
# not waited out. A minute at most.
runtopo() {
  local dir=${*: -1} i
  (cd "$dir" && exec "${@:1:$#-1}" < <(printf 'rivertown\n') > out.txt 2> err.txt) &
  local pid=$!
  for ((i = 0; i < 1200; i++)); do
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
