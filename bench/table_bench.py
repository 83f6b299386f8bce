#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The table server's figures: games checked and stored a second with 1, 4
and 16 clients sending, the time of one send (p50 / p99), table pages a
second; beside them the floor, the same recordings replayed by as many
cubefall-sim processes at once as the server has workers.

usage: table_bench.py --build DIR [--games N] [--json FILE]
(bench/run.py runs it as well when the build has cubefall-table.)"""

import argparse
import concurrent.futures
import http.client
import json
import os
import re
import statistics
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
TEN_MINUTES = os.path.join(ROOT, "bench", "games", "ten_minutes.txt")


def quantile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(q * len(ordered)))]


def recordings(count):
    """`count` different whole games: the ten-minute game cut after more and
    more keys, each then left with Esc; a game of some minutes on average,
    as players send them."""
    keys = [line for line in open(TEN_MINUTES).read().splitlines() if line.startswith("key ")]
    out = []
    for i in range(count):
        cut = keys[:40 + (i * 37) % (len(keys) - 40)]
        last = int(cut[-1].split()[1])
        out.append("# cubefall, a benchmark\nscreen vga\nseed 1\nrecord 0\n" + "\n".join(cut) +
                   "\nkey %d 011b\n" % (last + 500 + i))
    return out


class Server:
    def __init__(self, build, folder, database):
        self.process = subprocess.Popen(
            [os.path.join(build, "cubefall-table"), "serve", "--listen", "127.0.0.1:0", "--database", database,
             "--site", folder, "--sends-per-minute", "1000000"],
            stderr=subprocess.PIPE, stdout=subprocess.DEVNULL)
        line = self.process.stderr.readline().decode()
        found = re.search(r"serving on http://([^:]+):(\d+)/ \(database .*, (\d+) workers", line)
        if not found:
            raise SystemExit("cubefall-table did not start: %r" % line)
        self.host, self.port, self.workers = found.group(1), int(found.group(2)), int(found.group(3))
        threading.Thread(target=lambda: [None for _ in self.process.stderr], daemon=True).start()

    def stop(self):
        self.process.terminate()
        self.process.wait()


def send_all(server, games, clients):
    """Sends `games` from `clients` connections at once, each keeping its
    connection; the wall time and each send's time."""
    times = []
    lock = threading.Lock()
    todo = list(enumerate(games))

    def client():
        connection = http.client.HTTPConnection(server.host, server.port, timeout=120)
        while True:
            with lock:
                if not todo:
                    break
                i, text = todo.pop()
            started = time.perf_counter()
            connection.request("POST", "/api/games?name=" + urllib.parse.quote("bench %d" % i), text.encode(),
                               {"Content-Type": "text/plain"})
            response = connection.getresponse()
            response.read()
            took = time.perf_counter() - started
            if response.status != 201:
                raise SystemExit("a benchmark send was answered %d" % response.status)
            with lock:
                times.append(took)
        connection.close()

    started = time.perf_counter()
    threads = [threading.Thread(target=client) for _ in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return time.perf_counter() - started, times


def pages(server, seconds, clients=4):
    count = [0]
    lock = threading.Lock()
    until = time.perf_counter() + seconds

    def client():
        connection = http.client.HTTPConnection(server.host, server.port, timeout=60)
        n = 0
        while time.perf_counter() < until:
            connection.request("GET", "/")
            response = connection.getresponse()
            response.read()
            n += 1
        with lock:
            count[0] += n

    threads = [threading.Thread(target=client) for _ in range(clients)]
    for t in threads:
        t.start()
    for t in threads:
        t.join()
    return count[0] / seconds


def floor(build, games, processes, folder):
    """The same recordings replayed by `processes` cubefall-sim at once."""
    files = []
    for i, text in enumerate(games):
        path = os.path.join(folder, "game-%d.txt" % i)
        with open(path, "w") as f:
            f.write(text)
        files.append(path)
    sim = os.path.join(build, "cubefall-sim")
    started = time.perf_counter()
    with concurrent.futures.ThreadPoolExecutor(processes) as pool:
        list(pool.map(lambda p: subprocess.run([sim, p], stdout=subprocess.DEVNULL, cwd=folder), files))
    return len(files) / (time.perf_counter() - started)


def measure(build, count, log=lambda s: None, rounds=3):
    """Each figure the median of `rounds`, the floor measured in turns with
    the server, so that a machine shared with other work loads both alike."""
    games = recordings(count)
    runs = {1: [], 4: [], 16: []}
    floors, page_rates = [], []
    workers = 0
    with tempfile.TemporaryDirectory(prefix="cubefall-table-bench-") as folder:
        for round_ in range(rounds):
            for clients in (1, 4, 16):
                log("the table, %d clients sending %d games (round %d of %d) ..." % (clients, count, round_ + 1, rounds))
                database = os.path.join(folder, "table-%d-%d.sqlite" % (clients, round_))
                server = Server(build, folder, database)
                try:
                    wall, times = send_all(server, games, clients)
                    workers = server.workers
                    runs[clients].append((count / wall, times))
                    if clients == 16:
                        page_rates.append(pages(server, 3))
                finally:
                    server.stop()
            log("the floor: %d cubefall-sim at once ..." % workers)
            floors.append(floor(build, games, workers, folder))
    out = {"workers": workers, "rounds": rounds, "floor_per_s": statistics.median(floors), "floors": floors,
           "pages_per_s": statistics.median(page_rates)}
    for clients, results in runs.items():
        times = [t for _, ts in results for t in ts]
        out["clients_%d" % clients] = {"per_s": statistics.median(r for r, _ in results),
                                       "rates": [r for r, _ in results],
                                       "p50": statistics.median(times), "p99": quantile(times, 0.99)}
    return out


def rows(r):
    """(figure, measured, target, holds) for bench/run.py's table."""
    out = []
    for clients in (1, 4, 16):
        c = r["clients_%d" % clients]
        out.append(("table: games checked and stored/s, %d client%s; send p50 / p99" %
                    (clients, "" if clients == 1 else "s"),
                    "%.0f/s; %.1f / %.1f ms" % (c["per_s"], c["p50"] * 1000, c["p99"] * 1000),
                    ">= 80 %% of the floor (%.0f/s)" % (0.8 * r["floor_per_s"]) if clients == 16 else "(figure)",
                    c["per_s"] >= 0.8 * r["floor_per_s"] if clients == 16 else None))
    out.append(("table: the floor, %d cubefall-sim processes at once" % r["workers"],
                "%.0f games/s" % r["floor_per_s"], "(floor)", None))
    out.append(("table: pages of / a second, 4 clients", "%.0f/s" % r["pages_per_s"], "(figure)", None))
    return out


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--games", type=int, default=600)
    parser.add_argument("--json")
    args = parser.parse_args()
    r = measure(os.path.abspath(args.build), args.games, lambda s: print(s, file=sys.stderr, flush=True))
    for figure, measured, target, holds in rows(r):
        print("| %s | %s | %s | %s |" % (figure, measured, target,
                                         "yes" if holds is True else "no" if holds is False else "-"))
    if args.json:
        with open(args.json, "w") as f:
            json.dump(r, f, indent=1)
    return 0


if __name__ == "__main__":
    sys.exit(main())
