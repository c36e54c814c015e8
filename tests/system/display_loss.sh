#!/usr/bin/env bash
# The real game in a real window (a private Xvfb display) whose display goes
# away, as when the player logs out with the game open: the game closes the
# normal way, saving, and ends with status 0, in a round and with the reset
# question up in its window (which the loss answers No); no process of it is
# left.
# Usage: display_loss.sh <build folder>. Exit 77 (skipped) without Xvfb,
# xdotool or ImageMagick.
set -uo pipefail

build=$(cd "${1:?usage: display_loss.sh <build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/game_window.sh"
. "$here/question_box.sh"

require_tools Xvfb xdotool import
begin_test

bests='4321 12 7 3'  # high score, rounds played, best combo, best chain

# What the player is doing when the display goes: a round, or the question.
for moment in round question; do
  game="$work/$moment"
  copy_program "$build" "$game" || exit 1
  write_bests "$game" "$bests"
  start_xvfb || exit 1
  start_game "$game" || exit 1
  focus_game
  sleep 1
  if [ "$moment" = round ]; then
    click_at 200 318 1  # START
    sleep 2
  else
    xdotool key --window "$GAME_WINDOW" Return
    wait_question 10 up || fail "Enter on the title showed no question in the window"
  fi
  kill "$XVFB_PID"
  wait "$XVFB_PID" 2>/dev/null
  XVFB_PID=
  expect_exit "$GAME_PID" 10 0 "the display went away during the $moment" &&
    { [ -f "$game/成績.txt" ] || fail "the display went away during the $moment: the game ended without saving (no report)"; }
  GAME_PID=
  saved=$(read_bests "$game")
  [ "$saved" = "$bests" ] || fail "the display went away during the $moment: the bests went from '$bests' to '$saved'"
  left=$(leftovers "$game")  # no display to look for windows on: processes only
  [ -z "$left" ] || fail "the display went away during the $moment and left behind: $(echo $left)"
done

finish "display loss" "the game closes saving when its display goes away, in a round and with the question open"
