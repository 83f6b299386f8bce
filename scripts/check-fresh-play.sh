#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# `make play` on a freshly installed Debian 12 (nothing but make and git): it
# must install what the game needs, build it and start it. There is no display
# in that root, so the run passes when the game itself says it cannot open its
# window and make reports the game's status 3; a failed install, configure or
# build never gets that far. Needs root: scripts/fresh-root.sh makes the
# fresh root (once per machine) and runs make there, with JOBS passed on
# when it is set (as check-package.sh takes it). Usage:
# [JOBS=N] scripts/check-fresh-play.sh
set -uo pipefail
cd "$(dirname "$0")/.."
# JOBS becomes part of the command run in the root: a count or nothing.
[[ "${JOBS:-1}" =~ ^[1-9][0-9]*$ ]] || { echo "check-fresh-play: FAIL: JOBS must be a number of jobs, not ${JOBS@Q}"; exit 2; }

graphics_line='cubefall: cannot start graphics mode:'
status_line='make: \*\*\* \[Makefile:[0-9]+: play\] Error 3$'
echo "check-fresh-play: 'make play' in a fresh Debian 12 root of the committed HEAD; passes when its log shows"
echo "  the game's own line   '$graphics_line ...'"
echo "  and make reporting the game's status 3: 'make: *** [Makefile:N: play] Error 3'"

start=$(date +%s)
out=$(mktemp)
trap 'rm -f "$out"' EXIT
bash scripts/fresh-root.sh "make play${JOBS:+ JOBS=$JOBS}" 2>&1 | tee "$out"
rc=${PIPESTATUS[0]}
echo "check-fresh-play: fresh-root.sh exited $rc after $(( $(date +%s) - start )) s"

log=$(sed -n 's/^fresh-root: .* (log: \([^;]*\);.*/\1/p' "$out" | tail -n 1)
[ -n "$log" ] && [ -f "$log" ] || { echo "check-fresh-play: FAIL: fresh-root.sh named no log (did the root get made?)"; exit 1; }

grep -m 1 '^installing: ' "$log" | sed 's/^/check-fresh-play: make play /'
fail=0
if grep -q "^$graphics_line" "$log"; then
  echo "check-fresh-play: ok: the game started and said: $(grep -m 1 "^$graphics_line" "$log")"
else
  echo "check-fresh-play: FAIL: the game never said '$graphics_line' (it was not built or did not start); see $log"
  fail=1
fi
if grep -Eq "$status_line" "$log"; then
  echo "check-fresh-play: ok: make reported the game's status 3"
else
  echo "check-fresh-play: FAIL: make did not report the game's status 3; make said: $(grep -m 1 '^make: \*\*\*' "$log" || echo 'no error at all')"
  fail=1
fi
[ "$fail" -eq 0 ] && echo "check-fresh-play: PASS (log: $log)"
exit "$fail"
