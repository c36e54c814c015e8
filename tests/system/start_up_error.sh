#!/usr/bin/env bash
# The real game stopped at start-up by a folder it cannot use (the program
# without its pictures, an installed game whose player's data folder cannot
# be made) or by a replay to watch that it cannot read. Each time it says why in an error box captioned with the
# game's title (on standard error, titled the same, when there is no
# display) and exits 1 once the box is closed.
# Usage: start_up_error.sh <build folder>. Exit 77 (skipped) without Xvfb,
# xdotool or xwininfo.
set -uo pipefail

build=$(cd "${1:?usage: start_up_error.sh <build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/game_window.sh"

require_tools Xvfb xdotool xwininfo
begin_test
title='ぴよらっく☆'

# The program alone in a folder: no cg/ beside it nor under ../share.
mkdir -p "$work/alone"
cp "$build/piyorakku" "$work/alone/"
# An installed layout whose data folder would go under a plain file.
mkdir -p "$work/installed/bin" "$work/installed/share/piyorakku"
cp "$build/piyorakku" "$work/installed/bin/"
cp -r "$build/cg" "$build/dat" "$build/mixer.ini" "$work/installed/share/piyorakku/"
: >"$work/blocker"

# Replays that cannot be watched: none, not a replay, one of other rules.
printf 'not a replay' >"$work/text.replay"
cp "$here/../world/golden/last-life.replay" "$work/rules.replay"
printf '\x09' | dd of="$work/rules.replay" bs=1 seek=10 conv=notrunc status=none

cases=(
  "alone/piyorakku|Cannot find the game's pictures|"
  "installed/bin/piyorakku|Cannot make the folder \"$work/blocker\"|"
  "installed/bin/piyorakku|Cannot watch the replay \"$work/missing.replay\": No such file or directory|$work/missing.replay"
  "installed/bin/piyorakku|Cannot watch the replay \"$work/text.replay\": not a replay file|$work/text.replay"
  "installed/bin/piyorakku|Cannot watch the replay \"$work/rules.replay\": recorded under rules version 9; this program plays rules version 1|$work/rules.replay"
)
# The program of a case, its complaint, and the replay it is to watch, if any.
split_case() {
  program=${1%%|*}
  local rest=${1#*|}
  complaint=${rest%|*}
  replay=${rest##*|}
  args=()
  [ -n "$replay" ] && args=(--replay "$replay")
}

# Without a display the box is a line on standard error.
for case in "${cases[@]}"; do
  split_case "$case"
  XDG_DATA_HOME="$work/blocker" SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$work/$program" "${args[@]}" 2>"$work/stderr.txt"
  status=$?
  [ "$status" = 1 ] || fail "$program without a display: status $status, not 1"
  grep -qF "$title: error: $complaint" "$work/stderr.txt" ||
    fail "$program without a display: no '$title: error: $complaint' line: $(cat "$work/stderr.txt")"
done

# With one, a real box: a top-level window captioned with the title.
error_box() {
  xwininfo -root -children | awk -v t="\"$title\"" 'index($0, t) { print $1; exit }'
}
start_xvfb || exit 1
for case in "${cases[@]}"; do
  split_case "$case"
  XDG_DATA_HOME="$work/blocker" SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=dummy "$work/$program" "${args[@]}" 2>"$work/stderr.txt" &
  GAME_PID=$!
  box=
  for _ in $(seq 50); do
    box=$(error_box)
    [ -n "$box" ] && break
    kill -0 "$GAME_PID" 2>/dev/null || break
    sleep 0.2
  done
  if [ -z "$box" ]; then
    if grep -qF "$title: error:" "$work/stderr.txt"; then
      echo "SKIP: SDL could not show its message box here: $(head -n 1 "$work/stderr.txt")"
      echo "      (scripts/install-deps installs xfonts-base, the X fonts it needs)"
      exit 77
    fi
    fail "$program: no box captioned '$title' appeared"
    kill -KILL "$GAME_PID"
    wait "$GAME_PID" 2>/dev/null
    GAME_PID=
    continue
  fi
  xdotool windowfocus --sync "$box" 2>/dev/null || xdotool windowfocus "$box"
  xdotool key Return
  if wait_exit "$GAME_PID" 10; then
    [ "$EXIT_STATUS" = 1 ] || fail "$program: status $EXIT_STATUS after the box, not 1"
  else
    fail "$program: still running 10 s after its error box was answered"
    kill -KILL "$GAME_PID"
  fi
  GAME_PID=
done

finish "start-up error" "${#cases[@]} folder and replay problems shown under the title '$title', with and without a display; status 1"
