# Shared by the install tests: what an installed game consists of, and the
# frame of a test (its tools, its failures, its temporary folder). Source it.

# Exits 77 (skipped) when one of the named tools is missing.
require_tools() {
  local tool
  for tool; do
    if ! command -v "$tool" >/dev/null; then
      echo "SKIP: $tool is missing (scripts/install-deps installs it)"
      exit 77
    fi
  done
}

# A failed check is reported and counted; `finish` turns the count into the
# exit status.
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
# Usage: finish <test name> <summary of what passed>.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$1: $failures failed checks"
    exit 1
  fi
  echo "$1: $2"
  exit 0
}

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
