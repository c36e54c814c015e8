#!/usr/bin/env bash
# The Debian package as `make package` builds it: its files, under /usr with
# the program in /usr/games; its run-time dependencies; the program's
# hardening, which hardening-check must pass; and lintian's verdict, which
# must hold no error and no hardening tag (its other findings are printed).
# Usage: debian_package.sh <build folder> <source folder>. Exit 77 (skipped)
# when a packaging tool is missing.
set -uo pipefail

build=$(cd "${1:?usage: debian_package.sh <build folder> <source folder>}" && pwd)
source=$(cd "${2:?usage: debian_package.sh <build folder> <source folder>}" && pwd)
here=$(cd "$(dirname "$0")" && pwd)
. "$here/install_helpers.sh"

require_tools cpack dpkg-deb dpkg-shlibdeps file lintian hardening-check readelf

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# The package is built beside the test, not in the build folder.
if ! (cd "$build" && cpack -B "$work") >"$work/cpack.log" 2>&1; then
  cat "$work/cpack.log"
  echo "FAIL: cpack failed"
  exit 1
fi
debs=("$work"/piyorakku_*_*.deb)
if [ ${#debs[@]} -ne 1 ] || [ ! -f "${debs[0]}" ]; then
  echo "FAIL: cpack made no piyorakku_<version>_<arch>.deb: $(ls "$work")"
  exit 1
fi
deb=${debs[0]}

# Paths in the listing read ./usr/...; files only, folders end in '/'.
listed=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's|^\./usr/||' | LC_ALL=C sort)
same_files "$(expected_files "$source/assets" games)" "$listed" || fail "the package's files"

depends=$(dpkg-deb --field "$deb" Depends)
for package in libsdl2-2.0-0 libsdl2-ttf-2.0-0 libfontconfig1 fonts-ipafont-gothic; do
  grep -Eq "(^|, )$package( |,|$)" <<<"$depends" || fail "Depends does not name $package: $depends"
done
[ "$(dpkg-deb --field "$deb" Section)" = games ] || fail "the package is not in section games"

# The program as the package installs it, stripped: PIE, stack protector,
# checked C library functions, read-only relocations, immediate binding and
# control-flow protection. The linker marks a program as protected only when
# every object in it is, the C library's start-up code included; where that
# code carries no mark (Debian 12 on amd64), no program can have it; our own
# code is still compiled with -fcf-protection (cmake/hardening.cmake).
dpkg-deb -x "$deb" "$work/root"
hardening_options=()
start_code=$(${CXX:-c++} -print-file-name=Scrt1.o 2>/dev/null)
if [ -f "$start_code" ] && ! readelf -n "$start_code" 2>/dev/null | grep -q 'x86 feature: IBT, SHSTK'; then
  hardening_options+=(--nocfprotection)
  echo "(control-flow protection not required: $start_code carries no IBT/SHSTK mark)"
fi
hardening-check "${hardening_options[@]}" "$work/root/usr/games/piyorakku" ||
  fail "hardening-check finds the packaged program unhardened"

# Lintian refuses to check as root without a word; its findings go to the log.
lintian --fail-on error --display-info "$deb" >"$work/lintian.txt" 2>&1
lintian_status=$?
grep -v 'running with root privileges' "$work/lintian.txt"
[ "$lintian_status" = 0 ] || fail "lintian found errors (status $lintian_status)"
hardening_tags=$(grep -E ': hardening-' "$work/lintian.txt")
[ -z "$hardening_tags" ] || fail "lintian finds the program unhardened: $hardening_tags"

finish "debian package" "$(basename "$deb"), $(wc -l <<<"$listed") files, Depends: $depends"
