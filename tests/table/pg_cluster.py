# SPDX-License-Identifier: GPL-2.0-or-later
"""A real PostgreSQL of a test's or a benchmark's own, as pg_cluster.h makes
one for the storage tests: Debian's initdb and pg_ctl run as the postgres
user through runuser, in a fresh temporary folder, listening only on a
socket in that folder on a private port, trusted there. A keeper process
stops it and removes the folder when its owner goes, even when the owner is
killed without its `finally`."""

import glob
import os
import pwd
import shutil
import socket
import subprocess
import tempfile


class Unavailable(Exception):
    """This machine cannot have a cluster; the message says why."""


def _newest_bin():
    found = []
    for initdb in glob.glob("/usr/lib/postgresql/*/bin/initdb"):
        version = initdb.split("/")[4]
        if version.isdigit() and os.access(initdb, os.X_OK):
            found.append((int(version), os.path.dirname(initdb)))
    return max(found)[1] if found else None


def _free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


class PgCluster:
    def __init__(self, max_connections=100):
        if os.geteuid() != 0:
            raise Unavailable("not root: the test's own PostgreSQL runs as the postgres user through runuser")
        self.bin = _newest_bin()
        if not self.bin:
            raise Unavailable("PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb; "
                              "scripts/install-deps.sh table installs it)")
        try:
            pg = pwd.getpwnam("postgres")
        except KeyError:
            raise Unavailable("there is no postgres user")
        self.folder = tempfile.mkdtemp(prefix="cubefall-pg-")
        os.chown(self.folder, pg.pw_uid, pg.pw_gid)
        os.chmod(self.folder, 0o700)
        # The keeper first, so that whatever fails after leaves nothing behind.
        self.keeper = subprocess.Popen(
            ["sh", "-c", 'cat >/dev/null; if [ -f "$2/data/postmaster.pid" ]; then '
             'runuser -u postgres -- "$1/pg_ctl" -D "$2/data" -m immediate -w stop >/dev/null 2>&1; fi; '
             'rm -rf "$2"', "keeper", self.bin, self.folder],
            stdin=subprocess.PIPE, start_new_session=True)
        self.port = _free_port()
        self._run([self.bin + "/initdb", "-D", self.folder + "/data", "-A", "trust", "-U", "postgres", "-E", "UTF8",
                   "--no-sync"])
        # pg_ctl -w returns once the server takes connections.
        self._run([self.bin + "/pg_ctl", "-D", self.folder + "/data", "-l", self.folder + "/server.log", "-w", "-t",
                   "120", "-o", "-k %s -p %d -c listen_addresses='' -c max_connections=%d" %
                   (self.folder, self.port, max_connections), "start"])
        self.databases = 0

    def _run(self, args):
        done = subprocess.run(["runuser", "-u", "postgres", "--"] + args, stdout=subprocess.PIPE,
                              stderr=subprocess.STDOUT, text=True)
        if done.returncode != 0:
            log = os.path.join(self.folder, "server.log")
            said = open(log).read() if os.path.exists(log) else ""
            self.stop()
            raise RuntimeError("%s failed:\n%s%s" % (os.path.basename(args[0]), done.stdout, said))

    def url(self, database):
        return "postgresql:///%s?host=%s&port=%d&user=postgres" % (database, self.folder, self.port)

    def new_database(self):
        """A new empty database, and its URL."""
        self.databases += 1
        name = "table_test_%d" % self.databases
        self._run([self.bin + "/createdb", "-h", self.folder, "-p", str(self.port), "-U", "postgres", name])
        return self.url(name)

    def stop(self):
        if self.keeper.poll() is None:
            self.keeper.stdin.close()
            self.keeper.wait()
        shutil.rmtree(self.folder, ignore_errors=True)

    def __enter__(self):
        return self

    def __exit__(self, *_):
        self.stop()
