#!/usr/bin/env bash
# The Windows installer under Wine, as a user meets it: its tables and
# files checked, installed silently, used from a new console, upgraded by
# a higher version made from the same files, a lower one refused, and
# removed, leaving nothing of its own but the user's folder.
#
# usage: tests/msi.sh WINDOWS_BUILD LINUX_TOPO
#
# It builds the package (the build's msi target) and runs in a Wine prefix
# of its own, made afresh, whose user PATH is empty; it stops only that
# prefix's Wine server.
set -u
here=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
linux=$(realpath "$2")
work=$(mktemp -d)
export WINEDEBUG=-all
export WINEPREFIX="$work/wine"
trap 'wineserver -k 2>/dev/null; rm -rf "$work"' EXIT
. "$here/tests/lib.sh"

# A command of the Windows console, its output without CRs; never waits
# on a key (no standard input) or longer than two minutes.
win() { timeout 120 wine cmd /c "$@" </dev/null 2>/dev/null | tr -d '\r'; }
# True when the console command $1 prints $2. Wine's first console after
# an install now and then prints nothing while its server settles: the
# command is tried three times before it counts as a failure.
says() {
  local i
  for ((i = 0; i < 3; i++)); do
    [ "$(win "$1")" = "$2" ] && return 0
    sleep 1
  done
  return 1
}
# The user's PATH in the registry, or nothing when there is none.
userpath() {
  timeout 60 wine reg query 'HKCU\Environment' /v PATH </dev/null 2>/dev/null | tr -d '\r' |
    sed -n 's/^ *PATH *REG_[A-Z_]* *//p'
}
# The names of the installed products Wine's uninstaller lists.
products() { timeout 60 wine uninstaller --list </dev/null 2>/dev/null | tr -d '\r' | sed 's/^[^|]*|||//'; }
msiexec() { timeout 300 wine msiexec "$@" </dev/null >/dev/null 2>&1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$build/CMakeCache.txt")
msi="$build/topo-$version-win64.msi"
cmake --build "$build" --target msi >/dev/null 2>&1
check "cmake --build --target msi makes topo-$version-win64.msi" '[ -f "$msi" ]'
[ -f "$msi" ] || { echo "msi: $passed passed, $failed failed"; exit 1; }

# The package: exactly the files meant, in their folders, and its tables.
listing=$(msiextract -l "$msi" | sort)
want=$(printf '%s\n' topo.exe topocheck.exe topolook.exe toposerve.exe README.txt LICENSE.txt topo-start.cmd \
  sample/TOPO.DIC sample/topo.bat | sed 's|^|Programs/topo/|' | sort)
check "the package holds exactly its files" '[ "$listing" = "$want" ]' "$listing"
props=$(msiinfo export "$msi" Property | tr -d '\r')
check "its version is debian/changelog's, $version" 'grep -qP "^ProductVersion\t$version$" <<<"$props"' "$props"
check "its publisher is the topo authors" 'grep -qP "^Manufacturer\tthe topo authors$" <<<"$props"'
check "it puts its folder on the user's PATH, after what is there" \
  'msiinfo export "$msi" Environment | tr -d "\r" | grep -qP "^PATH\t=-PATH\t\[~\];\[INSTALLDIR\]\tPrograms$"'
check "it has a Start-menu entry" 'msiinfo export "$msi" Shortcut | grep -q "topo-start.cmd"'
# Per user: no ALLUSERS, and the summary's word count (msiinfo says
# "Source") with bit 8, no administrator asked for, beside 2, compressed.
check "it is a per-user package" \
  '! grep -q "^ALLUSERS" <<<"$props" && msiinfo suminfo "$msi" | grep -qx "Source: 10 (a)"' "$(msiinfo suminfo "$msi")"

# A second package of a higher version, from the same files.
IFS=. read -r major minor patch <<<"$version"
higher="$major.$minor.$((patch + 1))"
newer="$work/topo-$higher-win64.msi"
cmake -DWIXL="$(command -v wixl)" -DMSIBUILD="$(command -v msibuild)" -DSTAGE="$build/msi" \
  -DVERSION="$higher" -DOUT="$newer" -DSOURCE="$here" -P "$here/cmake/msi.cmake" >/dev/null 2>&1
check "the same files make a package of version $higher" '[ -f "$newer" ]'

# A fresh prefix, its first start kept out of every step below.
wineserver -p >/dev/null 2>&1
timeout 300 wine cmd /c exit </dev/null >/dev/null 2>&1
check "the fresh prefix's user PATH is empty" '[ -z "$(userpath)" ]' "$(userpath)"
local=$(winepath -u "$(win echo %LOCALAPPDATA%)" 2>/dev/null)
appdata=$(winepath -u "$(win echo %APPDATA%)" 2>/dev/null)
dir="$local/Programs/topo"
menu="$appdata/Microsoft/Windows/Start Menu/Programs/topo.lnk"

msiexec /i "$msi" /qn
check "msiexec installs it silently" '[ $? -eq 0 ] && [ -d "$dir" ]'
installed=$(cd "$dir" 2>/dev/null && find . -type f | sed 's|^\./||' | sort)
want=$(printf '%s\n' topo.exe topocheck.exe topolook.exe toposerve.exe README.txt LICENSE.txt topo-start.cmd \
  sample/TOPO.DIC sample/topo.bat | sort)
check "every file where it belongs, in %LOCALAPPDATA%\\Programs\\topo" '[ "$installed" = "$want" ]' "$installed"
check "the Start-menu entry is there" '[ -f "$menu" ]'
check "the folder is on the user's PATH" '[ "$(userpath)" = "$(winepath -w "$dir")\\" ]' "$(userpath)"
check "one uninstall entry, topo" '[ "$(products)" = topo ]' "$(products)"
check "a new console in another folder finds topolook" 'says "cd /d C:\\ && topolook --version" "topolook $version"'
check "and topocheck" 'says "cd /d C:\\ && topocheck --version" "topocheck $version"'

# topo.exe from the PATH, in a folder of the test's own that holds the
# sample and its topo.bat, with redirected input, writes what the Linux
# program writes.
mkdir -p "$work/ref" "$work/dict"
cp "$here/sample/TOPO.DIC" "$here/sample/topo.bat" "$work/ref/"
cp "$here/sample/TOPO.DIC" "$here/sample/topo.bat" "$work/dict/"
runtopo "$linux" "$work/ref"
runtopo wine cmd /c topo.exe "$work/dict"
check "topo.exe from the PATH writes the Linux program's files" 'samefiles "$work/dict" "$work/ref"'

# topo.exe under Wine ends only when Wine's server does: its files are
# then free to be removed.
wineserver -k 2>/dev/null
wineserver -w 2>/dev/null

# The Start-menu entry's script, for a user whose profile is a folder of
# the test's: the sample copied into Documents\topo, the console there.
mkdir -p "$work/home"
home=$(winepath -w "$work/home")
printf '@echo off\r\nset "USERPROFILE=%s"\r\ncall "%s"\r\ncd\r\n' "$home" "$(winepath -w "$dir/topo-start.cmd")" \
  >"$work/start.cmd"
start=$(winepath -w "$work/start.cmd")
said=$(win "$start")
check "the Start-menu entry's console is in the user's Documents\\topo" \
  'grep -qxF "$home\\Documents\\topo" <<<"$said"' "$said"
check "with the sample copied there" \
  'cmp -s "$work/home/Documents/topo/TOPO.DIC" "$dir/sample/TOPO.DIC" && [ -f "$work/home/Documents/topo/topo.bat" ]'
echo "mine" >"$work/home/Documents/topo/NOTES.TXT"
echo "rivertown*1a" >"$work/home/Documents/topo/TOPO.DIC"
win "$start" >/dev/null
check "a folder that holds a TOPO.DIC is left as it is" \
  '[ "$(cat "$work/home/Documents/topo/NOTES.TXT")" = mine ] && [ "$(cat "$work/home/Documents/topo/TOPO.DIC")" = rivertown*1a ]'

# The higher version replaces it; the lower one over it is refused.
msiexec /i "$newer" /qn
check "version $higher installs over $version" '[ $? -eq 0 ]'
check "one uninstall entry still" '[ "$(products)" = topo ]' "$(products)"
check "a new console still finds topolook" 'says "cd /d C:\\ && topolook --version" "topolook $version"'
check "the PATH holds the folder once" '[ "$(userpath)" = "$(winepath -w "$dir")\\" ]' "$(userpath)"
shown=$(timeout 60 wine reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /s </dev/null 2>/dev/null |
  tr -d '\r' | sed -n 's/^ *DisplayVersion *REG_SZ *//p')
check "the uninstall entry says $higher" '[ "$shown" = "$higher" ]' "$shown"
msiexec /i "$msi" /qn
check "version $version over $higher is refused" '[ $? -ne 0 ]'
check "and $higher stays" '[ "$(products)" = topo ] && [ -f "$dir/topo.exe" ]'

# Removed: nothing of it left, but the user's folder.
msiexec /x "$newer" /qn
check "msiexec /x removes it" '[ $? -eq 0 ]'
check "no file or folder of it is left" '[ ! -e "$dir" ]' "$(ls -R "$dir" 2>&1)"
check "nor the Start-menu entry" '[ ! -e "$menu" ]'
check "nor the uninstall entry" '[ -z "$(products)" ]' "$(products)"
path=$(userpath)
check "nor its PATH entry, nor an empty one" \
  '! grep -qi "topo" <<<"$path" && ! grep -qE "^;|;;|;$" <<<"$path"' "$path"
check "the user's folder and what they wrote there stay" \
  '[ "$(cat "$work/home/Documents/topo/NOTES.TXT")" = mine ] && [ -f "$work/home/Documents/topo/topo.bat" ]'

echo "msi: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
