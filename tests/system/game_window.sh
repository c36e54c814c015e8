# Shared by the system tests in a real window and the CPU bench: a private X
# server, a copy of the program folder, the real game in it, the clicks a player
# makes, and the frame of a test script. Source it; every function reports its
# failure on stderr and returns non-zero.
. "$(dirname "${BASH_SOURCE[0]}")/../support/shell_helpers.sh"

# Starts Xvfb on a free display; sets DISPLAY and XVFB_PID.
start_xvfb() {
  local fifo display
  fifo=$(mktemp -u) && mkfifo "$fifo" || return 1
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp 3>"$fifo" >/dev/null 2>&1 &
  XVFB_PID=$!
  if ! read -r -t 20 display <"$fifo"; then
    rm -f "$fifo"
    echo "Xvfb did not start" >&2
    return 1
  fi
  rm -f "$fifo"
  export DISPLAY=":$display"
}

stop_xvfb() {
  if [ -n "${XVFB_PID:-}" ]; then
    kill "$XVFB_PID" 2>/dev/null
    wait "$XVFB_PID" 2>/dev/null
    XVFB_PID=
  fi
}

# Copies the built program with its settings file and its cg/ and dat/ folders into $2.
copy_program() {
  local build=$1 dest=$2
  mkdir -p "$dest" && cp "$build/piyorakku" "$build/mixer.ini" "$dest/" && cp -r "$build/cg" "$build/dat" "$dest/"
}

# Starts the game in folder $1 with sound going to $1/out.raw; sets GAME_PID
# and, once its window is up, GAME_WINDOW. The command is ./piyorakku, or the
# words after the folder (a program elsewhere, options, a wrapper that execs).
start_game() {
  local dir=$1
  shift
  [ $# -gt 0 ] || set -- ./piyorakku
  (cd "$dir" && exec env SDL_VIDEODRIVER=x11 SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE="$dir/out.raw" \
    "$@" >"$dir/stdout.txt" 2>"$dir/stderr.txt") &
  GAME_PID=$!
  GAME_WINDOW=$(timeout 20 xdotool search --sync --limit 1 --pid "$GAME_PID" 2>/dev/null | head -n 1)
  if [ -z "$GAME_WINDOW" ]; then
    echo "the game's window did not appear; its stderr:" >&2
    cat "$dir/stderr.txt" >&2
    return 1
  fi
}

# The bests in the record of the program copy in $1, lines 522 to 525 (high
# score, rounds played, best combo, best chain): write_bests sets them to the
# four numbers in $2, read_bests prints them the same way.
write_bests() {
  local record=$1/dat/my.dat
  set -- $2
  sed -i "522s/.*/$1\r/; 523s/.*/$2\r/; 524s/.*/$3\r/; 525s/.*/$4\r/" "$record"
}

read_bests() {
  sed -n '522,525p' "$1/dat/my.dat" | tr -d '\r' | paste -sd ' '
}

# The window's size in pixels, as WIDTHxHEIGHT.
window_size() {
  xwininfo -id "$GAME_WINDOW" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}

# Saves the play field (the window's top-left 400x300 client pixels) to $1.
field() {
  import -window "$GAME_WINDOW" -crop 400x300+0+0 +repage "$1"
}

# Pixels that differ between two pictures, a whole number ("-1" when compare fails).
differing() {
  compare -metric AE "$1" "$2" null: 2>&1 | awk '$1 ~ /^[0-9.e+]+$/ { printf "%d", $1; ok = 1 } END { if (!ok) print -1 }'
}

# utime + stime of a process in clock ticks.
cpu_ticks() {
  awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# Clicks at client point ($1, $2) with button $3 (1 left, 3 right).
click_at() {
  xdotool mousemove --window "$GAME_WINDOW" "$1" "$2" click "$3"
}

focus_game() {
  xdotool windowfocus --sync "$GAME_WINDOW" 2>/dev/null || xdotool windowfocus "$GAME_WINDOW"
}

# Waits up to $2 seconds for process $1, a child of this shell, to end and
# sets EXIT_STATUS; fails when it is still running. Not in a subshell: only
# the parent shell can collect the status.
wait_exit() {
  local pid=$1 limit=$2 i
  EXIT_STATUS=
  for ((i = 0; i < limit * 10; i++)); do
    if ! kill -0 "$pid" 2>/dev/null; then
      wait "$pid"
      EXIT_STATUS=$?
      return 0
    fi
    sleep 0.1
  done
  return 1
}

# Waits up to $2 seconds for process $1, a child of this shell, to end with
# status $3; otherwise fails, saying what ($4) did, and kills it. Sets
# EXIT_STATUS; returns non-zero on a failure.
expect_exit() {
  local pid=$1 limit=$2 status=$3 what=$4
  if ! wait_exit "$pid" "$limit"; then
    fail "$what: still running $limit s later"
    kill -KILL "$pid"
    wait "$pid" 2>/dev/null
    return 1
  fi
  [ "$EXIT_STATUS" = "$status" ] && return 0
  fail "$what: ended with status $EXIT_STATUS, not $status"
  return 1
}

# For a test script: a work folder $work, and at exit the game (GAME_PID), the
# background jobs in TEST_JOBS and Xvfb stopped and $work removed. fail()
# counts into $failures; finish NAME SUMMARY reports and exits.
begin_test() {
  work=$(mktemp -d)
  TEST_JOBS=()
  trap end_test EXIT
}

end_test() {
  local job
  for job in "${TEST_JOBS[@]}"; do
    kill "$job" 2>/dev/null && wait "$job" 2>/dev/null
  done
  if [ -n "${GAME_PID:-}" ] && kill -0 "$GAME_PID" 2>/dev/null; then kill -KILL "$GAME_PID"; fi
  stop_xvfb
  rm -rf "$work"
}
