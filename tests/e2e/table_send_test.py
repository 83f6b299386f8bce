#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end: the window sends a game to a table of best games. With
--table, the screen between games offers T; T sends the game just played
to a real cubefall-table on loopback under its name among the best games,
and the table's answer (its ranks) comes up on the screen; a second T sends
nothing. A table that is gone, or one that never answers, is told on the
screen while the window goes on answering keys at once. An address that is
no table's is refused before any window opens, and one given is kept in the
settings for the next start.

usage: table_send_test.py --cubefall PATH --table PATH --version VERSION [--shots DIR] [CASE ...]
"""

import json
import os
import re
import socket
import subprocess
import sys
import threading
import time
import urllib.request

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib as e2e  # noqa: E402  (the shared X server, game and board helpers)
import session_test  # noqa: E402  (playing a game to its end, the screen between games)
from e2e_lib import Failure, Game, check, wait_for  # noqa: E402

TABLE = None
LIGHT_CYAN, LIGHT_GREEN, LIGHT_RED = 11, 10, 12
# The row of T on the screen between games with a table (host_screens.cpp):
# the keys' column and the row's top on the 640x480 picture.
KEYS_LEFT, T_ROW = 128, 420


class Table:
    """A cubefall-table serving on a free port of loopback."""

    def __init__(self, folder):
        self.log = open(os.path.join(folder, "table.log"), "ab")
        self.process = subprocess.Popen(
            [TABLE, "serve", "--listen", "127.0.0.1:0", "--database", os.path.join(folder, "table.sqlite"),
             "--workers", "1"], stderr=subprocess.PIPE, stdout=self.log)
        said, line = b"", b""
        end = time.monotonic() + e2e.allowed(15)
        while b"serving on" not in line:
            line = self.process.stderr.readline()
            said += line
            if not line or time.monotonic() > end:
                self.stop()
                raise Failure("waiting for the table's \"serving on\" line, it said: %r" % said)
        self.url = re.search(rb"http://[^ /]+", line).group(0).decode()
        threading.Thread(target=self._drain, daemon=True).start()

    def _drain(self):
        for line in self.process.stderr:
            self.log.write(line)
            self.log.flush()

    def get(self, path):
        with urllib.request.urlopen(self.url + path, timeout=e2e.allowed(10)) as r:
            return r.read().decode()

    def games(self):
        return json.loads(self.get("/api/games"))["games"]

    def sends(self):
        """Every game the table was sent, taken or not, from its metrics."""
        return sum(float(line.split()[-1]) for line in self.get("/metrics").splitlines()
                   if line.startswith("cubefall_table_sends_total{"))

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(e2e.allowed(10))
        self.log.close()


def t_offered(pic):
    """The screen between games with T among its keys."""
    if not session_test.between_shown(pic):
        return None
    cyan = any(pic.at(x0, y0) == LIGHT_CYAN for x0 in range(KEYS_LEFT, KEYS_LEFT + 16) for y0 in range(T_ROW, T_ROW + 16))
    return pic if cyan else None


def line_in(colour, words):
    """A probe for the screen between games with a line in `colour` holding `words`."""
    def probe(game):
        pic = game.grab()
        if not session_test.between_shown(pic):
            return None
        found = [t for t in e2e.screen_text(pic, colour) if words in t]
        return (pic, found[0]) if found else None
    return probe


def to_the_screen_between_games(game, name=None):
    """A game played to its end, its final picture passed with Enter, and its
    name for the best games typed (`name`) or skipped. Returns the screen
    between games and when it was first seen."""
    session_test.falling_piece(game)
    session_test.end_the_game(game)
    game.keys("Return")
    if wait_for("the screen between games (the title reads %r)" % game.title(), lambda: asked_or_offered(game), 15) \
            == "asked":
        type_name(game, name)
    pic = wait_for("the screen between games offering T", lambda: t_offered(game.grab()), 10)
    return pic, time.monotonic()


def asked_or_offered(game):
    """Whether the screen between games asks for a name, or offers T."""
    if session_test.NAME_TITLE in game.title():
        return "asked"
    return "offered" if t_offered(game.grab()) else None


# The window's title while a name for the table is typed.
TABLE_NAME_TITLE = "your name on the table"


def type_name(game, name, title=session_test.NAME_TITLE):
    """The name asked for typed and kept (or skipped, without `name`), once
    the screen's first second is over; `title`, the title's words meanwhile."""
    time.sleep(session_test.GUARD + 0.1)  # the screen's first second takes no key, not a wait for something
    game.keys(*(list(name) + ["Return"]) if name else ["Escape"])
    wait_for("the name done (the title reads %r)" % game.title(), lambda: title not in game.title(), 5)


def press_t(game, seen):
    """T on the screen between games first seen at `seen`; a game with no
    name among the best games, and none typed before, is asked for one for
    the table, and gets "tester". Returns when the send has begun."""
    session_test.choose(game, seen, "t")
    begun = line_in(e2e.YELLOW, "sending the game to")
    answered = [line_in(LIGHT_GREEN, "sent: rank"), line_in(LIGHT_RED, "")]
    if wait_for("the name asked for, or the send begun",
                lambda: TABLE_NAME_TITLE in game.title() or begun(game) or any(a(game) for a in answered),
                10) is True:
        game.grab().save("table-name.png")
        type_name(game, "tester", TABLE_NAME_TITLE)


def keys_answered(game, what):
    """L opens the list of the best games at once, and Esc comes back: the
    window answers keys while a send is on its way."""
    started = time.monotonic()
    game.keys("l")
    wait_for("the list of the best games after L (%s)" % what,
             lambda: not session_test.between_shown(game.grab()), 2)
    waited = time.monotonic() - started
    game.keys("Escape")
    wait_for("the screen between games again after Esc (%s)" % what,
             lambda: session_test.between_shown(game.grab()), 2)
    return waited


def case_sent(x, folder):
    """T sends today's game (--daily) under its name; the ranks shown; the
    game in the table and on the day's board; a second T sends nothing; the
    address kept for the next start."""
    table = Table(folder)
    game = Game(x, folder, args=["--daily", "--table", table.url + "/"])
    try:
        pic, seen = to_the_screen_between_games(game, "tester")
        pic.save("table-offered.png")
        check(table.sends() == 0, "the table was sent a game before T was pressed")
        press_t(game, seen)
        pic, line = wait_for("the table's ranks on the screen between games",
                             lambda: line_in(LIGHT_GREEN, "sent: rank")(game), 20)
        pic.save("table-sent.png")
        check(line == "sent: rank 1 today, 1 of all time", "the answer reads %r" % line)
        games = table.games()
        check(len(games) == 1 and games[0]["name"] == "tester", "the table holds %r" % games)
        # The very recording the game kept as the last game, of the day's seed.
        recording = open(os.path.join(game.home, ".local", "state", "cubefall", "last-game.txt")).read()
        check(table.get(games[0]["recording"]) == recording, "the table's recording is not the game's")
        seed = int(re.search(r"^seed (\d+)$", recording, re.M).group(1))
        check(seed % 86400 == 0, "today's game has the seed %d, no midnight's" % seed)
        day = time.strftime("%Y-%m-%d", time.gmtime(seed))
        on_the_day = json.loads(table.get("/api/games?day=" + day))["games"]
        check([g["id"] for g in on_the_day] == [games[0]["id"]], "the day's board %s holds %r" % (day, on_the_day))
        # A second T: the screen takes it (O after it shows its keys were
        # read in order), and the table hears nothing more.
        game.keys("t", "o")
        session_test.wait_title(game, "options")
        game.keys("Escape")
        wait_for("the screen between games after the options", lambda: session_test.between_shown(game.grab()), 5)
        check(table.sends() == 1, "a second T sent the game again: %s sends" % table.sends())
        check(line_in(LIGHT_GREEN, "sent: rank")(game), "the answer is gone from the screen")
        game.keys("q")
        check(game.wait_exit() == 0, "leaving from the screen between games: %s" % game.stderr())
        conf = open(os.path.join(game.home, ".config", "cubefall", "window.conf")).read()
        check("\ntable %s\n" % table.url in conf, "the table is not kept in the settings: %r" % conf)
    finally:
        game.close()
        table.stop()


def case_table_gone(x, folder):
    """The table stopped: the reason on the screen, and the window answering
    keys meanwhile; its address kept from the settings, without --table.
    Then D plays today's game."""
    table = Table(folder)
    url = table.url
    table.stop()
    home = os.path.join(folder, "home")
    conf = os.path.join(home, ".config", "cubefall")
    os.makedirs(conf)
    with open(os.path.join(conf, "window.conf"), "w") as f:
        f.write("table %s\n" % url)
    game = Game(x, folder, home=home)
    try:
        _, seen = to_the_screen_between_games(game)
        press_t(game, seen)
        keys_answered(game, "a table that is gone")
        pic, line = wait_for("why the game was not sent",
                             lambda: line_in(LIGHT_RED, "no answer from the table")(game), 15)
        pic.save("table-gone.png")
        check("127.0.0.1" in line or "connect" in line.lower(), "the reason reads %r" % line)
        # D: today's game, seeded with this day's midnight UTC (either side
        # of a midnight that passes meanwhile); Esc ends it and the window.
        before = int(time.time()) // 86400 * 86400
        game.keys("d")
        session_test.falling_piece(game)
        game.keys("Escape")
        check(game.wait_exit() == 1, "leaving today's game with Esc: %s" % game.stderr())
        after = int(time.time()) // 86400 * 86400
        recording = open(os.path.join(home, ".local", "state", "cubefall", "last-game.txt")).read()
        seed = int(re.search(r"^seed (\d+)$", recording, re.M).group(1))
        check(seed in (before, after), "today's game has the seed %d, not the day's %d" % (seed, before))
        check("not sent to the table" in game.stderr(), "stderr does not tell it: %r" % game.stderr())
    finally:
        game.close()


def case_no_answer(x, folder):
    """A table that takes the connection and never answers: the send shown
    on its way while the window answers keys at once, then given up."""
    silent = socket.socket()
    silent.bind(("127.0.0.1", 0))
    silent.listen(8)
    game = Game(x, folder, args=["--table", "http://127.0.0.1:%d" % silent.getsockname()[1]])
    try:
        _, seen = to_the_screen_between_games(game)
        press_t(game, seen)
        pic, _ = wait_for("the send on its way", lambda: line_in(e2e.YELLOW, "sending the game to")(game), 5)
        pic.save("table-sending.png")
        keys_answered(game, "a table that never answers")
        check(line_in(e2e.YELLOW, "sending the game to")(game), "the send is no longer shown on its way")
        pic, line = wait_for("the send given up", lambda: line_in(LIGHT_RED, "no answer from the table")(game), 30)
        check(line == "no answer from the table within 20 s", "the reason reads %r" % line)
        game.keys("q")
        check(game.wait_exit() == 0, "leaving from the screen between games: %s" % game.stderr())
    finally:
        game.close()
        silent.close()


def case_refused_at_start(x, folder):
    """An address that is no table's is refused with why, before a window."""
    for address, why in (("ftp://127.0.0.1", "http:// or https://"), ("http://127.0.0.1:99999", "port"),
                         ("http://me:pw@127.0.0.1", "password")):
        r = subprocess.run([e2e.CUBEFALL, "--table", address], env=x.env, cwd=folder, capture_output=True,
                           text=True, timeout=e2e.allowed(10))
        check(r.returncode == 2 and r.stderr.startswith("cubefall: --table: ") and why in r.stderr,
              "--table %s: status %d, %r" % (address, r.returncode, r.stderr))


CASES = {"sent": case_sent, "table_gone": case_table_gone, "no_answer": case_no_answer,
         "refused_at_start": case_refused_at_start}


def options(opts):
    global TABLE
    TABLE = os.path.abspath(opts["--table"])


def main():
    return e2e.run_cases("table_send", CASES, on_options=options)


if __name__ == "__main__":
    sys.exit(main())
