#!/usr/bin/env bash
# The real game in a real window (a private Xvfb display) under a flood of
# clicks on the play field, some 5,000 a second, in a round: once the first
# clicks have filled what is made once and reused, its memory must stay
# where it is, and a SIGTERM in the middle of the flood must close it the
# normal way (the record and the report saved) without a second signal.
# Prints the frames per second before and during the flood, as the game's
# caption counts them; a figure, not a check (the machine is shared).
# Usage: input_flood.sh <build folder>. Exit 77 (skipped) without Xvfb or xdotool.
set -uo pipefail

build=$(cd "${1:?usage: input_flood.sh <build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/game_window.sh"

require_tools Xvfb xdotool xprop

readonly flood_seconds=20
readonly exit_allowance=5  # seconds from SIGTERM to the end of the program
# Memory is measured over counted batches of clicks, not over a time: how
# many clicks a second reach the game depends on how busy the machine is.
# A first batch fills most of what is made once and then reused (SDL's event
# queue, the X library's buffers, the allocator's caches, AddressSanitizer's
# quarantine of freed blocks). Such memory grows only when a backlog of
# clicks goes past its earlier largest, which a busy machine may bring in any
# batch, but once; a leak grows it in every batch. So the game fails when
# each of the measured batches grew it by more than max_growth_kb: a leak of
# 64 bytes a click (some 750 KiB a batch) does.
readonly warm_up_clicks=20000
readonly batch_clicks=10000
readonly measured_batches=3
readonly max_growth_kb=512

begin_test

# AddressSanitizer keeps freed memory aside to catch its later use, and the
# X library frees a buffer for every event it reads: under a flood that
# quarantine alone would grow by tens of megabytes. Kept small here, resident
# memory measures what the game itself holds.
[ -n "${ASAN_OPTIONS:-}" ] && export ASAN_OPTIONS="$ASAN_OPTIONS:quarantine_size_mb=2"

game="$work/game"
copy_program "$build" "$game" || exit 1
start_xvfb || exit 1
start_game "$game" || exit 1
focus_game
# START: frames run only in a round. The first frame writes the frame count
# into the caption; a window not yet taking clicks gets another.
for _ in $(seq 10); do
  click_at 200 318 1
  sleep 1
  case $(xdotool getwindowname "$GAME_WINDOW") in FLM:*) break ;; esac
done
xdotool mousemove --window "$GAME_WINDOW" 200 150

# Every second the frame clock writes "FLM:<frames since the last update>"
# into the caption; each change is logged with its time.
xprop -spy -id "$GAME_WINDOW" WM_NAME 2>/dev/null | while IFS= read -r line; do
  printf '%s %s\n' "$(date +%s.%N)" "$line"
done >"$work/captions.txt" &
TEST_JOBS+=($!)
now() { date +%s.%N; }
resident_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$GAME_PID/status"; }
# Frames a second between two times: the frames the caption reported in
# between over the time they were counted in.
frame_rate() {
  awk -v from="$1" -v to="$2" '
    match($0, /FLM:[0-9]+/) {
      t = $1 + 0
      n = substr($0, RSTART + 4, RLENGTH - 4) + 0
      if (t > from && t <= to) { if (!first) first = prev; frames += n; last = t }
      prev = t
    }
    END { if (last > first && first > 0) printf "%.1f", frames / (last - first); else print "unknown" }' "$work/captions.txt"
}

sleep 6
calm_from=$(now)
sleep 5
calm_to=$(now)
rss_before=$(resident_kb)

# A batch of $1 clicks, then a moment for the game to take the last of them.
click_batch() {
  xdotool click --repeat "$1" --delay 0 1 >/dev/null 2>&1
  sleep 2
}
click_batch "$warm_up_clicks"
rss_warm=$(resident_kb)
rss_batches=() growths=() leaking=1
rss_last=$rss_warm
for _ in $(seq "$measured_batches"); do
  click_batch "$batch_clicks"
  rss_now=$(resident_kb)
  growths+=($((rss_now - rss_last)))
  [ $((rss_now - rss_last)) -gt "$max_growth_kb" ] || leaking=0
  rss_batches+=("$rss_now")
  rss_last=$rss_now
done

# The flood: xdotool clicks as fast as it can (some 5,000 a second here).
(while :; do xdotool click --repeat 10000 --delay 0 1; done) >/dev/null 2>&1 &
flood=$!
TEST_JOBS+=("$flood")
flood_from=$(now)
sleep "$flood_seconds"
flood_to=$(now)

# The flood goes on; one SIGTERM, the way a shutdown asks, and no second one.
kill -TERM "$GAME_PID"
if wait_exit "$GAME_PID" "$exit_allowance"; then
  GAME_PID=
  [ "$EXIT_STATUS" = 0 ] || fail "the game ended with status $EXIT_STATUS; its stderr: $(cat "$game/stderr.txt")"
  [ -f "$game/成績.txt" ] || fail "the game ended without writing its report"
else
  fail "the game was still running ${exit_allowance} s after SIGTERM"
fi

[ "$leaking" = 0 ] ||
  fail "resident memory grew in every batch of $batch_clicks clicks: by ${growths[*]} KiB (after $warm_up_clicks clicks before them)"

echo "frames a second: $(frame_rate "$calm_from" "$calm_to") without the flood," \
  "$(frame_rate "$flood_from" "$flood_to") during it; resident memory ${rss_before} KiB before the clicks," \
  "${rss_warm} after $warm_up_clicks, then ${rss_batches[*]} after each $batch_clicks more"
finish "input flood" "closed on one SIGTERM under the flood"
