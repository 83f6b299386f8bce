#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# Runs each fuzz target for a bounded time from the seed corpus in fuzz/corpus
# and prints its figures. Usage: run-fuzzers.sh BUILD_DIR SECONDS
set -euo pipefail
build=$1
seconds=$2
top=$(cd "$(dirname "$0")/.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

status=0
for target in game_fuzzer script_fuzzer; do
  corpus=$work/$target
  mkdir -p "$corpus" "$work/artifacts"
  cp "$top/fuzz/corpus/${target%_fuzzer}"/* "$corpus/"
  log=$work/$target.log
  echo "== $target: ${seconds}s"
  if ! "$build/fuzz/$target" -max_total_time="$seconds" -timeout=30 -rss_limit_mb=4096 \
      -print_final_stats=1 -artifact_prefix="$work/artifacts/" "$corpus" >"$log" 2>&1; then
    status=1
    # The fuzzer's own report names the broken rule and the scenario that broke it.
    grep -v '^#[0-9]' "$log" | tail -n 60
    for a in "$work"/artifacts/*; do
      [ -e "$a" ] && { echo "input (base64): $(base64 -w0 "$a")"; }
    done
  fi
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1)
  echo "$target: ${runs:-?} runs, ${speed:-?} exec/s, ${cov:-cov: ?} edges, corpus $(ls "$corpus" | wc -l) inputs"
done
exit $status
