#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Kills a process in the middle of replacing one of the program's files, again
# and again, at random moments: afterwards the file must hold the old content
# or the new one, whole, and never anything else; and what the killed writes
# left is removed by a later save, but only once no other writer can still be
# busy with it. Usage: record_kill_test.sh LOOP [record|recording|settings]
# (LOOP is record_write_loop).
set -uo pipefail
loop=$1 what=${2:-record}
case $what in
  record) file=result.txt new_files='result.txt.??????' ;;
  recording) file=last-game.txt new_files='.last-game.txt.??????' ;;
  settings) file=window.conf new_files='window.conf.??????' ;;
  *) echo "no writer $what"; exit 2 ;;
esac
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
"$loop" "$what" print 0 > "$top/first" && "$loop" "$what" print 1 > "$top/second" || exit 1
mkdir "$top/files" && cd "$top/files" || exit 1

# The names here other than the file itself.
others() { find . -mindepth 1 -maxdepth 1 ! -name "$file" -printf '%f\n' | sort; }
left() { find . -maxdepth 1 -name "$new_files" | wc -l; }

rounds=300 passed=0 failed=0
for ((i = 0; i < rounds; i++)); do
  cp "$top/second" "$file"
  "$loop" "$what" &
  pid=$!
  sleep "0.00$((RANDOM % 10))$((RANDOM % 10))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  if cmp -s "$file" "$top/first" || cmp -s "$file" "$top/second"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1)); echo "round $i: $file holds '$(head -c 80 "$file" 2>/dev/null || echo '<missing>')'"
  fi
  # A write cut short may leave its unfinished new file behind, never in place
  # of the file, and nothing of any other name.
  stray=$(others | grep -v -x -E "${new_files//\?/[a-zA-Z0-9]}" | tr '\n' ' ')
  if [ -n "$stray" ]; then failed=$((failed + 1)); echo "round $i: $stray"; fi
  # The record removes them under its lock at once, so they never pile up.
  if [ "$what" = record ] && [ "$(left)" -gt 1 ]; then failed=$((failed + 1)); echo "round $i: $(left) new files"; fi
done
if [ "$what" != record ]; then
  # The others remove them only once over a minute old: a young one may be
  # another window's, being written this very moment.
  young=$(left)
  "$loop" "$what" once
  if [ "$(left)" -ne "$young" ]; then failed=$((failed + 1)); echo "a save removed young new files: $young, then $(left)"; fi
  echo "$young new files left by the kills"
  find . -maxdepth 1 -name "$new_files" -exec touch -d '2 minutes ago' {} +
fi
# One whole save after the last kill leaves the file, nothing else (the
# record's lock is on the folder).
"$loop" "$what" once
want="$file "
got=$(ls -A | sort | tr '\n' ' ')
if [ "$got" != "$want" ]; then failed=$((failed + 1)); echo "after one more save: $got"; fi
echo "record_kill $what: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
