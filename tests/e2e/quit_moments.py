#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end: a quit request (SIGTERM, SIGINT, closing the window) at each
moment of a game that has set a record: during play in fullscreen, during the
victory screen, and during the wait after game over. The record is never
lost, the program ends as the game says, and the desktop is left as it was.

usage: quit_moments.py --cubefall PATH --version VERSION [--shots DIR]
"""

import os
import re
import signal
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib as e2e  # noqa: E402  (the shared X server, game and board helpers)
from e2e_lib import Failure, Game, check, run, wait_for  # noqa: E402


def record_in(folder):
    path = os.path.join(folder, "result.txt")
    if not os.path.exists(path):
        return None
    with open(path) as f:
        return f.read()


def request(game, how):
    if how == "close":
        run(["wmctrl", "-c", "cubefall"], env=game.x.env)
    else:
        game.proc.send_signal(how)


def victory_shown(pic):
    """The victory screen: the playfield gone, yellow text in the middle."""
    board_gone = all(v == e2e.BLACK for row in pic.board() for v in row[:1])
    text = any(pic.at(x, 239) == e2e.YELLOW for x in range(215, 320))
    return pic if board_gone and text else None


def game_over(game):
    """Whether the game has ended and waits for a key: the title says so."""
    return "game over" in game.title()


def falling_piece(board):
    """The piece coming down near the top: three cubes in one column with
    nothing right above or below them (the pile stands on the floor, a
    vanished line's cubes fall), or None. Unlike a whole piece alone in the
    top rows, it is found beside a pile that has grown that high."""
    for col in range(e2e.COLS):
        for top in range(4):
            cells = [(col, top + i) for i in range(3)]
            if (all(board[r][c] != e2e.EMPTY for c, r in cells)
                    and (top == 0 or board[top - 1][col] == e2e.EMPTY)
                    and top + 3 < e2e.ROWS and board[top + 3][col] == e2e.EMPTY):
                return {(c, r): board[r][c] for c, r in cells}
    return None


def end_the_game(game):
    """Stacks every piece as far left as it goes until no new piece can
    enter. No key goes to a piece that can no longer fall: the game is about
    to end, and a key left waiting would answer the wait after the game.
    Lines that vanish put the end off, so the wait is for the board to
    change, however many pieces that takes (a slow machine, a sanitizer
    build), up to a bound only a stuck game reaches."""
    stuck_after = e2e.allowed(20)
    give_up = time.monotonic() + e2e.allowed(300)
    changed = time.monotonic()
    last_board = None
    dropped = 0
    while time.monotonic() - changed < stuck_after and time.monotonic() < give_up:
        board = game.grab().board()
        if board != last_board:
            last_board = board
            changed = time.monotonic()
        piece = falling_piece(board)
        if piece:
            col = next(iter(piece))[0]
            game.keys(*(["Left"] * col + ["space"]))
            dropped += 1

            def gone():
                now = falling_piece(game.grab().board())
                return now != piece or game_over(game)
            wait_for("the piece to leave the place it was in", gone, 2)
            continue
        if game_over(game):
            return
        time.sleep(0.05)
    game.grab().save("stuck.png")
    raise Failure("timed out waiting for the title saying the game is over: %d pieces dropped, the board the same"
                  " for %.0f s; the title reads %r" % (dropped, time.monotonic() - changed, game.title()))


def desktop_as_before(x):
    root = run(["xwininfo", "-root"], env=x.env).stdout
    check("Width: 1920" in root and "Height: 1080" in root, "the desktop changed: " + root)
    left = run(["xdotool", "search", "--name", "^cubefall$"], env=x.env).stdout.split()
    check(not left, "a cubefall window stayed behind")


def with_a_record(x, folder):
    game = Game(x, folder)
    wait_for("a whole piece", lambda: e2e.whole_upright_piece(game.grab()), 5)
    e2e.play_until_cubes_vanish(game, max_pieces=20)
    return game


def in_fullscreen(game, folder):
    game.keys("F11")
    wait_for("fullscreen", lambda: game.geometry() == (1920, 1080), 5)


def at_the_victory_screen(game, folder):
    game.keys("Escape")
    wait_for("the victory screen", lambda: victory_shown(game.grab()), 5).save("victory.png")


def in_the_wait_after_the_game(game, folder):
    end_the_game(game)
    game.grab().save("game-over.png")
    check(record_in(folder) is None, "the record was saved before the game's end")


def quit_at(moment, how, status):
    """A case: a game that set a record, brought to `moment`, then the quit
    request `how`; the program ends with `status` and the record is kept."""
    def case(x, folder):
        game = with_a_record(x, folder)
        try:
            moment(game, folder)
            request(game, how)  # after the game, the key its final picture waits for
            ended = game.wait_exit()
            check(ended == status, "the request ended cubefall with status %d, not %d" % (ended, status))
        finally:
            game.close()
        desktop_as_before(x)
        record = record_in(folder)
        check(record is not None and re.fullmatch(r"[1-9]\d*", record) is not None, "the record file holds %r" % record)
    return case


CASES = {
    "SIGTERM during play in fullscreen": quit_at(in_fullscreen, signal.SIGTERM, 1),
    "closing the window during the victory screen": quit_at(at_the_victory_screen, "close", 1),
    "SIGINT during the victory screen": quit_at(at_the_victory_screen, signal.SIGINT, 1),
    # A game that ended on its own ends the program with status 0.
    "closing the window during the wait after the game": quit_at(in_the_wait_after_the_game, "close", 0),
}

if __name__ == "__main__":
    sys.exit(e2e.run_cases("quit_moments", CASES, tools=("Xvfb", "xdotool", "xwd", "wmctrl", "openbox", "xwininfo"),
                           size="1920x1080"))
