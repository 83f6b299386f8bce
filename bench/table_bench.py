#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""The table server's figures: games checked and stored a second with 1, 4
and 16 clients sending, the time of one send (p50 / p99), table pages a
second, each on SQLite and on PostgreSQL, and with 16 clients sending to two
servers on one PostgreSQL (each with half the workers, so that the two use
the same cores as one); beside them the floor, the same recordings replayed
by as many cubefall-sim processes at once as the server has workers. The
PostgreSQL is one of the benchmark's own (tests/table/pg_cluster.py: as
root, with Debian's PostgreSQL installed; else those rows say why not).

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
sys.path.insert(0, os.path.join(ROOT, "tests", "table"))
import pg_cluster  # noqa: E402  (the tests' own PostgreSQL)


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
    def __init__(self, build, folder, database, workers=None):
        self.process = subprocess.Popen(
            [os.path.join(build, "cubefall-table"), "serve", "--listen", "127.0.0.1:0", "--database", database,
             "--site", folder, "--sends-per-minute", "1000000"] + (["--workers", str(workers)] if workers else []),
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


def send_all(servers, games, clients):
    """Sends `games` from `clients` connections at once, each keeping its
    connection, client n to server n % len(servers); the wall time and each
    send's time."""
    times = []
    lock = threading.Lock()
    todo = list(enumerate(games))

    def client(n):
        server = servers[n % len(servers)]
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
    threads = [threading.Thread(target=client, args=(n,)) for n in range(clients)]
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


# (key, database, servers, clients): each run a fresh database and servers.
RUNS = [("clients_%d" % c, "sqlite", 1, c) for c in (1, 4, 16)] + \
       [("postgresql_%d" % c, "postgresql", 1, c) for c in (1, 4, 16)] + [("two_servers_16", "postgresql", 2, 16)]


def measure(build, count, log=lambda s: None, rounds=3):
    """Each figure the median of `rounds`, the floor measured in turns with
    the server, so that a machine shared with other work loads both alike."""
    games = recordings(count)
    runs = {key: [] for key, _, _, _ in RUNS}
    floors, page_rates, pg_page_rates = [], [], []
    workers = 0
    cluster, no_pg = None, None
    try:
        cluster = pg_cluster.PgCluster()
    except pg_cluster.Unavailable as e:
        no_pg = str(e)
        log("no PostgreSQL: %s" % no_pg)
    try:
        with tempfile.TemporaryDirectory(prefix="cubefall-table-bench-") as folder:
            for round_ in range(rounds):
                for key, kind, count_servers, clients in RUNS:
                    if kind == "postgresql" and cluster is None:
                        continue
                    log("the table on %s, %d server%s, %d clients sending %d games (round %d of %d) ..." %
                        (kind, count_servers, "" if count_servers == 1 else "s", clients, count, round_ + 1, rounds))
                    database = (cluster.new_database() if kind == "postgresql" else
                                os.path.join(folder, "table-%s-%d.sqlite" % (key, round_)))
                    # Two servers share the cores one would have.
                    each = max(1, (os.cpu_count() or 2) // count_servers) if count_servers > 1 else None
                    servers = []
                    try:
                        for _ in range(count_servers):
                            servers.append(Server(build, folder, database, each))
                        wall, times = send_all(servers, games, clients)
                        if key == "clients_16":
                            workers = servers[0].workers
                            page_rates.append(pages(servers[0], 3))
                        if key == "postgresql_16":
                            pg_page_rates.append(pages(servers[0], 3))
                        runs[key].append((count / wall, times))
                    finally:
                        for server in servers:
                            server.stop()
                log("the floor: %d cubefall-sim at once ..." % workers)
                floors.append(floor(build, games, workers, folder))
    finally:
        if cluster:
            cluster.stop()
    out = {"workers": workers, "rounds": rounds, "floor_per_s": statistics.median(floors), "floors": floors,
           "pages_per_s": statistics.median(page_rates), "no_postgresql": no_pg}
    if pg_page_rates:
        out["postgresql_pages_per_s"] = statistics.median(pg_page_rates)
    for key, results in runs.items():
        if not results:
            continue
        times = [t for _, ts in results for t in ts]
        out[key] = {"per_s": statistics.median(r for r, _ in results), "rates": [r for r, _ in results],
                    "p50": statistics.median(times), "p99": quantile(times, 0.99)}
    return out


def rows(r):
    """(figure, measured, target, holds) for bench/run.py's table."""
    out = []

    def rate(key, figure, target="(figure)", holds=None):
        c = r.get(key)
        if c is None:
            out.append((figure, "skipped: %s" % r.get("no_postgresql"), target, None))
            return
        out.append((figure, "%.0f/s; %.1f / %.1f ms" % (c["per_s"], c["p50"] * 1000, c["p99"] * 1000), target,
                    holds(c) if holds else None))

    floor_target = ">= 80 %% of the floor (%.0f/s)" % (0.8 * r["floor_per_s"])
    for kind, prefix in (("SQLite", "clients"), ("PostgreSQL", "postgresql")):
        for clients in (1, 4, 16):
            rate("%s_%d" % (prefix, clients), "table on %s: games checked and stored/s, %d client%s; send p50 / p99" %
                 (kind, clients, "" if clients == 1 else "s"),
                 floor_target if clients == 16 else "(figure)",
                 (lambda c: c["per_s"] >= 0.8 * r["floor_per_s"]) if clients == 16 else None)
    rate("two_servers_16", "table: two servers on one PostgreSQL, %d workers each, 16 clients; send p50 / p99" %
         max(1, r["workers"] // 2), floor_target, lambda c: c["per_s"] >= 0.8 * r["floor_per_s"])
    out.append(("table: the floor, %d cubefall-sim processes at once" % r["workers"],
                "%.0f games/s" % r["floor_per_s"], "(floor)", None))
    out.append(("table: pages of / a second, 4 clients, SQLite", "%.0f/s" % r["pages_per_s"], "(figure)", None))
    if "postgresql_pages_per_s" in r:
        out.append(("table: pages of / a second, 4 clients, PostgreSQL", "%.0f/s" % r["postgresql_pages_per_s"],
                    "(figure)", None))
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
