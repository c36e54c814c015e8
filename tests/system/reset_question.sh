#!/usr/bin/env bash
# The real game in a real window (a private Xvfb display): Enter on the title
# asks whether to reset the bests in a box drawn in the game's own window.
# Enter (whatever has the focus) and Escape answer No, and so does a held
# Enter, whose repeats never answer; a Yes is chosen deliberately, with the
# focus moved to Yes and Space, or with a click on Yes. The bests are then
# saved so at the close.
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
  copy_program "$build" "$game" || exit 1
  write_bests "$game" "$bests"
  start_game "$game" || exit 1
  focus_game
  if [ "$answer" = held-Return ]; then
    # Held for a second: the press asks, the repeats must not answer.
    xdotool keydown --window "$GAME_WINDOW" Return
    sleep 1
    xdotool keyup --window "$GAME_WINDOW" Return
  else
    xdotool key --window "$GAME_WINDOW" Return
  fi
  if ! wait_question 10 up; then
    fail "$answer: Enter on the title showed no question in the window"
    kill -KILL "$GAME_PID"
    GAME_PID=
    continue
  fi
  case $answer in
    Return | Escape) xdotool key --window "$GAME_WINDOW" "$answer" ;;
    Tab-Return) xdotool key --window "$GAME_WINDOW" Tab Return ;;
    Left-space) xdotool key --window "$GAME_WINDOW" Left space ;;
    click-Yes) click_at $(yes_button_point) 1 ;;
    held-Return)
      sleep 0.5
      wait_question 1 up || fail "held-Return: the key's repeats answered the question"
      xdotool key --window "$GAME_WINDOW" Escape
      ;;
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
held-Return 4321 12 7 3
Left-space 0 0 0 0
click-Yes 0 0 0 0
EOF_CASES

finish "reset question" "Enter, Escape and a held Enter answer No; Yes chosen by keys or a click resets the bests"
