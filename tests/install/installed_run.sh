#!/usr/bin/env bash
# The installed game, played the way a player on a Linux desktop plays it:
# installed with DESTDIR into a temporary prefix that is then made read-only,
# and run by an unprivileged user (root would write through the permissions)
# under Xvfb with HOME and XDG_DATA_HOME in a temporary folder. Two rounds in
# two runs: the title shows, START and clicks play, the round ends, closing
# writes the record and the report under XDG_DATA_HOME, the second run carries
# on from the first's record, and the installed tree stays byte for byte as
# installed. Last, the build folder's own run still keeps its record beside
# the program.
# Usage: installed_run.sh <build folder>. Exit 77 (skipped) without the tools.
set -uo pipefail

build=$(cd "${1:?usage: installed_run.sh <build folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/install_helpers.sh"
. "$here/../system/game_window.sh"

require_tools Xvfb xdotool xwininfo import compare iconv setpriv
player=nobody
if ! player_uid=$(id -u "$player" 2>/dev/null) || [ "$player_uid" = 0 ]; then
  echo "SKIP: no unprivileged user '$player' to play as"
  exit 77
fi
player_gid=$(id -g "$player")

work=$(mktemp -d)
cleanup() {
  if [ -n "${GAME_PID:-}" ] && kill -0 "$GAME_PID" 2>/dev/null; then kill -KILL "$GAME_PID"; fi
  stop_xvfb
  chmod -R u+w "$work" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
chmod 755 "$work"  # the player passes through it to the tree and the home folder
# A sanitizer build reads its leak suppressions from the source tree, which
# the player may not be allowed to read: the player's run gets a copy.
if [[ "${LSAN_OPTIONS:-}" =~ suppressions=([^:]+) ]] && [ -f "${BASH_REMATCH[1]}" ]; then
  cp "${BASH_REMATCH[1]}" "$work/lsan.supp" && chmod 644 "$work/lsan.supp"
  export LSAN_OPTIONS=${LSAN_OPTIONS/"${BASH_REMATCH[1]}"/"$work/lsan.supp"}
fi

prefix=/opt/piyorakku
if ! DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi
tree="$work/root$prefix"
chmod -R a-w "$tree"
# Every file's mode, size and bytes, and every folder's mode.
snapshot() {
  (cd "$tree" && find . -printf '%M %s %p\n' | LC_ALL=C sort && find . -type f -exec sha256sum {} + | LC_ALL=C sort -k2)
}
snapshot >"$work/tree.before"

home="$work/home"
mkdir "$home"
chown "$player_uid:$player_gid" "$home"
data="$home/data"  # XDG_DATA_HOME, not there yet: the game makes it
record="$data/piyorakku/my.dat"
report="$data/piyorakku/成績.txt"

start_xvfb || exit 1

# Plays one run as the player: START, a few jumps, then no more clicks, so
# the mice take the three lives and the round ends well before its minute.
play_installed_round() {
  local run=$1 started still=
  start_game "$home" setpriv --reuid="$player_uid" --regid="$player_gid" --clear-groups \
    env HOME="$home" XDG_DATA_HOME="$data" "$tree/bin/piyorakku" || return 1
  sleep 1.5
  field "$work/title$run.png"
  local title_diff
  title_diff=$(differing "$work/title$run.png" "$tree/share/piyorakku/cg/bak.bmp")
  [ "$title_diff" -gt 10000 ] || fail "run $run: the title did not draw over the background ($title_diff pixels differ)"

  focus_game
  click_at 200 318 1  # START
  started=$(date +%s)
  sleep 1
  field "$work/round$run.png"
  local round_diff
  round_diff=$(differing "$work/round$run.png" "$work/title$run.png")
  [ "$round_diff" -gt 10000 ] || fail "run $run: START did not begin a round ($round_diff pixels differ from the title)"
  for x in 150 250 350; do
    click_at "$x" 150 1
    sleep 0.7
  done
  # The round is over when the field stops moving: the clock text changes
  # every second while it runs.
  field "$work/last.png"
  while [ $(($(date +%s) - started)) -lt 70 ]; do
    sleep 1
    field "$work/now.png"
    if [ "$(differing "$work/now.png" "$work/last.png")" = 0 ]; then
      still=yes
      break
    fi
    mv "$work/now.png" "$work/last.png"
  done
  [ -n "$still" ] || fail "run $run: the round did not end within 70 s"

  kill -TERM "$GAME_PID"
  wait_exit "$GAME_PID" 15 || fail "run $run: the game did not end within 15 s of SIGTERM"
  [ "${EXIT_STATUS:-}" = 0 ] || fail "run $run: the game ended with status ${EXIT_STATUS:-none}; its stderr: $(cat "$home/stderr.txt")"
  GAME_PID=
}

play_count() { sed -n 523p "$record" | tr -d '\r'; }
# Report line 2 says the play count.
report_says() {
  local line2
  line2=$(iconv -f CP932 -t UTF-8 "$report" | sed -n 2p | tr -d '\r') || return 1
  [ "$line2" = "プレー回数: ${1}回" ]
}

shipped_count=$(sed -n 523p "$tree/share/piyorakku/dat/my.dat" | tr -d '\r')
play_installed_round 1
if [ -f "$record" ] && [ -f "$report" ]; then
  first_count=$(play_count)
  [ "$first_count" = $((shipped_count + 1)) ] || fail "run 1: play count went from $shipped_count to $first_count"
  report_says "$first_count" || fail "run 1: the report does not say $first_count plays"
  [ "$(stat -c %U "$record")" = "$player" ] || fail "the record does not belong to the player"
else
  fail "run 1 left no record and report under XDG_DATA_HOME: $(find "$home" -path "$home/.cache" -prune -o -print)"
  first_count=$shipped_count
fi

play_installed_round 2
second_count=$(play_count)
[ "$second_count" = $((first_count + 1)) ] || fail "run 2: play count went from $first_count to $second_count"
report_says "$second_count" || fail "run 2: the report does not say $second_count plays"

snapshot >"$work/tree.after"
diff "$work/tree.before" "$work/tree.after" >"$work/tree.diff" ||
  fail "the installed tree changed: $(head -n 20 "$work/tree.diff")"

# The build folder's own layout (cg/ beside the program) keeps the record
# beside the program and leaves XDG_DATA_HOME alone.
game="$work/game"
copy_program "$build" "$game" || exit 1
portable_data="$work/portable-data"
start_game "$game" env HOME="$work" XDG_DATA_HOME="$portable_data" ./piyorakku || exit 1
sleep 1
kill -TERM "$GAME_PID"
wait_exit "$GAME_PID" 15 || fail "the build folder's game did not end within 15 s of SIGTERM"
GAME_PID=
[ -f "$game/成績.txt" ] || fail "the build folder's run wrote no report beside the program"
[ ! -e "$portable_data" ] || fail "the build folder's run wrote under XDG_DATA_HOME: $(find "$portable_data")"

finish "installed run" "two rounds from a read-only prefix as $player, play count $shipped_count -> $first_count -> $second_count under XDG_DATA_HOME, tree unchanged; the build folder's run kept its record beside the program"
