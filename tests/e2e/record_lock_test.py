#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end: a game that beat the record ends while another program holds
the lock on the record's folder. Each way of quitting during the record check's wait for the
lock (closing the window through the window manager, SIGTERM, SIGINT,
SIGHUP) leaves at once, with the game's status, nothing saved; and a wait
that runs out compares the record, celebrates, saves nothing and says why.

usage: record_lock_test.py --cubefall PATH --version VERSION [--shots DIR] [CASE ...]
"""

import fcntl
import os
import signal
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib as e2e  # noqa: E402  (the shared X server, game and board helpers)
import quit_moments  # noqa: E402  (quit requests, the victory screen)
import session_test  # noqa: E402  (playing a game to game over)
from e2e_lib import Game, check, wait_for  # noqa: E402

OLD_RECORD = "1"


class HeldLock:
    """The lock on the record's folder `folder`, held by this test's process
    as another game stuck in its save would hold it."""

    def __init__(self, folder):
        self.path = os.path.realpath(folder)
        self.fd = os.open(self.path, os.O_RDONLY | os.O_DIRECTORY | os.O_CLOEXEC)
        fcntl.flock(self.fd, fcntl.LOCK_EX | fcntl.LOCK_NB)

    def waited_on_by(self, game):
        """Whether `game` has the folder open: it is in its wait for the lock
        (it opens the folder only there and for the save that follows it, and
        keeps it while it waits)."""
        check(game.proc.poll() is None, "cubefall ended with status %s before it waited for the lock: %r"
              % (game.proc.returncode, game.stderr()))
        fds = "/proc/%d/fd" % game.proc.pid
        for name in os.listdir(fds):
            try:
                if os.readlink(os.path.join(fds, name)) == self.path:
                    return True
            except OSError:  # closed in the meantime
                pass
        return False

    def close(self):
        os.close(self.fd)


def record_in(folder):
    with open(os.path.join(folder, "result.txt")) as f:
        return f.read()


def recorded_record(game):
    """The `record` line of the game's recording."""
    with open(os.path.join(game.home, ".local", "state", "cubefall", "last-game.txt")) as f:
        return next((line.split()[1] for line in f if line.startswith("record ")), None)


def by_quit_key(game):
    game.keys("Escape")


def by_game_over(game):
    session_test.end_the_game(game)
    game.keys("Return")  # the key the final picture waits for


def a_scored_game(x, folder, env_changes=None):
    with open(os.path.join(folder, "result.txt"), "w") as f:
        f.write(OLD_RECORD)
    game = Game(x, folder, env_changes=env_changes)
    wait_for("a whole piece", lambda: e2e.whole_upright_piece(game.grab()), 5)
    e2e.play_until_cubes_vanish(game)
    return game


def quit_in_the_wait(ending, how, status):
    """A case: a game that beat the record ended by `ending` while the lock
    is held; in the record check's wait the quit `how` ends the program
    within a second with `status`, and the record is as it was."""
    def case(x, folder):
        held = HeldLock(folder)
        game = None
        try:
            game = a_scored_game(x, folder)
            ending(game)
            wait_for("cubefall to open the record's folder and wait for its lock", lambda: held.waited_on_by(game), 10)
            quit_moments.request(game, how)
            asked = time.monotonic()
            name = how if how == "close" else signal.Signals(how).name
            wait_for("cubefall to leave after %s during its wait for the folder's lock, held by the test" % name,
                     lambda: game.proc.poll() is not None, 1, interval=0.01)
            print("%s: left %.2f s after the quit" % (name, time.monotonic() - asked))
            check(game.proc.returncode == status, "cubefall ended with status %d, not %d: %r"
                  % (game.proc.returncode, status, game.stderr()))
            check("not saved" not in game.stderr(), "a quit during the wait told of a save: %r" % game.stderr())
            if how == signal.SIGHUP:
                check(game.stderr().startswith("cubefall: the terminal it was started from was closed"),
                      "stderr: %r" % game.stderr())
            check(record_in(folder) == OLD_RECORD, "the record file holds %r" % record_in(folder))
        finally:
            if game:
                game.close()
            held.close()
    return case


def case_timeout(x, folder):
    """The lock is held past the (shortened) wait: the record is compared
    without it, the victory comes as always, nothing is saved, and the
    player is told why, in the window and on stderr."""
    wait_ms = 1000
    held = HeldLock(folder)
    game = None
    try:
        game = a_scored_game(x, folder, env_changes={"CUBEFALL_TEST_RECORD_LOCK_WAIT_MS": str(wait_ms)})
        game.keys("Escape")
        quit_at = time.monotonic()
        wait_for("cubefall to open the record's folder and wait for its lock", lambda: held.waited_on_by(game), 10)
        wait_for("the victory screen after the wait for the lock",
                 lambda: quit_moments.victory_shown(game.grab()), 5 + wait_ms / 1000).save("victory-lock-held.png")
        waited = time.monotonic() - quit_at
        check(waited >= wait_ms / 1000, "the victory came %.2f s after the quit, before the wait's end" % waited)

        def notice(pic):
            """The record-not-saved box: blue, with yellow words, across the middle."""
            boxed = pic.at(60, 240) == 1 and pic.at(580, 240) == 1
            words = any(pic.at(x0, y0) == e2e.YELLOW for x0 in range(200, 440, 2) for y0 in range(200, 260, 2))
            return pic if boxed and words else None
        wait_for("the notice that the record was not saved", lambda: notice(game.grab()), 5).save(
            "record-not-saved-lock-held.png")
        status = game.wait_exit(10)
        check(status == 1, "the quit key ended cubefall with status %d" % status)
        why = "cubefall: the new record was not saved: waited 1 s for the lock on the current folder, which another program holds\n"
        check(why in game.stderr(), "stderr does not say why: %r" % game.stderr())
        check(record_in(folder) == OLD_RECORD, "the record file holds %r" % record_in(folder))
        recorded = recorded_record(game)
        check(recorded == OLD_RECORD, "the recording's record is %r, not the %s compared" % (recorded, OLD_RECORD))
    finally:
        if game:
            game.close()
        held.close()


def case_nothing_left(x, folder):
    """The record's lock is on its folder: a game quit at once leaves the
    player's folder empty, and one that saved a new record leaves only
    result.txt there."""
    game = Game(x, folder)
    try:
        wait_for("a whole piece", lambda: e2e.whole_upright_piece(game.grab()), 5)
        game.keys("Escape")
        status = game.wait_exit(10)
        check(status == 1, "the quit key ended cubefall with status %d" % status)
    finally:
        game.close()
    check(os.listdir(folder) == [], "a game quit at once left %r in its folder" % sorted(os.listdir(folder)))

    game = a_scored_game(x, folder)
    try:
        game.keys("Escape")
        wait_for("the victory screen", lambda: quit_moments.victory_shown(game.grab()), 10)
        status = game.wait_exit(10)
        check(status == 1, "the quit key ended cubefall with status %d" % status)
        check(record_in(folder) != OLD_RECORD, "the new record was not saved: %r" % game.stderr())
    finally:
        game.close()
    check(os.listdir(folder) == ["result.txt"], "a saved record left %r in its folder" % sorted(os.listdir(folder)))


CASES = {
    "quit_key_then_close": quit_in_the_wait(by_quit_key, "close", 1),
    "quit_key_then_sigterm": quit_in_the_wait(by_quit_key, signal.SIGTERM, 1),
    "quit_key_then_sigint": quit_in_the_wait(by_quit_key, signal.SIGINT, 1),
    "quit_key_then_sighup": quit_in_the_wait(by_quit_key, signal.SIGHUP, 1),
    # A game that ended on its own keeps its status 0; a hang-up is a quit.
    "game_over_then_close": quit_in_the_wait(by_game_over, "close", 0),
    "game_over_then_sighup": quit_in_the_wait(by_game_over, signal.SIGHUP, 1),
    "timeout": case_timeout,
    "nothing_left": case_nothing_left,
}

if __name__ == "__main__":
    sys.exit(e2e.run_cases("record_lock", CASES))
