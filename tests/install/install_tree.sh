#!/usr/bin/env bash
# `cmake --install` into a temporary prefix through DESTDIR: every file in its
# place and nothing else, the data folder and the icons byte for byte as in
# the sources, and the desktop entry, the AppStream data and the manual page
# accepted by their validators; the installed program's help names its
# installed data folder.
# Usage: install_tree.sh <build folder> <source folder>. Exit 77 (skipped)
# when a validator is missing.
set -uo pipefail

build=$(cd "${1:?usage: install_tree.sh <build folder> <source folder>}" && pwd)
source=$(cd "${2:?usage: install_tree.sh <build folder> <source folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/install_helpers.sh"

require_tools desktop-file-validate appstreamcli man

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Any prefix works: the program finds its data relative to itself.
prefix=/opt/piyorakku-test
if ! DESTDIR="$work/root" cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1; then
  cat "$work/install.log"
  echo "FAIL: cmake --install failed"
  exit 1
fi
tree="$work/root$prefix"

installed=$(cd "$tree" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
same_files "$(expected_files "$source/assets" bin)" "$installed" || fail "the installed files"
[ -x "$tree/bin/piyorakku" ] || fail "bin/piyorakku is not executable"
diff -r "$source/assets" "$tree/share/piyorakku" >/dev/null || fail "share/piyorakku differs from assets/"
for size in 48 128 256; do
  cmp -s "$source/packaging/icons/piyorakku-$size.png" "$tree/share/icons/hicolor/${size}x${size}/apps/piyorakku.png" ||
    fail "the ${size}x${size} icon differs from packaging/icons/piyorakku-$size.png"
done

desktop="$tree/share/applications/piyorakku.desktop"
if ! out=$(desktop-file-validate "$desktop" 2>&1) || [ -n "$out" ]; then
  fail "desktop-file-validate: $out"
fi
# The entry starts the installed program by name and shows the installed icon.
grep -qx 'Exec=piyorakku' "$desktop" || fail "the desktop entry does not run piyorakku"
grep -qx 'Icon=piyorakku' "$desktop" || fail "the desktop entry does not name the piyorakku icon"

# validate-tree also checks that the metainfo's launchable is the installed
# desktop entry. A reverse-domain id would need a domain the game owns; the
# plain id matches the installed file names, so that one warning is a note.
if ! out=$(appstreamcli validate-tree --no-net --override cid-desktopapp-is-not-rdns=info "$tree" 2>&1); then
  fail "appstreamcli validate-tree: $out"
fi

if ! out=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -E UTF-8 -l "$tree/share/man/man6/piyorakku.6.gz" 2>&1 >"$work/man.txt") ||
   [ -n "$out" ]; then
  fail "the manual page does not format cleanly: $out"
fi
grep -q 'piyorakku' "$work/man.txt" || fail "the manual page formats to nothing"

# The installed program finds its data folder under share/, says so in its
# help, and every option the help lists is in the manual page too.
if help=$(HOME="$work" XDG_DATA_HOME= "$tree/bin/piyorakku" --help 2>&1); then
  grep -qxF "program folder: $tree/share/piyorakku/" <<<"$help" ||
    fail "--help does not name the installed data folder: $help"
  grep -qxF "record:         $work/.local/share/piyorakku/my.dat" <<<"$help" ||
    fail "--help does not name the record in the player's data folder: $help"
  for option in $(grep -oE '^ +--[a-z]+' <<<"$help"); do
    grep -qe "$option" "$work/man.txt" || fail "the manual page does not document $option"
  done
else
  fail "the installed piyorakku --help failed: $help"
fi

finish "install tree" "$(wc -l <<<"$installed") files in place, desktop entry, AppStream data and manual page valid"
