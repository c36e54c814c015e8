# Shared by the system tests of the reset question: the question is drawn in
# the game's own window, so it is seen in the window's pixels. Source it after
# game_window.sh. Everything under the box is dimmed (no channel above 0xB2),
# so the box's light colours are its own: its caption bar #0078D7 and the
# buttons' face #E1E1E1.

# How many pixels of the play field show the box's caption bar.
question_pixels() {
  import -window "$GAME_WINDOW" png:- 2>/dev/null |
    convert png:- -crop 400x300+0+0 +repage -fill black +opaque '#0078D7' -fill white -opaque '#0078D7' \
      -format '%[fx:round(mean*w*h)]' info: 2>/dev/null || echo 0
}

# Waits up to $1 seconds for the question to show (when $2 is "up") or to go
# ("down"); fails when it does not.
wait_question() {
  local limit=$1 want=$2 i pixels
  for ((i = 0; i < limit * 5; i++)); do
    pixels=$(question_pixels)
    if [ "$want" = up ] && [ "${pixels:-0}" -gt 1000 ]; then return 0; fi
    if [ "$want" = down ] && [ "${pixels:-0}" -eq 0 ]; then return 0; fi
    sleep 0.2
  done
  return 1
}

# Starts a copy of the program in $1 with the bests $2 in its record and
# asks the reset question (Enter on the title); a copy that cannot start ends
# the test. When the question does not show, says so for the case named $3,
# kills the game and fails.
start_with_question() {
  local game=$1 bests=$2 name=$3
  copy_program "$build" "$game" || exit 1
  write_bests "$game" "$bests"
  start_game "$game" || exit 1
  focus_game
  xdotool key --window "$GAME_WINDOW" Return
  wait_question 10 up && return 0
  fail "$name: Enter on the title showed no question in the window"
  kill -KILL "$GAME_PID"
  GAME_PID=
  return 1
}

# Prints the client point in the middle of the Yes button, with No focused:
# below the caption bar, the focused button's border is the only blue, and
# Yes lies 8 pixels left of No, both 80 pixels wide.
yes_button_point() {
  local shot=$work/question.png width height left top caption no_width no_height no_left no_top
  import -window "$GAME_WINDOW" png:- 2>/dev/null |
    convert png:- -crop 400x300+0+0 +repage -fill black +opaque '#0078D7' -fill white -opaque '#0078D7' "$shot" ||
    return 1
  read -r width height left top < <(convert "$shot" -trim -format '%w %h %X %Y' info: | tr -d +)
  # The caption bar's height: its blue in a column left of the buttons.
  caption=$(convert "$shot" -crop "1x$height+$((left + 2))+$top" +repage -format '%[fx:round(mean*h)]' info:)
  read -r no_width no_height no_left no_top < <(convert "$shot" -crop "${width}x$((height - caption))+$left+$((top + caption))" \
    +repage -trim -format '%w %h %X %Y' info: | tr -d +)
  echo $((left + no_left - 48)) $((top + caption + no_top + no_height / 2))
}

# Prints what of the game copy in $1 is still there: every window with a name
# on the display, and every process running its program.
leftovers() {
  local program=$1/piyorakku process
  xdotool search --name '.' 2>/dev/null | while read -r window; do
    echo "window $window: $(xdotool getwindowname "$window" 2>/dev/null)"
  done
  for process in /proc/[0-9]*; do
    [ "$(readlink "$process/exe" 2>/dev/null)" = "$program" ] && echo "process ${process#/proc/}"
  done
}
