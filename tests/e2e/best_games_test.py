#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end: the player's best games. Three games, each with a score,
enter the list in the data folder in their order (score, then the shorter
game), each under the name typed for it, or the one offered when Esc skips
it; what does not read in the list is passed over with one line on stderr;
the screen between games shows the list with the game just played marked;
the list of its own (L) watches a game, as `cubefall --replay` does, to the
same final picture as cubefall-sim's for that game's recording, and comes
back to the list at its end and on Esc.

usage: best_games_test.py --cubefall PATH --sim PATH --version VERSION [--shots DIR] [CASE ...]
"""

import os
import re
import shutil
import subprocess
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib as e2e  # noqa: E402  (the shared X server, game and board helpers)
import replay_test  # noqa: E402  (cubefall-sim's pictures, the replay's final picture)
import session_test  # noqa: E402  (playing a game to its end, the screen between games)
from e2e_lib import Game, check, wait_for  # noqa: E402

# The table on the screen between games (640x480): its rows' tops, 12 px
# apart, and its columns; on the list of its own, 20 px apart.
BETWEEN_ROW, BETWEEN_STEP = 196, 12
LIST_ROW, LIST_STEP = 132, 20
TABLE_LEFT, TABLE_RIGHT = 84, 556


def marked_row(pic):
    """The rows of the table on the screen between games in yellow: the game
    just played."""
    return [i for i in range(10) if any(pic.at(x0, y0) == e2e.YELLOW for x0 in range(TABLE_LEFT, TABLE_RIGHT, 2)
                                        for y0 in range(BETWEEN_ROW + i * BETWEEN_STEP,
                                                        BETWEEN_ROW + i * BETWEEN_STEP + 8))]


def list_shown(pic):
    """The list of its own: no playfield, its yellow title where GAME OVER
    is not, and its keys in light cyan at the foot."""
    no_field = pic.at(e2e.LEFT + 13, e2e.BOTTOM - 13) == e2e.BLACK
    title = any(pic.at(x0, y0) == e2e.YELLOW for x0 in range(200, 440, 2) for y0 in range(24, 48, 2))
    keys = any(pic.at(x0, y0) == 11 for x0 in range(120, 260, 2) for y0 in range(390, 406))
    return pic if no_field and title and keys and not session_test.between_shown(pic) else None


def bar_at(pic):
    """The rows of the list on the chosen game's blue bar."""
    return [i for i in range(10) if pic.at(TABLE_LEFT - 4, LIST_ROW + i * LIST_STEP + 4) == 1]


def name_in_field(pic):
    """The field for the name holds white letters."""
    return any(pic.at(x0, y0) == e2e.WHITE for x0 in range(152, 488, 2) for y0 in range(350, 366))


def sim_report(path):
    done = subprocess.run([replay_test.SIM, path], capture_output=True, text=True, timeout=60)
    check(done.returncode == 0, "cubefall-sim %s ended with %d: %s" % (path, done.returncode, done.stderr))
    return dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line)


def index_lines(data):
    with open(os.path.join(data, "best-games.txt")) as f:
        return [line.rstrip("\n").split(" ", 5) for line in f if not line.startswith("#")]


def play_a_game(game, shots, n):
    """A game with a score, to its end; the final picture stands five
    seconds, so that a replay of it shows it as long."""
    session_test.falling_piece(game)
    e2e.play_until_cubes_vanish(game)
    session_test.end_the_game(game)
    time.sleep(5)  # the length of the final wait under test, not a wait for something
    game.keys("Return")
    wait_for("the name asked for (the title reads %r)" % game.title(),
             lambda: session_test.NAME_TITLE in game.title(), 15)
    pic = wait_for("the screen between games asking for the name", lambda: session_test.between_shown(game.grab()), 5)
    check(any(pic.at(x0, 344) == 9 for x0 in range(140, 500)), "no field for the name")
    pic.save("best-games-name-%d.png" % n)
    time.sleep(session_test.GUARD + 0.1)  # the screen's first second takes no key, not a wait for something


def case_three_games(x, folder):
    home = os.path.join(folder, "home")
    data = os.path.join(home, ".local", "share", "cubefall")
    os.makedirs(data)
    # Left from before: a line that is no game, and a game whose recording is gone.
    with open(os.path.join(data, "best-games.txt"), "w") as f:
        f.write("# kept\nthis is no game\n900 3 60000 2027-01-01T00:00:00Z gone.txt Ghost\n")
    last = os.path.join(home, ".local", "state", "cubefall", "last-game.txt")
    played = []  # (score, length, level, name, recording) of each game, in the order played
    game = Game(x, folder, home=home)
    try:
        # 1: a name typed, with keys that are the game's or the window's
        # elsewhere: here they are letters.
        play_a_game(game, folder, 1)
        game.focus()
        e2e.run(["xdotool", "type", "--delay", "60", "Ada Qp"], env=x.env)
        wait_for("the name typed in its field", lambda: name_in_field(game.grab()), 5)
        game.keys("Return")
        wait_for("the name kept (the title reads %r)" % game.title(), lambda: game.title() == "cubefall", 5)
        played.append(("Ada Qp", last))
        shutil.copy(last, os.path.join(folder, "game-1.txt"))
        pic = wait_for("the best games on the screen between games", lambda: (lambda p: p if marked_row(p) else None)(
            game.grab()), 5)
        pic.save("best-games-between-1.png")
        check(marked_row(pic) == [0], "the first game is not marked first: rows %r" % marked_row(pic))

        # 2: Esc skips the name: the one offered, the last typed, is kept.
        session_test.choose(game, 0, "space")
        play_a_game(game, folder, 2)
        game.keys("Escape")
        wait_for("the name skipped", lambda: game.title() == "cubefall", 5)
        shutil.copy(last, os.path.join(folder, "game-2.txt"))

        # 3: the offered name taken back and another typed.
        pic = wait_for("the game marked", lambda: (lambda p: p if marked_row(p) else None)(game.grab()), 5)
        second_row = marked_row(pic)
        session_test.choose(game, 0, "space")
        play_a_game(game, folder, 3)
        game.keys(*["BackSpace"] * 6)
        game.focus()
        e2e.run(["xdotool", "type", "--delay", "60", "Bo"], env=x.env)
        game.keys("Return")
        wait_for("the name kept", lambda: game.title() == "cubefall", 5)
        shutil.copy(last, os.path.join(folder, "game-3.txt"))
        between = wait_for("the game marked", lambda: (lambda p: p if marked_row(p) else None)(game.grab()), 5)
        between.save("best-games-between.png")

        # The list in the data folder, in the order of what cubefall-sim
        # makes of each game's recording: score, then the shorter.
        games = []
        for n, name in ((1, "Ada Qp"), (2, "Ada Qp"), (3, "Bo")):
            report = sim_report(os.path.join(folder, "game-%d.txt" % n))
            check(report.get("state") == "over", "game %d's recording does not play to its end" % n)
            games.append((int(report["score"]), int(report["time"]), int(report["level"]), name, n))
        expected = sorted(games, key=lambda g: (-g[0], g[1], g[4]))
        lines = index_lines(data)
        got = [(int(s), int(t), int(lv), name) for s, lv, t, _, _, name in lines]
        check(got == [g[:4] for g in expected], "the list holds %r, not %r" % (got, [g[:4] for g in expected]))
        for (s, lv, t, date, rec, name), g in zip(lines, expected):
            with open(os.path.join(data, "best", rec)) as f, open(os.path.join(folder, "game-%d.txt" % g[4])) as g_f:
                check(f.read() == g_f.read(), "%s is not game %d's recording" % (rec, g[4]))
        check(os.listdir(os.path.join(data, "best")) and len(os.listdir(os.path.join(data, "best"))) == 3,
              "best/ holds %r" % os.listdir(os.path.join(data, "best")))
        # Each game marked where it stands on the screen between games.
        rank = {g[4]: i for i, g in enumerate(expected)}
        check(marked_row(between) == [rank[3]], "game 3 is marked in rows %r, not %d" % (marked_row(between), rank[3]))
        check(second_row == [sorted(games[:2], key=lambda g: (-g[0], g[1], g[4])).index(games[1])],
              "game 2 was marked in rows %r" % second_row)
        # What did not read was told once, however often the list was read.
        said = game.stderr().splitlines()
        check(len([l for l in said if "line 2 does not read" in l]) == 1
              and len([l for l in said if "(Ghost, 900), passed over" in l and "gone.txt" in l]) == 1
              and len(said) == 2, "stderr: %r" % said)

        # The list of its own: the first game chosen, Down the second, and
        # Enter watches it.
        game.keys("l")
        pic = wait_for("the list of the best games", lambda: list_shown(game.grab()), 5)
        check(bar_at(pic) == [0], "the bar is on rows %r at first" % bar_at(pic))
        game.keys("Up")  # stands at the top
        game.keys("Down")
        pic = wait_for("the bar on the second game", lambda: (lambda p: p if bar_at(p) == [1] else None)(game.grab()), 5)
        pic.save("best-games-list.png")
        watched = expected[1][4]
        sim_png = os.path.join(folder, "sim.png")
        done = subprocess.run([replay_test.SIM, "--png", sim_png, os.path.join(folder, "game-%d.txt" % watched)],
                              capture_output=True, text=True, timeout=60)
        check(done.returncode == 0, "cubefall-sim --png: %s" % done.stderr)
        game.keys("Return")
        wait_for("the replay (the title reads %r)" % game.title(), lambda: "replay" in game.title(), 10)
        # Eight times as fast with Tab held, up to its game over, whose final
        # picture then stands for what is left of its five seconds.
        game.focus()
        e2e.run(["xdotool", "keydown", "Tab"], env=x.env)
        try:
            wait_for("the fast replay (title %r)" % game.title(), lambda: "8 times as fast" in game.title(), 5)
            wait_for("the replay's game over (title %r)" % game.title(), lambda: "game over" in game.title(), 100,
                     interval=0.005)
        finally:
            e2e.run(["xdotool", "keyup", "Tab"], env=x.env)
        replay_test.wait_for_final_picture(game, replay_test.png_indices(sim_png), "cubefall-sim's")
        # Its recorded last key ends it, and the list is back as it was.
        pic = wait_for("the list again after the replay", lambda: list_shown(game.grab()), 15)
        check(bar_at(pic) == [1], "the bar came back on rows %r" % bar_at(pic))
        check(game.title() == "cubefall", "the title back in the list is %r" % game.title())

        # Esc while watching comes back to the list too, and Esc there to
        # the screen between games.
        game.keys("Up", "Return")
        wait_for("the first game's replay", lambda: "replay" in game.title(), 10)
        session_test.falling_piece(game)
        game.keys("Escape")
        wait_for("the list again after Esc", lambda: list_shown(game.grab()) and game.title() == "cubefall", 10)
        game.keys("Escape")
        wait_for("the screen between games again", lambda: session_test.between_shown(game.grab()), 5)
        game.keys("Escape")
        check(game.wait_exit(15) == 0, "leaving gave another status: %s" % game.stderr())
        check(len(game.stderr().splitlines()) == 2, "stderr: %r" % game.stderr())
    finally:
        game.close()
    with open(os.path.join(data, "last-name.txt")) as f:
        check(f.read() == "Bo\n", "the name offered next is not the last typed")
    check(not [l for l in index_lines(data) if "Ghost" in " ".join(l)], "the passed over game stayed in the list")


CASES = {"three_games": case_three_games}


def options(opts):
    replay_test.SIM = os.path.abspath(opts["--sim"])


def main():
    return e2e.run_cases("best_games", CASES, on_options=options)


if __name__ == "__main__":
    sys.exit(main())
