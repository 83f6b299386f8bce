#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""make bench: the game's timing, latency, cost and memory, measured, and one
table of every figure with its target and whether it holds.

usage: run.py --build DIR [--runs N] [--json FILE]

In-process figures come from cubefall-micro-bench (Google Benchmark):
headless games, one poll, one present. Whole-process figures come from the
real programs in a virtual X server (Xvfb) with SDL's disk audio driver:
cubefall itself at level 0, and cubefall-bench-window (the same window host
with a prepared score) at level 4; both write CUBEFALL_TRACE, which times
every change of the picture, every key and every present on the monotonic
clock. CPU is the processes' own run time (/proc/PID/task/*/schedstat) over
a window of play without keys; each CPU figure is the median of --runs runs.
"""

import argparse
import json
import os
import random
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))
import e2e_lib as e2e  # noqa: E402  (the virtual X server, screenshots, the sound's analysis)

SOUND_GAME = "seed 10\nscore 401\n" + "".join(
    "cell %d %d %d\n" % (c, r, 1 + c % 2 + 2 * (r % 2)) for r in range(7, 14) for c in range(7))
LEVEL4_GAME = "seed 3\nscore 401\n"


# ---- measuring a running program ----

def run_ns(pid):
    """CPU time the process has run, all its threads, in ns."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/schedstat" % (pid, task)) as f:
                total += int(f.read().split()[0])
        except OSError:
            pass
    return total


def status_kb(pid, key):
    with open("/proc/%d/status" % pid) as f:
        for line in f:
            if line.startswith(key + ":"):
                return int(line.split()[1])
    return 0


def switches(pid):
    """Context switches of all the process's threads so far: each time one
    went to sleep or was put off the core, so about its wake-ups."""
    total = 0
    for task in os.listdir("/proc/%d/task" % pid):
        try:
            with open("/proc/%d/task/%s/status" % (pid, task)) as f:
                total += sum(int(line.split()[1]) for line in f if "ctxt_switches:" in line)
        except OSError:
            pass
    return total


def idle_cost(pid, seconds):
    """A resting process's share of a core and its wake-ups a second over the
    next `seconds`."""
    run0, sw0, t0 = run_ns(pid), switches(pid), time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - t0
    return 100.0 * (run_ns(pid) - run0) / 1e9 / wall, (switches(pid) - sw0) / wall


def cpu_percent(pids, seconds):
    """Each process's share of one core over the next `seconds`."""
    before = [run_ns(p) for p in pids]
    start = time.monotonic()
    time.sleep(seconds)
    wall = time.monotonic() - start
    return [100.0 * (run_ns(p) - b) / 1e9 / wall for p, b in zip(pids, before)]


def quantile(values, q):
    v = sorted(values)
    if not v:
        return float("nan")
    return v[min(len(v) - 1, int(q * len(v)))]


class BusyLoad:
    """`count` busy loops pinned to the cores `cpus` (taskset), as a loaded
    machine: what a program started with `pinned()` shares them with. They
    end with the block, and each ends itself after `limit` seconds in any
    case, so that an interrupted run leaves none behind."""

    def __init__(self, count, cpus, limit=300):
        self.cpus = ",".join(str(c) for c in cpus)
        self.count, self.limit, self.procs = count, limit, []

    def pinned(self, args):
        return ["taskset", "-c", self.cpus] + list(args)

    def __enter__(self):
        for _ in range(self.count):
            loop = "import time\nend = time.monotonic() + %d\nwhile time.monotonic() < end: pass" % self.limit
            self.procs.append(subprocess.Popen(self.pinned([sys.executable, "-c", loop]), stdin=subprocess.DEVNULL,
                                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        return self

    def __exit__(self, *exc):
        for p in self.procs:
            p.kill()
        for p in self.procs:
            p.wait()


def load_cores(n=4):
    """The cores a loaded run is pinned to: the last `n` this process may use."""
    return sorted(os.sched_getaffinity(0))[-n:]


class Trace:
    def __init__(self, path):
        self.path = path

    def events(self):
        with open(self.path) as f:
            return [line.split() for line in f if line.strip()]


class Program:
    """A window program of the game in the X server `x`, writing a trace."""

    def __init__(self, x, args, folder, audio=None, env=None):
        self.x = x
        self.trace = Trace(os.path.join(folder, "trace.txt"))
        e = dict(x.env, SDL_VIDEODRIVER="x11", CUBEFALL_TRACE=self.trace.path)
        e.pop("WAYLAND_DISPLAY", None)
        # 43 ms a block, as in the end-to-end tests: SDL's default of 42 for
        # the game's 42.67 ms blocks makes a device 1.6 % fast, whose stream
        # the speaker must put back every 0.6 s of sound.
        e.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=audio or os.path.join(folder, "sound.raw"),
                 SDL_DISKAUDIODELAY="43")
        if env:
            e.update(env)
        self.launched = time.monotonic()
        self.proc = subprocess.Popen(args, cwd=folder, env=e, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.window = e2e.wait_for("the game's window", self._window, 15)

    def _window(self):
        if self.proc.poll() is not None:
            raise e2e.Failure("the game ended early with status %s" % self.proc.returncode)
        ids = e2e.run(["xdotool", "search", "--onlyvisible", "--name", "^cubefall$"], env=self.x.env).stdout.split()
        return ids[0] if ids else None

    def keys(self, *names):
        e2e.run(["xdotool", "key", "--window", self.window] + list(names), env=self.x.env)

    def grab(self):
        shot = subprocess.run(["xwd", "-silent", "-id", self.window], stdout=subprocess.PIPE,
                              stderr=subprocess.DEVNULL, env=self.x.env)
        return e2e.Picture(shot.stdout)

    def first_present(self):
        """When the first present of one of the game's pictures ended (not
        of the empty picture before it)."""
        def done():
            for ev in self.trace.events():
                if ev[0] == "present" and int(ev[3]) > 0:
                    return int(ev[2]) / 1e9
            return None
        return e2e.wait_for("the first picture", done, 10)

    def pause_ms(self):
        """The game's poll pause now, from its last fall step."""
        for ev in reversed(self.trace.events()):
            if ev[0] == "frame" and int(ev[3]) == 100:
                return int(ev[4]) // 100
        return None

    def quit(self):
        if self.proc.poll() is None:
            self.proc.terminate()
        try:
            self.proc.wait(15)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()


# ---- what a trace says ----

def fall_periods(events, pause):
    """The time between two fall steps: the picture changes after exactly a
    hundred pauses of `pause` ms and nothing in between. As the game makes
    it (frame) and as the window shows it (present), with the game's own
    drawing time between the pauses."""
    frames, presents = [], []
    for ev in events:
        if ev[0] == "frame":
            frames.append((int(ev[1]), int(ev[2]), int(ev[3]), int(ev[4]), int(ev[5])))
        elif ev[0] == "present":
            presents.append((int(ev[2]), int(ev[3])))

    def shown(number):
        return next((end for end, n in presents if n >= number), None)

    made, seen, busy = [], [], []
    for prev, cur in zip(frames, frames[1:]):
        t, n, pauses, ms, busy_us = cur
        if pauses != 100 or ms != 100 * pause:
            continue
        made.append((t - prev[0]) / 1e6)
        busy.append(busy_us / 1000)
        a, b = shown(prev[1]), shown(n)
        if a is not None and b is not None:
            seen.append((b - a) / 1e6)
    return made, seen, busy


def key_latencies(events, since_ns=0):
    """From a key's arrival at the window to the end of the present that shows
    its effect: the key reaches the game's buffer, the game acts on it in the
    same poll and the picture changes before the next pause (a key that
    changed nothing, such as a move against the wall, has no such picture)."""
    out, lost = [], 0
    pending = None  # the key's arrival
    taken = None  # (pauses since the last frame) when the game got it
    waiting_frame = None
    presents = [(int(ev[2]), int(ev[3])) for ev in events if ev[0] == "present"]
    for ev in events:
        kind = ev[0]
        if kind == "key":
            if int(ev[1]) < since_ns:
                continue
            if pending is not None or taken is not None:
                lost += 1
            pending, taken = int(ev[1]), None
        elif kind == "keys" and pending is not None:
            taken = int(ev[3])
        elif kind == "frame" and taken is not None:
            if int(ev[3]) == taken:
                waiting_frame = int(ev[2])
                end = next((e for e, n in presents if n >= waiting_frame), None)
                if end is not None:
                    out.append((end - pending) / 1e6)
            else:
                lost += 1
            pending = taken = None
    return out, lost


# ---- the parts of the run ----

def micro(build, game, display_env, out):
    path = os.path.join(build, "bench", "cubefall-micro-bench")
    r = subprocess.run([path, game, "--benchmark_format=json", "--benchmark_repetitions=5"],
                       stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=display_env)
    if r.returncode != 0:
        raise e2e.Failure("cubefall-micro-bench failed: " + r.stderr[-2000:])
    data = json.loads(r.stdout)
    out["micro"] = {}
    runs = {}
    for b in data["benchmarks"]:
        if b.get("run_type") == "iteration":
            runs.setdefault(b["run_name"], []).append(b)
        elif b.get("aggregate_name") == "median":
            out["micro"][b["run_name"]] = b
    # The spread of the repetitions, for the figures the load moves most.
    for name, bs in runs.items():
        if name in out["micro"] and "pieces_per_s" in bs[0]:
            values = [b["pieces_per_s"] for b in bs]
            out["micro"][name]["range"] = (min(values), max(values))
    return out["micro"]


def sim_runs(build, game, runs):
    """cubefall-sim replaying the game: its wall time, and its peak memory as
    GNU time reports it (a child of this Python would count Python's own
    pages until it execs)."""
    sim = os.path.join(build, "cubefall-sim")
    walls, peaks = [], []
    with tempfile.TemporaryDirectory() as folder:
        for _ in range(runs):
            if os.path.exists(os.path.join(folder, "result.txt")):
                os.remove(os.path.join(folder, "result.txt"))
            start = time.monotonic()
            r = subprocess.run(["/usr/bin/time", "-f", "%M", sim, game], cwd=folder, stdout=subprocess.PIPE,
                               stderr=subprocess.PIPE, text=True)
            walls.append(time.monotonic() - start)
            peaks.append(int(r.stderr.split()[-1]))
    return walls, peaks, r.stdout


def reach_level4(p):
    """The first pieces each take the pause 2 ms closer to level 4's; dropped
    at once, they pass in a moment."""
    for _ in range(4):
        time.sleep(0.3)
        p.keys("space")
    e2e.wait_for("level 4", lambda: p.pause_ms() == 2, 10)


def play_level(x, args, runs, cpu_seconds, level4, log):
    """Runs of one level: CPU while nothing is pressed (and the X server's),
    the fall steps, then keys for latency; peak memory at the end. A game at
    level 4 left alone fills up within half a minute, so there the keys get a
    game of their own, and the CPU window counts only while pieces fall."""
    result = {"cpu": [], "xcpu": [], "made": [], "seen": [], "busy": [], "latency": [], "lost": 0, "rss": [],
              "threads": [], "path": None, "idle_windows": 0}
    pause = 2 if level4 else 10
    for run in range(runs):
        for part in (("cpu", "keys") if level4 else ("cpu+keys",)):
            with tempfile.TemporaryDirectory() as folder:
                p = Program(x, args, folder)
                try:
                    if level4:
                        reach_level4(p)
                    time.sleep(1.5)
                    note = ""
                    if "cpu" in part:
                        t0 = time.monotonic()
                        cpu, xcpu = cpu_percent([p.proc.pid, x.server.pid], cpu_seconds)
                        t1 = time.monotonic()
                        steps = sum(1 for ev in p.trace.events() if ev[0] == "frame" and int(ev[3]) == 100
                                    and t0 <= int(ev[1]) / 1e9 <= t1)
                        if steps >= 0.8 * (t1 - t0) * 1000 / (100 * pause):
                            result["cpu"].append(cpu)
                            result["xcpu"].append(xcpu)
                            note = "cpu %.2f %%, X server %.2f %%, " % (cpu, xcpu)
                        else:
                            result["idle_windows"] += 1
                            note = "the game stopped during the CPU window (%d fall steps), " % steps
                    keys_from = float("inf")
                    if "keys" in part:
                        # Down recolours the piece, always in place.
                        keys_from = time.monotonic()
                        rng = random.Random(run)
                        for _ in range(25):
                            time.sleep(rng.uniform(0.25, 0.45))
                            p.keys("Down")
                        time.sleep(0.5)
                    result["rss"].append(status_kb(p.proc.pid, "VmHWM"))
                    result["threads"].append(status_kb(p.proc.pid, "Threads"))
                    events = p.trace.events()
                    result["path"] = next((" ".join(ev[1:]) for ev in events if ev[0] == "path"), None)
                    made, seen, busy = fall_periods(events, pause)
                    lat, lost = key_latencies(events, keys_from * 1e9)
                    result["made"] += made
                    result["seen"] += seen
                    result["busy"] += busy
                    result["latency"] += lat
                    result["lost"] += lost
                    log("  run %d (%s): %s%d fall steps, %d keys shown" % (run + 1, part, note, len(made), len(lat)))
                finally:
                    p.quit()
    return result


def loaded_fall(x, args, load, seconds):
    """Level 0's fall steps while `load` keeps the game's cores busy."""
    with tempfile.TemporaryDirectory() as folder:
        p = Program(x, load.pinned(args), folder)
        try:
            time.sleep(seconds)
            made, seen, _ = fall_periods(p.trace.events(), 10)
        finally:
            p.quit()
    return made, seen


def hidden_cpu(x, args, seconds):
    """CPU with the window unmapped (hidden), and how many presents it made meanwhile."""
    with tempfile.TemporaryDirectory() as folder:
        p = Program(x, args, folder)
        try:
            time.sleep(1)
            e2e.run(["xdotool", "windowunmap", p.window], env=x.env)
            time.sleep(1)
            t0 = time.monotonic()
            cpu = cpu_percent([p.proc.pid], seconds)[0]
            t1 = time.monotonic()
            presents = sum(1 for ev in p.trace.events() if ev[0] == "present" and t0 <= int(ev[1]) / 1e9 <= t1)
            return cpu, presents
        finally:
            p.quit()


def floor_program(x, build, picture_path, seconds, mode):
    """cubefall-bench-floor in `mode` (None, "--default" or "--wait"),
    started; returns it and the monotonic time of its first present."""
    args = [os.path.join(build, "bench", "cubefall-bench-floor")] + ([mode] if mode else [])
    env = dict(x.env, SDL_VIDEODRIVER="x11")
    launched = time.monotonic()
    p = subprocess.Popen(args + [picture_path, str(seconds)], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    first = int(p.stdout.readline().split()[1]) / 1e9
    return p, launched, first


def first_pictures(x, build, picture_path, runs):
    """The first picture of cubefall and of a bare SDL2 window that presents
    once, started in turns (so that the machine's state changes both alike):
    ms from exec to the end of the first present of each, and how many
    presents cubefall made before its first fall step (at level 0, 1 s in)."""
    game, bare, presents = [], [], []
    for i in range(2 * runs):
        if i % 2 == 0:
            with tempfile.TemporaryDirectory() as folder:
                p = Program(x, [os.path.join(build, "cubefall")], folder)
                try:
                    game.append((p.first_present() - p.launched) * 1000)
                    time.sleep(max(0.0, p.launched + 0.6 - time.monotonic()))
                    presents.append(sum(1 for ev in p.trace.events() if ev[0] == "present"))
                finally:
                    p.quit()
        else:
            p, launched, first = floor_program(x, build, picture_path, 2, "--wait")
            bare.append((first - launched) * 1000)
            p.terminate()
            p.wait()
    return game, bare, presents


def paused_cost(x, build, picture_path, seconds):
    """A paused cubefall (its sound device open) and a program that only
    waits for its window's events: each one's CPU and wake-ups a second."""
    with tempfile.TemporaryDirectory() as folder:
        p = Program(x, [os.path.join(build, "cubefall")], folder)
        try:
            e2e.wait_for("the sound device to open", lambda: any(ev[0] == "audio" for ev in p.trace.events()), 10)
            time.sleep(1)
            p.keys("Pause")
            time.sleep(1)  # the tone's fade and the device stopping
            game = idle_cost(p.proc.pid, seconds)
            p.keys("Pause")
            time.sleep(1)
            playing = idle_cost(p.proc.pid, 3)
        finally:
            p.quit()
    floor, _, _ = floor_program(x, build, picture_path, seconds + 3, "--wait")
    try:
        time.sleep(1)
        waiting = idle_cost(floor.pid, seconds)
    finally:
        floor.terminate()
        floor.wait()
    return game, waiting, playing


def start_up(x, args, runs, env=None):
    times, rss = [], []
    for _ in range(runs):
        with tempfile.TemporaryDirectory() as folder:
            p = Program(x, args, folder, env=env)
            try:
                times.append((p.first_present() - p.launched) * 1000)
                rss.append(status_kb(p.proc.pid, "VmHWM"))
            finally:
                p.quit()
    return times, rss


def picture_of_game(x, build):
    """A screen of the game, as palette indices, for the floor program."""
    with tempfile.TemporaryDirectory() as folder:
        p = Program(x, [os.path.join(build, "cubefall")], folder)
        try:
            time.sleep(1.5)
            pic = p.grab()
        finally:
            p.quit()
    return bytes(pic.at(xx, yy) for yy in range(e2e.SCREEN_H) for xx in range(e2e.SCREEN_W))


def floor_cpu(x, build, picture_path, seconds, sdl_default=False):
    args = [os.path.join(build, "bench", "cubefall-bench-floor")] + (["--default"] if sdl_default else [])
    env = dict(x.env, SDL_VIDEODRIVER="x11")
    launched = time.monotonic()
    p = subprocess.Popen(args + [picture_path, str(seconds + 3)], env=env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, text=True)
    try:
        first = int(p.stdout.readline().split()[1]) / 1e9
        time.sleep(1)
        cpu, xcpu = cpu_percent([p.pid, x.server.pid], seconds)
        rss = status_kb(p.pid, "VmHWM")
    finally:
        p.terminate()
        p.wait()
    return cpu, xcpu, rss, (first - launched) * 1000


def pauses_cpu(build, ms, seconds):
    p = subprocess.Popen([os.path.join(build, "bench", "cubefall-bench-pauses"), str(ms), str(seconds + 2)])
    try:
        time.sleep(1)
        return cpu_percent([p.pid], seconds)[0]
    finally:
        p.wait()


def asked_tones(build, script):
    """The tones the game asks for in this game, from cubefall-sim, with those
    that follow one another without a gap at one pitch joined, as they sound."""
    with tempfile.TemporaryDirectory() as folder:
        out = subprocess.run([os.path.join(build, "cubefall-sim"), "-"], input=script, cwd=folder,
                             stdout=subprocess.PIPE, text=True).stdout.splitlines()
    tones = [tuple(int(v) for v in line.split()) for line in out[out.index("tones") + 1:]]
    joined = []
    for start, hz, ms in tones:
        if joined and joined[-1][1] == hz and joined[-1][0] + joined[-1][2] == start:
            joined[-1] = (joined[-1][0], hz, joined[-1][2] + ms)
        else:
            joined.append((start, hz, ms))
    return joined, int(next(line.split()[1] for line in out if line.startswith("time ")))


def sound(x, build, pin=lambda args: args):
    harness = os.path.join(build, "bench", "cubefall-bench-window")
    want, over_ms = asked_tones(build, SOUND_GAME)
    with tempfile.TemporaryDirectory() as folder:
        script = os.path.join(folder, "game.txt")
        with open(script, "w") as f:
            f.write(SOUND_GAME)
        audio = os.path.join(folder, "sound.raw")
        p = Program(x, pin([harness, script]), folder, audio=audio)
        try:
            time.sleep(over_ms / 1000 + 2)  # the game is over and waits for a key
            p.proc.send_signal(15)  # like Esc: the record, its fanfare, the end
            p.proc.wait(15)
        finally:
            p.quit()
        samples = e2e.read_samples(audio)
    heard = [(t * 1000, ms, hz) for t, ms, hz in e2e.tones_in(samples)]
    try:
        e2e.check_no_clicks(samples)
        clicks = None
    except e2e.Failure as f:
        clicks = str(f)
    pairs = list(zip(want, heard))
    errors = [abs(h[1] - w[2]) for w, h in pairs]
    pitch_ok = all(abs(h[2] - w[1]) < w[1] * 0.02 for w, h in pairs)
    fanfare_w, fanfare_h = want[-4:], heard[-4:]
    gaps = [abs((h2[0] - h1[0] - h1[1]) - (w2[0] - w1[0] - w1[2]))
            for (w1, w2), (h1, h2) in zip(zip(fanfare_w, fanfare_w[1:]), zip(fanfare_h, fanfare_h[1:]))]
    return {"want": want, "heard": heard, "errors": errors, "gaps": gaps, "pitch_ok": pitch_ok,
            "count_ok": len(want) == len(heard), "clicks": clicks}


# ---- the table ----

class Table:
    def __init__(self):
        self.rows = []

    def add(self, figure, value, target, holds):
        self.rows.append((figure, value, target, "yes" if holds is True else "no" if holds is False else "-"))

    def show(self):
        widths = [max(len(r[i]) for r in self.rows + [("figure", "measured", "target", "holds")]) for i in range(4)]
        line = lambda r: "| " + " | ".join(c.ljust(w) for c, w in zip(r, widths)) + " |"
        print(line(("figure", "measured", "target", "holds")))
        print("|" + "|".join("-" * (w + 2) for w in widths) + "|")
        for r in self.rows:
            print(line(r))


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--cpu-seconds", type=float, default=20)
    parser.add_argument("--game", default=os.path.join(ROOT, "bench", "games", "ten_minutes.txt"))
    parser.add_argument("--json")
    args = parser.parse_args()
    build = os.path.abspath(args.build)
    game = os.path.abspath(args.game)
    cubefall = [os.path.join(build, "cubefall")]
    harness = os.path.join(build, "bench", "cubefall-bench-window")
    log = lambda s: print(s, file=sys.stderr, flush=True)
    out = {"load_before": os.getloadavg(), "cores": os.cpu_count()}
    t = Table()

    with e2e.XServer() as x, tempfile.TemporaryDirectory() as work:
        level4_script = os.path.join(work, "level4.txt")
        with open(level4_script, "w") as f:
            f.write(LEVEL4_GAME)

        log("in-process benchmarks ...")
        m = micro(build, game, dict(x.env, SDL_VIDEODRIVER="x11"), out)
        log("cubefall-sim of the ten-minute game ...")
        walls, peaks, report = sim_runs(build, game, 7)
        log("level 0, the cubefall program ...")
        l0 = play_level(x, cubefall, args.runs, args.cpu_seconds, False, log)
        log("level 4, the window host with a prepared score ...")
        l4 = play_level(x, [harness, level4_script], args.runs, min(args.cpu_seconds, 15), True, log)
        log("level 4, the renderer forced (OpenGL on llvmpipe: a present costs more than a pause) ...")
        l4gl = play_level(x, [harness, "--path", "renderer", level4_script], 1, 8, True, log)
        log("the choice made when OpenGL is asked ...")
        with tempfile.TemporaryDirectory() as folder:
            p = Program(x, [harness, "--path", "probe", level4_script], folder)
            time.sleep(0.5)
            probe = next((" ".join(ev[1:]) for ev in p.trace.events() if ev[0] == "path"), "?")
            p.quit()
        log("hidden window ...")
        hidden0, hidden_presents = hidden_cpu(x, cubefall, 10)
        log("floors ...")
        picture = os.path.join(work, "picture.raw")
        with open(picture, "wb") as f:
            f.write(picture_of_game(x, build))
        floor = [floor_cpu(x, build, picture, args.cpu_seconds) for _ in range(args.runs)]
        floor_gl = floor_cpu(x, build, picture, 5, sdl_default=True)
        pauses10 = [pauses_cpu(build, 10, 10) for _ in range(args.runs)]
        pauses2 = [pauses_cpu(build, 2, 10) for _ in range(args.runs)]
        log("first pictures, cubefall and a bare SDL2 window in turns ...")
        firsts, bare_firsts, start_presents = first_pictures(x, build, picture, 12)
        log("a paused game and a program that only waits for events ...")
        paused, waiting, unpaused = paused_cost(x, build, picture, 10)
        log("start-up ...")
        starts, start_rss = start_up(x, cubefall, 5)
        # The machine's own sound driver (an empty name lets SDL choose):
        # the window must not wait for the sound card to open.
        starts_card, _ = start_up(x, cubefall, 5, env={"SDL_AUDIODRIVER": ""})
        starts_gl, rss_gl = start_up(x, [harness, "--path", "renderer", level4_script], 3)
        log("sound ...")
        snd = sound(x, build)
        cores = load_cores()
        log("a loaded machine: %d busy loops on cores %s beside the game ..." % (2 * len(cores), cores))
        with BusyLoad(2 * len(cores), cores) as load:
            loaded_made, loaded_seen = [], []
            for _ in range(args.runs):
                made, seen = loaded_fall(x, cubefall, load, 12)
                loaded_made += made
                loaded_seen += seen
            snd_loaded = [sound(x, build, load.pinned) for _ in range(args.runs)]
    out["load_after"] = os.getloadavg()

    med = statistics.median
    # 1. fall period
    for name, r, pause in (("level 0 (DELAY_T 10)", l0, 10), ("level 4 (DELAY_T 2)", l4, 2),
                           ("level 4, GL renderer forced", l4gl, 2)):
        want = 100 * pause + med(r["busy"]) if r["busy"] else 100 * pause
        for what, values in (("made", r["made"]), ("shown", r["seen"])):
            if not values:
                t.add("fall period %s, %s" % (name, what), "no fall steps", "", False)
                continue
            m50, m99 = med(values), quantile(values, 0.99)
            e50, e99 = abs(m50 / want - 1) * 100, abs(m99 / want - 1) * 100
            # With OpenGL forced, the presents' own 15 ms jitter shows in
            # when a step is seen; what it must not do is slow the game.
            judged = not (r is l4gl and what == "shown")
            t.add("fall period %s, %s: median / p99 (n=%d)" % (name, what, len(values)),
                  "%.2f / %.2f ms (%+.2f %% / %+.2f %%)" % (m50, m99, (m50 / want - 1) * 100, (m99 / want - 1) * 100),
                  "%.2f ms +-1 %% / +-3 %%" % want if judged else "(comparison)",
                  (e50 <= 1 and e99 <= 3) if judged else None)
    # 2. key to screen
    for name, r, pause in (("level 0", l0, 10), ("level 4", l4, 2)):
        lat = r["latency"]
        if not lat:
            t.add("key to screen, %s" % name, "no keys seen", "", False)
            continue
        p50, p99 = med(lat), quantile(lat, 0.99)
        t.add("key to screen, %s: p50 / p99 (n=%d, %d without effect)" % (name, len(lat), r["lost"]),
              "%.1f / %.1f ms" % (p50, p99),
              "<= %.0f / <= %.0f ms" % (pause / 2 + 9, pause + 17), p50 <= pause / 2 + 9 and p99 <= pause + 17)
    # 3. CPU
    c0 = med(l0["cpu"]) if l0["cpu"] else float("nan")
    c4 = med(l4["cpu"]) if l4["cpu"] else float("nan")
    t.add("CPU playing, level 0, window shown (median of %d)" % len(l0["cpu"]),
          "%.2f %% (X server %.2f %%)" % (c0, med(l0["xcpu"])), "<= 1.2 %", c0 <= 1.2)
    t.add("CPU playing, level 4, window shown (median of %d)" % len(l4["cpu"]),
          "%.2f %% (X server %.2f %%)" % (c4, med(l4["xcpu"])), "<= 3 %", c4 <= 3)
    t.add("CPU playing, level 4, GL renderer forced", "%.2f %%" % (med(l4gl["cpu"]) if l4gl["cpu"] else float("nan")),
          "(comparison)", None)
    t.add("CPU playing, level 0, window hidden (presents made)", "%.2f %% (%d)" % (hidden0, hidden_presents),
          "no presents; the pauses + sound", hidden_presents == 0 and hidden0 <= med(pauses10) + 0.6)
    t.add("floor: only the pauses, 10 ms / 2 ms", "%.2f %% / %.2f %%" % (med(pauses10), med(pauses2)), "(floor)", None)
    fc = med(f[0] for f in floor)
    t.add("floor: minimal SDL2 program, same picture at 60 Hz", "%.2f %% (X server %.2f %%)" % (
        fc, med(f[1] for f in floor)), "(floor)", None)
    t.add("floor: the same, SDL's default renderer", "%.2f %% (X server %.2f %%)" % (floor_gl[0], floor_gl[1]),
          "(floor)", None)
    t.add("CPU level 0 / level 4 against the 60 Hz floor", "%.2f x / %.2f x" % (c0 / fc, c4 / fc), "< 1", c4 < fc)
    # 4. sound
    worst = max(snd["errors"]) if snd["errors"] else float("nan")
    kinds = ", ".join("%d" % w[2] for w in snd["want"])
    t.add("tone lengths in the stream (asked: %s ms)" % kinds, "worst %.2f ms off" % worst, "<= 1 ms",
          snd["count_ok"] and snd["pitch_ok"] and worst <= 1)
    t.add("gaps in the fanfare", "worst %.2f ms off" % (max(snd["gaps"]) if snd["gaps"] else float("nan")),
          "<= 1 ms", bool(snd["gaps"]) and max(snd["gaps"]) <= 1)
    t.add("clicks in the stream", snd["clicks"] or "none", "none", snd["clicks"] is None)
    # 4b. the same on a loaded machine
    load_note = "%d busy loops on %d cores" % (2 * len(cores), len(cores))
    for what, values in (("made", loaded_made), ("shown", loaded_seen)):
        if not values:
            t.add("fall period level 0, %s, %s" % (load_note, what), "no fall steps", "", False)
            continue
        m50, m99 = med(values), quantile(values, 0.99)
        t.add("fall period level 0, %s, %s: median / p99 (n=%d)" % (load_note, what, len(values)),
              "%.2f / %.2f ms" % (m50, m99), "1000 ms +-1 % / +-5 %", abs(m50 - 1000) <= 10 and abs(m99 - 1000) <= 50)
    errors = [e for r in snd_loaded for e in r["errors"]]
    gaps = [g for r in snd_loaded for g in r["gaps"]]
    worst = max(errors) if errors else float("nan")
    t.add("tone lengths in the stream, %s (%d runs)" % (load_note, len(snd_loaded)), "worst %.2f ms off" % worst,
          "<= 1 ms", all(r["count_ok"] and r["pitch_ok"] for r in snd_loaded) and worst <= 1)
    t.add("gaps in the fanfare, %s" % load_note, "worst %.2f ms off" % (max(gaps) if gaps else float("nan")),
          "<= 1 ms", bool(gaps) and max(gaps) <= 1)
    # 5. headless
    rnd = m.get("headless/random_keys_20_games", {})
    ten = m.get("headless/ten_minute_game", {})
    for label, b in (("random keys (20 games, %d pieces)", rnd), ("the ten-minute game (%d pieces)", ten)):
        lo, hi = b.get("range", (0, 0))
        t.add("headless pieces/s, " + label % b.get("pieces", 0) + ", median (range) of 5",
              "%.0f (%.0f to %.0f)" % (b.get("pieces_per_s", 0), lo, hi), ">= 20000",
              b.get("pieces_per_s", 0) >= 20000)
    t.add("cubefall-sim of the ten-minute game, whole process (median of %d)" % len(walls),
          "%.1f ms" % (med(walls) * 1000), "well under 1 s", med(walls) < 0.25)
    poll = m.get("headless/poll_and_pause", {})
    t.add("one poll and pause, headless", "%.1f ns" % poll.get("real_time", float("nan")), "(figure)", None)
    # 6. memory, start-up
    rss = max(l0["rss"] + l4["rss"]) / 1024
    t.add("peak RSS with the window (%d threads)" % max(l0["threads"]), "%.1f MB" % rss, "<= 25 MB", rss <= 25)
    t.add("peak RSS, minimal SDL2 window", "%.1f MB" % (med(f[2] for f in floor) / 1024), "(floor)", None)
    t.add("peak RSS headless (cubefall-sim, ten-minute game)", "%.1f MB" % (max(peaks) / 1024), "<= 8 MB",
          max(peaks) / 1024 <= 8)
    t.add("start to first picture (median of %d)" % len(starts), "%.0f ms" % med(starts), "<= 40 ms",
          med(starts) <= 40)
    t.add("start to first picture, the machine's own sound driver (median of %d)" % len(starts_card),
          "%.0f ms" % med(starts_card), "<= 40 ms", med(starts_card) <= 40)
    t.add("start to first picture, minimal SDL2 window", "%.0f ms" % med(f[3] for f in floor), "(floor)", None)
    t.add("first picture, in turns with a bare SDL2 window that presents once (median of %d each)" % len(firsts),
          "%.1f ms against %.1f ms" % (med(firsts), med(bare_firsts)), "no later than the bare window's",
          med(firsts) <= med(bare_firsts))
    t.add("presents before the first fall step (whole window each)", "%s" % " ".join(str(n) for n in start_presents),
          "1 in every run", all(n == 1 for n in start_presents))
    t.add("CPU / wake-ups a second, paused (playing just after: %.2f %% / %.1f)" % unpaused,
          "%.3f %% / %.1f" % paused, "a program waiting for events: %.3f %% / %.1f" % waiting,
          paused[0] <= waiting[0] + 0.01 and paused[1] <= waiting[1] + 1)
    t.add("start to first picture / peak RSS, GL renderer forced", "%.0f ms / %.1f MB" % (
        med(starts_gl), max(rss_gl) / 1024), "(comparison)", None)
    # 7. present path
    for key, label in (("present/surface_fall_step", "present of a fall step, window surface (1280x960)"),
                       ("present/surface_whole", "present of the whole window, window surface (1280x960)"),
                       ("present/surface_fall_step_2.25x", "present of a fall step, window surface, 2.25x (1440x1080)"),
                       ("present/surface_whole_2.25x", "present of the whole window, window surface, 2.25x (1440x1080)"),
                       ("present/renderer_fall_step", "present of a fall step, GL renderer (1280x960)"),
                       ("present/renderer_whole", "present of the whole window, GL renderer (1280x960)"),
                       ("present/renderer_whole_2.25x", "present of the whole window, GL renderer, 2.25x (1440x1080)")):
        b = m.get(key + "/process_time/real_time", {})
        t.add(label, "%.0f us wall, %.0f us CPU" % (b.get("real_time", float("nan")),
                                                    b.get("cpu_time", float("nan"))), "(figure)", None)
    t.add("present path chosen here", l0["path"] or "?", "surface (no graphics card)", l0["path"] == "surface")
    t.add("present path when OpenGL is asked first", probe, "surface (llvmpipe seen)", probe.startswith("surface"))

    # 8. the table server, when the build has it
    if os.path.exists(os.path.join(build, "cubefall-table")):
        import table_bench  # noqa: E402  (beside this file)
        log("the table server ...")
        out["table"] = table_bench.measure(build, 600, log)
        for row in table_bench.rows(out["table"]):
            t.add(*row)

    load = "load average %.2f before, %.2f after, %d cores" % (out["load_before"][0], out["load_after"][0],
                                                               out["cores"])
    print("cubefall benchmarks, %s" % load)
    t.show()
    if args.json:
        out.update(l0=l0, l4=l4, l4gl=l4gl, sound=snd, sound_loaded=snd_loaded, loaded_made=loaded_made,
                   loaded_seen=loaded_seen, sim_walls=walls, starts=starts, starts_card=starts_card,
                   floor=floor, first_pictures=firsts, bare_first_pictures=bare_firsts,
                   start_presents=start_presents, paused=paused, waiting=waiting)
        with open(args.json, "w") as f:
            json.dump(out, f, indent=1, default=str)
    return 0


if __name__ == "__main__":
    sys.exit(main())
