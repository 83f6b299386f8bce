#!/usr/bin/env python3
"""End-to-end tests of the cubefall program: the real binary in a virtual X
server, played with synthetic key presses, read back from screenshots and
from the sound it wrote.

usage: e2e.py --cubefall PATH --version VERSION [--build DIR] [--shots DIR] TEST
TEST is one of: cli, play, sound, sound_off, quit_requests, install.

The sound is captured with SDL's disk audio driver. The program opens its
stream as signed 16-bit samples in the machine's byte order (little endian
here), one channel, 48000 per second, and the driver writes exactly those
samples to the file. Exits 77 (a skip for CTest) when an X tool is missing.
"""

import argparse
import os
import re
import select
import shlex
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import traceback
import zlib

PALETTE = [
    (0x00, 0x00, 0x00), (0x00, 0x00, 0xAA), (0x00, 0xAA, 0x00), (0x00, 0xAA, 0xAA),
    (0xAA, 0x00, 0x00), (0xAA, 0x00, 0xAA), (0xAA, 0x55, 0x00), (0xAA, 0xAA, 0xAA),
    (0x55, 0x55, 0x55), (0x55, 0x55, 0xFF), (0x55, 0xFF, 0x55), (0x55, 0xFF, 0xFF),
    (0xFF, 0x55, 0x55), (0xFF, 0x55, 0xFF), (0xFF, 0xFF, 0x55), (0xFF, 0xFF, 0xFF),
]
BLACK, CYAN, YELLOW, WHITE = 0, 3, 14, 15

# The playfield on the 640x480 picture: cell (0, 0) at 228,57, cells 26 px.
SCREEN_W, SCREEN_H = 640, 480
LEFT, TOP, CELL, COLS, ROWS = 228, 57, 26, 7, 14
RIGHT, BOTTOM = LEFT + CELL * COLS, TOP + CELL * ROWS
EMPTY = WHITE

RATE = 48000
AMPLITUDE = 4096  # an eighth of full scale

CUBEFALL = None
VERSION = None
BUILD = None
SHOTS = None


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout, interval=0.02):
    """Polls `probe` until it returns something true, and returns that."""
    end = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out after %.1f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def run(args, **kw):
    return subprocess.run(args, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, **kw)


# ---- the X server ----

class XServer:
    """A virtual X server on a display number of its own, so that tests
    running side by side never meet; optionally with a window manager, which
    is what turns a user's close into a WM_DELETE_WINDOW message.

    The number is claimed through Xvfb's lock file, which only one server can
    take: servers left to pick a free number themselves (-displayfd alone)
    can race for the same one when they start at the same moment. And the
    server must not reset when its last client leaves: a probe that leaves
    just as cubefall connects would have cubefall's connection refused."""

    def __init__(self, window_manager=False, size="1920x1080"):
        self.wm = self.server = self.wm_dir = None
        first = 100 + os.getpid() % 800
        for number in range(first, first + 200):
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            read_end, write_end = os.pipe()
            self.server = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-displayfd", str(write_end), "-screen", "0", size + "x24",
                 "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            ready = self._ready_line(read_end)  # empty when the server gave up, e.g. the number was taken
            os.close(read_end)
            if ready.strip() == str(number).encode():
                break
            self.close()
        else:
            raise Failure("no display number was free for Xvfb")
        self.display = ":%d" % number
        self.env = dict(os.environ, DISPLAY=self.display)
        try:
            wait_for("the X server to answer",
                     lambda: run(["xdotool", "getdisplaygeometry"], env=self.env).returncode == 0, 10)
            if window_manager:
                # Openbox names itself on the display (what wmctrl -m reads)
                # before it has finished starting, and a window mapped in that
                # time stays unmapped until some later event wakes it. It runs
                # its --startup command once it is about to handle requests.
                self.wm_dir = tempfile.mkdtemp(prefix="cubefall-wm-")
                ready = os.path.join(self.wm_dir, "ready")
                self.wm = subprocess.Popen(["openbox", "--startup", "touch " + shlex.quote(ready)], env=self.env,
                                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                wait_for("the window manager to finish starting", lambda: os.path.exists(ready), 10)
        except BaseException:
            self.close()
            raise

    @staticmethod
    def _ready_line(fd, timeout=15):
        line = b""
        end = time.monotonic() + timeout
        while not line.endswith(b"\n"):
            ready, _, _ = select.select([fd], [], [], max(0.0, end - time.monotonic()))
            chunk = os.read(fd, 16) if ready else b""
            if not chunk:
                return b""
            line += chunk
        return line

    def close(self):
        if self.wm_dir:
            shutil.rmtree(self.wm_dir, ignore_errors=True)
        for p in (self.wm, self.server):
            if p is not None and p.poll() is None:
                p.terminate()
                try:
                    p.wait(5)
                except subprocess.TimeoutExpired:
                    p.kill()
                    p.wait()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.close()


# ---- the picture ----

class Picture:
    """A screenshot of the window, read back as the game's 640x480 picture of
    palette indices: the letterbox and the enlargement are undone."""

    _nearest = {}

    def __init__(self, xwd):
        h = struct.unpack(">25I", xwd[:100])
        header_size, _, pixmap_format, _, self.width, self.height = h[:6]
        byte_order, bits_per_pixel, self.bytes_per_line = h[7], h[11], h[12]
        masks, ncolors = h[14:17], h[19]
        # A window without the focus under a window manager comes with a
        # header that says 24 bits a pixel, but its rows still hold four bytes
        # a pixel, as the line length shows.
        check(pixmap_format == 2 and (bits_per_pixel == 32 or self.bytes_per_line == 4 * self.width),
              "unexpected screenshot format %r" % (h,))
        self.little = byte_order == 0
        self.shifts = [(m & -m).bit_length() - 1 for m in masks]
        self.pixels = xwd[header_size + 12 * ncolors:]
        # The picture fills the window as far as 4:3 allows, centred, with
        # its size rounded down to whole pixels as SDL does.
        self.scale = min(self.width / SCREEN_W, self.height / SCREEN_H)
        self.w = int(SCREEN_W * self.scale + 1e-9)
        self.h = int(SCREEN_H * self.scale + 1e-9)
        self.x0 = (self.width - self.w) // 2
        self.y0 = (self.height - self.h) // 2

    def rgb(self, px, py):
        o = py * self.bytes_per_line + px * 4
        v = int.from_bytes(self.pixels[o:o + 4], "little" if self.little else "big")
        return tuple((v >> s) & 0xFF for s in self.shifts)

    def at(self, x, y):
        """The palette index of the game's pixel x, y."""
        px = self.x0 + int((x + 0.5) * self.w / SCREEN_W)
        py = self.y0 + int((y + 0.5) * self.h / SCREEN_H)
        return self.nearest(self.rgb(px, py))

    def bars_black(self):
        """Whether everything around the picture is black."""
        outside = [(px, py) for px in range(0, self.width, 7) for py in range(0, self.y0, 3)]
        outside += [(px, py) for px in range(0, self.x0, 3) for py in range(0, self.height, 7)]
        return all(self.nearest(self.rgb(px, py)) == BLACK for px, py in outside)

    @staticmethod
    def nearest(c):
        if c not in Picture._nearest:
            Picture._nearest[c] = min(range(16), key=lambda i: sum((a - b) ** 2 for a, b in zip(c, PALETTE[i])))
        return Picture._nearest[c]

    def cell(self, col, row):
        return self.at(LEFT + col * CELL + CELL // 2, TOP + row * CELL + CELL // 2)

    def board(self):
        return [[self.cell(c, r) for c in range(COLS)] for r in range(ROWS)]

    def save(self, name):
        if not SHOTS:
            return
        os.makedirs(SHOTS, exist_ok=True)
        rows = b"".join(b"\0" + bytes(v for x in range(SCREEN_W) for v in PALETTE[self.at(x, y)])
                        for y in range(SCREEN_H))
        chunk = lambda kind, data: (struct.pack(">I", len(data)) + kind + data
                                    + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
        png = (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", SCREEN_W, SCREEN_H, 8, 2, 0, 0, 0))
               + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))
        with open(os.path.join(SHOTS, name), "wb") as f:
            f.write(png)


def check_field(pic):
    """The playfield's frame and grid where they belong: white lines between
    the cells (no cube covers them), a groove of two yellow and two cyan
    rings outside, and the background beyond."""
    for x in range(LEFT, RIGHT + 1, CELL):
        for y in range(TOP, BOTTOM):
            check(pic.at(x, y) == WHITE, "playfield not white at %d,%d" % (x, y))
    for y in range(TOP, BOTTOM + 1, CELL):
        for x in range(LEFT, RIGHT, 3):
            check(pic.at(x, y) == WHITE, "playfield not white at %d,%d" % (x, y))
    # Ring k lies k pixels outside the playfield: rings 1 and 2 yellow on top
    # and right and cyan below and left, rings 3 and 4 the other way round.
    for k, top_right, bottom_left in ((1, YELLOW, CYAN), (2, YELLOW, CYAN), (3, CYAN, YELLOW), (4, CYAN, YELLOW)):
        for x in range(LEFT + 5, RIGHT - 5, 7):
            check(pic.at(x, TOP - k) == top_right, "top ring %d at x %d" % (k, x))
            check(pic.at(x, BOTTOM + k) == bottom_left, "bottom ring %d at x %d" % (k, x))
        for y in range(TOP + 5, BOTTOM - 5, 7):
            check(pic.at(RIGHT + k, y) == top_right, "right ring %d at y %d" % (k, y))
            check(pic.at(LEFT - k, y) == bottom_left, "left ring %d at y %d" % (k, y))
    for y in range(TOP, BOTTOM, 11):
        check(pic.at(LEFT - 6, y) == BLACK and pic.at(RIGHT + 6, y) == BLACK, "background beside the frame at y %d" % y)


# ---- the program ----

class Game:
    """One run of cubefall in `folder`, its window found by its title."""

    def __init__(self, x, folder, audio_file=None, args=(), env_changes=None, home=None):
        """`home` holds the player's XDG folders (settings, data); a fresh one
        of the test's own when not given, so no test sees another's window
        settings."""
        self.x = x
        env = dict(x.env, SDL_VIDEODRIVER="x11")
        for v in ("SDL_AUDIODRIVER", "SDL_DISKAUDIOFILE", "WAYLAND_DISPLAY"):
            env.pop(v, None)
        if audio_file:
            # SDL's disk writer waits a whole number of milliseconds per block:
            # 42 for the game's 42.67 ms blocks would make a device whose clock
            # runs 1.6 % fast, far beyond any sound card's. 43 makes one that
            # runs a little slow, as a card's own clock may.
            env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio_file, SDL_DISKAUDIODELAY="43")
        self.logs = tempfile.mkdtemp(prefix="cubefall-logs-")
        self.home = home or os.path.join(self.logs, "home")
        env.update(HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                   XDG_DATA_HOME=os.path.join(self.home, ".local", "share"),
                   XDG_STATE_HOME=os.path.join(self.home, ".local", "state"))
        for k, v in (env_changes or {}).items():
            if v is None:
                env.pop(k, None)
            else:
                env[k] = v
        self.env = env
        self.out = open(os.path.join(self.logs, "stdout"), "w+")
        self.err = open(os.path.join(self.logs, "stderr"), "w+")
        self.proc = subprocess.Popen([CUBEFALL] + list(args), cwd=folder, env=env, stdout=self.out,
                                     stderr=self.err, stdin=subprocess.DEVNULL)
        try:
            self.window = wait_for("the cubefall window", self._find_window, 15)
        except BaseException:
            self.close()
            raise

    def _find_window(self):
        check(self.proc.poll() is None, "cubefall ended early with status %s: %s" % (self.proc.returncode, self.stderr()))
        found = run(["xdotool", "search", "--onlyvisible", "--name", "^cubefall( - replay)?$"], env=self.x.env)
        ids = found.stdout.split()
        return ids[0] if ids else None

    def grab(self):
        shot = subprocess.run(["xwd", "-silent", "-id", self.window], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=self.x.env)
        check(shot.returncode == 0, "xwd failed")
        return Picture(shot.stdout)

    def geometry(self):
        out = run(["xdotool", "getwindowgeometry", self.window], env=self.x.env).stdout
        m = re.search(r"Geometry: (\d+)x(\d+)", out)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def keys(self, *names):
        if names:
            run(["xdotool", "key", "--window", self.window] + list(names), env=self.x.env)

    def wait_exit(self, timeout=10):
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            raise Failure("cubefall did not end within %d s" % timeout)

    def stderr(self):
        self.err.flush()
        self.err.seek(0)
        return self.err.read()

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()
        self.out.close()
        self.err.close()
        shutil.rmtree(self.logs, ignore_errors=True)


# ---- reading the board ----

def piece_cells(board):
    """The falling piece while it is near the top: cells taken in rows 0 to 3
    (the tests keep the pile lower than that)."""
    return {(c, r): board[r][c] for r in range(4) for c in range(COLS) if board[r][c] != EMPTY}


def whole_upright_piece(pic):
    """The three cubes of a new piece standing in one column, or None."""
    board = pic.board()
    cells = piece_cells(board)
    cols = {c for c, _ in cells}
    rows = sorted(r for _, r in cells)
    if len(cells) == 3 and len(cols) == 1 and rows[2] - rows[0] == 2:
        return board, cells
    return None


def taken_cells(board):
    return {(c, r): board[r][c] for r in range(ROWS) for c in range(COLS) if board[r][c] != EMPTY}


def pile(board, piece):
    return [[EMPTY if (c, r) in piece else board[r][c] for c in range(COLS)] for r in range(ROWS)]


def cubes(board):
    return sum(v != EMPTY for row in board for v in row)


def heights(board):
    return [sum(board[r][c] != EMPTY for r in range(ROWS)) for c in range(COLS)]


def makes_line(board, new_cells):
    """Whether a line of three of one colour runs through one of the cells."""
    def colour(c, r):
        return board[r][c] if 0 <= c < COLS and 0 <= r < ROWS else None
    for (c, r) in new_cells:
        v = board[r][c]
        for dc, dr in ((1, 0), (0, 1), (1, 1), (1, -1)):
            for start in (-2, -1, 0):
                if all(colour(c + (start + i) * dc, r + (start + i) * dr) == v for i in range(3)):
                    return True
    return False


def plan_placement(settled, piece):
    """Where to drop an upright piece, and how often to cycle its colours, to
    line up three cubes soon: a placement that makes a line if there is one,
    else one that puts the most same-coloured cubes side by side."""
    col = next(iter(piece))[0]
    bottom_up = [piece[k] for k in sorted(piece, key=lambda k: -k[1])]
    h = heights(settled)
    best = None
    for turns in range(3):
        colours = bottom_up[turns:] + bottom_up[:turns]  # each Down moves every colour one cube down
        for target in range(COLS):
            if h[target] + 3 > 8:
                continue
            trial = [row[:] for row in settled]
            cells = [(target, ROWS - 1 - h[target] - i) for i in range(3)]
            for (c, r), v in zip(cells, colours):
                trial[r][c] = v
            pairs = sum(1 for (c, r) in cells for dc in (-1, 0, 1) for dr in (-1, 0, 1)
                        if (dc, dr) != (0, 0) and 0 <= c + dc < COLS and 0 <= r + dr < ROWS
                        and (c + dc, r + dr) not in cells and trial[r + dr][c + dc] == trial[r][c])
            score = (makes_line(trial, cells), pairs, -h[target], -abs(target - col))
            if best is None or score > best[0]:
                best = (score, turns, target)
    if best is None:  # the pile is high everywhere: the lowest column will do
        best = (None, 0, min(range(COLS), key=lambda c: h[c]))
    _, turns, target = best
    moves = ["Left"] * (col - target) + ["Right"] * (target - col)
    return ["Down"] * turns + moves + ["space"]


def play_until_cubes_vanish(game, first_keys=(), max_pieces=20):
    """Plays pieces until a landing takes cubes away; returns how many pieces
    it took. The next piece is in the playfield then, so the score is set."""
    settled_cubes = 0
    for n in range(max_pieces):
        board, piece = wait_for("a new piece", lambda: whole_upright_piece(game.grab()), 5)
        settled = pile(board, piece)
        if cubes(settled) < settled_cubes:
            return n
        settled_cubes = cubes(settled) + 3
        game.keys(*(list(first_keys) if n == 0 else []), *plan_placement(settled, piece))
        wait_for("the piece to drop", lambda: not piece_cells(game.grab().board()), 5)
    raise Failure("no cubes vanished in %d pieces" % max_pieces)


# ---- reading the sound ----

def read_samples(path):
    with open(path, "rb") as f:
        data = f.read()
    return struct.unpack("<%dh" % (len(data) // 2), data[:len(data) // 2 * 2])


def tones_in(samples):
    """Each run of samples at or above half the tone's level: (start s, length ms, Hz)."""
    tones, i, n = [], 0, len(samples)
    while i < n:
        if abs(samples[i]) < AMPLITUDE // 2:
            i += 1
            continue
        j, flips = i, 0
        while j < n and abs(samples[j]) >= AMPLITUDE // 2:
            if j > i and (samples[j] > 0) != (samples[j - 1] > 0):
                flips += 1
            j += 1
        length = (j - i) / RATE
        tones.append((i / RATE, length * 1000, flips / 2 / length))
        i = j
    return tones


def check_no_clicks(samples):
    """No jump bigger than the square wave's own edges, and the tone's size
    fades in and out instead of jumping."""
    fade_step = AMPLITUDE / (RATE / 1000) + 2  # the 1 ms fade
    for i in range(1, len(samples)):
        a, b = samples[i - 1], samples[i]
        if abs(b - a) > 2 * AMPLITUDE + 1 or abs(abs(b) - abs(a)) > fade_step:
            raise Failure("a click in the sound at %.4f s: %d then %d" % (i / RATE, a, b))


def run_cases(suite, cases, tools=("Xvfb", "xdotool", "xwd", "wmctrl", "openbox"), on_options=None):
    """The command line of a script of named end-to-end cases:
    --cubefall PATH --version VERSION [--shots DIR] [--OTHER VALUE ...] [CASE ...]
    (`on_options` gets every option, for a script's own). Each case, all of
    them when none is named, gets an X server of its own with a window
    manager and a fresh folder. Returns the exit status: 77 when a tool is
    missing, 1 when a case failed."""
    global CUBEFALL, VERSION, SHOTS
    args = sys.argv[1:]
    names = [a for a in args if a in cases] or list(cases)
    rest = [a for a in args if a not in cases]
    opts = dict(zip(rest[::2], rest[1::2]))
    CUBEFALL = os.path.abspath(opts["--cubefall"])
    VERSION = opts.get("--version")
    SHOTS = opts.get("--shots")
    if on_options:
        on_options(opts)
    missing = [t for t in tools if shutil.which(t) is None]
    if missing:
        print("skipped: missing " + ", ".join(missing))
        return 77
    failed = 0
    for name in names:
        with XServer(window_manager=True, size="1024x768") as x, tempfile.TemporaryDirectory() as folder:
            started = time.monotonic()
            try:
                cases[name](x, folder)
                print("passed: %s (%.1f s)" % (name, time.monotonic() - started))
            except Failure as e:
                failed += 1
                # The case's own line that failed, past this file's helpers.
                frames = [f for f in traceback.extract_tb(e.__traceback__) if f.filename != __file__]
                where = " (at %s:%d: %s)" % (os.path.basename(frames[-1].filename), frames[-1].lineno,
                                             frames[-1].line.strip()) if frames else ""
                print("FAILED: %s: %s%s" % (name, e, where))
    print("%s: %d passed, %d failed" % (suite, len(names) - failed, failed))
    return 1 if failed else 0


# ---- the tests ----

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
            return run([CUBEFALL] + args, cwd=folder, env=env, timeout=20)

        r = cubefall(["--help"])
        check(r.returncode == 0, "--help: status %d" % r.returncode)
        for word in ("Left", "Right", "Up", "Down", "Space", "Esc", "F11", "result.txt"):
            check(word in r.stdout, "--help does not mention %s:\n%s" % (word, r.stdout))
        r = cubefall(["--version"])
        check(r.returncode == 0 and r.stdout == "cubefall %s\n" % VERSION, "--version: %r" % r.stdout)

        for args in (["--bogus"], ["-h"], ["--help", "--version"], ["play"], [""]):
            r = cubefall(args)
            check(r.returncode == 2, "%r: status %d" % (args, r.returncode))
            check(r.stdout == "" and r.stderr.startswith("usage: cubefall") and "--replay FILE" in r.stderr,
                  "%r: printed %r / %r" % (args, r.stdout, r.stderr))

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
    with XServer(size="1024x768") as x, tempfile.TemporaryDirectory() as folder:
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
                """Sends keys, then waits for the piece to be `wanted`, allowing for one row of fall."""
                game.keys(*keys)

                def matches():
                    cells = now_piece()
                    return any(cells == {(c, r + dy): v for (c, r), v in wanted.items()} for dy in (0, 1)) and cells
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
                pic = wait_for("the letterboxed picture", lambda: _field_shown(game.grab()), 3)
                check(pic.x0 == 240 and pic.w == 1440 and pic.bars_black(), "the fullscreen picture is not letterboxed")
                pic.save("fullscreen.png")
                game.keys(*keys)
                wait_for("a window again after %s" % keys, lambda: game.geometry() == windowed, 5)
            # A tall window: black bars above and below the picture.
            run(["xdotool", "windowsize", game.window, "800", "900"], env=x.env)
            wait_for("the window resized", lambda: game.geometry() == (800, 900), 5)
            pic = wait_for("the picture letterboxed", lambda: _field_shown(game.grab()), 3)
            check(pic.y0 == 150 and pic.bars_black(), "the resized picture is not letterboxed")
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


def _field_shown(pic):
    try:
        check_field(pic)
        return pic
    except Failure:
        return None


def test_install():
    """What `cmake --install` puts on a desktop: the program, its menu entry, its AppStream file, its icons at
    every size and scalable, and its man page. (The Debian package is checked by scripts/check-package.sh.)"""
    sizes = (16, 32, 48, 64, 96, 128, 192, 256)
    with tempfile.TemporaryDirectory() as prefix:
        r = run(["cmake", "--install", BUILD, "--prefix", prefix])
        check(r.returncode == 0, "cmake --install failed: " + r.stderr)
        icons = ["share/icons/hicolor/%dx%d/apps/cubefall.png" % (size, size) for size in sizes]
        for path in ["bin/cubefall", "share/applications/cubefall.desktop",
                     "share/metainfo/org.example.cubefall.metainfo.xml", "share/icons/hicolor/scalable/apps/cubefall.svg",
                     "share/man/man6/cubefall.6.gz"] + icons:
            check(os.path.isfile(os.path.join(prefix, path)), "not installed: " + path)
        r = run([os.path.join(prefix, "bin/cubefall"), "--version"])
        check(r.stdout == "cubefall %s\n" % VERSION, "the installed program says %r" % r.stdout)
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
        with open(os.path.join(BUILD, "CMakeCache.txt")) as f:
            configured = [line.split("=", 1)[1].strip() for line in f if line.startswith("CMAKE_INSTALL_PREFIX:")]
        check(execs == ["Exec=%s/bin/cubefall --desktop" % configured[0]], "the desktop entry starts %r" % execs)
        r = run(["appstreamcli", "validate", "--no-net", "--pedantic",
                 os.path.join(prefix, "share/metainfo/org.example.cubefall.metainfo.xml")])
        check(r.returncode == 0, "the AppStream file: " + r.stdout + r.stderr)
        r = run(["man", "--warnings", "-l", os.path.join(prefix, "share/man/man6/cubefall.6.gz")],
                env=dict(os.environ, MANWIDTH="80", LC_ALL="C.UTF-8"))
        check(r.returncode == 0 and "--version" in r.stdout and r.stderr == "", "the man page: " + r.stderr)


TESTS = {"cli": test_cli, "play": test_play, "sound": test_sound, "sound_off": test_sound_off,
         "quit_requests": test_quit_requests, "install": test_install}


def main():
    global CUBEFALL, VERSION, BUILD, SHOTS
    parser = argparse.ArgumentParser()
    parser.add_argument("--cubefall", required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("--build")
    parser.add_argument("--shots")
    parser.add_argument("test", choices=sorted(TESTS))
    args = parser.parse_args()
    CUBEFALL, VERSION, BUILD, SHOTS = os.path.abspath(args.cubefall), args.version, args.build, args.shots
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
