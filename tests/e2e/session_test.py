#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end: the hour around the game in the window. Pause (the Pause key,
P, losing the focus, minimising) stops everything until a key, which the game
never sees, and says PAUSED over the dimmed picture; the help (F1) shows the
keys over the dimmed picture; a tone cut by a pause still lasts its full
length; after a game the title and a band above the playfield say so, a
screen between games offers another one (and keys typed ahead through the
game's end are not taken as its choice), and leaving it ends the program with
the last game's status; the very first start says that F1 shows the keys;
the record lives where the command line says, and a record that cannot be
saved is shown in the window.

usage: session_test.py --cubefall PATH --version VERSION [--shots DIR] [CASE ...]
"""

import os
import signal
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib as e2e  # noqa: E402  (the shared X server, game and board helpers)
import quit_moments  # noqa: E402  (playing a game to its end)
from e2e_lib import Failure, Game, XServer, check, run, wait_for  # noqa: E402


def wait_title(game, words):
    return wait_for("a title saying %r (it is %r)" % (words, game.title()),
                    lambda: words in game.title(), 5)


def falling_piece(game):
    return wait_for("a whole piece", lambda: e2e.whole_upright_piece(game.grab()), 5)[1]


def row_step(game, timeout=3):
    """Waits for the falling piece to move down a row; returns (earliest,
    latest) moments it can have happened, from the grabs around it."""
    last, last_before = None, None
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        before = time.monotonic()
        cells = e2e.taken_cells(game.grab().board())
        after = time.monotonic()
        bottom = max((r for _, r in cells), default=None)
        if last is not None and bottom != last:
            check(bottom == last + 1, "the piece went from row %s to %s" % (last, bottom))
            return last_before, after
        last, last_before = bottom, before
    raise Failure("timed out after %d s waiting for the piece to fall a row" % timeout)


def still_for(game, seconds, what):
    """The picture does not change for `seconds`."""
    first = game.grab()
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        check(game.grab().pixels == first.pixels, "the picture changed while %s" % what)
    return first


def dimmed_over(pic, before):
    """Whether `pic` is `before` dimmed (every other pixel black), looked at
    on a grid below the band that says the state, and outside the corner
    where a first start says "F1: keys" for a while."""
    return all(pic.at(x0, y0) == (e2e.BLACK if (x0 + y0) & 1 else before.at(x0, y0))
               for y0 in range(e2e.BAND_BOTTOM + 1, 480, 7) for x0 in range(0, 640, 5)
               if x0 >= 200 or y0 >= 60)


def band_says(pic):
    """Whether the band above the playfield holds yellow words."""
    return any(pic.at(x0, y0) == e2e.YELLOW for x0 in range(120, 520, 2) for y0 in range(20, 37))


def paused_shown(pic, before):
    """The paused picture: `before` dimmed, with the yellow words of the
    pause in the band above the playfield; or None."""
    return pic if band_says(pic) and dimmed_over(pic, before) else None


def checks_pause(game, start, what, back=None, hidden=False):
    """Starts a pause with `start` just after a fall step, checks that the
    picture is dimmed and says so and that nothing moves for three seconds,
    that the key ending it is not the game's, and
    that the fall then goes on with its period unbroken: the time before the
    pause and after it add up to one fall step. `back` gives the window back
    to the player (who must still press a key); a `hidden` window cannot be
    looked at until then."""
    step_early, step_late = row_step(game)
    shown = game.grab()
    start()
    paused_at = time.monotonic()
    wait_title(game, "paused")
    if hidden:
        time.sleep(3)  # the length of the pause under test, not a wait for something
    else:
        paused = wait_for("the picture dimmed and saying PAUSED", lambda: paused_shown(game.grab(), shown), 5)
        check(still_for(game, 3, what).pixels == paused.pixels, "the picture changed as %s" % what)
    if back:  # the window is the player's again, but the game waits for a key
        back()
        paused = wait_for("the window shown again, paused", lambda: paused_shown(game.grab(), shown), 5)
        check(still_for(game, 1, what + ", and the window was back").pixels == paused.pixels,
              "the picture changed while %s" % what)
        check("paused" in game.title(), "the pause ended without a key")
    paused.save("paused-%s.png" % what.replace(" ", "-"))
    piece = e2e.taken_cells(shown.board())
    game.keys("Left")  # ends the pause; the piece does not move for it
    resumed_at = time.monotonic()
    wait_for("the title without 'paused'", lambda: "paused" not in game.title(), 5)
    next_early, next_late = row_step(game)
    # The Left went nowhere: the piece is the same cells one row lower.
    moved = e2e.taken_cells(game.grab().board())
    lower = {(c, r + 1): v for (c, r), v in piece.items()}
    check(all(moved.get(k) == v for k, v in lower.items()),
          "the key that ended the pause reached the game: %r then %r" % (piece, moved))
    shortest = (paused_at - step_late) + (next_early - resumed_at)
    longest = (paused_at - step_early) + (next_late - resumed_at)
    print("%s: the fall step around the pause took %.3f to %.3f s of play" % (what, shortest, longest))
    check(shortest < 1.15 and longest > 0.85,
          "the fall step around the pause took %.3f to %.3f s of play, not 1 s" % (shortest, longest))


# The screen between games takes no key in its first second: keys typed
# ahead through the end of a game are no choice (between_games_guard.h).
GUARD = 1.0


def choose(game, seen_at, key):
    """Presses `key` on the screen between games, first seen at `seen_at`,
    once its first second is over."""
    time.sleep(max(0.0, seen_at + GUARD + 0.1 - time.monotonic()))  # the guard's length, not a wait for something
    game.keys(key)


NAME_TITLE = "your name for the best games"


def past_the_name(game):
    """A game that entered the best games asks for its name before the
    screen's choices: Esc skips it (a test of something else), once the
    screen's first second is over."""
    if NAME_TITLE in game.title():
        time.sleep(GUARD + 0.1)  # the guard's length, not a wait for something
        game.keys("Escape")
        wait_for("the name skipped (the title reads %r)" % game.title(), lambda: NAME_TITLE not in game.title(), 5)


def between_shown(pic):
    """The screen between games: the playfield gone, GAME OVER in yellow."""
    no_field = pic.at(e2e.LEFT + 13, e2e.BOTTOM - 13) == e2e.BLACK
    yellow = any(pic.at(x0, y0) == e2e.YELLOW for x0 in range(210, 430, 2) for y0 in range(60, 84, 2))
    return pic if no_field and yellow else None


def end_the_game(game, timeout=240):
    """Drops every piece where it enters, its colours cycled so that it makes
    no line, until a piece cannot enter: the title says so."""
    end = time.monotonic() + timeout
    last = None
    while "game over" not in game.title():
        check(time.monotonic() < end, "timed out after %d s waiting for the game to end" % timeout)
        found = e2e.whole_upright_piece(game.grab())
        if not found or found[1] == last:
            time.sleep(0.05)
            continue
        board, piece = found
        last = piece
        settled = e2e.pile(board, piece)
        col = next(iter(piece))[0]
        bottom_up = [piece[k] for k in sorted(piece, key=lambda k: -k[1])]
        height = e2e.heights(settled)[col]
        cells = [(col, e2e.ROWS - 1 - height - i) for i in range(3)]
        turns = 0
        if all(r >= 0 for _, r in cells):
            for turns in range(3):
                trial = [row[:] for row in settled]
                for (c, r), v in zip(cells, bottom_up[turns:] + bottom_up[:turns]):
                    trial[r][c] = v
                if not e2e.makes_line(trial, cells):
                    break
        game.keys(*(["Down"] * turns + ["space"]))


def case_pause_and_help(x, folder):
    """The Pause key, F1's help, losing the focus and minimising."""
    # Another window to turn to, there before the game, which takes the focus.
    other = e2e.subprocess.Popen(["xlogo", "-geometry", "60x60+0+0"], env=x.env, stdout=e2e.subprocess.DEVNULL, stderr=e2e.subprocess.DEVNULL)
    game = None
    try:
        logo = wait_for("the other window", lambda: run(["xdotool", "search", "--class", "xlogo"],
                                                         env=x.env).stdout.split(), 5)[0]
        game = Game(x, folder)
        falling_piece(game)
        checks_pause(game, lambda: game.keys("Pause"), "the Pause key")
        # P pauses as well, for keyboards without a Pause key.
        checks_pause(game, lambda: game.keys("p"), "the P key")

        # F1: the keys over the dimmed picture (every other pixel black).
        before = game.grab()
        game.keys("F1")
        wait_title(game, "help")

        def dimmed():
            pic = game.grab()
            return pic if all(pic.at(x0, e2e.TOP + 2) == (e2e.BLACK if (x0 + e2e.TOP + 2) & 1 else
                                                           before.at(x0, e2e.TOP + 2))
                              for x0 in range(e2e.LEFT + 3, e2e.LEFT + 9)) else None
        pic = wait_for("the dimmed picture under the help", dimmed, 5)
        pic.save("help.png")
        check(any(pic.at(x0, y0) == e2e.YELLOW for x0 in range(280, 360) for y0 in range(60, 170)),
              "no title of the help in the window")
        still_for(game, 1, "the help was shown")
        piece = e2e.taken_cells(before.board())
        game.keys("Right")
        wait_for("the help gone", lambda: "help" not in game.title(), 5)
        after = wait_for("the picture back", lambda: e2e.field_shown(game.grab()), 5)
        cols = {c for c, _ in e2e.taken_cells(after.board())} - {c for c, _ in piece}
        check(not cols, "the key that closed the help moved the piece: %r" % cols)

        # Turning to another window, and minimising, pause the same way.
        checks_pause(game, lambda: run(["xdotool", "windowactivate", "--sync", logo], env=x.env),
                     "the focus was elsewhere", back=lambda: run(["xdotool", "windowactivate", "--sync", game.window],
                                                                 env=x.env))
        checks_pause(game, lambda: run(["xdotool", "windowminimize", game.window], env=x.env), "minimised",
                     hidden=True, back=lambda: run(["xdotool", "windowactivate", "--sync", game.window], env=x.env))

        game.keys("Escape")
        check(game.wait_exit() == 1, "Esc did not end the game with status 1")
        # Neither P nor Pause reached the game: they are not in its recording.
        with open(os.path.join(game.home, ".local", "state", "cubefall", "last-game.txt")) as f:
            words = [line.split()[2] for line in f if line.startswith("key ")]
        check(not [w for w in words if w[:2] in ("19", "45")], "P or Pause was recorded: %r" % words)
    finally:
        if game:
            game.close()
        other.terminate()
        other.wait()


def case_pause_in_a_tone(x, folder):
    """A pause during the record's fanfare: every tone still lasts its 100 ms
    (a tone cut by the pause in two halves that add up to it), and the pause
    is silent: the device is closed during it, so the disk driver writes
    nothing then, and opened again at its end, which starts the sound file
    anew: the sound before the pause is read during it."""
    audio = os.path.join(folder, "..", os.path.basename(folder) + ".raw")
    game = Game(x, folder, audio_file=audio)
    try:
        falling_piece(game)
        e2e.play_until_cubes_vanish(game)
        game.keys("Escape")
        wait_for("the victory screen", lambda: quit_moments.victory_shown(game.grab()), 5)
        game.keys("Pause")
        wait_title(game, "paused")
        # The disk driver writes a block every 43 ms while the device is
        # open: a file that has not grown for half a second is closed.
        seen = {"size": -1, "since": time.monotonic()}

        def closed():
            size = os.path.getsize(audio) if os.path.exists(audio) else -1
            if size != seen["size"]:
                seen.update(size=size, since=time.monotonic())
            return size > 0 and time.monotonic() - seen["since"] >= 0.5

        wait_for("the sound file to stop growing in the pause (the device closed)", closed, 5, interval=0.05)
        before = e2e.read_samples(audio)
        time.sleep(1.5)  # the pause itself, in which nothing must be played
        check(os.path.getsize(audio) == len(before) * 2,
              "the sound file grew in the pause from %d bytes to %d" % (len(before) * 2, os.path.getsize(audio)))
        game.keys("space")
        check(game.wait_exit() == 1, "Esc did not end the game with status 1")
        after = e2e.read_samples(audio)
    finally:
        game.close()
        if os.path.exists(audio):
            os.remove(audio)
    a_tones, b_tones = e2e.tones_in(before), e2e.tones_in(after)
    summary = "before the pause: %s; after it: %s" % tuple(
        ", ".join("%.0f Hz %.2f ms at %.3f s" % (hz, ms, t) for t, ms, hz in part) for part in (a_tones[-5:], b_tones[:5]))
    check(a_tones and b_tones, "no tone on one side of the pause: " + summary)
    a, b = a_tones[-1], b_tones[0]
    # A tone's pitch is counted from its sign flips, so a short piece of one
    # is off by up to a flip: 1 / (2 * length) Hz (55 Hz for a 9 ms piece).
    slack = 40 + 1000 / (2 * min(a[1], b[1]))
    if abs(a[2] - b[2]) < slack and a[1] < 99 and b[1] < 99:  # one tone cut in two
        print("the pause cut a %.0f Hz tone: %.2f + %.2f ms" % (a[2], a[1], b[1]))
        hz = (a[2] * a[1] + b[2] * b[1]) / (a[1] + b[1])  # the longer piece counted the pitch better
        tones = a_tones[:-1] + [(a[0], a[1] + b[1], hz)] + b_tones[1:]
    else:
        print("the pause fell between two tones")
        tones = a_tones + b_tones
    for (t, ms, hz), want in zip(tones[-4:], (2000, 1000, 5000, 2000)):
        check(abs(hz - want) < want * 0.02, "the fanfare played %.0f Hz for %d Hz: %s" % (hz, want, summary))
        check(abs(ms - 100) <= 1, "a fanfare tone of %.2f ms: %s" % (ms, summary))
    e2e.check_no_clicks(before)
    e2e.check_no_clicks(after)


def case_between_games(x, folder):
    """Game over in the title, the record that cannot be saved, the screen
    between games, a new game from it, leaving it with the last status."""
    home = tempfile.mkdtemp(prefix="cubefall-home-")
    blocker = os.path.join(home, "not-a-folder")
    with open(blocker, "w") as f:
        f.write("a file where the data folder would go")
    game = Game(x, folder, args=["--desktop"], home=home, env_changes={"XDG_DATA_HOME": blocker})
    try:
        falling_piece(game)
        e2e.play_until_cubes_vanish(game)
        end_the_game(game)
        wait_title(game, "game over")
        # The final picture says so too, above the playfield, which is whole.
        over = wait_for("the game over band", lambda: (lambda p: p if band_says(p) else None)(game.grab()), 5)
        e2e.check_field(over)
        over.save("game-over.png")
        game.keys("Return")

        between = between_shown
        pic = wait_for("the screen between games", lambda: between(game.grab()), 10)
        seen_at = time.monotonic()
        pic.save("between-games-not-saved.png")
        check(any(pic.at(x0, y0) == 12 for x0 in range(100, 540, 2) for y0 in range(142, 172)),
              "the screen between games does not say that the record was not saved")
        # Nor can the best games be kept there: no name is asked for.
        check(any(pic.at(x0, y0) == 12 for x0 in range(100, 540, 2) for y0 in range(190, 200)),
              "the screen between games does not say that the best games could not be kept")
        check(NAME_TITLE not in game.title(), "a name was asked for a game that cannot be kept")
        check("cannot make the folder" in game.stderr() and "not-a-folder" in game.stderr(),
              "stderr does not say why the record was not saved: %r" % game.stderr())
        check(game.title() == "cubefall", "the title between games is %r" % game.title())

        # Keys that are not its choices do nothing there.
        choose(game, seen_at, "a")
        game.keys("Left", "p", "Down")
        check(still_for(game, 1, "keys that are no choice were pressed").pixels == pic.pixels,
              "a key that is no choice changed the screen between games")
        game.keys("space")
        wait_for("a new game's piece", lambda: e2e.whole_upright_piece(game.grab()), 10)
        fresh = game.grab()
        check(e2e.cubes(e2e.pile(*e2e.whole_upright_piece(fresh))) == 0, "the new game's playfield is not empty")
        fresh.save("new-game.png")
        end_the_game(game)
        game.keys("Return")
        pic = wait_for("the screen between games again", lambda: between(game.grab()), 10)
        pic.save("between-games.png")
        choose(game, time.monotonic(), "q")  # Q leaves as Esc does
        status = game.wait_exit()
        check(status == 0, "leaving after a game that ended on its own gave status %d" % status)
    finally:
        game.close()
        e2e.shutil.rmtree(home, ignore_errors=True)


def recorded_keys(game):
    """The key words of the last game's recording."""
    with open(os.path.join(game.home, ".local", "state", "cubefall", "last-game.txt")) as f:
        return [line.split()[2] for line in f if line.startswith("key ")]


def case_drummed_through_the_end(x, folder):
    """Space drummed in bursts through a game's end: the screen between
    games comes up and stands once the presses stop; the next game starts
    only on a press after its first second, on an empty floor, with none of
    the old game's keys; the last game's recording is the one that ended;
    the title is right at each step."""
    game = Game(x, folder)
    try:
        falling_piece(game)
        check(game.title() == "cubefall", "the title in play is %r" % game.title())
        seen_at, bursts = None, 0
        while seen_at is None:
            bursts += 1
            check(bursts <= 60, "the screen between games did not come in %d bursts of Space" % (bursts - 1))
            # Eight presses, ten a second: each burst is over within 0.8 s
            # of its start, inside the screen's first second if it came up
            # meanwhile.
            game.focus()
            r = run(["xdotool", "key", "--delay", "100"] + ["space"] * 8, env=x.env)
            check(r.returncode == 0, "xdotool: %s" % r.stderr.strip())
            if between_shown(game.grab()):
                seen_at = time.monotonic()
        print("the screen between games came after %d bursts" % bursts)
        ended = recorded_keys(game)
        check(ended and set(ended) == {"3920"}, "the recording of the game that ended holds %r" % ended[:20])
        pic = still_for(game, 2, "the presses had stopped")
        check(between_shown(pic), "the screen between games did not stand after the presses stopped")
        pic.save("between-games-drummed.png")
        # A game whose drops made lines asks for its name there first.
        check(game.title() == "cubefall" or NAME_TITLE in game.title(), "the title between games is %r" % game.title())
        check(recorded_keys(game) == ended, "another game's recording replaced the one that ended")

        past_the_name(game)  # if Space drops made lines
        game.keys("space")
        _, piece = wait_for("a new game's piece", lambda: e2e.whole_upright_piece(game.grab()), 10)
        check(game.title() == "cubefall", "the title in the new game is %r" % game.title())
        # Nothing queued drops it: the floor stays empty while it falls.
        end = time.monotonic() + 1.5
        while time.monotonic() < end:
            cells = e2e.taken_cells(game.grab().board())
            check(len(cells) == 3 and max(r for _, r in cells) < 8,
                  "a key of the last game reached the new one: the board holds %r" % cells)
        game.keys("Escape")
        check(game.wait_exit() == 1, "Esc did not end the new game with status 1")
        check(recorded_keys(game) == ["011b"], "the new game was handed %r" % recorded_keys(game))
    finally:
        game.close()


def case_first_start(x, folder):
    """On the very first start, "F1: keys" beside the playfield for a few
    seconds, and then no more; not on the next start."""
    home = os.path.join(folder, "home")

    def hint(pic):
        return pic if any(pic.at(x0, y0) == e2e.YELLOW for x0 in range(24, 152, 2) for y0 in range(24, 40)) else None
    game = Game(x, folder, home=home)
    try:
        pic = wait_for("F1: keys on the first start", lambda: hint(game.grab()), 5)
        pic.save("first-start.png")
        e2e.check_field(pic)
        wait_for("F1: keys gone", lambda: hint(game.grab()) is None, 10)
        game.keys("Escape")
        check(game.wait_exit() == 1, "Esc did not end the game with status 1")
    finally:
        game.close()
    game = Game(x, folder, home=home)
    try:
        wait_for("a whole piece", lambda: e2e.whole_upright_piece(game.grab()), 5)
        check(hint(game.grab()) is None, "F1: keys on the second start")
        game.keys("Escape")
        check(game.wait_exit() == 1, "Esc did not end the game with status 1")
    finally:
        game.close()


def case_record_places(x, folder):
    """From a shell the record stays in the current folder; from the desktop
    entry's command line it goes to the data folder, made when first needed;
    and one that cannot be saved is shown in the window after a quit key."""
    home = tempfile.mkdtemp(prefix="cubefall-home-")
    try:
        with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "data",
                               "cubefall.desktop.in")) as f:
            exec_line = next(line.strip() for line in f if line.startswith("Exec="))
        args = exec_line.split()[1:]
        check(args == ["--desktop"], "the desktop entry starts %r" % exec_line)
        game = Game(x, folder, args=args, home=home)
        try:
            falling_piece(game)
            e2e.play_until_cubes_vanish(game)
            game.keys("Escape")
            check(game.wait_exit(10) == 1, "Esc did not end the game with status 1")
        finally:
            game.close()
        kept = os.path.join(home, ".local", "share", "cubefall", "result.txt")
        check(os.path.isfile(kept), "no record in the data folder")
        check(not os.path.exists(os.path.join(folder, "result.txt")), "a record in the current folder too")

        blocker = os.path.join(home, "blocker")
        with open(blocker, "w") as f:
            f.write("x")
        game = Game(x, folder, args=args, home=home, env_changes={"XDG_DATA_HOME": blocker})
        try:
            falling_piece(game)
            e2e.play_until_cubes_vanish(game)
            game.keys("Escape")
            quit_at = time.monotonic()

            def notice(pic):
                """A blue box with yellow words across the middle of the window."""
                boxed = pic.at(60, 240) == 1 and pic.at(580, 240) == 1
                words = any(pic.at(x0, y0) == e2e.YELLOW for x0 in range(200, 440, 2) for y0 in range(200, 260, 2))
                return pic if boxed and words else None
            wait_for("the notice that the record was not saved", lambda: notice(game.grab()), 10).save(
                "record-not-saved.png")
            check(game.wait_exit(10) == 1, "the quit did not end the game with status 1")
            # The notice stays two seconds unless a key ends it; a loaded
            # machine only makes it longer.
            shown = time.monotonic() - quit_at
            check(shown > 1.9, "the window closed %.2f s after the quit, before the notice could be read" % shown)
            check("the new record was not saved" in game.stderr(), "stderr: %r" % game.stderr())
        finally:
            game.close()
    finally:
        e2e.shutil.rmtree(home, ignore_errors=True)


def scored_game(x, folder):
    game = Game(x, folder)
    falling_piece(game)
    e2e.play_until_cubes_vanish(game)
    return game


def record_kept(folder):
    path = os.path.join(folder, "result.txt")
    check(os.path.isfile(path), "no record was saved")
    with open(path) as f:
        text = f.read()
    check(text.isdigit() and int(text) > 0, "the record file holds %r" % text)


def case_display_lost(x, folder):
    """The X server goes away in play, as at a logout: the record check still
    runs, and the program says why it ended, with status 1."""
    game = scored_game(x, folder)
    try:
        x.server.kill()
        status = game.wait_exit(20)
        check(status == 1, "the lost display ended cubefall with status %d: %r" % (status, game.stderr()))
        check(game.stderr().startswith("cubefall: the connection to the display was lost"),
              "stderr: %r" % game.stderr())
        record_kept(folder)
    finally:
        game.close()


# How many times display_lost_at_any_moment kills the server (--kills N).
KILLS = 6


def frame_times(trace_path):
    """When the game's thread handed the window a picture (CUBEFALL_TRACE)."""
    try:
        with open(trace_path) as f:
            return [int(w[1]) for w in (line.split() for line in f) if len(w) > 1 and w[0] == "frame"]
    except OSError:
        return []


def case_display_lost_at_any_moment(x, folder):
    """The X server dies at many moments of play: a piece dropping row by
    row, cubes vanishing, the next piece coming in, a fall step. Half the
    kills come the moment the game's thread has handed the window one of the
    pictures after a drop, the others at moments spread over the second
    after it. The record check runs every time."""
    x.close()  # every kill takes a server of its own
    lost, busy = [], 0
    for k in range(KILLS):
        with XServer(window_manager=True, size=e2e.SMALL_DESKTOP) as server, tempfile.TemporaryDirectory() as here:
            trace = os.path.join(here, "trace")
            game = Game(server, here, env_changes={"CUBEFALL_TRACE": trace})
            try:
                falling_piece(game)
                e2e.play_until_cubes_vanish(game)
                board, piece = wait_for("a new piece", lambda: e2e.whole_upright_piece(game.grab()), 5)
                before = len(frame_times(trace))
                game.keys(*e2e.plan_placement(e2e.pile(board, piece), piece))
                if k % 2 == 0:
                    nth = 1 + k // 2 % 4  # the drop, cubes vanishing, the next piece, its first step
                    moment = "at picture %d after the drop" % nth
                    wait_for("picture %d after the drop in the trace" % nth,
                             lambda: len(frame_times(trace)) >= before + nth, 10, interval=0.0005)
                else:
                    moment_ms = k * 97 % 1200
                    moment = "%d ms after the drop" % moment_ms
                    time.sleep(moment_ms / 1000)
                killed_ns = time.monotonic_ns()
                server.server.kill()
                status = game.wait_exit(20)
                busy += any(killed_ns - 50_000_000 <= t <= killed_ns for t in frame_times(trace))
                try:
                    check(status == 1, "status %d" % status)
                    check(game.stderr().startswith("cubefall: the connection to the display was lost"),
                          "stderr %r" % game.stderr())
                    record_kept(here)
                except Failure as e:
                    lost.append("kill %d, %s: %s" % (k, moment, e))
            finally:
                game.close()
    print("%d kills, %d of them within 50 ms of a picture handed to the window" % (KILLS, busy))
    check(not lost, "%d of %d kills lost the record check: %s" % (len(lost), KILLS, "; ".join(lost)))


def case_hangup(x, folder):
    """The terminal the game was started from is closed (SIGHUP): as a quit."""
    game = scored_game(x, folder)
    try:
        game.proc.send_signal(signal.SIGHUP)
        status = game.wait_exit(20)
        check(status == 1, "SIGHUP ended cubefall with status %d" % status)
        check(game.stderr().startswith("cubefall: the terminal it was started from was closed"),
              "stderr: %r" % game.stderr())
        record_kept(folder)
    finally:
        game.close()


CASES = {"pause_and_help": case_pause_and_help, "pause_in_a_tone": case_pause_in_a_tone,
         "between_games": case_between_games, "drummed_through_the_end": case_drummed_through_the_end,
         "first_start": case_first_start, "record_places": case_record_places,
         "display_lost": case_display_lost, "display_lost_at_any_moment": case_display_lost_at_any_moment,
         "hangup": case_hangup}


def options(opts):
    global KILLS
    KILLS = int(opts.get("--kills", KILLS))


def main():
    return e2e.run_cases("session", CASES, tools=("Xvfb", "xdotool", "xwd", "wmctrl", "openbox", "xlogo"),
                         on_options=options)


if __name__ == "__main__":
    sys.exit(main())
