#!/usr/bin/env bash
# The cut font the browser build ships draws every text the game draws, pixel
# for pixel as the whole font does: three rounds of a clicking player and the
# end screen, drawn in each, give the same play fields, and the cut lacks no
# glyph. A font cut from folders that draw no Japanese text is caught lacking.
# Usage: font_cut.sh <piyorakku-sim> <build folder> <whole font> <cut font> <poor cut font>
set -uo pipefail

usage="usage: font_cut.sh <piyorakku-sim> <build folder> <whole font> <cut font> <poor cut font>"
sim=${1:?$usage}
build=$(cd "${2:?$usage}" && pwd)
whole=${3:?$usage}
cut=${4:?$usage}
poor=${5:?$usage}
here=$(cd "$(dirname "$0")/.." && pwd)
. "$here/support/shell_helpers.sh"

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
# Frames of the three rounds (about 660 frames in all) with their status
# lines and rising scores, and 0: the end screen, when the run ends.
frames=(12 40 95 180 260 400 560 640 0)

# play <name> <font>: three rounds in a fresh program folder, the fields saved.
play() {
  local folder="$work/$1" args=() n
  mkdir -p "$folder" && cp -r "$build/cg" "$build/dat" "$build/mixer.ini" "$folder/" || exit 1
  for n in "${frames[@]}"; do args+=(--bmp "$n" "$work/$1-$n.bmp"); done
  "$sim" --seed 2 --rounds 3 --folder "$folder" --font "$2" "${args[@]}" >/dev/null 2>"$work/$1.err" ||
    fail "the run in $2 failed: $(cat "$work/$1.err")"
}

play whole "$whole"
play cut "$cut"
grep -F "no glyph" "$work/cut.err" && fail "the cut font lacks glyphs the game draws (above)"
for n in "${frames[@]}"; do
  if [ ! -f "$work/whole-$n.bmp" ]; then
    fail "the run ended before frame $n"
  elif ! cmp -s "$work/whole-$n.bmp" "$work/cut-$n.bmp"; then
    fail "frame $n differs between the whole font and the cut"
  fi
done

play poor "$poor"
grep -qF "has no glyph for U+6B8B" "$work/poor.err" ||
  fail "a cut without the round's texts was not caught lacking 残: $(head -3 "$work/poor.err")"

finish font_cut "the cut draws ${#frames[@]} fields of three rounds as the whole font does, and lacks no glyph"
