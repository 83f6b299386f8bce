#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-2.0-or-later
"""cubefall-table end to end, on loopback, against SQLite in a temporary
folder: games sent, stored once and shown; the hostile inputs a public
server meets, as one table; a thousand idle connections beside a client
sending games; the server killed with SIGKILL amid sixteen senders; a worker
killed in the middle of a replay; and two servers on one PostgreSQL of the
test's own, sixteen clients sending to both at once with repeats among them.

usage: table_e2e_test.py --table PATH --sim PATH [--only NAME]"""

import argparse
import ctypes
import fcntl
import http.client
import json
import os
import re
import resource
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import urllib.parse

import pg_cluster

HERE = os.path.dirname(os.path.abspath(__file__))
TEN_MINUTES = os.path.join(HERE, "..", "..", "bench", "games", "ten_minutes.txt")
# A machine running the whole suite at once is slow: every wait is for
# something, and this long before it is called a failure.
PATIENCE = float(os.environ.get("CUBEFALL_TEST_PATIENCE", "1")) * 30


class Failure(Exception):
    pass


def check(condition, message):
    if not condition:
        raise Failure(message)


def wait_for(what, probe, timeout=PATIENCE, interval=0.02):
    """probe()'s first true value, or a Failure naming what was awaited."""
    deadline = time.monotonic() + timeout
    while True:
        value = probe()
        if value:
            return value
        if time.monotonic() > deadline:
            raise Failure("timed out after %.0f s waiting for %s" % (timeout, what))
        time.sleep(interval)


def quit_game(seed, at_ms):
    """A whole recording: a game of `seed` left with Esc at `at_ms`."""
    return "# cubefall, a test\nscreen vga\nseed %d\nrecord 0\nkey %d 011b\n" % (seed, at_ms)


def played_game(key_lines):
    """The first `key_lines` keys of a ten-minute game, then Esc: a game with a score."""
    keys = [line for line in open(TEN_MINUTES).read().splitlines() if line.startswith("key ")][:key_lines]
    last = int(keys[-1].split()[1]) if keys else 0
    return "# cubefall, a test\nscreen vga\nseed 1\nrecord 0\n" + "\n".join(keys) + "\nkey %d 011b\n" % (last + 500)


class Table:
    """A cubefall-table serving on a free port of loopback."""

    def __init__(self, program, folder, *options, database=None, open_files=None):
        self.program, self.folder, self.open_files = program, folder, open_files
        self.database = database or os.path.join(folder, "table.sqlite")
        self.options = list(options)
        self.start()

    def start(self):
        self.log = open(os.path.join(self.folder, "server.log"), "ab")
        self.process = subprocess.Popen(
            [self.program, "serve", "--listen", "127.0.0.1:0", "--database", self.database,
             "--site", os.path.join(self.folder, "site")] + self.options,
            stderr=subprocess.PIPE, stdout=self.log,
            preexec_fn=(lambda: resource.setrlimit(resource.RLIMIT_NOFILE, self.open_files)) if self.open_files else None)
        line = b""
        self.said = b""
        deadline = time.monotonic() + PATIENCE
        while b"serving on" not in line:
            line = self.process.stderr.readline()
            self.log.write(line)
            self.said += line
            if not line or time.monotonic() > deadline:
                raise Failure("waiting for the server's \"serving on\" line, it said: %r" % line)
        self.url = re.search(rb"http://[^ ]+/", line).group(0).decode()
        parts = urllib.parse.urlsplit(self.url)
        self.host, self.port = parts.hostname, parts.port
        # The rest of what it says goes to the log, so that it never blocks on a full pipe.
        threading.Thread(target=self._drain, args=(self.process.stderr, self.log), daemon=True).start()

    @staticmethod
    def _drain(pipe, log):
        for line in pipe:
            log.write(line)
            log.flush()

    def request(self, method, path, body=None, headers=None, timeout=PATIENCE):
        connection = http.client.HTTPConnection(self.host, self.port, timeout=timeout)
        try:
            connection.request(method, path, body=body, headers=headers or {})
            response = connection.getresponse()
            return response.status, dict(response.getheaders()), response.read()
        finally:
            connection.close()

    def send(self, name, text, timeout=PATIENCE):
        status, _, body = self.request("POST", "/api/games?name=" + urllib.parse.quote(name), text.encode(),
                                       {"Content-Type": "text/plain"}, timeout)
        return status, json.loads(body)

    def games(self):
        """Every entry of the table, page by page."""
        out, after = [], ""
        while True:
            status, _, body = self.request("GET", "/api/games?limit=100" + after)
            check(status == 200, "GET /api/games answered %d: %r" % (status, body))
            page = json.loads(body)
            out += page["games"]
            if "next" not in page:
                return out
            after = "&after=" + page["next"]

    def metric(self, name):
        _, _, body = self.request("GET", "/metrics")
        found = re.search(rb"^" + re.escape(name.encode()) + rb" (\S+)$", body, re.M)
        return float(found.group(1)) if found else None

    def workers(self):
        """The worker processes: the server's own children."""
        pids = []
        for entry in os.listdir("/proc"):
            if entry.isdigit():
                try:
                    stat = open("/proc/%s/stat" % entry).read()
                except OSError:
                    continue
                if int(stat[stat.rindex(")") + 2:].split()[1]) == self.process.pid:
                    pids.append(int(entry))
        return pids

    def stop(self):
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(PATIENCE)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
                raise Failure("the server did not stop on SIGTERM")
            # Under the sanitizers a finding makes the status non-zero.
            check(self.process.returncode == 0, "the server stopped with status %d" % self.process.returncode)
        self.log.close()

    def kill(self):
        self.process.kill()
        self.process.wait()
        self.log.close()


def raw(table, data, read_timeout=PATIENCE):
    """Sends `data` (bytes, or a function that writes to the socket) on a
    connection of its own; the answer's status, or "closed" when the server
    closed it without one."""
    s = socket.create_connection((table.host, table.port), timeout=read_timeout)
    try:
        try:
            data(s) if callable(data) else s.sendall(data)
        except (BrokenPipeError, ConnectionResetError):
            pass
        answer = b""
        try:
            while True:
                chunk = s.recv(65536)
                if not chunk:
                    break
                answer += chunk
                if b"\r\n\r\n" in answer and b"Connection: close" not in answer.split(b"\r\n\r\n")[0]:
                    break
        except ConnectionResetError:
            pass
        found = re.match(rb"HTTP/1\.1 (\d{3})", answer)
        return int(found.group(1)) if found else "closed"
    finally:
        s.close()


# --- the cases ---------------------------------------------------------------

def test_games_are_stored_once_shown_and_watched(program, folder, sim):
    page_origin = "http://page.example:8000"
    table = Table(program, folder, "--workers", "2", "--sends-per-minute", "1000", "--allow-origin", page_origin)
    try:
        os.makedirs(os.path.join(folder, "site"))
        with open(os.path.join(folder, "site", "index.html"), "w") as f:
            f.write("<!DOCTYPE html><title>the game</title>")
        game = played_game(400)
        expected = subprocess.run([sim, "-"], input=game, stdout=subprocess.PIPE, text=True).stdout
        score = int(re.search(r"^score (\d+)$", expected, re.M).group(1))
        check(score > 0, "the test's game has a score: %r" % expected)

        status, answer = table.send("<b>Ann</b>", game)
        check(status == 201, "a good game is answered 201, not %d %r" % (status, answer))
        check(answer["score"] == score and answer["rank_all_time"] == 1,
              "the score is the replay's (%d, as cubefall-sim says): %r" % (score, answer))
        # The same game with another comment and line endings is the same game.
        status, again = table.send("Bob", game.replace("a test", "again").replace("\n", "\r\n"))
        check((status, again["id"]) == (200, answer["id"]), "a game sent twice: %d %r" % (status, again))

        status, _, text = table.request("GET", "/games/%d.txt" % answer["id"])
        check((status, text) == (200, game.encode()), "the recording comes back as it was sent")
        status, headers, page = table.request("GET", "/")
        check(status == 200 and b"&lt;b&gt;Ann&lt;/b&gt;" in page and b"<b>Ann" not in page,
              "the page shows the name escaped")
        check(b"/play/?replay=/games/%d.txt" % answer["id"] in page and b"checked by replay" in page,
              "the page links the entry to the game's page and says how it was checked")
        check("default-src 'none'" in headers.get("Content-Security-Policy", ""), "the page's policy")
        status, _, body = table.request("GET", "/play/")
        check((status, body[:15]) == (200, b"<!DOCTYPE html>"), "the site is served at /play/")
        check(table.request("GET", "/play/../table.sqlite")[0] == 404, "no path leaves the site")
        check(table.request("GET", "/healthz")[2] == b"ok\n", "healthz")

        # A page of the allowed origin may send: the browser's preflight, then
        # an answer it may read; another origin is told nothing.
        status, headers, _ = table.request("OPTIONS", "/api/games?name=x", headers={
            "Origin": page_origin, "Access-Control-Request-Method": "POST",
            "Access-Control-Request-Headers": "content-type"})
        check((status, headers.get("Access-Control-Allow-Origin"), headers.get("Access-Control-Allow-Headers")) ==
              (204, page_origin, "Content-Type"), "the preflight of an allowed origin: %d %r" % (status, headers))
        for origin, shared in ((page_origin, page_origin), ("http://elsewhere.example", None)):
            status, headers, _ = table.request("GET", "/api/games", headers={"Origin": origin})
            check((status, headers.get("Access-Control-Allow-Origin"), headers.get("Vary")) == (200, shared, "Origin"),
                  "GET /api/games from %s: %d %r" % (origin, status, headers))
        # A recording too large is refused before its body is read, and the
        # page is let read why.
        status, headers, body = table.request("POST", "/api/games?name=x", headers={
            "Origin": page_origin, "Content-Type": "text/plain", "Content-Length": str(4 * 1024 * 1024 + 1)})
        check((status, headers.get("Access-Control-Allow-Origin")) == (413, page_origin)
              and b"larger than" in body, "too large from the page: %d %r %r" % (status, headers, body))

        # A game of the day: on that day's board as well, ranked there.
        today = int(time.time()) // 86400 * 86400
        status, daily = table.send("Day", quit_game(today, 400))
        day = time.strftime("%Y-%m-%d", time.gmtime(today))
        check(status == 201 and daily["day"] == day and daily["rank_day"] == 1,
              "a game of the day is first on its board: %d %r" % (status, daily))
        check(answer["rank_day"] is None and answer["day"] is None, "a game of seed 1 is on no day's board")
        status, _, body = table.request("GET", "/api/games?day=" + day)
        board = json.loads(body)
        check(status == 200 and [g["id"] for g in board["games"]] == [daily["id"]],
              "the day's board holds the day's game alone: %d %r" % (status, board))
        check(table.request("GET", "/api/games?day=2027-02-29")[0] == 400, "a day that is no date is refused")
        status, _, page = table.request("GET", "/")
        today_at, all_time_at = page.find(b"<h2>Today&#39;s game"), page.find(b"<h2>All time")
        check(0 <= today_at < page.find(b"<td>Day</td>") < all_time_at,
              "/ shows today's board, with the day's game, above the all-time one")
        check(subprocess.run([program, "remove", str(daily["id"]), "--database", table.database],
                             stdout=subprocess.DEVNULL).returncode == 0, "remove the day's game")

        # The command line's send and remove.
        path = os.path.join(folder, "quit.txt")
        with open(path, "w") as f:
            f.write(quit_game(5, 300))
        sent = subprocess.run([program, "send", path, "--to", table.url, "--name", "Cli"], stdout=subprocess.PIPE,
                              text=True)
        check(sent.returncode == 0 and re.fullmatch(r"201 id (\d+) score 0 level \d+ rank 2\n", sent.stdout),
              "send prints the answer's line: %r" % sent.stdout)
        removed_id = sent.stdout.split()[2]
        with open(path, "w") as f:
            f.write("not a recording\n")
        refused = subprocess.run([program, "send", path, "--to", table.url, "--name", "Cli"],
                                 stdout=subprocess.PIPE, text=True)
        check(refused.returncode == 1 and re.fullmatch(r"400 [^\n]+\n", refused.stdout),
              "a refused send says why in one line: %r" % refused.stdout)
        gone = subprocess.run([program, "remove", removed_id, "--database", table.database], stdout=subprocess.PIPE)
        check(gone.returncode == 0, "remove")
        check(table.request("GET", "/games/%s.txt" % removed_id)[0] == 404, "a removed game is gone")
        check(table.metric('cubefall_table_sends_total{outcome="accepted",reason=""}') == 3, "accepted counted")
    finally:
        table.stop()


def hostile_cases(limit):
    """(what, request, statuses the answer may have)"""
    def post(name, body, content_type=b"text/plain", extra=b""):
        return (b"POST /api/games?name=" + name + b" HTTP/1.1\r\nHost: t\r\nContent-Type: " + content_type +
                b"\r\nContent-Length: %d\r\nConnection: close\r\n" % len(body) + extra + b"\r\n" + body)

    def endless(s):
        s.sendall(b"POST /api/games?name=e HTTP/1.1\r\nHost: t\r\nContent-Type: text/plain\r\n"
                  b"Transfer-Encoding: chunked\r\n\r\n")
        chunk = b"%x\r\n%s\r\n" % (16384, b"k" * 16384)
        sent = 0
        while sent < 1024 * limit:  # the server cuts it at the limit, long before this
            s.sendall(chunk)
            sent += len(chunk)
        raise Failure("an endless body was still taken after %d bytes" % sent)

    def slow_body(s):
        s.sendall(b"POST /api/games?name=s HTTP/1.1\r\nHost: t\r\nContent-Type: text/plain\r\n"
                  b"Content-Length: 1000\r\n\r\n")
        for _ in range(1000):
            s.sendall(b"k")
            time.sleep(1)

    def slow_head(s):
        for c in b"GET / HTTP/1.1\r\nHost: t\r\n" + b"X: y\r\n" * 1000:
            s.sendall(bytes([c]))
            time.sleep(1)

    return [
        ("not a recording", post(b"a", b"hello, table\n"), {400}),
        ("a script that is not a whole game", post(b"a", b"screen vga\nseed 1\ncell 0 13 2\n"), {400}),
        ("keys left over", post(b"a", b"screen vga\nseed 32\nrecord 0\nkey 100 esc\nkey 200 space\n"), {400}),
        ("binary junk", post(b"a", bytes(range(256)) * 16), {400}),
        ("over the body limit, said", post(b"a", b"", extra=b"X-Pad: 1\r\n").replace(
            b"Content-Length: 0", b"Content-Length: %d" % (limit + 1)), {413}),
        ("over the body limit, sent", post(b"a", b"k" * (limit + 1)), {413, "closed"}),
        ("endless, chunked", endless, {413, "closed"}),
        ("slow, a byte a second", slow_body, {"closed"}),
        ("a slow head", slow_head, {"closed"}),
        ("a name with markup is kept, escaped", post(b"%3Cscript%3Ex%3C/script%3E",
                                                     quit_game(9, 100).encode()), {201}),
        ("a name with a control character", post(b"a%1B%5B2J", quit_game(9, 110).encode()), {400}),
        ("a name of 10 KB", post(b"x" * 10240, quit_game(9, 120).encode()), {400}),
        ("no name", post(b"", quit_game(9, 130).encode()), {400}),
        ("a bad %-escape", post(b"%zz", quit_game(9, 140).encode()), {400}),
        ("a name given twice", post(b"a&name=b", quit_game(9, 150).encode()), {400}),
        ("JSON as JSON", post(b"a", b'{"score": 99999, "level": 9}', b"application/json"), {415}),
        ("JSON as text", post(b"a", b'{"score": 99999, "level": 9}'), {400}),
        ("no type", post(b"a", quit_game(9, 160).encode()).replace(b"Content-Type: text/plain\r\n", b""), {415}),
        ("a query of junk", b"GET /api/games?limit=%ff%00&after=../../x HTTP/1.1\r\nHost: t\r\n\r\n", {400}),
        ("a cursor of junk", b"GET /api/games?after=AAAA HTTP/1.1\r\nHost: t\r\n\r\n", {400}),
        ("a limit too high", b"GET /api/games?limit=1000000 HTTP/1.1\r\nHost: t\r\n\r\n", {400}),
        ("not HTTP", b"\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", {400, "closed"}),
        ("a head of 64 KB", b"GET / HTTP/1.1\r\nHost: t\r\nX: " + b"y" * 65536 + b"\r\n\r\n", {431, "closed"}),
        ("a path out of the site", b"GET /play/..%2f..%2fetc%2fpasswd HTTP/1.1\r\nHost: t\r\n\r\n", {404}),
        ("a NUL in the path", b"GET /play/index.html%00.png HTTP/1.1\r\nHost: t\r\n\r\n", {404}),
        ("an unknown method", b"BREW /api/games HTTP/1.1\r\nHost: t\r\n\r\n", {400, 405}),
    ]


def test_hostile_input(program, folder, _sim):
    limit = 64 * 1024
    table = Table(program, folder, "--workers", "2", "--sends-per-minute", "1000", "--max-body", str(limit),
                  "--header-timeout", "2", "--request-timeout", "2")
    try:
        failures = []
        for what, request, allowed in hostile_cases(limit):
            started = time.monotonic()
            try:
                got = raw(table, request)
            except Failure as e:
                got = str(e)
            took = time.monotonic() - started
            print("  %-40s %-8s %.1f s" % (what, got, took))
            if got not in allowed:
                failures.append("%s: answered %s, not one of %s" % (what, got, sorted(map(str, allowed))))
            # Only the slow ones wait for the time limits (2 s), and not much beyond.
            if took > 2 + PATIENCE / 3:
                failures.append("%s: took %.1f s, the time limits are 2 s" % (what, took))
        check(not failures, "\n".join(failures))
        names = [g["name"] for g in table.games()]
        check(names == ["<script>x</script>"], "only the game with a good name was stored: %r" % names)
        check(table.request("GET", "/healthz")[0] == 200, "the server is well after it all")
    finally:
        table.stop()

    # A flood of sends from one address: the limit, then 429 with when to come back.
    table = Table(program, folder, "--workers", "2", "--sends-per-minute", "5",
                  database=os.path.join(folder, "flood.sqlite"))
    try:
        answers = []
        for i in range(12):
            status, headers, _ = table.request("POST", "/api/games?name=f", quit_game(100 + i, 100).encode(),
                                               {"Content-Type": "text/plain"})
            answers.append((status, headers.get("Retry-After")))
        check([s for s, _ in answers[:5]] == [201] * 5, "the first five are taken: %r" % answers)
        check(all(s == 429 and r and int(r) >= 1 for s, r in answers[5:]), "the rest are refused: %r" % answers)
        check(table.metric("cubefall_table_rate_limited_total") == 7, "the refusals are counted")
    finally:
        table.stop()


def test_idle_connections(program, folder, _sim):
    soft, hard = resource.getrlimit(resource.RLIMIT_NOFILE)
    resource.setrlimit(resource.RLIMIT_NOFILE, (min(hard, max(soft, 4096)), hard))
    table = Table(program, folder, "--workers", "2", "--sends-per-minute", "1000", "--header-timeout", "120")
    idle = []
    try:
        for _ in range(1000):
            s = socket.create_connection((table.host, table.port), timeout=PATIENCE)
            s.sendall(b"GET / HTTP/1.1\r\n")  # a head begun, never ended
            idle.append(s)
        wait_for("the server to hold 1000 connections open",
                 lambda: (table.metric("cubefall_table_connections_open") or 0) >= 1000)
        times = []
        for i in range(20):
            started = time.monotonic()
            status, answer = table.send("busy", quit_game(200 + i, 100 + i))
            times.append(time.monotonic() - started)
            check(status == 201, "a send beside the idle connections: %d %r" % (status, answer))
        print("  20 sends beside 1000 idle connections: slowest %.3f s, median %.3f s" %
              (max(times), sorted(times)[10]))
        # Within a second on a quiet machine; this bound only catches a server
        # that makes a send wait for the idle ones.
        check(max(times) < 5, "a send took %.1f s beside the idle connections" % max(times))
    finally:
        for s in idle:
            s.close()
        table.stop()


def test_connection_cap(program, folder, _sim):
    # Allowed 160 open files, the server fits its cap to them and says so.
    table = Table(program, folder, "--workers", "2", "--sends-per-minute", "1000", "--header-timeout", "120",
                  open_files=(160, 160))
    held = []
    try:
        found = re.search(rb"the open-file limit is 160: at most (\d+) connections, not 4096", table.said)
        check(found, "the server says it lowered its cap: %r" % table.said)
        cap = int(found.group(1))
        for _ in range(cap):
            held.append(socket.create_connection((table.host, table.port), timeout=PATIENCE))
        # Once it holds them all, one more is closed unanswered.
        wait_for("a connection beyond the %d held to be closed unanswered" % cap,
                 lambda: raw(table, b"GET /healthz HTTP/1.1\r\nHost: t\r\n\r\n") == "closed", interval=0.1)
        for s in held[:10]:
            s.close()
        del held[:10]
        status, answer = wait_for("a send once connections are free again",
                                  lambda: _sent_or_none(table, quit_game(77, 100)))
        check(status == 201, "a send after the cap: %d %r" % (status, answer))
        check(table.metric("cubefall_table_connections_refused_total") >= 1, "the refused connection is counted")
    finally:
        for s in held:
            s.close()
        table.stop()


def _sent_or_none(table, text):
    try:
        return table.send("cap", text)
    except (OSError, http.client.HTTPException):
        return None


def test_kill_during_sends(program, folder, _sim):
    database = os.path.join(folder, "killed.sqlite")
    table = Table(program, folder, "--workers", "4", "--sends-per-minute", "1000000", database=database)
    answered = {}  # id -> the recording answered 201 with it
    lock = threading.Lock()
    stop = threading.Event()

    def client(n):
        i = 0
        while not stop.is_set():
            text = quit_game(1000 + n, 100 + i)
            i += 1
            try:
                status, answer = table.send("c%d" % n, text, timeout=PATIENCE)
            except (OSError, http.client.HTTPException, ValueError):
                return  # the server is gone
            if status == 201:
                with lock:
                    check(answer["id"] not in answered, "one id answered twice: %r" % answer)
                    answered[answer["id"]] = text

    clients = [threading.Thread(target=client, args=(n,)) for n in range(16)]
    for c in clients:
        c.start()
    try:
        wait_for("80 games answered 201", lambda: len(answered) >= 80)
        table.kill()
    finally:
        stop.set()
        for c in clients:
            c.join()
    table = Table(program, folder, "--workers", "2", "--sends-per-minute", "1000000", database=database)
    try:
        games = table.games()
        ids = [g["id"] for g in games]
        check(len(ids) == len(set(ids)), "an entry listed twice")
        missing = sorted(set(answered) - set(ids))
        check(not missing, "games answered 201 but not in the table after the kill: %r" % missing[:10])
        recordings = set()
        for game_id in ids:
            status, _, text = table.request("GET", "/games/%d.txt" % game_id)
            check(status == 200 and text not in recordings, "game %d stored twice or lost" % game_id)
            recordings.add(text)
            if game_id in answered:
                check(text == answered[game_id].encode(), "game %d is the one answered" % game_id)
        print("  %d games answered 201 before the kill, %d in the table after it" % (len(answered), len(ids)))
    finally:
        table.stop()


def test_worker_killed_mid_replay(program, folder, _sim):
    table = Table(program, folder, "--workers", "1", "--sends-per-minute", "1000")
    try:
        worker = wait_for("the server's worker process", lambda: table.workers())[0]
        # Stopped, it holds the next replay without starting it: the kill
        # below lands in the middle of that one, whatever the machine's speed.
        os.kill(worker, signal.SIGSTOP)
        result = {}
        sender = threading.Thread(target=lambda: result.update(answer=table.send("k", played_game(300))))
        sender.start()

        # The worker's end of its socket with the pool (its standard input),
        # borrowed to see how much waits in it, never read.
        libc = ctypes.CDLL(None, use_errno=True)
        pidfd = os.pidfd_open(worker)
        borrowed = libc.syscall(438, pidfd, 0, 0)  # pidfd_getfd, the same number on every architecture
        os.close(pidfd)
        check(borrowed >= 0, "cannot look at the worker's socket: %s" % os.strerror(ctypes.get_errno()))

        def queued():
            return struct.unpack("i", fcntl.ioctl(borrowed, termios.FIONREAD, b"\0\0\0\0"))[0] > 0

        try:
            wait_for("the send's recording to reach the stopped worker", queued)
        finally:
            os.close(borrowed)
        os.kill(worker, signal.SIGKILL)
        sender.join(PATIENCE)
        status, answer = result.get("answer", (None, None))
        check(status is not None and status >= 400 and "error" in answer,
              "the send whose worker was killed is refused: %r" % (result,))
        print("  the send whose worker was killed: %d %s" % (status, answer["error"]))
        status, answer = table.send("k", played_game(300))
        check(status == 201, "the next send is replayed by a new worker: %d %r" % (status, answer))
        check(worker not in table.workers(), "the killed worker was replaced")
    finally:
        table.stop()


def test_two_servers_on_one_postgres(program, folder, _sim):
    try:
        cluster = pg_cluster.PgCluster()
    except pg_cluster.Unavailable as e:
        print("  skipped: %s" % e)
        return
    servers = []
    try:
        database = cluster.new_database()
        for _ in range(2):
            servers.append(Table(program, folder, "--workers", "2", "--sends-per-minute", "1000000",
                                 database=database))
        # 64 games, half of them today's (seeded at its midnight UTC). The
        # clients go in pairs: both of a pair send the same game at the same
        # moment, one to each server; and every game is sent by two pairs.
        today = int(time.time()) // 86400 * 86400
        games = [quit_game(today if i % 2 else 5000 + i, 100 + 37 * i) for i in range(64)]
        answers = []  # (game, server, status, answer)
        lock = threading.Lock()
        start = threading.Barrier(16)

        def client(n):
            start.wait()
            for k in range(16):
                game = (n // 2 * 8 + k) % 64
                server = (n + k) % 2
                status, answer = servers[server].send("c%d" % n, games[game])
                with lock:
                    answers.append((game, server, status, answer))

        threads = [threading.Thread(target=client, args=(n,)) for n in range(16)]
        for t in threads:
            t.start()
        for t in threads:
            t.join()
        check(len(answers) == 256, "every client's 16 sends answered: %d of 256" % len(answers))
        ids = {}
        for game, server, status, answer in answers:
            check(status in (200, 201), "a send to server %d answered %d %r" % (server, status, answer))
            ids.setdefault(game, set()).add(answer["id"])
        check(all(len(v) == 1 for v in ids.values()), "a game answered with two ids: %r" %
              {g: v for g, v in ids.items() if len(v) > 1})
        created = sorted(g for g, _, status, _ in answers if status == 201)
        check(created == list(range(64)), "each game answered 201 exactly once: %r" % created)

        # Both servers show one table: the same entries, order and ranks.
        lists = [s.games() for s in servers]
        check(lists[0] == lists[1], "the two servers list the table alike")
        listed = [g["id"] for g in lists[0]]
        check(sorted(listed) == sorted(next(iter(v)) for v in ids.values()),
              "every game once in the table: %d entries for 64 games" % len(listed))
        check([g["rank"] for g in lists[0]] == list(range(1, 65)), "ranks 1 to 64")
        day = time.strftime("%Y-%m-%d", time.gmtime(today))
        boards = [json.loads(s.request("GET", "/api/games?limit=100&day=" + day)[2]) for s in servers]
        check(boards[0] == boards[1] and len(boards[0]["games"]) == 32,
              "the day's board alike on both, its 32 games: %r" % [len(b["games"]) for b in boards])
        last = {(game, answer["id"]): answer for game, _, status, answer in answers if status == 201}
        day_ids = {g["id"]: g["rank"] for g in boards[0]["games"]}
        check(all((a["rank_day"] is not None) == (a["id"] in day_ids) for a in last.values()),
              "rank_day given exactly to the day's games")
        print("  256 sends of 64 games through two servers: %d entries, the same on both" % len(listed))
    finally:
        for s in servers:
            s.stop()
        cluster.stop()


TESTS = [test_games_are_stored_once_shown_and_watched, test_hostile_input, test_idle_connections,
         test_connection_cap, test_kill_during_sends, test_worker_killed_mid_replay, test_two_servers_on_one_postgres]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--table", required=True)
    parser.add_argument("--sim", required=True)
    parser.add_argument("--only")
    args = parser.parse_args()
    failed = 0
    for test in TESTS:
        if args.only and args.only not in test.__name__:
            continue
        with tempfile.TemporaryDirectory(prefix="cubefall-table-") as folder:
            print(test.__name__)
            started = time.monotonic()
            try:
                test(args.table, folder, args.sim)
                print("  ok (%.1f s)" % (time.monotonic() - started))
            except Failure as e:
                failed += 1
                print("  FAILED: %s" % e)
                log = os.path.join(folder, "server.log")
                if os.path.exists(log):
                    print("  the server said:\n" + open(log, errors="replace").read()[-3000:])
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
