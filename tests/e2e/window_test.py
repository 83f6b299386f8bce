#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end: the window on a desktop with a panel. It opens at the largest
whole enlargement of the picture that fits the work area with its frame,
carries the game's icon, cannot be made smaller than the picture, and opens
the next time as it was left: its size, its place, and fullscreen. A broken
settings file is as good as none.

The panel is a margin of the window manager's (openbox), which then makes
the work area itself and keeps it so, as a desktop's panel would.

usage: window_test.py --cubefall PATH --version VERSION [--shots DIR] [CASE ...]
"""

import os
import re
import shlex
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib as e2e  # noqa: E402  (the shared X server, game and board helpers)
from e2e_lib import Failure, Game, XServer, check, run, wait_for  # noqa: E402

PANEL = 32  # at the top of a 1920x1080 screen
WORK_AREA = (0, PANEL, 1920, 1080 - PANEL)

OPENBOX_RC = """<?xml version="1.0" encoding="UTF-8"?>
<openbox_config xmlns="http://openbox.org/3.4/rc">
  <margins><top>%d</top><bottom>0</bottom><left>0</left><right>0</right></margins>
</openbox_config>
"""


class Desktop:
    """An X server (1920x1080 unless told) whose window manager keeps a
    panel's room free at the top."""

    def __init__(self, size=(1920, 1080), panel=PANEL):
        self.x = XServer(size="%dx%d" % size)
        self.work_area = (0, panel, size[0], size[1] - panel)
        self.config = tempfile.mkdtemp(prefix="cubefall-openbox-")
        rc = os.path.join(self.config, "rc.xml")
        with open(rc, "w") as f:
            f.write(OPENBOX_RC % panel)
        # Openbox sets the work area before it has finished starting, and a
        # window mapped in that time stays unmapped; its --startup command
        # runs once it is about to handle requests (see e2e.XServer).
        ready = os.path.join(self.config, "ready")
        self.wm = subprocess.Popen(["openbox", "--config-file", rc, "--startup", "touch " + shlex.quote(ready)],
                                   env=self.x.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        try:
            wait_for("the window manager to finish starting", lambda: os.path.exists(ready), 10)
            wait_for("the work area of openbox's margin (it is %r)" % (work_area(self.x),),
                     lambda: work_area(self.x) == self.work_area, 10)
        except BaseException:
            self.close()
            raise

    def close(self):
        if self.wm.poll() is None:
            self.wm.terminate()
            self.wm.wait()
        self.x.close()
        e2e.shutil.rmtree(self.config, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


def work_area(x):
    out = run(["xprop", "-root", "_NET_WORKAREA"], env=x.env).stdout
    numbers = [int(n) for n in re.findall(r"\d+", out.partition("=")[2])]
    return tuple(numbers[:4]) if len(numbers) >= 4 else None


def place(game):
    """The picture area of the window: its top-left on the screen and its size."""
    out = run(["xwininfo", "-id", game.window], env=game.x.env).stdout
    values = [re.search(r"%s:\s+(-?\d+)" % k, out) for k in ("Absolute upper-left X", "Absolute upper-left Y",
                                                             "Width", "Height")]
    return tuple(int(v.group(1)) for v in values) if all(values) else None


def frame(game):
    """The window manager's frame: left, right, top, bottom."""
    out = run(["xprop", "-id", game.window, "_NET_FRAME_EXTENTS"], env=game.x.env).stdout
    numbers = [int(n) for n in re.findall(r"\d+", out.partition("=")[2])]
    return tuple(numbers) if len(numbers) == 4 else None


def wait_place(game, expected, what):
    return wait_for("%s: a window at %r (it is at %r)" % (what, expected, place(game)),
                    lambda: place(game) == expected, 5)


def wait_size(game, size, what):
    return wait_for("%s: a window of %r (it is %r)" % (what, size, game.geometry()),
                    lambda: game.geometry() == size, 5)


def settings_file(home):
    return os.path.join(home, ".config", "cubefall", "window.conf")


def leave(game, stderr=""):
    """Closes the window as a user does; the game ends as after Esc."""
    run(["wmctrl", "-c", "cubefall"], env=game.x.env)
    check(game.wait_exit() == 1, "closing the window did not end the game with status 1")
    check(stderr is None or game.stderr() == stderr, "cubefall printed %r" % game.stderr())


def icon(game):
    """The window's icon as (width, height, set of colours)."""
    out = run(["xprop", "-id", game.window, "-f", "_NET_WM_ICON", "32c", "_NET_WM_ICON"], env=game.x.env).stdout
    numbers = [int(n) for n in re.findall(r"\d+", out.partition("=")[2])]
    check(len(numbers) > 2, "the window has no icon: %r" % out[:200])
    w, h = numbers[:2]
    check(len(numbers) >= 2 + w * h, "the icon holds %d of %dx%d pixels" % (len(numbers) - 2, w, h))
    colours = {((v >> 16) & 255, (v >> 8) & 255, v & 255) for v in numbers[2:2 + w * h]}
    return w, h, colours


def field_shown(pic):
    try:
        e2e.check_field(pic)
        return pic
    except Failure:
        return None


# ---- the cases ----

def case_fits_the_work_area(desktop, folder):
    """1920x1080 less a 32-pixel panel: twice the picture, frame and all in
    the work area; the game's icon; never smaller than the picture."""
    game = Game(desktop.x, folder)
    try:
        wait_size(game, (1280, 960), "on a 1920x1048 work area")
        left, right, top, bottom = wait_for("the window's frame", lambda: frame(game), 5)
        x, y, w, h = place(game)
        ax, ay, aw, ah = WORK_AREA
        check(x - left >= ax and y - top >= ay and x + w + right <= ax + aw and y + h + bottom <= ay + ah,
              "the window at %r in a frame of %r leaves the work area %r" % ((x, y, w, h), frame(game), WORK_AREA))

        w, h, colours = icon(game)
        check((w, h) == (96, 96), "an icon of %dx%d, not the game's 96x96" % (w, h))
        # The playfield, its grooved frame and the three cubes of the desktop icon.
        wanted = {e2e.PALETTE[i] for i in (e2e.WHITE, e2e.YELLOW, e2e.CYAN, 4, 2, 1)}
        check(wanted <= colours, "the icon lacks the colours %r" % sorted(wanted - colours))

        hints = run(["xprop", "-id", game.window, "WM_NORMAL_HINTS"], env=desktop.x.env).stdout
        check("minimum size: 640 by 480" in hints, "the window's size hints: %r" % hints)
        run(["xdotool", "windowsize", game.window, "300", "200"], env=desktop.x.env)
        # The window manager keeps to the hint: the request ends at the least size.
        wait_size(game, (640, 480), "asked for 300x200")
        pic = wait_for("the whole picture at 640x480", lambda: field_shown(game.grab()), 3)
        pic.save("window-smallest.png")
        leave(game)
    finally:
        game.close()


def case_kept_between_runs(desktop, folder):
    """Moved and resized, then fullscreen: each run opens as the last closed,
    and out of fullscreen comes the window from before it."""
    with tempfile.TemporaryDirectory() as home:
        game = Game(desktop.x, folder, home=home)
        try:
            wait_size(game, (1280, 960), "the first time")
            before = place(game)
            run(["xdotool", "windowsize", game.window, "900", "700"], env=desktop.x.env)
            wait_size(game, (900, 700), "resized")
            run(["xdotool", "windowmove", game.window, "100", "150"], env=desktop.x.env)
            moved = wait_for("the window moved", lambda: place(game)[:2] != before[:2] and place(game), 5)
            leave(game)
        finally:
            game.close()
        check(os.path.isfile(settings_file(home)), "no settings were kept in %s" % settings_file(home))

        game = Game(desktop.x, folder, home=home)
        try:
            wait_place(game, moved, "the second time")
            game.keys("F11")
            wait_size(game, (1920, 1080), "after F11")
            leave(game)
        finally:
            game.close()

        game = Game(desktop.x, folder, home=home)
        try:
            wait_size(game, (1920, 1080), "the third time, fullscreen kept")
            game.keys("F11")
            wait_place(game, moved, "out of fullscreen")
            leave(game)
        finally:
            game.close()


def case_broken_settings(desktop, folder):
    """Settings the game did not write, or cannot read: the first time's window."""
    broken = [
        ("garbage", b"\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe"),
        ("cut short", b"position 100 150\nsize 900 7"),
        ("absurd numbers", b"position 100 150\nsize 99999999 -5\nfullscreen yes\n"),
        ("a folder", None),
    ]
    for name, content in broken:
        with tempfile.TemporaryDirectory() as home:
            path = settings_file(home)
            os.makedirs(os.path.dirname(path))
            if content is None:
                os.makedirs(path)
            else:
                with open(path, "wb") as f:
                    f.write(content)
            game = Game(desktop.x, folder, home=home)
            try:
                wait_size(game, (1280, 960), "with settings of %s" % name)
                if content is None:
                    # Nothing can be kept there: one line says so.
                    leave(game, stderr=None)
                    lines = game.stderr().splitlines()
                    check(len(lines) == 1 and "window.conf" in lines[0], "cubefall printed %r" % game.stderr())
                else:
                    leave(game)
            finally:
                game.close()


CASES = {
    "fits_the_work_area": case_fits_the_work_area,
    "kept_between_runs": case_kept_between_runs,
    "broken_settings": case_broken_settings,
}


def main():
    args = sys.argv[1:]
    opts = {}
    i = 0
    names = []
    while i < len(args):
        if args[i].startswith("--"):
            opts[args[i]] = args[i + 1]
            i += 2
        else:
            names.append(args[i])
            i += 1
    e2e.CUBEFALL = os.path.abspath(opts["--cubefall"])
    e2e.VERSION = opts.get("--version")
    e2e.SHOTS = opts.get("--shots")
    tools = ("Xvfb", "xdotool", "xwd", "xprop", "xwininfo", "wmctrl", "openbox")
    missing = [t for t in tools if not e2e.shutil.which(t)]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    failed = 0
    with Desktop() as desktop:
        for name in names or list(CASES):
            with tempfile.TemporaryDirectory() as folder:
                try:
                    CASES[name](desktop, folder)
                    print("passed: %s" % name)
                except Failure as e:
                    failed += 1
                    print("FAILED: %s: %s" % (name, e))
    print("window_test: %d failed" % failed)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
