#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Kills a process in the middle of replacing the record, again and again, at
# random moments: afterwards the record file must hold the old record or the
# new one, whole, and never anything else. Usage: record_kill_test.sh WRITER
set -uo pipefail
writer=$1
folder=$(mktemp -d)
trap 'rm -rf "$folder"' EXIT
cd "$folder" || exit 1

rounds=300 passed=0 failed=0
for ((i = 0; i < rounds; i++)); do
  printf 11111 > result.txt
  "$writer" &
  pid=$!
  sleep "0.00$((RANDOM % 10))$((RANDOM % 10))"
  kill -KILL "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  content=$(cat result.txt 2>/dev/null || echo '<missing>')
  case "$content" in
    11111|22222) passed=$((passed + 1)) ;;
    *) failed=$((failed + 1)); echo "round $i: result.txt holds '$content'" ;;
  esac
  # A write cut short may leave its unfinished new file behind, never in place
  # of the record; the next save removes it, so they never pile up.
  left=$(find . -maxdepth 1 -name 'result.txt.??????' ! -name result.txt.lock | wc -l)
  if [ "$left" -gt 1 ]; then failed=$((failed + 1)); echo "round $i: $left unfinished new files"; fi
done
# One whole save after the last kill leaves the record, its lock, nothing else.
"$writer" once
left=$(ls -A | tr '\n' ' ')
if [ "$left" != "result.txt result.txt.lock " ]; then failed=$((failed + 1)); echo "after one more save: $left"; fi
echo "record_kill: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
