#!/usr/bin/env bash
# The window at --scale 2 under Xvfb: twice the normal size (808x666), the
# same picture as the normal window with every pixel doubled, and a click at
# window pixel (2x, 2y) reaching client pixel (x, y): the START button and the
# play field answer exactly up to their last pixel and not one beyond it.
# Usage: window_scale.sh <build folder>. Exit 77 (skipped) without Xvfb or xdotool.
set -uo pipefail

build=$(cd "${1:?usage: window_scale.sh <build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/game_window.sh"

require_tools Xvfb xdotool xwininfo import compare convert
begin_test

close_game() {
  kill -TERM "$GAME_PID"
  wait_exit "$GAME_PID" 15 || fail "the game did not end within 15 s of SIGTERM"
  GAME_PID=
}

game="$work/game"
copy_program "$build" "$game" || exit 1
start_xvfb || exit 1

# The title is still once its last picture is drawn, well within 1.5 s.
start_game "$game" || exit 1
size1=$(window_size)
[ "$size1" = 404x333 ] || fail "without --scale the window is $size1, not 404x333"
sleep 1.5
import -window "$GAME_WINDOW" "$work/title1.png"
close_game

start_game "$game" ./piyorakku --scale 2 || exit 1
size2=$(window_size)
[ "$size2" = 808x666 ] || fail "with --scale 2 the window is $size2, not 808x666"
sleep 1.5
import -window "$GAME_WINDOW" "$work/title2.png"
convert "$work/title1.png" -scale 200% "$work/title1x2.png"
scaled_diff=$(differing "$work/title2.png" "$work/title1x2.png")
[ "$scaled_diff" = 0 ] || fail "the --scale 2 title is not the normal title doubled ($scaled_diff pixels differ)"

# Clicks at client pixel (x, y), made at window pixel (2x, 2y).
click_client() { click_at $((2 * $1)) $((2 * $2)) 1; }
window_shot() { import -window "$GAME_WINDOW" "$1"; }
focus_game
# START spans x 0..400 and y 304..332; the row above it and the column to its
# right are bare window.
click_client 200 303
click_client 401 318
sleep 0.5
window_shot "$work/after_misses.png"
missed_diff=$(differing "$work/after_misses.png" "$work/title2.png")
[ "$missed_diff" = 0 ] || fail "a click beside START changed the window ($missed_diff pixels)"
click_client 400 332
sleep 1
window_shot "$work/round.png"
round_diff=$(differing "$work/round.png" "$work/title2.png")
[ "$round_diff" -gt 40000 ] || fail "a click on START's last pixel began no round ($round_diff pixels changed)"

# The heroine stands at x 100 on the ground; the air above her stays empty
# until she jumps. The play field spans x 0..399 and y 0..299.
above_heroine() { import -window "$GAME_WINDOW" -crop 100x140+150+310 +repage "$1"; }
above_heroine "$work/air_before.png"
click_client 399 300
sleep 0.5
above_heroine "$work/air_after_miss.png"
miss_diff=$(differing "$work/air_after_miss.png" "$work/air_before.png")
[ "$miss_diff" = 0 ] || fail "a click below the play field made the heroine move ($miss_diff pixels)"
click_client 399 299
sleep 0.4
above_heroine "$work/air_after_jump.png"
jump_diff=$(differing "$work/air_after_jump.png" "$work/air_before.png")
[ "$jump_diff" -gt 400 ] || fail "a click on the play field's last pixel made no jump ($jump_diff pixels changed)"
close_game

finish "window scale" "404x333 and 808x666, the doubled title equal to the normal one, START and the play field hit to their last pixel"
