#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end: the files the window writes, whatever is in their place.
--record FILE, the last game's recording and the window's settings are only
ever written where a regular file (or nothing) is, or through a link of the
player's to one; a device, a FIFO, a socket, a folder or another link is
refused with a line naming it, and left as it was. A --record that would be
refused ends the start before a window opens. A reason too long for the
screen between games is cut there and told whole on stderr. A replay keeps
none of the player's settings.

usage: files_test.py --cubefall PATH --version VERSION [--shots DIR] [CASE ...]
"""

import os
import socket
import stat
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib as e2e  # noqa: E402  (the shared X server, game and board helpers)
import session_test  # noqa: E402  (playing a game to its end)
from e2e_lib import Game, check, run, wait_for  # noqa: E402

NOBODY = 65534
ROOT = os.geteuid() == 0


def describe(path):
    """What is at `path`, a link not followed: enough to tell it was not touched."""
    try:
        st = os.lstat(path)
    except FileNotFoundError:
        return "nothing"
    what = (stat.S_IFMT(st.st_mode), stat.S_IMODE(st.st_mode), st.st_uid, st.st_ino, st.st_mtime_ns)
    if stat.S_ISLNK(st.st_mode):
        return what + (os.readlink(path),)
    if stat.S_ISREG(st.st_mode):
        with open(path, "rb") as f:
            return what + (f.read(),)
    return what


def make_socket(path):
    s = socket.socket(socket.AF_UNIX)
    s.bind(path)
    s.close()


def make_device(path):
    os.mknod(path, stat.S_IFCHR | 0o666, os.makedev(1, 3))


def make_followed_link(path):
    """A link of the player's to their own file in a folder of theirs, as a
    dotfile manager makes one; returns the target."""
    mine = path + ".kept"
    os.makedirs(mine, 0o700)
    target = os.path.join(mine, "file")
    with open(target, "w") as f:
        f.write("old")
    os.symlink(target, path)
    return target


def make_others_link(path):
    with open(path + ".file", "w") as f:
        f.write("old")
    os.symlink(path + ".file", path)
    os.lchown(path, NOBODY, NOBODY)


# name, how it is made, what the line says of it ({p}: the path); None: followed.
TARGETS = [
    ("a FIFO", os.mkfifo, "{p} is a FIFO, not a regular file"),
    ("a socket", make_socket, "{p} is a socket, not a regular file"),
    ("a folder", os.mkdir, "{p} is a folder, not a regular file"),
    ("a device", make_device if ROOT else None, "{p} is a device, not a regular file"),
    ("a link to a device", lambda p: os.symlink("/dev/null", p), "{p} is a link to a device (/dev/null)"),
    ("a dangling link", lambda p: os.symlink(p + ".gone", p), "{p} is a link to nothing ({p}.gone)"),
    ("another user's link", make_others_link if ROOT else None, "{p} is a link of another user's, not followed"),
    ("a link to the player's file", make_followed_link, None),
]


def case_record_refused_at_start(x, folder):
    """Each target refused as --record ends the start with status 2 and its
    line, before any window, and is left as it was."""
    for name, make, line in TARGETS:
        if make is None:
            print("skipped: %s (root only)" % name)
            continue
        path = os.path.join(folder, name.replace(" ", "-").replace("'", ""))
        make(path)
        before = describe(path)
        if line is None:
            continue  # followed: written at the end of a game (case_written_or_refused)
        r = run([e2e.CUBEFALL, "--record", path], env=dict(x.env, HOME=folder), cwd=folder, timeout=e2e.allowed(10))
        want = "cubefall: --record: " + line.format(p=path) + "\n"
        check(r.returncode == 2 and r.stderr == want,
              "--record %s gave status %d: %r, not %r" % (name, r.returncode, r.stderr, want))
        check(describe(path) == before, "--record touched %s" % name)

    # A folder that is not there, or that takes no new file: the game's
    # recording could not be written at its end. (Root writes in any folder
    # of its disk's, but in /proc no one makes a file.)
    missing = os.path.join(folder, "no-such-folder", "x.txt")
    unwritable = [("/proc/cubefall-record.txt", "/proc")]
    if not ROOT:
        closed = os.path.join(folder, "closed")
        os.mkdir(closed, 0o500)
        unwritable.append((os.path.join(closed, "x.txt"), closed))
    for path, line in [(missing, "cannot open the folder %s: No such file or directory" % os.path.dirname(missing))] + [
            (p, "cannot make a new file in the folder %s: " % f) for p, f in unwritable]:
        r = run([e2e.CUBEFALL, "--record", path], env=dict(x.env, HOME=folder), cwd=folder, timeout=e2e.allowed(10))
        check(r.returncode == 2 and r.stderr.startswith("cubefall: --record: " + line) and r.stderr.count("\n") == 1,
              "--record %s gave status %d: %r" % (path, r.returncode, r.stderr))


def case_written_or_refused(x, folder):
    """Each target in the place of the last game's recording and of the
    window's settings: a game ended by Esc is told why neither was kept, and
    each is left as it was; the player's own links are written through."""
    for name, make, line in TARGETS:
        if make is None:
            print("skipped: %s (root only)" % name)
            continue
        home = os.path.join(folder, "home-" + name.replace(" ", "-").replace("'", ""))
        last = os.path.join(home, ".local", "state", "cubefall", "last-game.txt")
        conf = os.path.join(home, ".config", "cubefall", "window.conf")
        os.makedirs(os.path.dirname(last))
        os.makedirs(os.path.dirname(conf))
        targets = [make(last), make(conf)]
        args = []
        if line is None:
            record = os.path.join(folder, "record-link")
            targets.append(make_followed_link(record))
            args = ["--record", record]
        before = [describe(last), describe(conf)]
        game = Game(x, folder, home=home, args=args)
        try:
            session_test.falling_piece(game)
            game.keys("Escape")
            check(game.wait_exit(15) == 1, "%s: Esc did not end the game with status 1" % name)
            err = game.stderr()
        finally:
            game.close()
        if line is None:
            check(err == "", "%s: cubefall printed %r" % (name, err))
            check([describe(last), describe(conf)] == before, "%s: a followed link changed" % name)
            kept = []
            for t in targets:
                with open(t) as f:
                    kept.append(f.read())
            check("\nseed " in kept[0] and "\nseed " in kept[2] and "\nposition " in kept[1],
                  "%s: not written through: %r" % (name, [k[:60] for k in kept]))
            for t in targets:
                check(os.listdir(os.path.dirname(t)) == ["file"], "%s: left beside the target: %r"
                      % (name, os.listdir(os.path.dirname(t))))
            continue
        want = ["cubefall: the game's recording was not kept: " + line.format(p=last),
                "cubefall: the window's size and place were not kept (%s)" % line.format(p=conf)]
        check(err.splitlines() == want, "%s: cubefall printed %r, not %r" % (name, err, want))
        check([describe(last), describe(conf)] == before, "%s: something in place was touched" % name)


def case_record_changed_meanwhile(x, folder):
    """A --record path that was free at the start and holds a FIFO by the
    end of the game: looked at again when written, and refused."""
    path = os.path.join(folder, "later.txt")
    game = Game(x, folder, args=["--record", path])
    try:
        session_test.falling_piece(game)
        os.mkfifo(path)
        before = describe(path)
        game.keys("Escape")
        check(game.wait_exit(15) == 1, "Esc did not end the game with status 1")
        want = "cubefall: the game's recording was not written: %s is a FIFO, not a regular file\n" % path
        check(game.stderr() == want, "cubefall printed %r, not %r" % (game.stderr(), want))
        check(describe(path) == before, "the FIFO was touched")
    finally:
        game.close()


def case_long_reason(x, folder):
    """A data folder 3,037 characters long cannot be made: the screen
    between games shows the start of why, above what the player may do, and
    stderr has it whole."""
    data = "/tmp/" + "a" * 3032
    game = Game(x, folder, args=["--desktop"], env_changes={"XDG_DATA_HOME": data})
    try:
        session_test.falling_piece(game)
        e2e.play_until_cubes_vanish(game)
        session_test.end_the_game(game)
        session_test.wait_title(game, "game over")
        game.keys("Return")

        def between(pic):
            no_field = pic.at(e2e.LEFT + 13, e2e.BOTTOM - 13) == e2e.BLACK
            keys = any(pic.at(x0, y0) == 11 for x0 in range(100, 540, 2) for y0 in range(320, 336))
            return pic if no_field and keys else None
        pic = wait_for("the screen between games", lambda: between(game.grab()), 10)
        pic.save("between-games-long-reason.png")
        red = [y0 for y0 in range(480) if any(pic.at(x0, y0) == 12 for x0 in range(0, 640))]
        check(red, "the screen between games does not say that the record was not saved")
        # 640x480: the Enter line is at 320, 16 pixels high.
        check(max(red) < 316, "the reason runs down to row %d, over the Enter and Esc lines" % max(red))
        check(any(pic.at(x0, y0) == 11 for x0 in range(100, 540) for y0 in range(360, 376)), "no Esc line")
        session_test.choose(game, time.monotonic(), "Escape")
        check(game.wait_exit(15) == 0, "leaving after the game gave another status")
        want = "cubefall: the new record was not saved: cannot make the folder %s/cubefall: File name too long" % data
        check(want in game.stderr(), "stderr does not hold the whole reason: %r" % game.stderr()[:200])
    finally:
        game.close()


def case_replay_keeps_no_settings(x, folder):
    """A game quit at once keeps its recording and the window's settings; the
    recording watched again with other colours, the window moved meanwhile,
    changes neither file, nor leaves a record."""
    home = os.path.join(folder, "home")
    game = Game(x, folder, home=home)
    try:
        session_test.falling_piece(game)
        game.keys("Escape")
        check(game.wait_exit(15) == 1, "Esc did not end the game with status 1")
    finally:
        game.close()
    last = os.path.join(home, ".local", "state", "cubefall", "last-game.txt")
    conf = os.path.join(home, ".config", "cubefall", "window.conf")
    with open(conf) as f:
        check("colours original" in f.read(), "the first game kept no original colours")
    before = (describe(last), describe(conf))
    watch = os.path.join(folder, "watch")
    os.makedirs(watch)
    for colours in (["--colours", "distinct"], []):
        game = Game(x, watch, args=["--replay", last] + colours, home=home)
        try:
            session_test.wait_title(game, "replay")
            run(["xdotool", "windowmove", game.window, "40", "60"], env=x.env)
            status = game.wait_exit(30)
            check(status in (0, 1), "the replay %r ended with status %d: %r" % (colours, status, game.stderr()))
        finally:
            game.close()
        check((describe(last), describe(conf)) == before, "the replay %r changed the player's files" % colours)
        check(os.listdir(watch) == [], "the replay left %r" % os.listdir(watch))


CASES = {"record_refused_at_start": case_record_refused_at_start, "written_or_refused": case_written_or_refused,
         "record_changed_meanwhile": case_record_changed_meanwhile, "long_reason": case_long_reason,
         "replay_keeps_no_settings": case_replay_keeps_no_settings}


def main():
    return e2e.run_cases("files", CASES)


if __name__ == "__main__":
    sys.exit(main())
