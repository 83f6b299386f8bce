#!/usr/bin/env bash
# The record check against record files and folders a player may really have:
# whatever they hold, the game neither crashes nor loses a record it cannot
# replace. Each case quits a game with a score of 30 through the replay tool.
# Permission cases run as an unprivileged user, since root ignores them.
# Usage: record_files_test.sh CUBEFALL_SIM
set -uo pipefail
top=$(mktemp -d)
chmod 755 "$top"
trap 'chmod -R u+rwx "$top"; rm -rf "$top"' EXIT
# A copy the unprivileged player can run wherever the build lives.
sim=$top/cubefall-sim
cp "$1" "$sim" && chmod 755 "$sim"
passed=0 failed=0

as_player() {
  if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi
}

# play CASE [as_player]: quits with 30 points in $top/CASE; leaves status, stderr lines.
play() {
  local dir=$top/$1
  shift
  (cd "$dir" && printf 'score 30\nkey 100 esc\n' | "$@" "$sim" - >/dev/null 2>"$top/stderr")
  status=$?
  errors=$(grep -c . "$top/stderr")
}

check() {
  if [ "$2" = "$3" ]; then passed=$((passed + 1)); else failed=$((failed + 1)); echo "$1: got '$2', want '$3'"; fi
}

fresh() { rm -rf "${top:?}/$1"; mkdir -p "$top/$1"; chmod 777 "$top/$1"; }

# A record that reads as a number below 30, or as none: replaced by 30.
for content in "" "   " "abc" "-5" "12" "65536" "123456789012345678901234567890"; do
  fresh case; printf '%s' "$content" > "$top/case/result.txt"
  play case
  check "record '$content': status" "$status" 1
  check "record '$content': file" "$(cat "$top/case/result.txt")" 30
done
fresh case; head -c 200 /dev/urandom | tr -d '0-9 \t\n' > "$top/case/result.txt"; play case
check "binary junk" "$(cat "$top/case/result.txt")" 30
# A record above 30 stays.
fresh case; printf 65535 > "$top/case/result.txt"; play case
check "record 65535" "$(cat "$top/case/result.txt")" 65535
check "record 65535: no message" "$errors" 0

# A folder in the record's place: nothing to replace, one line on stderr.
fresh case; mkdir "$top/case/result.txt"; play case
check "folder: status" "$status" 1
check "folder: one message" "$errors" 1
check "folder: still a folder" "$(test -d "$top/case/result.txt" && echo yes)" yes

# A link to a file elsewhere: the record replaces the link; the file it pointed
# to is never written through it.
fresh case; fresh elsewhere; printf 7 > "$top/elsewhere/target"; ln -s ../elsewhere/target "$top/case/result.txt"
play case
check "link: record" "$(cat "$top/case/result.txt")" 30
check "link: replaced by a file" "$(test -L "$top/case/result.txt" || echo file)" file
check "link: target untouched" "$(cat "$top/elsewhere/target")" 7

# A record the player may not read counts as none, and is replaced.
fresh case; printf 99 > "$top/case/result.txt"; chmod 200 "$top/case/result.txt"; chown nobody "$top/case/result.txt" 2>/dev/null
play case as_player
check "unreadable: status" "$status" 1
check "unreadable: replaced" "$(cat "$top/case/result.txt")" 30

# A folder the player may not write: the old record stays, one line on stderr.
fresh case; printf 12 > "$top/case/result.txt"; chmod 755 "$top/case"
play case as_player
check "read-only folder: status" "$status" 1
check "read-only folder: old record" "$(cat "$top/case/result.txt")" 12
check "read-only folder: one message" "$errors" 1
check "read-only folder: no stray file" "$(ls "$top/case")" result.txt

echo "record_files: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
