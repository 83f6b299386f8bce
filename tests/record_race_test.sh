#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Two games ending at the same moment in one folder, one with 50 points and one
# with 30, against a record of 10: the higher score must always stay, and the
# game that saved second must have compared with what the first one saved.
# Each game is held up between reading the record and replacing it
# (CUBEFALL_TEST_RECORD_DELAY_MS), the 30-point game longer, so that without
# the lock both would read 10 and the 30 would land last.
# Usage: record_race_test.sh CUBEFALL_SIM [TRIES]
set -uo pipefail
sim=$1 tries=${2:-300}
top=$(mktemp -d)
trap 'rm -rf "$top"' EXIT
passed=0 failed=0 thirty_first=0

for ((i = 0; i < tries; i++)); do
  dir=$top/try$i
  mkdir "$dir" && printf 10 > "$dir/result.txt"
  (cd "$dir" && printf 'score 50\nkey 100 esc\n' | CUBEFALL_TEST_RECORD_DELAY_MS=20 "$sim" --record-file result.txt - >"$top/fifty" 2>&1) &
  fifty=$!
  (cd "$dir" && printf 'score 30\nkey 100 esc\n' | CUBEFALL_TEST_RECORD_DELAY_MS=60 "$sim" --record-file result.txt - >"$top/thirty" 2>&1) &
  thirty=$!
  wait "$fifty"; fifty_status=$?
  wait "$thirty"; thirty_status=$?
  record=$(cat "$dir/result.txt")
  # The fanfare's 5000 Hz tone marks a game that beat the record it read.
  fifty_won=$(grep -c '^[0-9]* 5000 100$' "$top/fifty")
  thirty_won=$(grep -c '^[0-9]* 5000 100$' "$top/thirty")
  left=$(ls -A "$dir" | tr '\n' ' ')
  # The 50 beats whichever record it finds; the 30 only the 10, when it came first.
  if [ "$record" = 50 ] && [ "$fifty_status$thirty_status" = 11 ] && [ "$fifty_won" = 1 ] &&
     [ "$left" = "result.txt " ]; then
    passed=$((passed + 1))
    thirty_first=$((thirty_first + thirty_won))
  else
    failed=$((failed + 1))
    echo "try $i: record '$record', statuses $fifty_status $thirty_status," \
      "celebrated: 50 $fifty_won times, 30 $thirty_won times; folder: $left"
  fi
  rm -rf "$dir"
done
echo "record_race: $passed passed, $failed failed (the 30-point game saved first in $thirty_first)"
[ "$failed" -eq 0 ]
