#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end tests of the cubefall program: the real binary in a virtual X
server, played with synthetic key presses, read back from screenshots and
from the sound it wrote (the pieces for that are in e2e_lib.py).

usage: e2e.py --cubefall PATH --version VERSION [--build DIR] [--shots DIR] TEST
TEST is one of: cli, play, sound, sound_off, quit_requests, install.
Exits 77 (a skip for CTest) when an X tool is missing.
"""

import argparse
import os
import re
import shutil
import signal
import struct
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib  # noqa: E402
from e2e_lib import (COLS, RATE, ROWS, Failure, Game, XServer, check, check_field, check_no_clicks, field_shown,  # noqa: E402
                     play_until_cubes_vanish, read_samples, run, taken_cells, tones_in, wait_for,
                     whole_upright_piece)


def test_cli():
    with tempfile.TemporaryDirectory() as folder:
        record = os.path.join(folder, "result.txt")
        with open(record, "w") as f:
            f.write("7")

        def cubefall(args, **env_changes):
            env = dict(os.environ)
            for k, v in env_changes.items():
                if v is None:
                    env.pop(k, None)
                else:
                    env[k] = v
            return run([e2e_lib.CUBEFALL] + args, cwd=folder, env=env, timeout=20)

        r = cubefall(["--help"])
        check(r.returncode == 0, "--help: status %d" % r.returncode)
        for word in ("Left", "Right", "Up", "Down", "Space", "Esc", "F3", "F11", "result.txt", "window.conf"):
            check(word in r.stdout, "--help does not mention %s:\n%s" % (word, r.stdout))
        r = cubefall(["--version"])
        check(r.returncode == 0 and r.stdout == "cubefall %s\n" % e2e_lib.VERSION, "--version: %r" % r.stdout)

        check(cubefall(["-h"]).stdout == cubefall(["--help"]).stdout, "-h is not --help")

        # What was wrong is named, quoted so that it cannot write to the
        # terminal, before the usage.
        for args, why in ((["--bogus"], "unknown option '--bogus'"),
                          (["--b\x1b[2J"], "unknown option '--b\\x1b[2J'"),
                          (["--help", "--version"], "--help goes alone"),
                          (["play"], "unexpected argument 'play'"), ([""], "unexpected argument ''"),
                          (["--replay"], "--replay needs a file name"), (["--record", ""], "--record needs a file name"),
                          (["--desktop", "--desktop"], "--desktop is given twice"),
                          (["--replay", "x", "--desktop"], "--replay and --desktop do not go together"),
                          (["--daily", "--replay", "x"], "--replay and --daily do not go together")):
            r = cubefall(args)
            check(r.returncode == 2, "%r: status %d" % (args, r.returncode))
            first, _, rest = r.stderr.partition("\n")
            check(r.stdout == "" and first == "cubefall: " + why and rest.startswith("usage: cubefall")
                  and "--replay FILE" in rest, "%r: printed %r / %r" % (args, r.stdout, r.stderr))

        no_display = {"DISPLAY": None, "WAYLAND_DISPLAY": None}
        for what, env in (("DISPLAY unset, x11 asked for", dict(no_display, SDL_VIDEODRIVER="x11")),
                          ("DISPLAY unset, SDL's own choice", dict(no_display, SDL_VIDEODRIVER=None)),
                          ("no X server at DISPLAY", dict(DISPLAY=":54321", SDL_VIDEODRIVER="x11"))):
            r = cubefall([], **env)
            check(r.returncode == 3, "%s: status %d, %r" % (what, r.returncode, r.stderr))
            m = re.fullmatch(r"cubefall: cannot start graphics mode: (.+)\n", r.stderr)
            check(m is not None, "%s: said %r" % (what, r.stderr))
        with open(record) as f:
            check(f.read() == "7", "result.txt changed")
        check(sorted(os.listdir(folder)) == ["result.txt"], "files appeared: %r" % os.listdir(folder))


def test_play():
    """A game as a player sees it: the field, a piece falling a row a second,
    the keys moving, turning, recolouring and dropping it; Esc ends it. On a
    desktop too small to enlarge the picture, which keeps screenshots quick."""
    with XServer(size=e2e_lib.SMALL_DESKTOP) as x, tempfile.TemporaryDirectory() as folder:
        record = os.path.join(folder, "result.txt")
        with open(record, "w") as f:
            f.write("60000")
        game = Game(x, folder)  # no sound driver named: SDL finds no device, the game plays silently
        try:
            check(game.geometry() == (640, 480), "a window of %r, not the picture's size" % (game.geometry(),))
            board, piece = wait_for("a whole piece", lambda: whole_upright_piece(game.grab()), 5)
            pic = game.grab()
            pic.save("play-start.png")
            check_field(pic)

            # One row a second at level 0. Each screenshot is taken at some
            # moment of its grab, so a row change happened between the start
            # of the last grab that showed the old row and the end of the
            # first that shows the new one; three steps together must fit 3 s.
            moments, last = [], None
            end = time.monotonic() + 6
            while len(moments) < 4 and time.monotonic() < end:
                before = time.monotonic()
                cells = taken_cells(game.grab().board())
                after = time.monotonic()
                bottom = max((r for _, r in cells), default=None)
                if bottom != last and last is not None:
                    check(bottom == last + 1, "the piece went from row %s to %s" % (last, bottom))
                    moments.append((last_before, after))
                last, last_before = bottom, before
            check(len(moments) == 4, "the piece did not fall row by row: %r" % moments)
            shortest, longest = moments[3][0] - moments[0][1], moments[3][1] - moments[0][0]
            print("three fall steps took between %.3f and %.3f s" % (shortest, longest))
            check(shortest < 3.1 and longest > 2.9, "three fall steps took %.3f to %.3f s, not 3 s" % (shortest, longest))

            def now_piece():
                return taken_cells(game.grab().board())

            def expect(what, keys, wanted):
                """Sends keys, then waits for the piece to be `wanted`, allowing
                for the rows it falls meanwhile (more than one when the
                machine is loaded and the wait is long)."""
                game.keys(*keys)

                def matches():
                    cells = now_piece()
                    return any(cells == {(c, r + dy): v for (c, r), v in wanted.items()} for dy in range(ROWS)) and cells
                return wait_for(what, matches, 2)

            cells = now_piece()
            col = next(iter(cells))[0]
            if col == 0:
                cells = expect("the piece one column right", ["Right"], {(c + 1, r): v for (c, r), v in cells.items()})
            cells = expect("the piece one column left", ["Left"], {(c - 1, r): v for (c, r), v in cells.items()})
            cells = expect("the piece one column right", ["Right"], {(c + 1, r): v for (c, r), v in cells.items()})
            col = next(iter(cells))[0]
            if col == COLS - 1:
                cells = expect("the piece one column left", ["Left"], {(c - 1, r): v for (c, r), v in cells.items()})
                col -= 1
            # Up turns an upright piece into a rising diagonal about its middle cube.
            top, mid, bottom = sorted(cells, key=lambda k: k[1])
            cells = expect("the piece turned", ["Up"], {(col + 1, top[1]): cells[top], mid: cells[mid],
                                                        (col - 1, bottom[1]): cells[bottom]})
            pic = game.grab()
            pic.save("play-turned.png")
            # Down moves each colour to the next cube down the piece, the lowest one's to the top.
            low, middle, high = sorted(cells, key=lambda k: -k[1])
            cells = expect("the colours cycled", ["Down"], {low: cells[middle], middle: cells[high], high: cells[low]})
            # Space drops every cube of the piece as far as it goes: the bottom row.
            settled = {(c, ROWS - 1): v for (c, _), v in cells.items()}

            def dropped():
                board = game.grab().board()
                return all(board[r][c] == v for (c, r), v in settled.items()) and board
            game.keys("space")
            wait_for("the piece on the bottom row", dropped, 2)
            game.grab().save("play-dropped.png")

            game.keys("Escape")
            status = game.wait_exit()
            check(status == 1, "Esc ended cubefall with status %d" % status)
            with open(record) as f:
                check(f.read() == "60000", "a record that was not beaten changed")
            check(game.stderr() == "", "cubefall printed: %r" % game.stderr())
        finally:
            game.close()


def test_sound():
    """The landing beep and the fanfare of a new record, as long as asked."""
    with XServer() as x, tempfile.TemporaryDirectory() as folder:
        audio = os.path.join(folder, "..", os.path.basename(folder) + ".raw")
        game = Game(x, folder, audio_file=audio)
        try:
            check(game.geometry() == (1280, 960), "a window of %r, not twice the picture" % (game.geometry(),))
            # Cubes that a landing piece lines up beep 50 ms; lines that the
            # fall after it makes beep 100 ms more at once, and the two sound
            # as one. Play on until a landing has beeped on its own.
            for _ in range(4):
                play_until_cubes_vanish(game, max_pieces=10)
                time.sleep(0.3)  # the sound follows 40 ms behind, and is written in 10 ms blocks
                if any(abs(ms - 50) <= 1 for _, ms, _ in tones_in(read_samples(audio))):
                    break
            game.grab().save("sound-after-vanish.png")
            game.keys("Escape")
            status = game.wait_exit()
            check(status == 1, "Esc ended cubefall with status %d" % status)
            with open(os.path.join(folder, "result.txt")) as f:
                record = f.read()
            check(re.fullmatch(r"[1-9]\d*", record) is not None, "the record file holds %r" % record)
            check(game.stderr() == "", "cubefall printed: %r" % game.stderr())
            samples = read_samples(audio)
        finally:
            game.close()
            if os.path.exists(audio):
                os.remove(audio)
    tones = tones_in(samples)
    summary = ", ".join("%.0f Hz %.2f ms at %.3f s" % (hz, ms, t) for t, ms, hz in tones)
    check(len(tones) >= 5, "expected landing beeps and a fanfare, heard: " + summary)
    beeps, fanfare = tones[:-4], tones[-4:]
    for t, ms, hz in beeps:
        check(abs(hz - 2000) < 40, "a landing beep of %.0f Hz" % hz)
        check(ms > 49 and abs(ms - 50 * round(ms / 50)) <= 1, "a landing beep of %.2f ms: %s" % (ms, summary))
    check(any(abs(ms - 50) <= 1 for _, ms, _ in beeps), "no 50 ms landing beep: " + summary)
    for (t, ms, hz), want in zip(fanfare, (2000, 1000, 5000, 2000)):
        check(abs(hz - want) < want * 0.02, "the fanfare played %.0f Hz for %d Hz: %s" % (hz, want, summary))
        check(abs(ms - 100) <= 1, "a fanfare tone of %.2f ms: %s" % (ms, summary))
    for (t1, ms1, _), (t2, _, _) in zip(fanfare, fanfare[1:]):
        gap = (t2 - t1) * 1000 - ms1
        check(abs(gap - 50) <= 1, "a gap of %.2f ms in the fanfare: %s" % (gap, summary))
    check_no_clicks(samples)
    print("heard:", summary)


def test_sound_off():
    """After S the game is silent, the fanfare of a record included; SIGTERM
    ends it like Esc, and the record is saved."""
    with XServer() as x, tempfile.TemporaryDirectory() as folder:
        audio = os.path.join(folder, "..", os.path.basename(folder) + ".raw")
        game = Game(x, folder, audio_file=audio)
        try:
            play_until_cubes_vanish(game, first_keys=["s"])
            game.proc.send_signal(signal.SIGTERM)
            status = game.wait_exit()
            check(status == 1, "SIGTERM ended cubefall with status %d" % status)
            with open(os.path.join(folder, "result.txt")) as f:
                record = f.read()
            check(re.fullmatch(r"[1-9]\d*", record) is not None, "the record file holds %r" % record)
            samples = read_samples(audio)
        finally:
            game.close()
            if os.path.exists(audio):
                os.remove(audio)
    check(len(samples) > 2 * RATE, "only %d samples of sound were written" % len(samples))
    loud = [i for i, v in enumerate(samples) if v != 0]
    check(not loud, "sound after S, first at %.3f s" % (loud[0] / RATE if loud else 0))


def test_quit_requests():
    """Closing the window as a user does, and SIGINT, end the game like Esc;
    F11 and Alt+Enter switch fullscreen on and off on the way."""
    with XServer(window_manager=True) as x, tempfile.TemporaryDirectory() as folder:
        game = Game(x, folder)
        try:
            wait_for("a whole piece", lambda: whole_upright_piece(game.grab()), 5)
            windowed = game.geometry()
            for keys in (["F11"], ["alt+Return"]):
                game.keys(*keys)
                wait_for("fullscreen after %s" % keys, lambda: game.geometry() == (1920, 1080), 5)
                pic = wait_for("the letterboxed picture", lambda: field_shown(game.grab()), 3)
                # Twice the picture, the largest whole enlargement, centred on black.
                check(pic.x0 == 320 and pic.y0 == 60 and pic.w == 1280 and pic.bars_black(),
                      "the fullscreen picture is not letterboxed at twice its size")
                pic.save("fullscreen.png")
                game.keys(*keys)
                wait_for("a window again after %s" % keys, lambda: game.geometry() == windowed, 5)
            # A tall window: black bars above and below the picture (at a
            # whole enlargement, which the palette reads back exactly).
            run(["xdotool", "windowsize", game.window, "1280", "1020"], env=x.env)
            wait_for("the window resized", lambda: game.geometry() == (1280, 1020), 5)
            pic = wait_for("the picture letterboxed", lambda: field_shown(game.grab()), 3)
            check(pic.y0 == 30 and pic.bars_black(), "the resized picture is not letterboxed")
            pic.save("resized.png")

            run(["wmctrl", "-c", "cubefall"], env=x.env)
            status = game.wait_exit()
            check(status == 1, "closing the window ended cubefall with status %d" % status)
            check(not os.path.exists(os.path.join(folder, "result.txt")), "a score of 0 was saved as a record")
            check(game.stderr() == "", "cubefall printed: %r" % game.stderr())
        finally:
            game.close()

        game = Game(x, folder)
        try:
            wait_for("a whole piece", lambda: whole_upright_piece(game.grab()), 5)
            game.proc.send_signal(signal.SIGINT)
            status = game.wait_exit()
            check(status == 1, "SIGINT ended cubefall with status %d" % status)
            check(not os.path.exists(os.path.join(folder, "result.txt")), "a score of 0 was saved as a record")
        finally:
            game.close()


def test_install():
    """What `cmake --install` puts on a desktop: the program, its menu entry, its AppStream file, its icons at
    every size and scalable, its man page, and cubefall-sim, which replays the game's recordings, with its own.
    (The Debian package is checked by scripts/check-package.sh.)"""
    sizes = (16, 32, 48, 64, 96, 128, 192, 256)
    with tempfile.TemporaryDirectory() as prefix:
        r = run(["cmake", "--install", e2e_lib.BUILD, "--prefix", prefix])
        check(r.returncode == 0, "cmake --install failed: " + r.stderr)
        icons = ["share/icons/hicolor/%dx%d/apps/cubefall.png" % (size, size) for size in sizes]
        for path in ["bin/cubefall", "share/applications/cubefall.desktop",
                     "share/metainfo/org.example.cubefall.metainfo.xml", "share/icons/hicolor/scalable/apps/cubefall.svg",
                     "share/man/man6/cubefall.6.gz", "bin/cubefall-sim", "share/man/man6/cubefall-sim.6.gz"] + icons:
            check(os.path.isfile(os.path.join(prefix, path)), "not installed: " + path)
        r = run([os.path.join(prefix, "bin/cubefall"), "--version"])
        check(r.stdout == "cubefall %s\n" % e2e_lib.VERSION, "the installed program says %r" % r.stdout)
        for size, path in zip(sizes, icons):
            with open(os.path.join(prefix, path), "rb") as f:
                head = f.read(24)
            check(head[:8] == b"\x89PNG\r\n\x1a\n" and struct.unpack(">II", head[16:24]) == (size, size),
                  "the %d px icon is not a %d px PNG" % (size, size))
        desktop = os.path.join(prefix, "share/applications/cubefall.desktop")
        r = run(["desktop-file-validate", desktop])
        check(r.returncode == 0 and r.stdout == "", "the desktop entry: " + r.stdout + r.stderr)
        with open(desktop) as f:
            execs = [line.strip() for line in f if line.startswith("Exec=")]
        # The entry names the program where the build's own prefix puts it.
        with open(os.path.join(e2e_lib.BUILD, "CMakeCache.txt")) as f:
            configured = [line.split("=", 1)[1].strip() for line in f if line.startswith("CMAKE_INSTALL_PREFIX:")]
        check(execs == ["Exec=%s/bin/cubefall --desktop" % configured[0]], "the desktop entry starts %r" % execs)
        r = run(["appstreamcli", "validate", "--no-net", "--pedantic",
                 os.path.join(prefix, "share/metainfo/org.example.cubefall.metainfo.xml")])
        check(r.returncode == 0, "the AppStream file: " + r.stdout + r.stderr)
        r = run([os.path.join(prefix, "bin/cubefall-sim"), "-"], input="key 0 space\nkey 2000 esc\n")
        check(r.returncode == 1 and r.stdout.startswith("state quit\ntime 2000\n"),
              "the installed cubefall-sim played a drop and Esc as %d: %r" % (r.returncode, r.stdout[:40]))
        for page, option in (("cubefall", "--version"), ("cubefall-sim", "--record-file")):
            for width in ("60", "80", "100"):
                r = run(["man", "--warnings", "-l", os.path.join(prefix, "share/man/man6/%s.6.gz" % page)],
                        env=dict(os.environ, MANWIDTH=width, LC_ALL="C.UTF-8"))
                check(r.returncode == 0 and option in r.stdout and r.stderr == "",
                      "the man page of %s: %s" % (page, r.stderr))
                # A name of a file, variable or option broken across lines cannot be copied from the page.
                broken = [line for line in r.stdout.splitlines() if re.search(r"(\w-|\u2010)$", line)]
                check(not broken, "the man page of %s breaks words at %s columns: %r" % (page, width, broken))


TESTS = {"cli": test_cli, "play": test_play, "sound": test_sound, "sound_off": test_sound_off,
         "quit_requests": test_quit_requests, "install": test_install}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cubefall", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--build")
    parser.add_argument("--shots")
    parser.add_argument("test", choices=sorted(TESTS))
    args = parser.parse_args()
    e2e_lib.CUBEFALL, e2e_lib.VERSION = os.path.abspath(args.cubefall), args.version
    e2e_lib.BUILD, e2e_lib.SHOTS = args.build, args.shots
    needs = {"cli": (), "install": ("desktop-file-validate", "appstreamcli", "man")}
    missing = [t for t in needs.get(args.test, ("Xvfb", "xdotool", "xwd", "wmctrl", "openbox")) if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    started = time.monotonic()
    try:
        TESTS[args.test]()
    except Failure as e:
        print("FAILED %s: %s" % (args.test, e))
        return 1
    print("passed %s in %.1f s" % (args.test, time.monotonic() - started))
    return 0


if __name__ == "__main__":
    sys.exit(main())
