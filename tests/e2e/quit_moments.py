#!/usr/bin/env python3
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
from e2e_lib import Failure, Game, XServer, check, run, wait_for  # noqa: E402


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
    name = run(["xdotool", "getwindowname", game.window], env=game.x.env).stdout
    return "game over" in name


def end_the_game(game):
    """Stacks every piece in the leftmost column until no new piece can enter.
    No key goes to a piece that can no longer fall: the game is about to end,
    and a key left waiting would answer the wait after the game."""
    end = time.monotonic() + e2e.allowed(60)
    while time.monotonic() < end:
        found = e2e.whole_upright_piece(game.grab())
        if found:
            board, piece = found
            col = next(iter(piece))[0]
            bottom = max(r for _, r in piece)
            rest = e2e.pile(board, piece)
            if bottom + 1 < e2e.ROWS and rest[bottom + 1][col] == e2e.EMPTY:
                game.keys(*(["Left"] * col + ["space"]))

                def gone():
                    now = e2e.whole_upright_piece(game.grab())
                    return not now or now[1] != piece or game_over(game)
                wait_for("the piece to leave the place it was in", gone, 2)
                continue
        if game_over(game):
            return
        time.sleep(0.05)
    raise Failure("timed out after %.1f s waiting for the title saying the game is over" % e2e.allowed(60))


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


def during_play_in_fullscreen(x, folder, how):
    game = with_a_record(x, folder)
    try:
        game.keys("F11")
        wait_for("fullscreen", lambda: game.geometry() == (1920, 1080), 5)
        request(game, how)
        status = game.wait_exit()
        check(status == 1, "the request ended cubefall with status %d" % status)
    finally:
        game.close()
    desktop_as_before(x)


def during_the_victory_screen(x, folder, how):
    game = with_a_record(x, folder)
    try:
        game.keys("Escape")
        pic = wait_for("the victory screen", lambda: victory_shown(game.grab()), 5)
        if e2e.SHOTS:
            pic.save("victory.png")
        request(game, how)
        status = game.wait_exit()
        check(status == 1, "cubefall ended with status %d after Esc" % status)
    finally:
        game.close()
    desktop_as_before(x)


def during_the_wait_after_the_game(x, folder, how):
    game = with_a_record(x, folder)
    try:
        end_the_game(game)
        if e2e.SHOTS:
            game.grab().save("game-over.png")
        check(record_in(folder) is None, "the record was saved before the game's end")
        request(game, how)  # the key the final picture waits for
        status = game.wait_exit()
        check(status == 0, "a game that ended on its own ended with status %d" % status)
    finally:
        game.close()
    desktop_as_before(x)


CASES = [
    ("SIGTERM during play in fullscreen", during_play_in_fullscreen, signal.SIGTERM),
    ("closing the window during the victory screen", during_the_victory_screen, "close"),
    ("SIGINT during the victory screen", during_the_victory_screen, signal.SIGINT),
    ("closing the window during the wait after the game", during_the_wait_after_the_game, "close"),
]


def main():
    args = sys.argv[1:]
    opts = dict(zip(args[::2], args[1::2]))
    e2e.CUBEFALL = os.path.abspath(opts["--cubefall"])
    e2e.VERSION = opts.get("--version")
    e2e.SHOTS = opts.get("--shots")
    missing = [t for t in ("Xvfb", "xdotool", "xwd", "wmctrl", "openbox", "xwininfo") if not e2e.shutil.which(t)]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    import tempfile
    failed = 0
    with XServer(window_manager=True) as x:
        for name, case, how in CASES:
            with tempfile.TemporaryDirectory() as folder:
                started = time.monotonic()
                try:
                    case(x, folder, how)
                    record = record_in(folder)
                    check(record is not None and re.fullmatch(r"[1-9]\d*", record) is not None,
                          "the record file holds %r" % record)
                    print("passed: %s (record %s, %.1f s)" % (name, record, time.monotonic() - started))
                except Failure as e:
                    failed += 1
                    print("FAILED: %s: %s" % (name, e))
    print("quit_moments: %d passed, %d failed" % (len(CASES) - failed, failed))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
