#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""End-to-end: the picture crisp at every size, with each way of presenting
(the window's surface, SDL's renderer: CUBEFALL_PRESENT). Fullscreen shows
twice the picture, centred on black, every game pixel a square of exactly
2x2; at a size that is no whole enlargement (fullscreen set to fill at
2.25 times, a 1500x1000 window, a 1366x768 laptop's first window at about
1.43 times) each stroke of the game is as wide as the enlargement within
0.1 px, and only a window pixel that an edge of a game pixel falls in is a
blend. A window resized to nearly twice the picture becomes exactly that once
the resize is over; one resized well away from it stays, and so does one
the window manager maximised to nearly twice the picture.

The strokes are measured on the parts of the picture that stay the same
through a game (the playfield's frame, the title), against cubefall-sim's
picture of them: along each window row that lies inside one row of the game,
each run of one colour is as wide as its game pixels times the enlargement,
reckoning a blended pixel by how much of the run's colour it holds; and
likewise down each column.

usage: scale_test.py --cubefall PATH --sim PATH --version VERSION [--shots DIR] [CASE ...]
"""

import os
import subprocess
import sys
import tempfile

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import e2e_lib as e2e  # noqa: E402
from e2e_lib import Failure, Game, check, run, wait_for  # noqa: E402
from replay_test import png_indices  # noqa: E402
from window_test import Desktop, leave, settings_file  # noqa: E402

W, H = e2e.SCREEN_W, e2e.SCREEN_H
SIM = None

# The parts of the picture that no game changes while it is played: the
# rings of the playfield's frame with the background beside them, and the
# title below. (x0, x1, y0, y1), in the game's pixels.
STILL = [
    (216, 228, 60, 420), (411, 424, 60, 420),  # left and right of the playfield
    (232, 406, 45, 57), (232, 406, 422, 434),  # above and below it
    (225, 415, 436, 452),                      # the title
]


def still_picture(folder):
    """cubefall-sim's picture of a game just begun, as palette indices."""
    script = os.path.join(folder, "still.txt")
    with open(script, "w") as f:
        f.write("seed 1\nkey 500 esc\n")
    png = os.path.join(folder, "still.png")
    done = subprocess.run([SIM, "--png", png, script], cwd=folder, capture_output=True, text=True, timeout=60)
    check(done.returncode in (0, 1), "cubefall-sim ended with %d: %s" % (done.returncode, done.stderr))
    return png_indices(png)


def picture_rect(width, height, whole):
    """Where the window shows the picture, as the presenters lay it out."""
    k = min(width // W, height // H)
    if whole and k >= 2:
        return ((width - k * W) // 2, (height - k * H) // 2, k * W, k * H)
    if width * H >= height * W:
        w, h = height * W // H, height
    else:
        w, h = width, width * H // W
    return ((width - w) // 2, (height - h) // 2, w, h)


def pure_lines(n_src, n_dst):
    """The window lines (rows or columns) that lie wholly inside one line of
    the game: for each game line that has one, the first."""
    lines = {}
    for r in range(n_dst):
        s = r * n_src // n_dst
        if (r + 1) * n_src <= (s + 1) * n_dst:
            lines.setdefault(s, r)
    return lines


def share(p, c, n):
    """How much of colour `c` a pixel `p` mixed of `c` and `n` holds."""
    d = [a - b for a, b in zip(c, n)]
    return max(0.0, min(1.0, sum((a - b) * e for a, b, e in zip(p, n, d)) / sum(e * e for e in d)))


def check_line(pixel, source, a0, a1, n_src, n_dst, where, tally):
    """One window line across the game's pixels a0 to a1 of a line of the
    game: `pixel(j)` the window's colour at j along the picture, `source(i)`
    the game's palette index at i."""
    palette = set(e2e.PALETTE)
    colours = [source(i) for i in range(a0, a1)]
    edges = [i for i in range(a0 + 1, a1) if colours[i - a0] != colours[i - a0 - 1]]
    # A window pixel strictly across an edge may blend; every other one shows
    # its game pixel's colour exactly.
    first, last = -(-a0 * n_dst // n_src), a1 * n_dst // n_src
    shown = {j: pixel(j) for j in range(first, last)}
    for j, p in shown.items():
        if any(j * n_src < e * n_dst < (j + 1) * n_src for e in edges):
            tally["blended"] += p not in palette
            continue
        want = e2e.PALETTE[source(j * n_src // n_dst)]
        check(p == want, "%s: the window pixel %d shows %r, not its game pixel's %r: the picture is blurred"
              % (where, j, p, want))
    # Each run of one colour between two others, as wide as it should be.
    bounds = [a0] + edges + [a1]
    for s, e in zip(bounds, bounds[1:]):
        if s == a0 or e == a1:
            continue  # a run that goes on past the part looked at
        c, left, right = (e2e.PALETTE[source(i)] for i in (s, s - 1, e))
        middle = (s + e) * n_dst / (2 * n_src)
        width = 0.0
        for j in range(s * n_dst // n_src, -(-e * n_dst // n_src)):
            p = shown.get(j)
            other = left if j + 0.5 < middle else right
            if p is None or p in (c, other):
                width += p == c
            else:
                # A blend, which may happen to be a colour of the palette
                # too (white and black a third each way are the greys).
                width += share(p, c, other)
        want = (e - s) * n_dst / n_src
        span = range(s * n_dst // n_src - 1, -(-e * n_dst // n_src) + 1)
        check(abs(width - want) <= 0.1, "%s: the run of %d game pixels from %d is %.2f window pixels wide, not %.2f"
              " (window pixels %d to %d: %r)" % (where, e - s, s, width, want, span[0], span[-1],
                                                 [shown.get(j) for j in span]))
        tally["runs"] += 1
        tally["worst"] = max(tally["worst"], abs(width - want))


def check_strokes(pic, source, rect, what):
    x0, y0, w, h = rect
    tally = {"runs": 0, "blended": 0, "worst": 0.0}
    rows, cols = pure_lines(H, h), pure_lines(W, w)
    for ax0, ax1, ay0, ay1 in STILL:
        for y in range(ay0, ay1):
            if y in rows:
                r = rows[y]
                check_line(lambda j: pic.rgb(x0 + j, y0 + r), lambda i: source[y * W + i], ax0, ax1, W, w,
                           "%s, game row %d" % (what, y), tally)
        for x in range(ax0, ax1):
            if x in cols:
                c = cols[x]
                check_line(lambda j: pic.rgb(x0 + c, y0 + j), lambda i: source[i * W + x], ay0, ay1, H, h,
                           "%s, game column %d" % (what, x), tally)
    check(tally["runs"] > 200, "%s: only %d runs were measured" % (what, tally["runs"]))
    # Not a whole enlargement: the edges that fall inside a window pixel blend.
    check(tally["blended"] > 0, "%s: no pixel is blended: the picture is not averaged down" % what)
    print("  %s: %d runs, %d blended pixels, widths within %.3f px" % (what, tally["runs"], tally["blended"],
                                                                       tally["worst"]))


def check_whole(pic, source, rect, what):
    """Every game pixel of the parts looked at a square of exactly k x k of
    its colour, black bars around."""
    x0, y0, w, h = rect
    k = w // W
    for ax0, ax1, ay0, ay1 in STILL:
        for py in range(ay0 * k, ay1 * k):
            for px in range(ax0 * k, ax1 * k):
                want = e2e.PALETTE[source[(py // k) * W + px // k]]
                got = pic.rgb(x0 + px, y0 + py)
                check(got == want, "%s: window pixel %d,%d shows %r, not %r" % (what, x0 + px, y0 + py, got, want))
    check(pic.bars_black(), "%s: the bars around the picture are not black" % what)


def write_settings(home, lines):
    path = settings_file(home)
    os.makedirs(os.path.dirname(path))
    with open(path, "w") as f:
        f.write(lines)


# ---- the table: where the window shows the picture, with each presenter ----

# name: (screen, settings or None, (picture rect) or a check of the window's size, whole)
LAYOUTS = {
    # Fullscreen by default: twice the picture, centred on black.
    "whole_fullscreen": ((1920, 1080), "position 0 0\nsize 1280 960\nfullscreen yes\n", None, True),
    # Fullscreen set to fill: 2.25 times.
    "fill_fullscreen": ((1920, 1080), "position 0 0\nsize 1280 960\nfullscreen yes\nfullscreen_scale fill\n",
                        (1920, 1080), False),
    # A window the player made 1500x1000: 2.08 times, bars left and right.
    "window_1500x1000": ((1920, 1080), "position 100 0\nsize 1500 1000\nfullscreen no\n", (1500, 1000), False),
    # A laptop's screen with a panel, where twice the picture does not fit:
    # the first window as large as fits, not 640x480.
    "laptop": ((1366, 768), None, None, False),
}


def layout_case(layout, present):
    screen, settings, size, whole = LAYOUTS[layout]

    def case(folder):
        source = still_picture(folder)
        with Desktop(size=screen) as desktop, tempfile.TemporaryDirectory() as home:
            if settings:
                write_settings(home, settings)
            game = Game(desktop.x, folder, home=home, env_changes={"CUBEFALL_PRESENT": present})
            game.fullscreen_fill = "fill" in (settings or "")
            try:
                if size:
                    wait_for(lambda: "a window of %r (it is %r)" % (size, game.geometry()),
                             lambda: game.geometry() == size, 5)
                elif whole:
                    wait_for("fullscreen", lambda: game.geometry() == screen, 5)
                else:
                    # The work area is 1366x736; the frame's room is kept.
                    def laptop_size():
                        g = game.geometry()
                        return g if g and g[0] == g[1] * W // H and 1.4 * H <= g[1] <= 1.5 * H else None
                    wait_for(lambda: "a window between 1.4 and 1.5 times the picture (it is %r)" % (game.geometry(),),
                             laptop_size, 5)
                width, height = game.geometry()
                rect = picture_rect(width, height, whole)
                what = "%s %dx%d, %s" % (layout, width, height, present)
                if whole:
                    check((rect[2], rect[3]) == (2 * W, 2 * H), "%s: the picture is %r" % (what, rect))
                shown = {}

                def measured():
                    # The picture of the window's final size may take a
                    # present or two after the resize.
                    pic = game.grab()
                    try:
                        (check_whole if whole else check_strokes)(pic, source, rect, what)
                        return pic
                    except Failure as e:
                        shown["last"] = str(e)
                        return None
                pic = wait_for(lambda: "the picture crisp: %s" % shown.get("last"), measured, 5)
                pic.save("scale-%s-%s.png" % (layout, present))
                leave(game, stderr=None)
            finally:
                game.close()
    return case


# ---- the snap ----

def case_snap(folder):
    """Resized to 1290x965, the window becomes 1280x960 once the resize is
    over; resized to 1500x1000, it stays so."""
    with Desktop() as desktop:
        trace = os.path.join(folder, "trace.txt")
        game = Game(desktop.x, folder, env_changes={"CUBEFALL_TRACE": trace})
        try:
            wait_for(lambda: "the first window at 1280x960 (it is %r)" % (game.geometry(),),
                     lambda: game.geometry() == (1280, 960), 5)

            def snaps():
                with open(trace) as f:
                    return [line.split()[2:] for line in f if line.startswith("snap ")]
            for size, end in (((1290, 965), ["to", "1280", "960"]), ((1500, 1000), ["kept", "1500", "1000"])):
                before = len(snaps())
                run(["xdotool", "windowsize", game.window, str(size[0]), str(size[1])], env=desktop.x.env)
                wait_for(lambda: "the end of the resize to %r in the trace (it has %r)" % (size, snaps()[before:]),
                         lambda: end in snaps()[before:], 5)
                want = (int(end[1]), int(end[2]))
                wait_for(lambda: "the window at %r after the resize to %r (it is %r)" % (want, size, game.geometry()),
                         lambda: game.geometry() == want, 5)
            # The window's answer to the snap is no resize of the player's:
            # the only snap was the one to 1280x960.
            check(snaps() == [["to", "1280", "960"], ["kept", "1500", "1000"]], "the snaps were %r" % snaps())
            leave(game, stderr=None)
        finally:
            game.close()


def case_snap_maximised(folder):
    """A window maximised to nearly twice the picture is left as the window
    manager made it: a maximised window is not the player's size to snap."""
    # The work area, 1300x998, maximises the window's picture to within 3 %
    # of 1280x960 whatever the frame.
    with Desktop(size=(1300, 1030)) as desktop:
        trace = os.path.join(folder, "trace.txt")
        game = Game(desktop.x, folder, env_changes={"CUBEFALL_TRACE": trace})
        try:
            first = wait_for("the first window", game.geometry, 5)

            def snaps():
                with open(trace) as f:
                    return [line.split()[2:] for line in f if line.startswith("snap ")]
            before = len(snaps())
            run(["wmctrl", "-i", "-r", game.window, "-b", "add,maximized_vert,maximized_horz"], env=desktop.x.env)
            size = wait_for(lambda: "the window maximised (it is %r)" % (game.geometry(),),
                            lambda: game.geometry() != first and game.geometry(), 5)
            check(abs(size[0] - 1280) * 100 <= 1280 * 3 and abs(size[1] - 960) * 100 <= 960 * 3,
                  "the maximised window is %r, not near 1280x960" % (size,))
            wait_for(lambda: "the end of the maximising in the trace (it has %r)" % (snaps()[before:],),
                     lambda: snaps()[before:], 5)
            check(all(s[0] == "kept" for s in snaps()[before:]), "the maximised window snapped: %r" % snaps())
            check(game.geometry() == size, "the maximised window became %r" % (game.geometry(),))
            print("  first window %r, maximised %r, snaps %r" % (first, size, snaps()))
            leave(game, stderr=None)
        finally:
            game.close()


CASES = {"%s_%s" % (layout, present): layout_case(layout, present)
         for layout in LAYOUTS for present in ("surface", "renderer")}
CASES["snap"] = case_snap
CASES["snap_maximised"] = case_snap_maximised


def main():
    def options(opts):
        global SIM
        SIM = os.path.abspath(opts["--sim"])
    return e2e.run_cases("scale_test", CASES, tools=("Xvfb", "xdotool", "xwd", "xprop", "xwininfo", "wmctrl", "openbox"),
                         on_options=options, size=None)


if __name__ == "__main__":
    sys.exit(main())
