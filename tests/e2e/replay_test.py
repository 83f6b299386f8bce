#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end: every game played in the window is recorded, and the
recording plays the same game again: in cubefall-sim, which ends on the
window's final picture with the same score, and in the window with
`cubefall --replay`, which ends on that picture too and never touches the
player's record. The day's game (`--daily`) is recorded with the day's seed. A file that is not a whole recording is refused in one line
with status 2, before any window opens.

usage: replay_test.py --cubefall PATH --sim PATH --version VERSION [--shots DIR] [CASE ...]
"""

import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import zlib

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib as e2e  # noqa: E402  (the shared X server, game and board helpers)
import session_test  # noqa: E402  (playing a game to its end)
from e2e_lib import Failure, Game, check, wait_for  # noqa: E402

SIM = None


def indices(pic):
    """The window's picture as the game's palette indices, row after row."""
    return bytes(pic.at(x, y) for y in range(e2e.SCREEN_H) for x in range(e2e.SCREEN_W))


def png_indices(path):
    """The palette indices of a paletted PNG as cubefall-sim writes it (4 or
    8 bits a pixel; cube cells may use a second set of 16 entries)."""
    with open(path, "rb") as f:
        data = f.read()
    check(data[:8] == b"\x89PNG\r\n\x1a\n", "%s is not a PNG" % path)
    pos, idat = 8, b""
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        if kind == b"IHDR":
            w, h, depth, colour_type, _, _, interlace = struct.unpack(">IIBBBBB", body)
            check(colour_type == 3 and interlace == 0 and depth in (4, 8), "unexpected PNG format")
        elif kind == b"IDAT":
            idat += body
        pos += 12 + n
    raw = zlib.decompress(idat)
    stride = (w * depth + 7) // 8
    rows, prev = [], bytearray(stride)
    for y in range(h):
        kind, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - 1] if i else 0
            b, c = prev[i], prev[i - 1] if i else 0
            if kind == 1:
                line[i] = (line[i] + a) & 0xFF
            elif kind == 2:
                line[i] = (line[i] + b) & 0xFF
            elif kind == 3:
                line[i] = (line[i] + (a + b) // 2) & 0xFF
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 0xFF
        rows.append(line)
        prev = line
    if depth == 8:
        return bytes(v & 15 for line in rows for v in line[:w])
    return bytes((line[x // 2] >> (4 if x % 2 == 0 else 0)) & 15 for line in rows for x in range(w))


def first_difference(a, b):
    for i, (p, q) in enumerate(zip(a, b)):
        if p != q and not in_band(i):
            return "at %d,%d: %d, not %d" % (i % e2e.SCREEN_W, i // e2e.SCREEN_W, p, q)
    return "sizes %d and %d" % (len(a), len(b))


def in_band(i):
    return e2e.BAND_TOP <= i // e2e.SCREEN_W <= e2e.BAND_BOTTOM


def same_game_picture(a, b):
    """Whether two pictures are the same but for the rows of the window's
    game over band, where the game draws nothing: every other pixel counts."""
    start, end = e2e.BAND_TOP * e2e.SCREEN_W, (e2e.BAND_BOTTOM + 1) * e2e.SCREEN_W
    return len(a) == len(b) and a[:start] == b[:start] and a[end:] == b[end:]


def band_rows(pic):
    return pic[e2e.BAND_TOP * e2e.SCREEN_W:(e2e.BAND_BOTTOM + 1) * e2e.SCREEN_W]


def wait_for_final_picture(game, expected, against):
    """Waits for the window to show `expected` (palette indices); a failure
    says where the last picture seen differs from it (`against`: whose)."""
    seen = []

    def final_shown():
        seen.append(indices(game.grab()))
        # The band says GAME OVER over the final picture as it waits.
        return same_game_picture(seen[-1], expected) and band_rows(seen[-1]).count(e2e.YELLOW) > 200
    try:
        wait_for("the replay's final picture", final_shown, 3)
    except Failure:
        raise Failure("the replay's final picture is not %s: %s" % (against, first_difference(seen[-1], expected)))


def files_in(folder):
    return sorted(os.path.relpath(os.path.join(d, f), folder) for d, _, fs in os.walk(folder) for f in fs)


def case_played_and_replayed(x, folder):
    """A game with moves, turns and drops and a line, to game over; its
    recording through cubefall-sim, and then watched in the window."""
    home = os.path.join(folder, "home")
    played = os.path.join(folder, "played")
    os.makedirs(played)
    copy = os.path.join(folder, "copy.txt")
    game = Game(x, played, args=["--record", copy], home=home)
    try:
        e2e.play_until_cubes_vanish(game, first_keys=["Left", "Up", "Right", "Up"])
        session_test.end_the_game(game)
        over_at = time.monotonic()
        # The length of the final wait under test, not a wait for something:
        # the replay waits as long, and the test looks at it meanwhile. The
        # title may say so just before the final picture is shown.
        time.sleep(max(0, over_at + 4 - time.monotonic()))
        final = game.grab()
        game.keys("Return")
        wait_for("the screen between games", lambda: session_test.between_shown(game.grab()), 10)
        session_test.past_the_name(game)
        session_test.choose(game, time.monotonic(), "Escape")
        check(game.wait_exit(15) == 0, "the game did not end with status 0: %s" % game.stderr())
    finally:
        game.close()
    final.save("replay-played.png")
    expected = indices(final)

    last = os.path.join(home, ".local", "state", "cubefall", "last-game.txt")
    check(os.path.exists(last), "no recording in %s" % last)
    with open(last) as f:
        text = f.read()
    with open(copy) as f:
        check(f.read() == text, "--record did not write the same recording")
    check(re.match(r"# cubefall %s, played \d{4}-\d\d-\d\d \d\d:\d\d UTC\nscreen vga\nseed \d+\nrecord 0\n"
                   % re.escape(e2e.VERSION), text), "the recording starts %r" % text[:120])
    keys = re.findall(r"^key (\d+) ([0-9a-f]{4})$", text, re.M)
    check(len(keys) >= 10, "only %d keys recorded" % len(keys))
    times = [int(t) for t, _ in keys]
    check(times == sorted(times), "the keys are not in the order of the game's clock")
    with open(os.path.join(played, "result.txt")) as f:
        score = int(f.read())
    check(score > 0, "no score")

    sim_png = os.path.join(folder, "sim.png")
    done = subprocess.run([SIM, "--png", sim_png, last], cwd=folder, capture_output=True, text=True, timeout=60)
    check(done.returncode == 0, "cubefall-sim ended with %d: %s" % (done.returncode, done.stderr))
    report = dict(line.split(" ", 1) for line in done.stdout.splitlines() if " " in line)
    check(report.get("state") == "over", "the replay's state is %r" % report.get("state"))
    check(int(report["score"]) == score, "the replay's score %s is not the game's %d" % (report["score"], score))
    got = png_indices(sim_png)
    check(same_game_picture(got, expected),
          "cubefall-sim's picture is not the window's: %s" % first_difference(got, expected))
    # The band covers nothing of the game's, and was up in the final wait.
    check(not any(band_rows(got)), "cubefall-sim's final picture has something in the band's rows")
    check(band_rows(expected).count(e2e.YELLOW) > 500, "no game over band in the window's final picture")
    check(not os.path.exists(os.path.join(folder, "result.txt")), "cubefall-sim wrote a record")

    # Watched in the window, in a folder with a record of its own, by a
    # player with a state folder of his own.
    watch = os.path.join(folder, "watch")
    os.makedirs(watch)
    with open(os.path.join(watch, "result.txt"), "w") as f:
        f.write("1")
    watch_home = os.path.join(folder, "watch-home")
    game = Game(x, watch, args=["--replay", last], home=watch_home)
    try:
        wait_for("the replay's game over (title %r)" % game.title(), lambda: "game over" in game.title(), 300)
        # A watcher's keys do not go on after a replay's game over, so the
        # title must not ask for one.
        check(game.title() == "cubefall - replay - game over", "the replay's title reads %r" % game.title())
        wait_for_final_picture(game, expected, "the game's")
        check(game.wait_exit(30) == 0, "the replay did not end with status 0: %s" % game.stderr())
        check("cubefall:" not in game.stderr(), "the replay said %r" % game.stderr())
    finally:
        game.close()
    with open(os.path.join(watch, "result.txt")) as f:
        check(f.read() == "1", "the replay touched the player's record")
    check(files_in(watch) == ["result.txt"], "the replay left %s" % files_in(watch))
    check(not os.path.exists(os.path.join(watch_home, ".local", "state")), "the replay was recorded")



def case_daily(x, folder):
    """`--daily` plays the day's game: its recording's seed is the Unix time
    of the day's midnight UTC, and it replays in cubefall-sim to the
    window's final picture."""
    home = os.path.join(folder, "home")
    day_before = int(time.time()) // 86400 * 86400
    game = Game(x, folder, args=["--daily"], home=home)
    try:
        session_test.end_the_game(game)
        final = [None]

        def band_up():
            final[0] = game.grab()
            return band_rows(indices(final[0])).count(e2e.YELLOW) > 200
        wait_for("the game over band over the final picture", band_up, 10)
        # A quit from outside at the final wait ends it, and the recording
        # is kept with the key that ended it.
        game.proc.send_signal(signal.SIGTERM)
        game.wait_exit(15)
    finally:
        game.close()
    day_after = int(time.time()) // 86400 * 86400

    last = os.path.join(home, ".local", "state", "cubefall", "last-game.txt")
    check(os.path.exists(last), "no recording in %s" % last)
    with open(last) as f:
        seed = re.search(r"^seed (\d+)$", f.read(), re.M)
    check(seed and int(seed.group(1)) in (day_before, day_after),
          "the recording's seed is %s, not the day's midnight %d" % (seed and seed.group(1), day_before))
    sim_png = os.path.join(folder, "sim.png")
    done = subprocess.run([SIM, "--png", sim_png, last], cwd=folder, capture_output=True, text=True, timeout=60)
    check(done.returncode == 0, "cubefall-sim ended with %d: %s" % (done.returncode, done.stderr))
    got, expected = png_indices(sim_png), indices(final[0])
    check(same_game_picture(got, expected),
          "cubefall-sim's picture is not the window's: %s" % first_difference(got, expected))

# A recording of seed 7 whose pieces fall as they come: the game is over at
# about 30 s, where it waits for its last key.
GOOD = "# cubefall test\nscreen vga\nseed 7\nrecord 0\n"
FIFO = object()  # in BAD: a FIFO in the recording's place

BAD = [
    ("not a script", GOOD + "jump 3\n", r"line 5: unknown command 'jump'"),
    ("a bad record", "screen vga\nseed 7\nrecord 70000\n", r"line 3: record must be a number from 0 to 65535"),
    ("no record line", "screen vga\nseed 7\nkey 100 esc\n", r"has no record line"),
    ("a board of its own", GOOD + "cell 0 13 1\nkey 100 esc\n", r"sets up a score, cubes or a stop"),
    ("cut short", GOOD + "key 500 space\n", r"the game waits for a key that the recording does not have"),
    ("keys left over", GOOD + "key 500 esc\nkey 900 left\nkey 950 left\n", r"the game ended before the recording did \(2 keys"),
    ("missing", None, r"cannot be read: No such file or directory"),
    ("UTF-16", ("\ufeff" + GOOD).encode("utf-16-le"), r"^cubefall: \S+: is UTF-16 text; save it as UTF-8$"),
    ("terminal commands", GOOD + "\x1b[2J\x1b]0;title\x07\n",
     r"line 5: unknown command '\\x1b\[2J\\x1b\]0;title\\x07'$"),
    # Refused without waiting for a writer that never comes.
    ("a FIFO", FIFO, r"is a FIFO, not a file$"),
]


def case_bad_recordings(x, folder):
    """Each refused in one line, status 2, nothing touched, no window."""
    for name, text, said in BAD:
        where = tempfile.mkdtemp(dir=folder)
        home = os.path.join(where, "home")
        with open(os.path.join(where, "result.txt"), "w") as f:
            f.write("5")
        path = os.path.join(where, "rec.txt")
        if text is FIFO:
            os.mkfifo(path)
        elif text is not None:
            with open(path, "wb") as f:
                f.write(text if isinstance(text, bytes) else text.encode("latin-1"))
        env = dict(x.env, HOME=home, XDG_STATE_HOME=os.path.join(home, "state"), SDL_VIDEODRIVER="x11")
        before = files_in(where)
        done = subprocess.run([e2e.CUBEFALL, "--replay", path], cwd=where, env=env, capture_output=True, text=True,
                              timeout=60)
        check(done.returncode == 2, "%s: status %d, not 2 (%r)" % (name, done.returncode, done.stderr))
        lines = done.stderr.splitlines()
        check(len(lines) == 1 and lines[0].startswith("cubefall: " + path + ": ") and re.search(said, lines[0]),
              "%s: said %r" % (name, done.stderr))
        check(files_in(where) == before, "%s: the files became %s" % (name, files_in(where)))
        with open(os.path.join(where, "result.txt")) as f:
            check(f.read() == "5", "%s: the record was touched" % name)
        shutil.rmtree(where)


# The same game to its end, where Esc comes long after its game over: at
# the game's own pace over two and a half minutes.
WHOLE = GOOD + "key 160000 011b\n"


def case_fast_forward(x, folder):
    """Tab held while watching: the recording goes eight times as fast,
    silent, to the same final picture; let go, the pace is the game's."""
    path = os.path.join(folder, "whole.txt")
    with open(path, "w") as f:
        f.write(WHOLE)
    sim_png = os.path.join(folder, "sim.png")
    done = subprocess.run([SIM, "--png", sim_png, path], cwd=folder, capture_output=True, text=True, timeout=60)
    check(done.returncode == 0, "cubefall-sim ended with %d: %s" % (done.returncode, done.stderr))
    expected = png_indices(sim_png)
    audio = os.path.join(folder, "sound.raw")
    watch = os.path.join(folder, "watch")
    os.makedirs(watch)
    game = Game(x, watch, audio_file=audio, args=["--replay", path], home=os.path.join(folder, "home"))
    try:
        game.focus()
        run = lambda *a: e2e.run(["xdotool"] + list(a), env=x.env)  # noqa: E731
        run("keydown", "Tab")
        try:
            wait_for("the title to say the replay is fast (it reads %r)" % game.title(),
                     lambda: "8 times as fast" in game.title(), 5)
            started = time.monotonic()
            # Eight times as fast, the 154 s of the recording up to its game
            # over take about 20; at its own pace, half-way, it would still
            # be falling.
            wait_for("the fast replay's game over (title %r)" % game.title(), lambda: "game over" in game.title(), 100)
            took = time.monotonic() - started
        finally:
            run("keyup", "Tab")
        print("with Tab held the replay reached its game over in %.1f s" % took)
        check(took < 77, "the replay took %.0f s to its game over with Tab held" % took)
        wait_for("the title to drop the fast pace (it reads %r)" % game.title(),
                 lambda: game.title() == "cubefall - replay - game over", 5)
        wait_for_final_picture(game, expected, "cubefall-sim's")
        check(game.wait_exit(100) == 0, "the replay did not end with status 0: %s" % game.stderr())
        samples = e2e.read_samples(audio)
    finally:
        game.close()
    tones = e2e.tones_in(samples)
    check(all(ms > 40 for _, ms, _ in tones), "a fast replay sounded clicks: %s" % tones)


# Seed 7 with every piece dropped as it comes is over at 18.1 s, where it
# waits for its last key; each key before that is taken, so the recording is
# whole however late its last key lies.
DROPPED = GOOD + "".join("key %d space\n" % t for t in range(200, 18001, 200))


def case_help(x, folder):
    """F1 in a replay lists the watcher's keys: six lines, where a game's
    help has ten and the gamepad's seven."""
    path = os.path.join(folder, "whole.txt")
    with open(path, "w") as f:
        f.write(WHOLE)
    game = Game(x, folder, args=["--replay", path], home=os.path.join(folder, "home"))
    try:
        wait_for("a whole piece", lambda: e2e.whole_upright_piece(game.grab()), 10)
        game.keys("F1")
        wait_for("the help's title (it is %r)" % game.title(), lambda: "help" in game.title(), 5)

        def key_lines(pic):
            rows = [y for y in range(480) if any(pic.at(x0, y) == 11 for x0 in range(104, 150))]
            return sum(1 for i, y in enumerate(rows) if i == 0 or rows[i - 1] != y - 1)
        pic = wait_for("the help's six lines", lambda: (lambda p: p if key_lines(p) == 6 else None)(game.grab()), 5)
        pic.save("replay-help.png")
        game.keys("Escape")  # ends the help, not the replay
        wait_for("the help gone (title %r)" % game.title(), lambda: "help" not in game.title(), 5)
        game.keys("Escape")
        check(game.wait_exit(15) == 1, "Esc did not end the replay with status 1: %s" % game.stderr())
    finally:
        game.close()


def case_far_keys(x, folder):
    """A last key as late as a script may put it (2^53 ms), and one far
    enough that its wait in nanoseconds passes what 64 bits hold: the replay
    waits for it on the game's clock, as long as the watcher stays, and
    leaves with Esc (under the sanitizers: with no overflow on the way)."""
    for at in (2 ** 53, 9300000000000):
        path = os.path.join(folder, "far-%d.txt" % at)
        with open(path, "w") as f:
            f.write(DROPPED + "key %d enter\n" % at)
        watch = os.path.join(folder, "watch-%d" % at)
        os.makedirs(watch)
        game = Game(x, watch, args=["--replay", path], home=os.path.join(folder, "home"))
        try:
            # A replay that skipped the wait, or broke off in it, has ended
            # by the time its game over is seen.
            wait_for("the replay's game over before a key at %d ms (title %r)" % (at, game.title()),
                     lambda: game.proc.poll() is not None or "game over" in game.title(), 120)
            check(game.proc.poll() is None, "the replay ended at its game over instead of waiting for the key at "
                  "%d ms, status %s: %s" % (at, game.proc.poll(), game.stderr()))
            game.keys("Escape")
            status = game.wait_exit(15)
            check(status == 1, "the replay left with Esc ended with %d, not 1: %s" % (status, game.stderr()))
            check("runtime error" not in game.stderr(), "the replay said %r" % game.stderr())
        finally:
            game.close()


CASES = {"played_and_replayed": case_played_and_replayed, "bad_recordings": case_bad_recordings,
         "fast_forward": case_fast_forward, "far_keys": case_far_keys, "help": case_help, "daily": case_daily}


def main():
    def own_options(opts):
        global SIM
        SIM = os.path.abspath(opts["--sim"])
    return e2e.run_cases("replay", CASES, on_options=own_options)


if __name__ == "__main__":
    sys.exit(main())
