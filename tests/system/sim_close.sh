#!/usr/bin/env bash
# The headless driver's close and its inputs: a save that fails at a scripted
# or a signalled close ends it with status 1; a script that is a device that
# never ends (/dev/zero) or has one overlong line is refused at once; SIGTERM
# ends a run whose standard output is a full pipe nobody reads.
# Usage: sim_close.sh <piyorakku-sim> <build folder>
set -uo pipefail

sim=${1:?usage: sim_close.sh <piyorakku-sim> <build folder>}
build=$(cd "${2:?usage: sim_close.sh <piyorakku-sim> <build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/game_window.sh"

set -m  # a background job keeps SIGINT and SIGTERM as they are
begin_test

new_folder() {
  folder="$work/$1"
  mkdir -p "$folder" && cp -r "$build/cg" "$build/dat" "$folder/" || exit 1
}

# A save that fails: a folder stands where the report goes.
new_folder scripted
mkdir "$folder/成績.txt"
echo "500 close" >"$work/close.script"
"$sim" --folder "$folder" --script "$work/close.script" >/dev/null 2>"$work/stderr.txt"
status=$?
[ "$status" = 1 ] || fail "a failed save at a scripted close: status $status, not 1"
grep -qF "成績.txt" "$work/stderr.txt" || fail "a failed save at a scripted close does not name the report: $(cat "$work/stderr.txt")"

new_folder signalled
mkdir "$folder/成績.txt"
"$sim" --folder "$folder" --ms 1000000000000 >/dev/null 2>"$work/stderr.txt" &
GAME_PID=$!
sleep 1
kill -TERM "$GAME_PID"
expect_exit "$GAME_PID" 10 1 "a failed save at a signalled close"
GAME_PID=

# Scripts that must be refused quickly: file | what the refusal says
head -c 5000 /dev/zero | tr '\0' 'x' >"$work/long-line.script"
cases=("/dev/zero|/dev/zero:1: longer than 4096 bytes" "$work/long-line.script|long-line.script:1: longer than 4096 bytes")
for case in "${cases[@]}"; do
  script=${case%%|*} complaint=${case#*|}
  timeout 10 "$sim" --script "$script" >/dev/null 2>"$work/stderr.txt"
  status=$?
  [ "$status" = 2 ] || fail "script $script: status $status, not 2 (124: still reading after 10 s)"
  grep -qF "$complaint" "$work/stderr.txt" || fail "script $script: no '$complaint': $(head -c 300 "$work/stderr.txt")"
done

# Standard output a pipe that fills up: held open for reading, never read.
new_folder full-pipe
mkfifo "$work/frames"
exec 3<>"$work/frames"
"$sim" --folder "$folder" --ms 1000000000000 >"$work/frames" 2>"$work/stderr.txt" &
GAME_PID=$!
sleep 2  # a second of frames fills the pipe many times over
kill -TERM "$GAME_PID"
expect_exit "$GAME_PID" 10 0 "SIGTERM with a full pipe on standard output" &&
  { [ -f "$folder/成績.txt" ] || fail "SIGTERM with a full pipe: ended without saving (no report)"; }
GAME_PID=
exec 3<&-

finish "sim close" "failed saves give status 1, endless scripts are refused, a full pipe holds up no close"
