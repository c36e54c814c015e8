#!/usr/bin/env bash
# The real game in a real window (a private Xvfb display): Enter on the title
# asks whether to reset the bests in a real message box. Enter in the box, the
# key a player presses without reading, and Escape must both answer No; the
# bests are then saved unchanged at the close. A close request while the box
# is up (SIGTERM, as a logout sends) answers No and closes the game, saving.
# Usage: reset_question.sh <build folder>. Exit 77 (skipped) without Xvfb,
# xdotool or the X fonts that SDL's message box needs.
set -uo pipefail

build=$(cd "${1:?usage: reset_question.sh <build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/game_window.sh"

require_tools Xvfb xdotool xwininfo
begin_test

# The message box: a top-level window captioned with the application title.
question_box() {
  xwininfo -root -children | awk '/"ぴよらっく☆"/ { print $1; exit }'
}

start_xvfb || exit 1
bests='4321 12 7 3'  # high score, rounds played, best combo, best chain
for answer in Return Escape SIGTERM; do
  game="$work/$answer"
  copy_program "$build" "$game" || exit 1
  write_bests "$game" "$bests"
  start_game "$game" || exit 1
  focus_game
  xdotool key --window "$GAME_WINDOW" Return
  box=
  for _ in $(seq 50); do
    box=$(question_box)
    [ -n "$box" ] && break
    sleep 0.2
  done
  if [ -z "$box" ]; then
    if grep -q "question answered No" "$game/stderr.txt"; then
      echo "SKIP: SDL could not show its message box here: $(grep -m1 "question answered" "$game/stderr.txt")"
      echo "      (scripts/install-deps installs xfonts-base, the X fonts it needs)"
      exit 77
    fi
    fail "$answer: Enter on the title showed no question"
    kill -KILL "$GAME_PID"
    GAME_PID=
    continue
  fi
  if [ "$answer" = SIGTERM ]; then
    kill -TERM "$GAME_PID"
    expect_exit "$GAME_PID" 10 0 "SIGTERM with the question open" &&
      { [ -f "$game/成績.txt" ] || fail "SIGTERM with the question open: the game ended without saving (no report)"; }
    GAME_PID=
    saved=$(read_bests "$game")
    [ "$saved" = "$bests" ] || fail "SIGTERM answered the question with Yes: the bests went from '$bests' to '$saved'"
    continue
  fi
  xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
  xdotool key "$answer"
  for _ in $(seq 25); do
    [ -z "$(question_box)" ] && break
    sleep 0.2
  done
  [ -z "$(question_box)" ] || fail "$answer did not close the question"
  kill -TERM "$GAME_PID"
  if ! wait_exit "$GAME_PID" 10; then
    fail "$answer: the game did not end within 10 s of SIGTERM"
    kill -KILL "$GAME_PID"
  fi
  GAME_PID=
  saved=$(read_bests "$game")
  [ "$saved" = "$bests" ] || fail "$answer answered the question with Yes: the bests went from '$bests' to '$saved'"
done

finish "reset question" "Enter, Escape and a close request all answer No, the bests kept"
