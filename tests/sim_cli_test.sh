#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-2.0-or-later
# The replay tool as a user runs it: cubefall-sim [--png FILE] [--record-file FILE] SCRIPT|-
# $1: the path of cubefall-sim.
set -euo pipefail

sim=$(realpath "$1")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

passed=0
failed=0
check() {  # check NAME COMMAND...: the command must succeed
    local name=$1
    shift
    if "$@"; then
        passed=$((passed + 1))
    else
        failed=$((failed + 1))
        echo "FAIL: $name" >&2
    fi
}

# run SCRIPT-TEXT [ARGS...]: runs the tool on a script file in a fresh folder;
# leaves the report in out, stderr in err, the status in rc.
run() {
    local script=$1
    shift
    rm -rf game && mkdir game
    printf '%s' "$script" > game/script.txt
    rc=0
    (cd game && "$sim" "$@" script.txt > ../out 2> ../err) || rc=$?
}

# The report: state, time, score, level, view, d_count, delay_t, board, the
# board's 14 rows of 7 cells, tones, then one line per tone.
report_is_well_formed() {
    local file=$1 n
    n=$(wc -l < "$file")
    [ "$n" -ge 23 ] || { echo "only $n lines" >&2; return 1; }
    local i=1 key
    for key in state time score level view d_count delay_t; do
        sed -n "${i}p" "$file" | grep -Eq "^$key [^ ]+$" || { echo "line $i is not '$key VALUE'" >&2; return 1; }
        i=$((i + 1))
    done
    [ "$(sed -n 8p "$file")" = board ] || { echo "line 8 is not 'board'" >&2; return 1; }
    sed -n 9,22p "$file" | grep -Evq '^[.1-6?]{7}$' && { echo "a board row is malformed" >&2; return 1; }
    [ "$(sed -n 23p "$file")" = tones ] || { echo "line 23 is not 'tones'" >&2; return 1; }
    if [ "$n" -gt 23 ]; then
        sed -n '24,$p' "$file" | grep -Evq '^[0-9]+ [0-9]+ [0-9]+$' && { echo "a tone line is malformed" >&2; return 1; }
    fi
    return 0
}

field() { sed -n "s/^$1 //p" out; }

# ---------------------------------------------------------------- a running game

run $'seed 7\nuntil 3000\n'
check "until: exit 0" [ "$rc" -eq 0 ]
check "until: report well formed" report_is_well_formed out
check "until: state running" [ "$(field state)" = running ]
check "until: time 3000" [ "$(field time)" = 3000 ]
check "until: normal view at the start" [ "$(field view)" = normal ]
check "until: nothing on stderr" [ ! -s err ]
cp out first
run $'seed 7\nuntil 3000\n'
check "until: the same report twice" cmp -s first out
run $'seed 8\nuntil 3000\n'
check "until: another seed, another game" bash -c '! cmp -s first out'

# The same script from stdin.
rc=0
printf 'seed 7\nuntil 3000\n' | "$sim" - > stdin_out 2> err || rc=$?
check "stdin: exit 0" [ "$rc" -eq 0 ]
check "stdin: the same report as from a file" cmp -s first stdin_out

# A starting board and score show in the report.
run $'seed 7\nscore 20\ncell 0 13 3\ncell 6 13 5\nuntil 10\n'
check "cells: exit 0" [ "$rc" -eq 0 ]
check "cells: the score" [ "$(field score)" = 20 ]
check "cells: the bottom row" [ "$(sed -n 22p out)" = "3.....5" ]

# ---------------------------------------------------------------- ways a game ends

run $'seed 7\nkey 1500 esc\n'
check "quit: exit 1" [ "$rc" -eq 1 ]
check "quit: report well formed" report_is_well_formed out
check "quit: state quit" [ "$(field state)" = quit ]
check "quit: at 1500 ms" [ "$(field time)" = 1500 ]
check "quit: no score, no record" [ ! -e game/result.txt ]

# Left alone, the pile reaches the top and the game is over; its score is the
# first record, in the record file the tool is told to keep.
run $'seed 7\n' --record-file result.txt
check "over: exit 0" [ "$rc" -eq 0 ]
check "over: report well formed" report_is_well_formed out
check "over: state over" [ "$(field state)" = over ]
check "over: the top row is taken" bash -c "sed -n 9p out | grep -q '[1-6]'"
score=$(field score)
check "over: a score to be a record" [ "$score" -gt 0 ]
check "over: the record file holds the score" [ "$(cat game/result.txt 2>/dev/null)" = "$score" ]
cp out first-record.out

# ---------------------------------------------------------------- the record file

# A script from another player cannot change the player's record: without
# --record-file the game plays as if the record were 0 and saves nothing.
# Each row: what result.txt holds first (- for none), the options, the script,
# what result.txt then holds (- for none), the files in the folder afterwards.
while IFS='|' read -r before options script after files; do
    before=${before// /} options=${options# } options=${options%"${options##*[! ]}"}
    script=${script# } script=${script%"${script##*[! ]}"} after=${after// /} files=${files# }
    name="record file: $before, '$options', '$script'"
    rm -rf game && mkdir game
    printf '%b' "$script" > game/script.txt
    if [ "$before" != - ]; then printf '%s' "$before" > game/result.txt; fi
    rc=0
    # shellcheck disable=SC2086  # the options are words
    (cd game && "$sim" $options script.txt > ../out 2> ../err) || rc=$?
    check "$name: exit 0 (got $rc)" [ "$rc" -eq 0 ]
    check "$name: nothing on stderr" [ ! -s err ]
    check "$name: result.txt holds $after" [ "$(cat game/result.txt 2>/dev/null || echo -)" = "$after" ]
    check "$name: the folder holds $files" [ "$(ls game | tr '\n' ' ')" = "$files " ]
done <<'EOF'
42 |                          | screen vga\nseed 1\nscore 60000\n | 42    | result.txt script.txt
-  |                          | screen vga\nseed 1\nscore 60000\n | -     | script.txt
42 | --record-file result.txt | screen vga\nseed 1\nscore 60000\n | 60010 | result.txt script.txt
42 | --record-file result.txt | screen vga\nseed 1\nscore 20\n    | 42    | result.txt script.txt
42 | --record-file result.txt | seed 1\nscore 60000\nrecord 7\n    | 42    | result.txt script.txt
42 | --record-file best.txt   | seed 1\nscore 60000\n             | 42    | best.txt result.txt script.txt
EOF
check "record file: another name holds the record" [ "$(cat game/best.txt 2>/dev/null)" = 60010 ]
# Without the option, the game compares with 0: the first record's fanfare.
run $'seed 7\n'
check "no record file: the report of a first record" cmp -s out first-record.out
check "no record file: none written" [ ! -e game/result.txt ]

# A recording's `record` line: the game compares with it as with a record it
# read, and no record file is read or written.
cp first-record.out over.out
run $'seed 7\nrecord 0\n' --record-file result.txt
check "record 0: the report of a first record" cmp -s out over.out
check "record 0: no record file touched" [ -z "$(ls game | grep -v script.txt)" ]
run $'seed 7\nrecord 65535\n' --record-file result.txt
check "record 65535: exit 0" [ "$rc" -eq 0 ]
check "record 65535: not beaten, so no fanfare" [ "$(sed -n '/^tones$/,$p' out | wc -l)" -lt "$(sed -n '/^tones$/,$p' over.out | wc -l)" ]
check "record 65535: no record file touched" [ -z "$(ls game | grep -v script.txt)" ]
run $'seed 7\nrecord 65536\n'
check "record 65536: a bad script" [ "$rc" -eq 2 ]
check "record 65536: one line naming the line" [ "$(cat err)" = "cubefall-sim: script.txt: line 2: record must be a number from 0 to 65535" ]

# ---------------------------------------------------------------- a picture

run $'seed 7\nuntil 500\n' --png shot.png
check "png: exit 0" [ "$rc" -eq 0 ]
check "png: file written" [ -s game/shot.png ]
check "png: PNG signature" [ "$(head -c 8 game/shot.png 2>/dev/null | od -An -tx1 | tr -d ' \n')" = 89504e470d0a1a0a ]
check "png: the report still printed" report_is_well_formed out

# The game's colours unless told otherwise; the distinct ones go into the
# picture's palette for the cells (blue 0144d2 is cube colour 1's).
palette_has() { od -An -tx1 -v "$1" | tr -d ' \n' | grep -q "$2"; }
palette_lacks() { ! palette_has "$@"; }
run $'seed 7\nuntil 3000\n' --png shot.png --colours distinct
check "png distinct: exit 0" [ "$rc" -eq 0 ]
check "png distinct: the distinct blue in its palette" palette_has game/shot.png 504c5445.*0144d2
run $'seed 7\nuntil 3000\n' --png shot.png
check "png original: no distinct blue" palette_lacks game/shot.png 0144d2
run $'seed 7\nuntil 500\n' --png shot.png --colours red
check "png colours red: a bad argument" [ "$rc" -eq 2 ]

# ---------------------------------------------------------------- refused

# Scripts come from other players: what is not a script is refused with
# status 2, and a report or picture that cannot be written is an error with
# status 4, never a lost report. Each row: status, whether the report still
# comes out (yes/no), the one line stderr must say, the command run in fixtures.
mkdir -p fixtures/folder && cd fixtures
printf 'seed 7\nuntil 500\n' > ok.txt
printf 'seed 7\nbogus 1\n' > bad.txt
printf 'seed 7\nkey 10 es\0c\n' > nul.txt
printf 'seed 7\n#%04096d\n' 0 > long.txt
yes '# a line of comment' | head -c $((16 * 1024 * 1024 + 1)) > big.txt || true
cp ok.txt locked.txt && chmod 000 locked.txt
mkfifo fifo
printf '\xff\xfes\0e\0e\0d\0 \0\x37\0\n\0' > utf16.txt
cd ..
# The unreadable script must be tried by someone whom its mode keeps out.
chmod 755 "$work" fixtures
cp "$sim" "$work/cubefall-sim" && chmod 755 "$work/cubefall-sim"
as_player() {
    if [ "$(id -u)" -eq 0 ]; then setpriv --reuid=nobody --regid=nogroup --clear-groups "$@"; else "$@"; fi
}
export -f as_player
export sim work

while IFS='|' read -r want report message command; do
    want=${want// /} report=${report// /} message=${message# } message=${message%"${message##*[! ]}"}
    command=${command# }
    name="refused: $command"
    rc=0
    (cd fixtures && bash -c "$command" > ../out 2> ../err) || rc=$?
    check "$name: exit $want (got $rc)" [ "$rc" -eq "$want" ]
    check "$name: one line on stderr" [ "$(wc -l < err)" -eq 1 ]
    check "$name: says '$message'" grep -q -- "^cubefall-sim: $message" err
    if [ "$report" = yes ]; then
        check "$name: the report still printed" report_is_well_formed out
    else
        check "$name: no report" [ ! -s out ]
    fi
done <<'EOF'
2 | no  | bad.txt: line 2: unknown command 'bogus'     | "$sim" bad.txt
2 | no  | no-such.txt: cannot be read: No such file     | "$sim" no-such.txt
2 | no  | locked.txt: cannot be read: Permission denied | as_player "$work/cubefall-sim" locked.txt
2 | no  | folder: is a folder                           | "$sim" folder
2 | no  | fifo: is a FIFO, not a file                   | timeout 10 "$sim" fifo
2 | no  | /dev/null: is a device, not a file            | "$sim" /dev/null
2 | no  | stdin: is a folder                            | "$sim" - < folder
2 | no  | stdin: is closed                              | "$sim" - <&-
2 | no  | nul.txt: line 2: holds a NUL byte             | "$sim" nul.txt
2 | no  | utf16.txt: is UTF-16 text; save it as UTF-8   | "$sim" utf16.txt
2 | no  | stdin: line 1: holds a NUL byte               | "$sim" - < /dev/zero
2 | no  | long.txt: line 2: longer than 4096 characters | "$sim" long.txt
2 | no  | stdin: line 1: longer than 4096 characters    | yes | tr -d '\n' | "$sim" -
2 | no  | big.txt: more than 16 MB                      | "$sim" big.txt
2 | no  | stdin: more than 16 MB                        | yes '# again' | "$sim" -
4 | no  | cannot write the report: No space left        | "$sim" ok.txt > /dev/full
4 | no  | cannot write the report: Bad file descriptor  | "$sim" ok.txt >&-
4 | yes | cannot write a picture: no file name given    | "$sim" --png '' ok.txt
4 | yes | cannot write no-such/shot.png: No such file   | "$sim" --png no-such/shot.png ok.txt
4 | yes | cannot write /dev/full: No space left         | "$sim" --final-png /dev/full ok.txt
4 | no  | cannot write the help: No space left          | "$sim" --help > /dev/full
EOF

# A script may say it is UTF-8 by a byte-order mark at its start.
printf '\xef\xbb\xbfseed 7\nuntil 3000\n' > bom.txt
rc=0
"$sim" bom.txt > out 2> err || rc=$?
check "a byte-order mark: exit 0" [ "$rc" -eq 0 ]
check "a byte-order mark: the game without it" cmp -s first out

# Terminal commands in a script of another player's making, in its file's
# name or in an argument: quoted in the message with their bytes escaped, so
# they never reach the terminal. Each row: status, the first line stderr
# must say after "cubefall-sim: ", the command run in fixtures.
cd fixtures
printf 'seed 7\n\033[2J\033[31mred\033]0;title\007\n' > commands.txt
printf 'seed 7\nkey 10 \033[31m\n' > key.txt
printf 'screen \x9b2J\n' > screen.txt
printf 'seed 7\ncaf\xe9\n' > latin1.txt
cd ..
while IFS='|' read -r want message command; do
    want=${want// /} message=${message# } message=${message%"${message##*[! ]}"} command=${command# }
    name="escaped: $command"
    rc=0
    (cd fixtures && bash -c "$command" > ../out 2> ../err) || rc=$?
    check "$name: exit $want (got $rc)" [ "$rc" -eq "$want" ]
    check "$name: says '$message' (said '$(head -1 err)')" [ "$(head -1 err)" = "cubefall-sim: $message" ]
    check "$name: no control character on stderr" bash -c "! LC_ALL=C grep -q '[[:cntrl:]]' err"
done <<'EOF'
2 | commands.txt: line 2: unknown command '\x1b[2J\x1b[31mred\x1b]0;title\x07' | "$sim" commands.txt
2 | key.txt: line 2: unknown key '\x1b[31m' (left right up down space s q esc x enter, or a non-zero key word of 4 hex digits) | "$sim" key.txt
2 | screen.txt: line 1: screen must be vga or ega, not '\x9b2J' | "$sim" screen.txt
2 | latin1.txt: line 2: unknown command 'caf\xe9'         | "$sim" latin1.txt
2 | \x1b]0;gone\x07.txt: cannot be read: No such file or directory | "$sim" "$(printf '\033]0;gone\007.txt')"
2 | unexpected argument '--\x1b[2J'                        | "$sim" "$(printf -- '--\033[2J')" ok.txt
4 | cannot write no\x1b[2J/shot.png: No such file or directory | "$sim" --png "$(printf 'no\033[2J/shot.png')" ok.txt
EOF

# ---------------------------------------------------------------- usage errors

rc=0
"$sim" > out 2> err < /dev/null || rc=$?
check "no arguments: exit 2" [ "$rc" -eq 2 ]
check "no arguments: usage on stderr" grep -q 'usage' err
for args in "--record-file" "--record-file ''" "--record-file a.txt --record-file b.txt"; do
    rc=0
    eval "\"\$sim\" fixtures/ok.txt $args" > out 2> err || rc=$?
    check "$args: exit 2" [ "$rc" -eq 2 ]
    check "$args: says what it needs" grep -q -- '--record-file needs a file name, once' err
done
rc=0
"$sim" --help > out 2> err || rc=$?
check "help: exit 0" [ "$rc" -eq 0 ]
check "help: names --record-file" grep -q -- '--record-file FILE' out
check "help: says what a script does to the record without it" grep -q 'as if the record were 0' out

echo "sim_cli: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
