#!/usr/bin/env bash
# The real game in a real window (a private Xvfb display): its size, the title
# animation, START, clicks on the play field, a whole round, the normal close,
# then the record, the results report and the sound the round made.
# Usage: window_round.sh <build folder>. Exit 77 (skipped) without Xvfb or xdotool.
set -uo pipefail

build=$(cd "${1:?usage: window_round.sh <build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/game_window.sh"

require_tools Xvfb xdotool xwininfo import compare iconv
begin_test

game="$work/game"
copy_program "$build" "$game" || exit 1
count_before=$(sed -n 523p "$game/dat/my.dat" | tr -d '\r')
start_xvfb || exit 1
start_game "$game" || exit 1

geometry=$(window_size)
[ "$geometry" = 404x333 ] || fail "window is $geometry, not 404x333"

# The title pictures are drawn over the background within a second.
sleep 1.5
field "$work/title.png"
title_diff=$(differing "$work/title.png" "$game/cg/bak.bmp")
[ "$title_diff" -gt 10000 ] || fail "the title did not draw over the background ($title_diff pixels differ)"

focus_game
click_at 200 318 1  # START
started=$(date +%s)
sleep 2
field "$work/round.png"
round_diff=$(differing "$work/round.png" "$work/title.png")
[ "$round_diff" -gt 10000 ] || fail "START did not begin a round ($round_diff pixels differ from the title)"

# Jumps with the left button, the bomb with the right.
for button in 1 1 3 1 1 1; do
  click_at $((100 + RANDOM % 200)) $((50 + RANDOM % 200)) "$button"
  sleep 1.5
done
# The round lasts 60 seconds; its end screen then stays still.
while [ $(($(date +%s) - started)) -lt 64 ]; do sleep 1; done
field "$work/end1.png"
sleep 1
field "$work/end2.png"
still=$(differing "$work/end1.png" "$work/end2.png")
[ "$still" = 0 ] || fail "the field still moves 64 s after START ($still pixels changed in a second)"

# No window manager here to ask the window to close: SIGTERM is the program's
# normal close, and its close handler saves the record.
kill -TERM "$GAME_PID"
wait_exit "$GAME_PID" 15 || fail "the game did not end within 15 s of SIGTERM"
[ "$EXIT_STATUS" = 0 ] || fail "the game ended with status ${EXIT_STATUS:-none}; its stderr: $(cat "$game/stderr.txt")"
GAME_PID=

count_after=$(sed -n 523p "$game/dat/my.dat" | tr -d '\r')
[ "$count_after" = $((count_before + 1)) ] || fail "play count went from $count_before to $count_after"
if report=$(iconv -f CP932 -t UTF-8 "$game/成績.txt"); then
  line2=$(sed -n 2p <<<"$report" | tr -d '\r')
  [ "$line2" = "プレー回数: ${count_after}回" ] || fail "report line 2 reads '$line2'"
else
  fail "成績.txt is not CP932 text"
fi

# Unsigned 8-bit samples: silence is 0x80 throughout.
if [ ! -s "$game/out.raw" ]; then
  fail "no sound output was written"
else
  sounding=$(LC_ALL=C tr -d '\200' <"$game/out.raw" | wc -c)
  [ "$sounding" -gt 0 ] || fail "the sound output is silent ($(stat -c %s "$game/out.raw") bytes of 0x80)"
fi

finish "window round" "size $geometry, title drawn, round played, play count $count_before -> $count_after, report read, $sounding sounding bytes"
