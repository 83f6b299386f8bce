#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The record check against record files and folders a player may really have:
# whatever they hold, the game neither crashes nor loses a record it cannot
# replace. Each case quits a game with a score of 30 through the replay tool,
# told to keep the record in result.txt.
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

# play CASE [as_player]: quits with 30 points in $top/CASE; leaves status,
# stderr lines in errors and the message in message.
play() {
  local dir=$top/$1
  shift
  # A game that waits for ever on what is in the record's place fails here
  # (status 124) instead of hanging the test.
  (cd "$dir" && printf 'score 30\nkey 100 esc\n' | "$@" timeout 10 "$sim" --record-file result.txt - >/dev/null 2>"$top/stderr")
  status=$?
  errors=$(grep -c . "$top/stderr")
  message=$(cat "$top/stderr")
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
  # The record's lock was on the folder: nothing but the record is left.
  check "record '$content': nothing else" "$(ls -A "$top/case" | tr '\n' ' ')" "result.txt "
done
fresh case; head -c 200 /dev/urandom | tr -d '0-9 \t\n' > "$top/case/result.txt"; play case
check "binary junk" "$(cat "$top/case/result.txt")" 30
# A record above 30 stays.
fresh case; printf 65535 > "$top/case/result.txt"; play case
check "record 65535" "$(cat "$top/case/result.txt")" 65535
check "record 65535: no message" "$errors" 0
check "record 65535: nothing else" "$(ls -A "$top/case" | tr '\n' ' ')" "result.txt "

# A folder in the record's place: nothing to replace, one line on stderr.
fresh case; mkdir "$top/case/result.txt"; play case
check "folder: status" "$status" 1
check "folder: one message" "$errors" 1
check "folder: still a folder" "$(test -d "$top/case/result.txt" && echo yes)" yes
check "folder: why" "$message" "cubefall: the new record was not saved: result.txt is a folder, not a regular file"

# A link of the player's to their own file in a folder only they can write:
# followed, so the record is saved in the target and the link stays a link.
fresh case; fresh elsewhere; chmod 755 "$top/elsewhere"
printf 7 > "$top/elsewhere/target"; ln -s ../elsewhere/target "$top/case/result.txt"
play case
check "link: record" "$(cat "$top/elsewhere/target")" 30
check "link: still a link" "$(test -L "$top/case/result.txt" && echo link)" link
check "link: nothing left beside the target" "$(ls -A "$top/elsewhere" | tr '\n' ' ')" "target "

# What is in the record's place but cannot be read, or may not be written,
# counts as no record (30 beats it, so the victory shows) and stays just as it
# was, with one line on stderr saying why. A record that may not be written
# stays even for root. Each: name, who plays, how it is made, the reason.
# The kind, mode and (for a regular file) content of what is in the record's place.
describe() {
  stat -c '%F %a' "$top/case/result.txt"
  if [ -f "$top/case/result.txt" ]; then cat "$top/case/result.txt"; fi
}
make_fifo() { mkfifo "$top/case/result.txt"; }
make_fifo_link() { mkfifo "$top/elsewhere/fifo"; ln -s ../elsewhere/fifo "$top/case/result.txt"; }
make_device_link() { ln -s /dev/zero "$top/case/result.txt"; }
make_open_link() { printf 7 > "$top/elsewhere/target"; ln -s ../elsewhere/target "$top/case/result.txt"; }
make_unreadable() { printf 99 > "$top/case/result.txt"; chmod 200 "$top/case/result.txt"; chown nobody "$top/case/result.txt" 2>/dev/null; }
make_read_only() { printf 12 > "$top/case/result.txt"; chmod 444 "$top/case/result.txt"; }
make_read_only_mine() { make_read_only; chown nobody "$top/case/result.txt" 2>/dev/null; }
while IFS='|' read -r name who make why; do
  fresh case; fresh elsewhere; $make
  before=$(describe)
  # shellcheck disable=SC2086  # `who` is empty or a command
  play case $who
  check "$name: status" "$status" 1
  check "$name: why" "$message" "cubefall: the new record was not saved: $why"
  check "$name: as it was" "$(describe)" "$before"
  check "$name: no stray file" "$(ls -A "$top/case" | tr '\n' ' ')" "result.txt "
done <<'CASES'
FIFO||make_fifo|result.txt is a FIFO, not a regular file
link to a FIFO||make_fifo_link|result.txt is a link to a FIFO (../elsewhere/fifo)
link to a device||make_device_link|result.txt is a link to a device (/dev/zero)
link into a folder others can write||make_open_link|result.txt is a link into a folder others can write (../elsewhere)
unreadable|as_player|make_unreadable|cannot read result.txt: Permission denied
read-only|as_player|make_read_only_mine|result.txt is read-only (mode 0444)
read-only, for root too||make_read_only|result.txt is read-only (mode 0444)
CASES

# A lock file an older game left beside the record, whatever it is, is left
# alone: the lock is on the folder, and the record is saved all the same.
fresh case; fresh elsewhere; ln -s ../elsewhere/made "$top/case/result.txt.lock"; play case
check "lock link: record" "$(cat "$top/case/result.txt")" 30
check "lock link: nothing made elsewhere" "$(ls -A "$top/elsewhere")" ""
fresh case; mkfifo "$top/case/result.txt.lock"; play case
check "lock FIFO: status" "$status" 1
check "lock FIFO: record" "$(cat "$top/case/result.txt")" 30
check "lock FIFO: left alone" "$(stat -c %F "$top/case/result.txt.lock")" fifo

# New files left by a save killed half way are removed by the next save; other
# names that only look alike stay.
fresh case; printf 12 > "$top/case/result.txt"
for name in Ab12Cd 000000 Ab12C Ab-2Cd; do printf 1 > "$top/case/result.txt.$name"; done
play case
check "stale new files: record" "$(cat "$top/case/result.txt")" 30
check "stale new files: left" "$(ls -A "$top/case" | tr '\n' ' ')" "result.txt result.txt.Ab-2Cd result.txt.Ab12C "

# A folder the player may not write: the old record stays, one line on stderr.
fresh case; printf 12 > "$top/case/result.txt"; chmod 755 "$top/case"
play case as_player
check "read-only folder: status" "$status" 1
check "read-only folder: old record" "$(cat "$top/case/result.txt")" 12
check "read-only folder: one message" "$errors" 1
check "read-only folder: no stray file" "$(ls "$top/case")" result.txt

echo "record_files: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
