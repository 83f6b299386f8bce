# SPDX-License-Identifier: GPL-2.0-or-later
"""The library of the end-to-end tests and the benchmarks: a virtual X
server, the cubefall program in it, its window read back as the game's
picture, keys sent as a keyboard sends them, the sound it wrote, and waits
that allow for a loaded machine. e2e.py and the *_test.py scripts hold the
cases; bench/run.py measures with the same pieces.

The sound is captured with SDL's disk audio driver. The program opens its
stream as signed 16-bit samples in the machine's byte order (little endian
here), one channel, 48000 per second, and the driver writes exactly those
samples to the file.
"""

import contextlib
import ctypes
import os
import re
import select
import shlex
import shutil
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
# The rows of the window's game over band, above the playfield (host_screens.h).
BAND_TOP, BAND_BOTTOM = 12, 44

# A desktop too low for twice the picture on which the first window is the
# picture's own size, 640x480 with a frame, and other windows have room
# beside it: screenshots stay quick, and the picture is a whole enlargement,
# read back through the palette exactly (a larger desktop would open the
# window as large as fits, blending edges).
SMALL_DESKTOP = "1024x528"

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


# How much longer a wait may take on a loaded machine, at the most: past
# that, something is wrong rather than slow.
MOST_PATIENCE = 4.0


def patience():
    """How many times longer than on an idle machine the program and the X
    server may take now: one more for each runnable process per core this
    test may run on (the last minute's load average), up to MOST_PATIENCE."""
    cores = len(os.sched_getaffinity(0)) if hasattr(os, "sched_getaffinity") else os.cpu_count() or 1
    return min(MOST_PATIENCE, 1.0 + os.getloadavg()[0] / cores)


def allowed(seconds):
    """`seconds` on an idle machine, stretched for the load there is now."""
    return seconds * patience()


def wait_for(what, probe, timeout, interval=0.02):
    """Polls `probe` until it returns something true, and returns that.
    `timeout` is what an idle machine needs; the wait is stretched by the
    load, and a failure names what was awaited (`what`, or what it returns
    then) and for how long."""
    factor = patience()
    end = time.monotonic() + timeout * factor
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > end:
            raise Failure("timed out after %.1f s (%.1f s stretched %.1f times for a load of %.1f) waiting for %s"
                          % (timeout * factor, timeout, factor, os.getloadavg()[0], what() if callable(what) else what))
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
        self.size = tuple(int(v) for v in size.split("x"))
        self.env = dict(os.environ, DISPLAY=self.display)
        self.has_window_manager = window_manager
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

    def keys_held(self):
        """The names of the keys the server holds down now (XQueryKeymap).
        A key whose release never reached the server stays down, and its
        auto-repeat types into whatever program comes next."""
        x11 = ctypes.CDLL("libX11.so.6")
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XQueryKeymap.argtypes = [ctypes.c_void_p, ctypes.c_char_p]
        x11.XkbKeycodeToKeysym.restype = ctypes.c_ulong
        x11.XkbKeycodeToKeysym.argtypes = [ctypes.c_void_p, ctypes.c_ubyte, ctypes.c_int, ctypes.c_int]
        x11.XKeysymToString.restype = ctypes.c_char_p
        x11.XKeysymToString.argtypes = [ctypes.c_ulong]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        display = x11.XOpenDisplay(self.display.encode())
        check(display, "cannot open %s to read its keyboard" % self.display)
        try:
            bits = ctypes.create_string_buffer(32)
            x11.XQueryKeymap(display, bits)
            held = []
            for code in range(8, 256):
                if bits.raw[code // 8] >> (code % 8) & 1:
                    name = x11.XKeysymToString(x11.XkbKeycodeToKeysym(display, code, 0, 0))
                    held.append("%s (key code %d)" % (name.decode() if name else "?", code))
            return held
        finally:
            x11.XCloseDisplay(display)

    def check_no_key_held(self, before):
        held = self.keys_held()
        check(not held, "before %s the X server holds %s down: a release went to a window that had gone"
              % (before, ", ".join(held)))

    @staticmethod
    def _ready_line(fd, timeout=15):
        line = b""
        end = time.monotonic() + allowed(timeout)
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
    palette indices: the letterbox and the enlargement are undone. `whole`:
    the window is fullscreen at the largest whole enlargement (the default)."""

    _nearest = {}

    def __init__(self, xwd, whole=False):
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
        if whole and int(self.scale) >= 2:
            self.scale = int(self.scale)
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
    # In the upper half of a hundred points the cubes are drawn mirrored
    # about the picture's last row while the frame stays as it was drawn:
    # each cube then sits two rows lower in its cell and covers the line
    # under it. The line just under a cell's top is white then, a cube's
    # colour when upright.
    board = pic.board()
    taken = [(c, r) for c in range(COLS) for r in range(ROWS) if board[r][c] != EMPTY]
    inverted = any(pic.at(LEFT + c * CELL + 3, TOP + r * CELL + 1) == WHITE for c, r in taken)
    for y in range(TOP, BOTTOM + 1, CELL):
        row = (y - TOP) // CELL
        for x in range(LEFT, RIGHT, 3):
            col = (x - LEFT) // CELL
            covered = inverted and row > 0 and board[row - 1][col] != EMPTY and x > LEFT + col * CELL
            check(covered or pic.at(x, y) == WHITE, "playfield not white at %d,%d" % (x, y))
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


def field_shown(pic):
    """The picture when the playfield is drawn in it whole, else None."""
    try:
        check_field(pic)
        return pic
    except Failure:
        return None


# ---- the words on the picture ----

_GLYPHS = None


def _glyphs():
    """The game's 8x8 font, read from its source, as a map from a glyph's
    eight columns (each a byte, the top row in bit 0) to its character."""
    global _GLYPHS
    if _GLYPHS is None:
        source = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "src", "screen", "platform",
                              "font8x8.cpp")
        with open(source) as f:
            text = f.read()
        _GLYPHS = {}
        for m in re.finditer(r"\{'(\\.|.)',\s*\{((?:\s*\"[.#]{8}\",?){8})\s*\}\}", text):
            ch = m.group(1)[-1]
            rows = re.findall(r'"([.#]{8})"', m.group(2))
            columns = tuple(sum(1 << r for r in range(8) if rows[r][c] == "#") for c in range(8))
            if any(columns):
                _GLYPHS[columns] = ch
        check(len(_GLYPHS) > 90, "only %d glyphs read from %s" % (len(_GLYPHS), source))
    return _GLYPHS


def screen_text(pic, colour):
    """The words drawn in `colour` in the game's font at its own size, each
    run of letters (with single spaces) as a string, top to bottom."""
    glyphs = _glyphs()
    on = [[pic.at(x, y) == colour for x in range(SCREEN_W)] for y in range(SCREEN_H)]
    found = []
    for y in range(SCREEN_H - 7):
        if not any(any(row) for row in on[y:y + 8]):
            continue
        columns = [sum(1 << r for r in range(8) if on[y + r][x]) for x in range(SCREEN_W)]
        x, run, gap = 0, "", 0
        while x <= SCREEN_W - 8:
            ch = glyphs.get(tuple(columns[x:x + 8])) if columns[x] or any(columns[x:x + 8]) else None
            if ch is not None:
                run += (" " if run and gap == 8 else "") + ch
                x, gap = x + 8, 0
                continue
            gap += 1
            if run and gap > 8:
                found.append(run)
                run = ""
            x += 1
        if run:
            found.append(run)
    return found


# ---- the program ----

class Window:
    """A program's window on the X server `x`: its picture, title and size,
    and keys sent to it. `window` is set once the window is found."""

    x = None
    window = None
    fullscreen_fill = False  # the settings ask fullscreen to fill the screen

    def grab(self):
        """The window's picture. A window that is being mapped again (after
        minimising, say) cannot be read for a moment: that is waited out."""
        def shot():
            r = subprocess.run(["xwd", "-silent", "-id", self.window], stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, env=self.x.env)
            shot.error = r.stderr.decode(errors="replace").strip()
            return r.stdout if r.returncode == 0 else None
        xwd = wait_for(lambda: "xwd to read the window (%s)" % shot.error, shot, 1, interval=0.01)
        size = struct.unpack(">25I", xwd[:100])[4:6]
        return Picture(xwd, whole=not self.fullscreen_fill and tuple(size) == self.x.size)

    def title(self):
        return run(["xdotool", "getwindowname", self.window], env=self.x.env).stdout.strip()

    def geometry(self):
        out = run(["xdotool", "getwindowgeometry", self.window], env=self.x.env).stdout
        m = re.search(r"Geometry: (\d+)x(\d+)", out)
        return (int(m.group(1)), int(m.group(2))) if m else None

    def focus(self):
        """Gives the window the keyboard, as a player's click does, and waits
        until the server says it has it."""
        steps = [["windowactivate", "--sync"]] if self.x.has_window_manager else []
        for step in steps + [["windowfocus", "--sync"]]:
            try:
                r = run(["xdotool"] + step + [self.window], env=self.x.env, timeout=allowed(5))
            except subprocess.TimeoutExpired:
                raise Failure("timed out after %.1f s waiting for the window to take the focus (xdotool %s)"
                              % (allowed(5), step[0]))
            check(r.returncode == 0, "xdotool %s: %s" % (step[0], r.stderr.strip()))

    def keys(self, *names):
        """Presses and releases each key on the focused window through XTEST,
        as a keyboard does. (Keys sent to a window with XSendEvent would leave
        the release of a quit key to a window that is gone: the server would
        hold the key down, and its auto-repeat would reach the next program.)"""
        if names:
            self.focus()
            r = run(["xdotool", "key"] + list(names), env=self.x.env)
            check(r.returncode == 0, "xdotool key %s: %s" % (" ".join(names), r.stderr.strip()))


class Game(Window):
    """One run of cubefall in `folder`, its window found by its title."""

    def __init__(self, x, folder, audio_file=None, args=(), env_changes=None, home=None):
        """`home` holds the player's XDG folders (settings, data); a fresh one
        of the test's own when not given, so no test sees another's window
        settings."""
        x.check_no_key_held("starting cubefall")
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

    def wait_exit(self, timeout=10):
        limit = allowed(timeout)
        try:
            return self.proc.wait(limit)
        except subprocess.TimeoutExpired:
            raise Failure("timed out after %.1f s waiting for cubefall to end" % limit)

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


def landed(board, before):
    """Whether the piece that was falling on `before` rests on the pile in
    `board`: every cube of `before` now lies below the top four rows, and
    every column there stands on the floor without a gap (a piece still
    falling hangs over one)."""
    if sum(v != EMPTY for row in board[4:] for v in row) != cubes(before):
        return False
    for c in range(COLS):
        column = [board[r][c] != EMPTY for r in range(4, ROWS)]
        if any(column[i] and not column[i + 1] for i in range(len(column) - 1)):
            return False
    return True


def wait_for_landing(grab, before, timeout=5):
    """Waits, after a drop, until the piece that was near the top on `before`
    has come down, and returns the board then. A piece dropped near the end of
    its row's second rests on the pile for a moment only before the next one
    enters, too short for a screenshot to be sure of it, so the count of cubes
    tells as well: it changes only when the next piece comes in or cubes
    vanish, never while a piece falls, moves, turns or changes colour."""
    total = cubes(before)

    def came_down():
        board = grab().board()
        return board if landed(board, before) or cubes(board) != total else None
    return wait_for("the piece to come down onto the pile", came_down, timeout)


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
        wait_for_landing(game.grab, board)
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


def run_cases(suite, cases, tools=("Xvfb", "xdotool", "xwd", "wmctrl", "openbox"), on_options=None, size=SMALL_DESKTOP):
    """The command line of a script of named end-to-end cases:
    --cubefall PATH --version VERSION [--shots DIR] [--OTHER VALUE ...] [CASE ...]
    (`on_options` gets every option, for a script's own). Each case, all of
    them when none is named, gets an X server of its own (a desktop of
    `size`) with a window manager and a fresh folder; with `size` None, a
    fresh folder alone (the case starts the desktops it needs). Returns the
    exit status: 77 when a tool is missing, 1 when a case failed."""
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
        with contextlib.ExitStack() as scope:
            folder = scope.enter_context(tempfile.TemporaryDirectory())
            x = scope.enter_context(XServer(window_manager=True, size=size)) if size else None
            started = time.monotonic()
            try:
                cases[name](x, folder) if x else cases[name](folder)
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
