#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end: the options screen (F3). A second key chosen there moves the
piece as its action's own key does, is listed in F1 beside that key, and
reaches the recording as the action's own key word; keys the window keeps,
and P while it pauses, are refused with a word on the screen; the options are
kept for the next start, line by line, so that a line broken by hand costs
that option alone; a volume of off is kept and the next start is silent.

usage: options_test.py --cubefall PATH --version VERSION [--shots DIR] [CASE ...]
"""

import os
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib as e2e  # noqa: E402  (the shared X server, game and board helpers)
import session_test  # noqa: E402  (a game played to its end, the screen between games)
from e2e_lib import Game, check, wait_for  # noqa: E402

LIGHT_CYAN, LIGHT_RED = 11, 12

# The options screen's lines, top to bottom, and the keys' lines among them.
LINES = ["colours", "fullscreen", "volume", "p_pauses", "left", "right", "turn", "colour", "drop", "sound_off",
         "quit"]


def wait_title(game, words):
    return wait_for("a title saying %r (it is %r)" % (words, game.title()), lambda: words in game.title(), 5)


def settings(game):
    path = os.path.join(game.home, ".config", "cubefall", "window.conf")
    with open(path) as f:
        return f.read().splitlines()


def words_shown(game, colour, wanted, what):
    """Waits until `wanted` is among the words drawn in `colour`; the picture."""
    def probe():
        pic = game.grab()
        probe.words = e2e.screen_text(pic, colour)
        return pic if wanted in probe.words else None
    probe.words = []
    return wait_for(lambda: "%s: %r drawn (the words are %r)" % (what, wanted, probe.words), probe, 5)


def open_options(game):
    game.keys("F3")
    wait_title(game, "options")
    return words_shown(game, LIGHT_CYAN, "fullscreen", "the options screen")


def to_line(game, line, at=0):
    """From the line `at` down to `line`."""
    game.keys(*["Down"] * (LINES.index(line) - at))


def close_options(game):
    game.keys("Escape")
    wait_for("the options closed (the title is %r)" % game.title(), lambda: game.title() == "cubefall", 5)


def leave(game):
    e2e.run(["wmctrl", "-c", "cubefall"], env=game.x.env)
    check(game.wait_exit() == 1, "closing the window did not end the game with status 1")


def recorded_words(game):
    with open(os.path.join(game.home, ".local", "state", "cubefall", "last-game.txt")) as f:
        return [line.split()[2] for line in f if line.startswith("key ")]


def falling_piece(game):
    return wait_for("a whole piece", lambda: e2e.whole_upright_piece(game.grab()), 5)


# ---- the cases ----

def case_second_key(x, folder):
    """J chosen for drop and A for left on the screen, F1 and P refused on
    the way; both then act in the game, show in F1 and are recorded as Space
    and Left."""
    game = Game(x, folder)
    try:
        falling_piece(game)
        open_options(game).save("options.png")
        to_line(game, "drop")
        game.keys("Return")
        words_shown(game, e2e.YELLOW, "press a key for drop, Esc: none", "waiting for drop's key").save(
            "options-waiting.png")
        game.keys("F1")
        words_shown(game, LIGHT_RED, "F1 is the window's own key", "F1 refused").save("options-refused.png")
        check("options" in game.title(), "F1 left the options screen: the title is %r" % game.title())
        game.keys("p")
        words_shown(game, LIGHT_RED, "P pauses the game: turn that off first", "P refused")
        game.keys("space")
        words_shown(game, LIGHT_RED, "Space is drop's own key", "Space refused")
        game.keys("j")
        pic = words_shown(game, e2e.WHITE, "J", "J chosen")
        check(not e2e.screen_text(pic, LIGHT_RED), "a refusal still shown: %r" % e2e.screen_text(pic, LIGHT_RED))
        game.keys("Up", "Up", "Up", "Up", "Return", "a")  # left's line
        words_shown(game, e2e.WHITE, "A", "A chosen").save("options-chosen.png")
        close_options(game)
        lines = settings(game)
        check("key drop J" in lines and "key left A" in lines, "the settings file holds %r" % lines)

        # A moves the piece left (after Right, when it came in at the left
        # edge), J drops it. The first piece falls alone: every
        # cube taken is the piece's, however far down it is.
        board, piece = falling_piece(game)
        col = next(iter(piece))[0]
        check(e2e.cubes(board) == 3, "cubes other than the first piece's: %r" % board)

        def in_column(c):
            return lambda: {c0 for c0, _ in e2e.taken_cells(game.grab().board())} == {c}
        if col == 0:  # room on its left first
            game.keys("Right", "Right")
            col += 2
            wait_for("the piece two columns to the right", in_column(col), 5)
        game.keys("a")
        wait_for("the piece a column to the left", in_column(col - 1), 5)
        board, piece = falling_piece(game)
        game.keys("j")
        e2e.wait_for_landing(game.grab, board)

        # F1 lists them beside the game's own keys.
        game.keys("F1")
        wait_title(game, "help")
        pic = words_shown(game, LIGHT_CYAN, "Space, J", "the help")
        pic.save("help-second-keys.png")
        for keys in ("Left, A", "Right"):
            check(keys in e2e.screen_text(pic, LIGHT_CYAN), "the help lacks %r" % keys)
        game.keys("Right")
        wait_for("the help gone", lambda: game.title() == "cubefall", 5)
        leave(game)
        words = recorded_words(game)
        check("3920" in words and "4b00" in words, "the recording lacks Space and Left: %r" % words)
        check(not [w for w in words if w[:2] in ("1e", "24")], "A or J was recorded as itself: %r" % words)
        # --help reads the same settings.
        usage = e2e.run([e2e.CUBEFALL, "--help"], env=game.env).stdout
        check("  Space, J  " in usage and "  Left, A  " in usage, "--help lacks the second keys:\n" + usage)
    finally:
        game.close()


def case_kept_and_broken(x, folder):
    """P pauses turned off and F5 chosen to quit are kept for the next start;
    a volume line broken by hand in between costs the volume alone, which
    is full again and written back so."""
    home = os.path.join(folder, "home")
    game = Game(x, folder, home=home)
    try:
        falling_piece(game)
        open_options(game)
        to_line(game, "volume")
        game.keys("Left", "Left", "Left", "Down", "Right")  # volume 7, P pauses no
        to_line(game, "quit", at=LINES.index("p_pauses"))
        game.keys("Return", "F5")
        words_shown(game, e2e.WHITE, "F5", "F5 chosen")
        close_options(game)
        leave(game)
    finally:
        game.close()
    lines = settings(game)
    for line in ("volume 7", "p_pauses no", "key quit F5"):
        check(line in lines, "the settings file lacks %r: %r" % (line, lines))
    with open(os.path.join(home, ".config", "cubefall", "window.conf"), "w") as f:
        f.write("\n".join("volume loud" if line.startswith("volume") else line for line in lines) + "\n")

    game = Game(x, folder, home=home)
    try:
        falling_piece(game)
        # P no longer pauses: the piece falls on; F5 quits as Esc does.
        game.keys("p")
        time.sleep(0.2)  # a pause would say so in the title at once
        check(game.title() == "cubefall", "P paused the game: the title is %r" % game.title())
        pic = open_options(game)
        pic.save("options-kept.png")
        shown = e2e.screen_text(pic, e2e.WHITE)
        for word in ("F5", "no", "full"):
            check(word in shown, "the options screen lacks %r: %r" % (word, shown))
        close_options(game)
        game.keys("F5")
        check(game.wait_exit() == 1, "F5 did not quit the game with status 1")
        check(game.stderr() == "", "cubefall printed %r" % game.stderr())
    finally:
        game.close()
    lines = settings(game)
    for line in ("volume 10", "p_pauses no", "key quit F5"):
        check(line in lines, "the settings file lacks %r after the broken line: %r" % (line, lines))


def case_volume_off(x, folder):
    """Off on the screen: kept, and the next start plays its landings in
    silence, while S is no longer needed for it."""
    home = os.path.join(folder, "home")
    game = Game(x, folder, home=home)
    try:
        falling_piece(game)
        open_options(game)
        to_line(game, "volume")
        game.keys(*["Left"] * 10)
        pic = words_shown(game, e2e.WHITE, "off", "the volume off")
        pic.save("options-volume-off.png")
        close_options(game)
        leave(game)
    finally:
        game.close()
    check("volume 0" in settings(game), "the settings file lacks the volume: %r" % settings(game))

    audio = os.path.join(folder, "sound.raw")
    game = Game(x, folder, audio_file=audio, home=home)
    try:
        e2e.play_until_cubes_vanish(game, max_pieces=10)
        time.sleep(0.3)  # the sound follows 60 ms behind, in blocks of 43 ms
        game.keys("Escape")
        check(game.wait_exit() == 1, "Esc did not end the game with status 1")
    finally:
        game.close()
    samples = e2e.read_samples(audio)
    check(len(samples) > e2e.RATE, "only %d samples of sound were written" % len(samples))
    loud = [i for i, v in enumerate(samples) if v != 0]
    check(not loud, "sound with the volume off, first at %.3f s" % (loud[0] / e2e.RATE if loud else 0))


def case_not_kept(x, folder):
    """A settings file that cannot be written (a folder in its place): the
    options closing say so over the picture until a key, which goes back to
    the game without reaching it."""
    home = os.path.join(folder, "home")
    os.makedirs(os.path.join(home, ".config", "cubefall", "window.conf"))
    game = Game(x, folder, home=home)
    try:
        falling_piece(game)
        open_options(game)
        game.keys("Right")  # distinct colours
        game.keys("Escape")
        wait_title(game, "options not kept")
        pic = words_shown(game, e2e.YELLOW, "the options could not be kept", "the notice")
        pic.save("options-not-kept.png")
        check(any("window.conf" in w for w in e2e.screen_text(pic, e2e.WHITE)),
              "the notice does not name the file: %r" % e2e.screen_text(pic, e2e.WHITE))
        game.keys("Right")
        wait_for("the notice gone (the title is %r)" % game.title(), lambda: game.title() == "cubefall", 5)
        leave(game)
        lines = game.stderr().splitlines()
        check(lines and "the options were not kept" in lines[0] and "window.conf" in lines[0],
              "cubefall printed %r" % game.stderr())
        check("4d00" not in recorded_words(game), "the key that closed the notice reached the game")
    finally:
        game.close()


def case_between_games(x, folder, opening_key="F3"):
    """The options over the screen between games: changed there, kept, and
    the screen the same once they close."""
    game = Game(x, folder)
    try:
        falling_piece(game)
        session_test.end_the_game(game)
        game.keys("Return")
        wait_for("the screen between games", lambda: session_test.between_shown(game.grab()), 10)
        session_test.past_the_name(game)  # if the game's drops made lines
        between = wait_for("the screen between games", lambda: session_test.between_shown(game.grab()), 10)
        # O is one of the screen's choices, which its first second does not
        # take from keys typed ahead; F3 is the window's own at any time.
        time.sleep(session_test.GUARD + 0.1)  # the guard's length, not a wait for something
        game.keys(opening_key)
        wait_title(game, "options")
        pic = words_shown(game, LIGHT_CYAN, "fullscreen", "the options between games")
        pic.save("options-between-games.png")
        to_line(game, "volume")
        game.keys("Left")
        close_options(game)
        wait_for("the screen between games as it was", lambda: game.grab().pixels == between.pixels, 5)
        check("volume 9" in settings(game), "the volume was not kept: %r" % settings(game))
        game.keys("Escape")
        check(game.wait_exit() == 0, "leaving from the screen between games did not end with status 0")
    finally:
        game.close()


CASES = {
    "second_key": case_second_key,
    "kept_and_broken": case_kept_and_broken,
    "volume_off": case_volume_off,
    "not_kept": case_not_kept,
    "between_games": case_between_games,
    "between_games_by_o": lambda x, folder: case_between_games(x, folder, "o"),
}

if __name__ == "__main__":
    sys.exit(e2e.run_cases("options_test", CASES, tools=("Xvfb", "xdotool", "xwd", "wmctrl", "openbox")))
