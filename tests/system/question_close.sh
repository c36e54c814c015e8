#!/usr/bin/env bash
# The real game in a real window (a private Xvfb display), closed while the
# reset question is up: by SIGTERM (a logout), SIGINT (Ctrl+C in its
# terminal) and its window's close box. Each close answers No and closes the
# game the normal way: status 0, the record and the report saved, the bests
# kept. And nothing of the game is left: no window on the display, no process.
# The same with an error box up in the window (a reset whose save failed): a
# close ends it, and another ends the error box of the close's own failed
# save, with status 1.
# Usage: question_close.sh <build folder>. Exit 77 (skipped) without Xvfb,
# xdotool, ImageMagick or python3.
set -uo pipefail

build=$(cd "${1:?usage: question_close.sh <build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/game_window.sh"
. "$here/question_box.sh"

require_tools Xvfb xdotool import python3
begin_test

start_xvfb || exit 1
bests='4321 12 7 3'  # high score, rounds played, best combo, best chain
for close in SIGTERM SIGINT close-box; do
  game="$work/$close"
  start_with_question "$game" "$bests" "$close" || continue
  case $close in
    SIGTERM | SIGINT) kill -s "${close#SIG}" "$GAME_PID" ;;
    close-box) python3 "$here/close_box.py" "$GAME_WINDOW" || fail "close-box: the close box could not be pressed" ;;
  esac
  expect_exit "$GAME_PID" 10 0 "$close with the question up" &&
    { [ -f "$game/成績.txt" ] || fail "$close with the question up: the game ended without saving (no report)"; }
  GAME_PID=
  saved=$(read_bests "$game")
  [ "$saved" = "$bests" ] || fail "$close answered the question with Yes: the bests went from '$bests' to '$saved'"
  # A box shown apart from the game could outlive it for a moment: look again.
  sleep 1
  left=$(leftovers "$game")
  [ -z "$left" ] || fail "$close with the question up left behind: $(echo $left)"
done

# The record replaced by a folder under the running game: the reset's save
# fails and says so in the window.
for close in SIGTERM close-box; do
  game="$work/error-$close"
  copy_program "$build" "$game" || exit 1
  start_game "$game" || exit 1
  focus_game
  rm "$game/dat/my.dat" && mkdir "$game/dat/my.dat"
  xdotool key --window "$GAME_WINDOW" Return
  wait_question 10 up || fail "error, $close: Enter on the title showed no question in the window"
  xdotool key --window "$GAME_WINDOW" Left space
  sleep 1
  grep -q "Cannot write the record file" "$game/stderr.txt" &&
    fail "error, $close: the failed save went to stderr, not to the window"
  wait_question 5 up || fail "error, $close: the failed save showed no error box in the window"
  for _ in 1 2; do
    case $close in
      SIGTERM) kill -TERM "$GAME_PID" ;;
      close-box) python3 "$here/close_box.py" "$GAME_WINDOW" ;;
    esac
    sleep 1
  done
  expect_exit "$GAME_PID" 10 1 "error, $close twice"
  GAME_PID=
  grep -q "Cannot write the record file" "$game/stderr.txt" ||
    fail "error, $close: the errors the closes ended unseen did not go to stderr"
  left=$(leftovers "$game")
  [ -z "$left" ] || fail "error, $close with the error box up left behind: $(echo $left)"
done

finish "question close" "SIGTERM, SIGINT and the close box with the question or an error box up close the game, leaving nothing"
