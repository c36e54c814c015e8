#!/usr/bin/env bash
# The headless driver stops on SIGTERM and on SIGINT, as the game does: a
# long run ends within a few seconds, closed the normal way (the record and
# the report saved), so that `timeout` can stop it.
# Usage: sim_signals.sh <piyorakku-sim> <build folder>
set -uo pipefail

sim=${1:?usage: sim_signals.sh <piyorakku-sim> <build folder>}
build=$(cd "${2:?usage: sim_signals.sh <piyorakku-sim> <build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/game_window.sh"

# Job control on: a background job of a script would otherwise start with
# SIGINT ignored, and ignored it would rightly stay.
set -m
begin_test

for signal in TERM INT; do
  folder="$work/$signal"
  mkdir -p "$folder" && cp -r "$build/cg" "$build/dat" "$folder/" || exit 1
  # Thirty years of virtual play: far longer than the test waits.
  "$sim" --folder "$folder" --ms 1000000000000 >"$folder/frames.txt" 2>"$folder/stderr.txt" &
  GAME_PID=$!
  sleep 1
  kill -"$signal" "$GAME_PID"
  if wait_exit "$GAME_PID" 5; then
    GAME_PID=
    [ "$EXIT_STATUS" = 0 ] || fail "SIG$signal: ended with status $EXIT_STATUS: $(cat "$folder/stderr.txt")"
    [ -f "$folder/成績.txt" ] || fail "SIG$signal: ended without closing the game the normal way (no report)"
  else
    fail "SIG$signal: still running 5 s after the signal"
    kill -KILL "$GAME_PID"
    GAME_PID=
  fi
done

finish "sim signals" "SIGTERM and SIGINT each end a long run, the record saved"
