# The frame every shell test shares (system, install): its tools, its
# failures and its verdict. Source it; sourcing it again changes nothing.
[ -n "${PIYO_SHELL_HELPERS:-}" ] && return 0
PIYO_SHELL_HELPERS=1

# Exits 77 (skipped) unless every tool named is installed.
require_tools() {
  local tool
  for tool in "$@"; do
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

# Usage: finish <test name> <summary of what passed>. Exits 1 after a failed
# check, else 0.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$1: $failures failed checks"
    exit 1
  fi
  echo "$1: $2"
  exit 0
}
