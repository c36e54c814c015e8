#!/usr/bin/env bash
# The real game in a real window (a private Xvfb display) and the signals a
# closing terminal or a gone reader sends: SIGHUP and SIGQUIT close it the
# normal way, the record and the report saved, as SIGTERM does; SIGPIPE does
# not end it at all, and a later SIGTERM still closes it saving.
# Usage: close_signals.sh <build folder>. Exit 77 (skipped) without Xvfb or xdotool.
set -uo pipefail

build=$(cd "${1:?usage: close_signals.sh <build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/game_window.sh"

require_tools Xvfb xdotool
begin_test
start_xvfb || exit 1

# signal | what the game does with it
cases=("HUP|closes" "QUIT|closes" "PIPE|goes on")
for case in "${cases[@]}"; do
  signal=${case%%|*} outcome=${case#*|}
  game="$work/$signal"
  copy_program "$build" "$game" || exit 1
  start_game "$game" || exit 1
  sleep 1
  kill -"$signal" "$GAME_PID"
  if [ "$outcome" = "goes on" ]; then
    sleep 2
    if ! kill -0 "$GAME_PID" 2>/dev/null; then
      wait "$GAME_PID"
      fail "SIG$signal ended the game (status $?)"
      GAME_PID=
      continue
    fi
    kill -TERM "$GAME_PID"
  fi
  expect_exit "$GAME_PID" 10 0 "SIG$signal" &&
    { [ -f "$game/成績.txt" ] || fail "SIG$signal: the game ended without saving (no report)"; }
  GAME_PID=
done

finish "close signals" "SIGHUP and SIGQUIT close the game saving; SIGPIPE does not end it"
