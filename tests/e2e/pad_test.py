#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end: a gamepad in the window. The game on the real window host,
with a virtual pad of SDL's plugged in, pressed and pulled out through the
pad harness (SDL's virtual pads live only in the process that makes them):
the d-pad moves the piece one column a press and repeats while held, the
stick moves it too, A drops it, Start pauses and the press that goes on is
not the game's (of a pad pulled out and plugged in again while the game is
held, which then waits for nothing but events), a pad pulled out mid-hold
stops the piece, and one plugged in again works; Back and Start held
together for a second quit. A pad plugged in before the game starts works
as well (the window finds it after its first picture).

usage: pad_test.py --harness PATH [--shots DIR]
"""

import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib as e2e  # noqa: E402  (the shared X server and board helpers)
from e2e_lib import Failure, XServer, check, run, wait_for  # noqa: E402


class PadGame(e2e.Window):
    """The harness in `folder`, its window found by its title."""

    def __init__(self, x, harness, folder, args=()):
        x.check_no_key_held("starting the pad harness")
        self.x = x
        home = os.path.join(folder, "home")
        env = dict(x.env, SDL_VIDEODRIVER="x11", SDL_AUDIODRIVER="dummy", HOME=home,
                   XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_DATA_HOME=os.path.join(home, ".local", "share"),
                   XDG_STATE_HOME=os.path.join(home, ".local", "state"),
                   # The pad counts whether or not the window has the focus,
                   # which a busy window manager may hand out late.
                   SDL_JOYSTICK_ALLOW_BACKGROUND_EVENTS="1")
        # Not a first start: the "F1: keys" hint's end would wake a held
        # game's window by itself, and the pause below checks that a pad
        # plugged in wakes it.
        os.makedirs(os.path.join(home, ".config", "cubefall"), exist_ok=True)
        with open(os.path.join(home, ".config", "cubefall", "window.conf"), "w") as f:
            f.write("position 0 0\nsize 640 480\nfullscreen no\nframe 0 0 0 0\ncolours original\n")
        self.err = tempfile.TemporaryFile("w+")
        self.proc = subprocess.Popen([harness] + list(args), cwd=folder, env=env, stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                     stderr=self.err, text=True, bufsize=1)
        self.window = wait_for("the harness's window", self._find_window, 15)

    def _find_window(self):
        check(self.proc.poll() is None, "the harness ended early with status %s" % self.proc.returncode)
        ids = run(["xdotool", "search", "--onlyvisible", "--name", "^cubefall"], env=self.x.env).stdout.split()
        return ids[0] if ids else None

    def pad(self, command):
        self.proc.stdin.write(command + "\n")
        self.proc.stdin.flush()
        answer = self.proc.stdout.readline().strip()
        check(answer == "ok", "the pad harness answered %r to %r" % (answer, command))

    def tap(self, button):
        """A press as short as a finger's: SDL reads a virtual pad when it
        polls, every millisecond, so a press let go sooner is never seen."""
        self.pad("button %s 1" % button)
        time.sleep(0.05)
        self.pad("button %s 0" % button)

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.err.close()


def piece_column(game):
    """The column of the falling piece, once a whole one stands near the top."""
    _, cells = wait_for("a whole piece", lambda: e2e.whole_upright_piece(game.grab()), 15)
    return next(iter(cells))[0]


def column_after(game, seconds):
    """The piece's column once it has stood still for `seconds`."""
    last, since = None, time.monotonic()
    end = time.monotonic() + 10
    while time.monotonic() < end:
        cells = e2e.piece_cells(game.grab().board())
        cols = {c for c, _ in cells}
        col = cols.pop() if len(cols) == 1 else None
        if col != last:
            last, since = col, time.monotonic()
        elif col is not None and time.monotonic() - since >= seconds:
            return col
    raise Failure("the piece did not stand still in one column for %.1f s" % seconds)


def new_piece(game):
    """Drops the piece with A and waits for the next one."""
    before = game.grab().board()
    game.tap("a")
    e2e.wait_for_landing(game.grab, before)
    return piece_column(game)


def test(x, harness, folder):
    game = PadGame(x, harness, folder)
    try:
        col = piece_column(game)
        game.pad("plug")
        # A tap moves one column, toward the middle so that there is room.
        step, button = (1, "right") if col < 3 else (-1, "left")
        game.tap(button)
        check(column_after(game, 0.3) == col + step, "a d-pad tap did not move the piece one column")

        # Held, the d-pad repeats as a held key does: across the playfield.
        col = new_piece(game)
        edge, button = (6, "right") if col < 3 else (0, "left")
        game.pad("button %s 1" % button)
        wait_for("the held d-pad to take the piece to column %d" % edge,
                 lambda: {c for c, _ in e2e.piece_cells(game.grab().board())} == {edge}, 3)
        game.pad("button %s 0" % button)

        # The stick past its dead zone, the other way.
        col = new_piece(game)
        value = 30000 if col < 3 else -30000
        game.pad("stick %d" % value)
        time.sleep(0.05)
        game.pad("stick 0")
        check(column_after(game, 0.3) == col + (1 if value > 0 else -1), "the stick did not move the piece one column")

        # Start pauses when let go; the press that goes on is not the game's.
        # (The cubes are counted before: the paused picture is dimmed.)
        before = e2e.cubes(game.grab().board())
        game.tap("start")
        wait_for("the paused title", lambda: "paused" in game.title(), 5)
        # The held game's window sleeps until something comes: the pad that
        # is plugged in again is opened all the same, and its press goes on.
        game.pad("unplug")
        game.pad("plug")
        game.tap("a")
        wait_for("the pause to end", lambda: "paused" not in game.title(), 5)
        time.sleep(0.5)  # long enough for a dropped piece's successor to show
        check(e2e.cubes(game.grab().board()) == before, "the A that ended the pause dropped the piece")

        # Pulled out while held: the piece stops where it was.
        col = new_piece(game)
        button = "right" if col < 3 else "left"
        game.pad("button %s 1" % button)
        game.pad("unplug")
        still = column_after(game, 1.0)
        check(abs(still - col) <= 1, "the piece went on moving after the pad was pulled out (%d to %d)" % (col, still))

        # Plugged in again: Back and Start held for a second quit.
        game.pad("plug")
        game.pad("button back 1")
        game.pad("button start 1")
        try:
            status = game.proc.wait(5)
        except subprocess.TimeoutExpired:
            raise Failure("Back and Start held did not quit within 5 s")
        check(status == 1, "the quit chord ended the game with status %d" % status)
    finally:
        game.close()


def test_plugged_at_start(x, harness, folder):
    game = PadGame(x, harness, folder, ["--plugged"])
    try:
        col = piece_column(game)
        step, button = (1, "right") if col < 3 else (-1, "left")
        game.tap(button)
        check(column_after(game, 0.3) == col + step, "a pad plugged in before the game started did not move the piece")
    finally:
        game.close()


def main():
    args = sys.argv[1:]
    opts = dict(zip(args[::2], args[1::2]))
    harness = os.path.abspath(opts["--harness"])
    e2e.SHOTS = opts.get("--shots")
    missing = [t for t in ("Xvfb", "xdotool", "xwd", "openbox", "wmctrl") if not e2e.shutil.which(t)]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    with XServer(window_manager=True, size=e2e.SMALL_DESKTOP) as x:
        for name, case in (("pad", test), ("pad plugged in at the start", test_plugged_at_start)):
            started = time.monotonic()
            with tempfile.TemporaryDirectory() as folder:
                try:
                    case(x, harness, folder)
                except Failure as e:
                    print("FAILED: %s: %s" % (name, e))
                    return 1
            print("passed: %s (%.1f s)" % (name, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
