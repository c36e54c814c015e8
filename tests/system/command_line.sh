#!/usr/bin/env bash
# The game's command line, run as a player types it: every bad use is refused
# with one line on standard error and status 2, before any window or sound;
# --help prints the usage, the program folder and where the record is kept,
# and exits 0.
# Usage: command_line.sh <build folder>.
set -uo pipefail

build=$(cd "${1:?usage: command_line.sh <build folder>}" && pwd)
. "$(dirname "$0")/../support/shell_helpers.sh"
game="$build/piyorakku"
err_file=$(mktemp)
trap 'rm -f "$err_file"' EXIT

# No display at all: a refused command line must not need one.
unset DISPLAY
# The last two carry escape sequences that would clear the terminal and
# retitle it: they must reach standard error escaped.
bad_uses=("--scale" "--scale 0" "--scale 5" "--scale 2x" "--scale -1" "--scale ''" "--scale=9" "--scale 2 --scale" "--bogus" "play"
          "--scale \$'\\e[2J\\e[H'" "\$'\\e]0;piyo\\a'")
for words in "${bad_uses[@]}"; do
  eval "args=($words)"
  out=$("$game" "${args[@]}" 2>"$err_file")
  status=$?
  err=$(cat "$err_file")
  lines=$(printf '%s' "$err" | grep -c '')
  [ "$status" = 2 ] || fail "piyorakku $words: status $status, not 2"
  [ "$lines" = 1 ] || fail "piyorakku $words: $lines lines on stderr, not 1: $err"
  grep -q 'usage: piyorakku' <<<"$err" || fail "piyorakku $words: no usage on stderr: $err"
  ! LC_ALL=C grep -q '[[:cntrl:]]' <<<"$err" || fail "piyorakku $words: a raw control character on stderr: $(cat -v <<<"$err")"
  [ -z "$out" ] || fail "piyorakku $words: printed on stdout: $out"
done

help=$(HOME=/nonexistent XDG_DATA_HOME= "$game" --help 2>&1)
status=$?
[ "$status" = 0 ] || fail "piyorakku --help: status $status, not 0"
for expected in "--scale N" "--replay FILE" "--speed N" "--help" "zlib licence" "$build/" "$build/dat/my.dat" \
    "$build/dat/best-round.replay" "$build/dat/last-round.replay"; do
  grep -qF -- "$expected" <<<"$help" || fail "piyorakku --help does not say '$expected': $help"
done

finish "command line" "${#bad_uses[@]} bad uses refused with status 2 and one line; --help says the folders"
