#!/usr/bin/env bash
# The real game in a real window (a private Xvfb display): Enter on the title
# asks whether to reset the bests in a box drawn in the game's own window.
# Enter (whatever has the focus) and Escape answer No; a Yes is chosen
# deliberately, with the focus moved to Yes and Space, or with a click on
# Yes. The bests are then saved so at the close. (A held key's repeats, which
# must not answer, are the unit tests' business: this X server sends none.)
# Usage: reset_question.sh <build folder>. Exit 77 (skipped) without Xvfb,
# xdotool or ImageMagick.
set -uo pipefail

build=$(cd "${1:?usage: reset_question.sh <build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/game_window.sh"
. "$here/question_box.sh"

require_tools Xvfb xdotool import
begin_test

start_xvfb || exit 1
bests='4321 12 7 3'  # high score, rounds played, best combo, best chain
# What the player does with the question up, and the bests saved after it.
while read -r answer saved_bests; do
  game="$work/$answer"
  start_with_question "$game" "$bests" "$answer" || continue
  case $answer in
    Return | Escape) xdotool key --window "$GAME_WINDOW" "$answer" ;;
    Tab-Return) xdotool key --window "$GAME_WINDOW" Tab Return ;;
    Left-space) xdotool key --window "$GAME_WINDOW" Left space ;;
    click-Yes) click_at $(yes_button_point) 1 ;;
  esac
  wait_question 5 down || fail "$answer did not answer the question"
  kill -TERM "$GAME_PID"
  expect_exit "$GAME_PID" 10 0 "$answer, then SIGTERM"
  GAME_PID=
  saved=$(read_bests "$game")
  [ "$saved" = "$saved_bests" ] || fail "$answer: the bests went from '$bests' to '$saved', not '$saved_bests'"
done <<EOF_CASES
Return 4321 12 7 3
Escape 4321 12 7 3
Tab-Return 4321 12 7 3
Left-space 0 0 0 0
click-Yes 0 0 0 0
EOF_CASES

finish "reset question" "Enter and Escape answer No; Yes chosen by keys or a click resets the bests"
