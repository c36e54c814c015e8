# Shared by the install tests: what an installed game consists of, beside the
# frame every shell test shares. Source it.
. "$(dirname "${BASH_SOURCE[0]}")/../support/shell_helpers.sh"

# Prints the files, relative to the prefix, that an install must hold and no
# others, sorted: the program in folder $2 (bin, or games in the Debian
# package), its data folder exactly as the sources' assets folder $1 holds
# it, and what the desktop needs to list the game.
expected_files() {
  local assets=$1 bindir=$2 size
  {
    echo "$bindir/piyorakku"
    (cd "$assets" && find . -type f | sed 's|^\./|share/piyorakku/|')
    echo share/applications/piyorakku.desktop
    for size in 48 128 256; do echo "share/icons/hicolor/${size}x${size}/apps/piyorakku.png"; done
    echo share/metainfo/piyorakku.metainfo.xml
    echo share/man/man6/piyorakku.6.gz
    echo share/doc/piyorakku/copyright
    echo share/doc/piyorakku/changelog.gz
  } | LC_ALL=C sort
}

# Compares a sorted list of files ($2) with the expected one ($1); prints the
# difference and fails when they differ.
same_files() {
  local diff
  if ! diff=$(diff <(echo "$1") <(echo "$2")); then
    echo "files differ from the expected ones (< missing, > unexpected):"
    grep '^[<>]' <<<"$diff"
    return 1
  fi
}
