#!/usr/bin/env bash
# The real piyorakku-scores, run as an operator runs it: a bad command line
# is refused with status 2; it serves on 127.0.0.1 with its secret made on
# the first start (owner only) and its SQLite file, ends on SIGTERM with
# status 0, and hides nothing that is not there (status 1).
# Usage: scores_server.sh <build folder>.
set -uo pipefail

build=$(cd "${1:?usage: scores_server.sh <build folder>}" && pwd)
. "$(dirname "$0")/../support/shell_helpers.sh"
scores="$build/piyorakku-scores"
work=$(mktemp -d)
server=
trap '[ -n "$server" ] && kill -KILL "$server" 2>/dev/null; rm -rf "$work"' EXIT

for words in "--bogus" "--listen" "--listen nowhere" "--listen 127.0.0.1:99999" "--hide-score x1" "--rate-limit -1"; do
  eval "args=($words)"
  "$scores" --db "$work/bad.sqlite" "${args[@]}" >/dev/null 2>"$work/err.txt"
  status=$?
  [ "$status" = 2 ] || fail "piyorakku-scores $words: status $status, not 2: $(cat "$work/err.txt")"
  grep -q 'usage: piyorakku-scores' "$work/err.txt" || fail "piyorakku-scores $words: no usage on stderr"
done
"$scores" --help | grep -q -- '--secret-file FILE' || fail "--help does not name --secret-file"

# A free port on the loopback, then the server on it.
port=$(/usr/bin/python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$scores" --listen "127.0.0.1:$port" --db "$work/scores.sqlite" --secret-file "$work/scores.secret" 2>"$work/server.txt" &
server=$!
ask() {  # ask METHOD PATH [BODY]: prints "<status> <body>"
  /usr/bin/python3 - "$port" "$@" <<'PY'
import sys, urllib.request, urllib.error
port, method, path = sys.argv[1], sys.argv[2], sys.argv[3]
body = sys.argv[4].encode() if len(sys.argv) > 4 else None
request = urllib.request.Request('http://127.0.0.1:%s%s' % (port, path), data=body, method=method)
try:
    with urllib.request.urlopen(request, timeout=10) as answer:
        print(answer.status, answer.read().decode())
except urllib.error.HTTPError as e:
    print(e.code, e.read().decode())
PY
}
for _ in $(seq 50); do
  grep -q 'listening on' "$work/server.txt" && break
  sleep 0.1
done
grep -q "listening on 127.0.0.1:$port" "$work/server.txt" || fail "the server did not say where it listens: $(cat "$work/server.txt")"
reply=$(ask GET /api/boards/all)
[ "$reply" = '200 {"entries":[]}' ] || fail "an empty board is '$reply'"
reply=$(ask POST /api/tickets '{"player":"op"}')
[[ "$reply" == '201 {"ticket":"1.'* ]] || fail "no ticket: '$reply'"
[ "$(stat -c %a "$work/scores.secret")" = 600 ] || fail "the secret file is not its owner's alone"
[ -s "$work/scores.sqlite" ] || fail "no SQLite file"
kill -TERM "$server"
wait "$server"
status=$?
server=
[ "$status" = 0 ] || fail "the server ended with status $status on SIGTERM, not 0"

out=$("$scores" --db "$work/scores.sqlite" --hide-score 12345)
status=$?
[ "$status" = 1 ] && [ "$out" = "nothing to hide" ] || fail "hiding a round that is not there: status $status, '$out'"

finish "scores server" "bad command lines refused, served on 127.0.0.1, its secret its owner's, SIGTERM ends it"
