#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end: the cubes' colours in the window. With --colours distinct the
cubes show in the colours every player can tell apart, and only they: the
frame, the label, the texts and the empty cells keep the game's colours, and
the board read back through the distinct colours is the board shown in the
game's own. F2 switches between the two in play without reaching the game;
the choice is kept for the next start; a choice that is not one is refused.

usage: colours_test.py --cubefall PATH --version VERSION [--shots DIR] [CASE ...]
"""

import os
import struct
import subprocess
import sys
import zlib

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib as e2e  # noqa: E402  (the shared X server, game and board helpers)
from e2e_lib import PALETTE, SCREEN_H, SCREEN_W, Game, check, run, wait_for  # noqa: E402

# The distinct colours of cubes 1 to 6; each bevel (colour + 8) a third of
# the way to white.
DISTINCT = [(0x01, 0x44, 0xD2), (0x00, 0xFC, 0x54), (0x86, 0xA8, 0x98),
            (0x7B, 0x1D, 0x05), (0xC4, 0x88, 0xD9), (0xC8, 0x61, 0x00)]
CELL_PALETTE = list(PALETTE)
for i, c in enumerate(DISTINCT):
    CELL_PALETTE[i + 1] = c
    CELL_PALETTE[i + 9] = tuple(v + (255 - v) // 3 for v in c)

# Where a cube can be painted on the 640x480 picture, in either view: the
# cells inside the frame less their first column and row.
AREA_X0, AREA_X1 = e2e.LEFT + 1, e2e.RIGHT - 1
AREA_Y0, AREA_Y1 = e2e.TOP + 1, SCREEN_H - 1 - (e2e.TOP + 1)


def in_area(x, y):
    return AREA_X0 <= x <= AREA_X1 and AREA_Y0 <= y <= AREA_Y1


class ShownPicture(e2e.Picture):
    """A screenshot read back with the distinct colours inside the cells, or
    with the game's own everywhere."""

    _nearest_cells = {}

    def __init__(self, xwd, distinct):
        super().__init__(xwd)
        self.distinct = distinct

    def cell(self, col, row):
        # A pixel beside the centre, which shows in the paused picture too
        # (it blacks out every other pixel, the centres among them).
        return self.at(e2e.LEFT + col * e2e.CELL + e2e.CELL // 2 + 1, e2e.TOP + row * e2e.CELL + e2e.CELL // 2)

    def at(self, x, y):
        if not self.distinct or not in_area(x, y):
            return super().at(x, y)
        c = self.shown(x, y)
        if c not in self._nearest_cells:
            self._nearest_cells[c] = min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(c, CELL_PALETTE[i])))
        return self._nearest_cells[c]

    def shown(self, x, y):
        """The colour the window shows for the game's pixel x, y."""
        return self.rgb(self.x0 + int((x + 0.5) * self.w / SCREEN_W), self.y0 + int((y + 0.5) * self.h / SCREEN_H))

    def save_shown(self, name):
        """The picture as shown, colours and all (Picture.save redraws it in
        the game's palette)."""
        if not e2e.SHOTS:
            return
        os.makedirs(e2e.SHOTS, exist_ok=True)
        rows = b"".join(b"\0" + bytes(v for x in range(SCREEN_W) for v in self.shown(x, y)) for y in range(SCREEN_H))
        chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SCREEN_W, SCREEN_H, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
        with open(os.path.join(e2e.SHOTS, name), "wb") as f:
            f.write(png)


def grab(game, distinct=True):
    shot = subprocess.run(["xwd", "-silent", "-id", game.window], stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, env=game.x.env)
    check(shot.returncode == 0, "xwd failed")
    return ShownPicture(shot.stdout, distinct)


def drop_pieces(game, count):
    """Drops `count` pieces straight down, so that cubes of several colours
    lie at the bottom; returns the picture with the next piece up."""
    for _ in range(count):
        board, _ = wait_for("a new piece", lambda: e2e.whole_upright_piece(grab(game)), 5)
        game.keys("Down", "space")
        e2e.wait_for_landing(lambda: grab(game), board)
    return wait_for("a new piece", lambda: (lambda p: p if e2e.whole_upright_piece(p) else None)(grab(game)), 5)


def check_only_cells_differ(distinct, original):
    """Outside the cells the two pictures are the same to the pixel; inside,
    each pixel read through its own colours is the same palette index, and
    every cube pixel shows another colour."""
    outside, inside, cube_pixels = 0, 0, 0
    for y in range(SCREEN_H):
        for x in range(SCREEN_W):
            a, b = distinct.shown(x, y), original.shown(x, y)
            if not in_area(x, y):
                outside += a != b
                continue
            i = original.at(x, y)
            check(a == CELL_PALETTE[i], "cell pixel %d,%d is %r, not the distinct colour of %d" % (x, y, a, i))
            inside += distinct.at(x, y) != i
            if i in (1, 2, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14):
                cube_pixels += 1
                check(a != b, "cube pixel %d,%d shows the same colour in both" % (x, y))
    check(outside == 0, "%d pixels outside the cells changed with the colours" % outside)
    check(inside == 0, "%d cell pixels read back otherwise through the distinct colours" % inside)
    # Paused, every other pixel is dimmed to black; lines that vanished may
    # have taken some of the dropped cubes: more than four cubes' worth of
    # pixels under the dim still shows the cells were compared.
    check(cube_pixels > 2 * 26 * 26, "only %d cube pixels on the board" % cube_pixels)


def case_distinct(x, folder):
    home = os.path.join(folder, "home")
    game = Game(x, folder, args=["--colours", "distinct"], home=home)
    try:
        pic = drop_pieces(game, 4)
        game.keys("Pause")
        wait_for("the paused title", lambda: "paused" in game.title(), 5)
        distinct = grab(game)
        # Paused, the picture is dimmed and says so above the playfield; the
        # cells keep the colours chosen.
        check(any(distinct.at(x0, y0) == e2e.YELLOW for x0 in range(120, 520, 2) for y0 in range(20, 37)),
              "the paused picture does not say so")
        distinct.save_shown("colours-distinct.png")
        check(sorted(set(v for row in distinct.board() for v in row)) != [e2e.EMPTY], "no cubes on the board")

        # F2 switches, and the game stays paused: the key was not the game's.
        game.keys("F2")
        original = wait_for("the original colours",
                            lambda: (lambda p: p if p.pixels != distinct.pixels else None)(grab(game, False)), 5)
        check("paused" in game.title(), "F2 ended the pause")
        original.save_shown("colours-original.png")
        check(original.board() == distinct.board(),
              "the board in the game's colours is not the one in the distinct colours")
        check_only_cells_differ(distinct, original)
        game.keys("F2")
        wait_for("the distinct colours again", lambda: grab(game).pixels == distinct.pixels, 5)

        game.keys("Escape")  # ends the pause
        wait_for("the pause to end", lambda: "paused" not in game.title(), 5)
        game.keys("Escape")
        # A new record was set: the game shows it, with its tune, before it ends.
        check(game.wait_exit(30) == 1, "Esc did not end the game with status 1")
        with open(os.path.join(home, ".config", "cubefall", "window.conf")) as f:
            settings = f.read()
        check("\ncolours distinct\n" in settings, "the choice was not kept: %r" % settings)
    finally:
        game.close()

    # The next start, without the option, has them still.
    game = Game(x, folder, home=home)
    try:
        pic = wait_for("a new piece", lambda: (lambda p: p if e2e.whole_upright_piece(p) else None)(grab(game)), 5)
        _, piece = e2e.whole_upright_piece(pic)
        for (c, r), v in piece.items():
            shown = pic.shown(e2e.LEFT + c * e2e.CELL + e2e.CELL // 2, e2e.TOP + r * e2e.CELL + e2e.CELL // 2)
            check(shown == CELL_PALETTE[v], "a cube of colour %d shows as %r after a restart" % (v, shown))
        game.keys("Escape")
        game.wait_exit()
    finally:
        game.close()


def case_refused(x, folder):
    for args in (["--colours"], ["--colours", "red"], ["--colours", "distinct", "--colours", "original"]):
        r = run([e2e.CUBEFALL] + args, env=dict(x.env, HOME=folder))
        check(r.returncode == 2 and "usage:" in r.stderr, "%r gave status %d: %r" % (args, r.returncode, r.stderr))
    r = run([e2e.CUBEFALL, "--help"])
    for words in ("--colours original|distinct", "F2", "Back+Start", "A/south"):
        check(words in r.stdout, "--help does not mention %r" % words)


CASES = {"distinct": case_distinct, "refused": case_refused}


def main():
    return e2e.run_cases("colours", CASES)


if __name__ == "__main__":
    sys.exit(main())
