#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""Plays a long game on the virtual clock, as a steady player would, and
writes it out as a script for cubefall-sim: the game the headless benchmarks
replay. Each new piece is looked at, the player thinks for a while (the piece
falls meanwhile), recolours it, moves it over, turns it to lie across three
columns or leaves it upright, and drops it where it lines up three cubes if
it can, else where the pile stays lowest.

usage: make_long_game.py --sim PATH [--seed N] [--minutes M] OUT
Tries seeds from N on until a game lasts M minutes (default 10)."""

import argparse
import os
import random
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests", "e2e"))
import e2e_lib as e2e  # noqa: E402  (the playfield's geometry and board helpers)

KEY_NAMES = {"Down": "down", "Left": "left", "Right": "right", "Up": "up", "space": "space"}


class Sim:
    def __init__(self, path, folder):
        self.path, self.folder = path, folder

    def state(self, lines, until):
        """The game of `lines` as it stands at the first pause ending at or after `until`."""
        record = os.path.join(self.folder, "result.txt")
        if os.path.exists(record):
            os.remove(record)
        out = subprocess.run([self.path, "-"], input="\n".join(lines + ["until %d" % until]) + "\n",
                             stdout=subprocess.PIPE, text=True, cwd=self.folder).stdout.splitlines()
        report = {}
        i = 0
        while i < len(out):
            key, _, value = out[i].partition(" ")
            if key == "board":
                report["board"] = out[i + 1:i + 15]
                i += 15
                continue
            if key == "tones":
                break
            report[key] = value
            i += 1
        return report


def board_of(rows):
    return [[e2e.EMPTY if ch == "." else int(ch) if ch.isdigit() else 0 for ch in row] for row in rows]


def new_piece(board):
    """The column of a piece as it stands at its first pause, or None: it
    enters in rows 0 to 2 and takes its first fall step at once, to rows 1 to 3."""
    for c in range(e2e.COLS):
        if all(board[r][c] != e2e.EMPTY for r in (1, 2, 3)) and board[0][c] == board[4][c] == e2e.EMPTY:
            return c
    return None


def settle(board):
    """Gravity: every column's cubes drop to the bottom, in order."""
    for c in range(e2e.COLS):
        stack = [board[r][c] for r in range(e2e.ROWS) if board[r][c] != e2e.EMPTY]
        for r in range(e2e.ROWS):
            board[r][c] = e2e.EMPTY
        for i, v in enumerate(reversed(stack)):
            board[e2e.ROWS - 1 - i][c] = v


def vanish(board):
    """Takes away every cube that lies on a line of three of its colour; how many."""
    gone = set()
    for r in range(e2e.ROWS):
        for c in range(e2e.COLS):
            v = board[r][c]
            if v == e2e.EMPTY:
                continue
            for dc, dr in ((1, 0), (0, 1), (1, 1), (1, -1)):
                line = [(c + i * dc, r + i * dr) for i in range(3)]
                if all(0 <= x < e2e.COLS and 0 <= y < e2e.ROWS and board[y][x] == v for x, y in line):
                    gone.update(line)
    for c, r in gone:
        board[r][c] = e2e.EMPTY
    return len(gone)


def outcome(settled, columns_colours):
    """The board after cubes of the given colours land on top of the given
    columns and every line that forms has gone; and how many cubes went."""
    board = [row[:] for row in settled]
    for col, colour in columns_colours:
        top = next((r for r in range(e2e.ROWS) if board[r][col] != e2e.EMPTY), e2e.ROWS)
        if top == 0:
            return None, 0
        board[top - 1][col] = colour
    removed = 0
    while True:
        n = vanish(board)
        if n == 0:
            return board, removed
        removed += n
        settle(board)


def plan(settled, piece):
    """The keys that place the piece best: upright in a column, or lying
    across three (turned twice), its colours cycled 0 to 2 times first."""
    col = next(iter(piece))[0]
    bottom_up = [piece[k] for k in sorted(piece, key=lambda k: -k[1])]
    best = None
    for turns in range(3):
        c1, c2, c3 = bottom_up[turns:] + bottom_up[:turns]
        for target in range(e2e.COLS):
            options = [("upright", [(target, c1), (target, c2), (target, c3)])]
            if 1 <= target <= e2e.COLS - 2:
                options.append(("lying", [(target - 1, c1), (target, c2), (target + 1, c3)]))
            for shape, cubes in options:
                board, removed = outcome(settled, cubes)
                if board is None:
                    continue
                h = e2e.heights(board)
                pairs = sum(1 for r in range(e2e.ROWS) for c in range(e2e.COLS) if board[r][c] != e2e.EMPTY
                            for dc, dr in ((1, 0), (0, 1), (1, 1), (1, -1))
                            if 0 <= c + dc < e2e.COLS and 0 <= r + dr < e2e.ROWS and board[r + dr][c + dc] == board[r][c])
                score = (removed > 0, -max(h), removed, pairs, -sum(h), -abs(target - col))
                if best is None or score > best[0]:
                    best = (score, turns, target, shape)
    _, turns, target, shape = best
    keys = ["Down"] * turns + ["Left"] * (col - target) + ["Right"] * (target - col)
    if shape == "lying":
        keys += ["Up", "Up"]
    return keys + ["space"]


def play(sim, seed, minutes, rng):
    end = minutes * 60 * 1000
    lines = ["seed %d" % seed]
    t, pieces = 1, 0
    while True:
        # Wait for the next piece to stand in the top rows.
        for _ in range(200):
            s = sim.state(lines, t)
            if s["state"] != "running":
                return lines, pieces, int(s["time"]), False
            board = board_of(s["board"])
            col = new_piece(board)
            if col is not None:
                break
            t = int(s["time"]) + 1
        else:
            return lines, pieces, t, False
        if int(s["time"]) >= end:
            lines.append("until %d" % end)
            return lines, pieces, end, True
        delay_t = int(s["delay_t"])
        piece = {(col, r): board[r][col] for r in (1, 2, 3)}
        settled = e2e.pile(board, piece)
        keys = plan(settled, piece)
        # The player looks for a while (at least a quarter of a second), and
        # the piece falls a row or so meanwhile.
        think = int(s["time"]) + max(250, delay_t * rng.randint(30, 90))
        for k in keys:
            lines.append("key %d %s" % (think, KEY_NAMES[k]))
        pieces += 1
        if pieces % 100 == 0:
            print("  %d pieces, %.0f s" % (pieces, think / 1000), flush=True)
        # A dropped piece lands when its fall step's hundred polls are over
        # (the step began a pause before the piece was first seen); the next
        # one is seen a pause later, or after the beeps of what vanished.
        first_seen = int(s["time"])
        dropped = think + delay_t * len(keys)
        step = 100 * delay_t
        steps = -(-(dropped - (first_seen - delay_t)) // step)
        t = first_seen - delay_t + steps * step + delay_t


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sim", required=True)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--minutes", type=float, default=10)
    parser.add_argument("out")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        sim = Sim(os.path.abspath(args.sim), folder)
        for seed in range(args.seed, args.seed + 50):
            lines, pieces, ms, lasted = play(sim, seed, args.minutes, random.Random(seed))
            print("seed %d: %d pieces, %s at %.1f s" % (seed, pieces, "still running" if lasted else "over", ms / 1000),
                  flush=True)
            if lasted:
                header = ["# A game of %g minutes on the virtual clock, played by bench/make_long_game.py" % args.minutes,
                          "# (seed %d, %d pieces placed by the player)." % (seed, pieces)]
                with open(args.out, "w") as f:
                    f.write("\n".join(header + lines) + "\n")
                return 0
    print("no seed gave a game that long", file=sys.stderr)
    return 1


if __name__ == "__main__":
    sys.exit(main())
