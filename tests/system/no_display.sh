#!/usr/bin/env bash
# The real game with a sound device but no display: no X server at DISPLAY,
# no Wayland compositor. SDL would fall back to a video driver that shows
# nothing and the game would run unseen until killed; it says why it cannot
# start and exits 1 instead, before it touches the record. A player who chose
# the driver that shows nothing in SDL_VIDEODRIVER keeps that choice.
# Usage: no_display.sh <build folder>.
set -uo pipefail

build=$(cd "${1:?usage: no_display.sh <build folder>}" && pwd)
. "$(dirname "$0")/../support/shell_helpers.sh"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/game" && cp "$build/piyorakku" "$build/mixer.ini" "$work/game/" && cp -r "$build/cg" "$build/dat" "$work/game/"
record_before=$(cksum <"$work/game/dat/my.dat")

# A display number no X server here answers on.
free_display=77
while [ -e "/tmp/.X11-unix/X$free_display" ] || [ -e "/tmp/.X$free_display-lock" ]; do
  free_display=$((free_display + 1))
done

cases=("DISPLAY=:$free_display|DISPLAY pointing nowhere" "DISPLAY=|neither display set")
for case in "${cases[@]}"; do
  display=${case%%|*} what=${case#*|}
  (cd "$work/game" && exec timeout -s KILL 30 env -u SDL_VIDEODRIVER -u WAYLAND_DISPLAY "$display" \
    SDL_AUDIODRIVER=dummy XDG_DATA_HOME="$work/data" ./piyorakku >"$work/stdout.txt" 2>"$work/stderr.txt")
  status=$?
  [ "$status" != 137 ] || fail "$what: the game ran unseen until killed 30 s later"
  [ "$status" = 1 ] || fail "$what: status $status, not 1"
  grep -qF "piyorakku: no display: DISPLAY and WAYLAND_DISPLAY are not set or cannot be reached" "$work/stderr.txt" ||
    fail "$what: no clear message on stderr: $(cat "$work/stderr.txt")"
done
[ "$(cksum <"$work/game/dat/my.dat")" = "$record_before" ] || fail "the record changed"

# The player's own choice of the driver that shows nothing: the game runs,
# and a SIGTERM closes it the normal way.
(cd "$work/game" && exec env -u WAYLAND_DISPLAY DISPLAY=:$free_display SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy \
  ./piyorakku >"$work/stdout.txt" 2>"$work/stderr.txt") &
game_pid=$!
sleep 2
kill -0 "$game_pid" 2>/dev/null || fail "SDL_VIDEODRIVER=dummy: the game did not run: $(cat "$work/stderr.txt")"
kill -TERM "$game_pid" 2>/dev/null
wait "$game_pid"
status=$?
[ "$status" = 0 ] || fail "SDL_VIDEODRIVER=dummy: status $status after SIGTERM, not 0"

finish no_display "no display refused with status 1 and a clear message; a chosen driver kept"
