// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/pg_cluster.h"

#include <fcntl.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <pwd.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <charconv>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <vector>

// Runs a throwaway PostgreSQL server for the tests and hands out connection URLs to fresh
// databases in it. Start picks the installed binaries, makes a folder owned by postgres, spawns a
// keeper process, and only then creates and starts the cluster. The keeper holds the read end of a
// pipe whose write end stays in the PgCluster; closing that end, by the destructor or by the death
// of the program, makes it stop the server and delete the folder. SharedPgCluster keeps one
// cluster for the whole program, and new_database gives callers separate databases on it.
extern char** environ;

namespace cubefall::testing {
namespace {

namespace fs = std::filesystem;

// The newest of Debian's PostgreSQL versions installed, as its bin folder.
std::string NewestBin() {
    int best = -1;
    std::string bin;
    // With an error code given, a missing folder yields an empty loop and not an exception, and
    // the result is an empty string.
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/usr/lib/postgresql", ec)) {
        const std::string name = e.path().filename().string();
        int version = 0;
        const auto [end, err] = std::from_chars(name.data(), name.data() + name.size(), version);
        // Only names that are a number to the last character count. They are compared as numbers,
        // so 16 beats 9, which as text would sort last.
        if (err != std::errc() || end != name.data() + name.size()) continue;
        if (version > best && access((e.path() / "bin" / "initdb").c_str(), X_OK) == 0) {
            best = version;
            bin = (e.path() / "bin").string();
        }
    }
    return bin;
}

// Runs `args` with its output (and its input, when given) on the given
// files; returns its pid.
pid_t Spawn(const std::vector<std::string>& args, int out_fd, int in_fd, bool own_session) {
    // A negative in_fd leaves the child's input as it is. The descriptors passed in are
    // close-on-exec, but the copies dup2 makes on 0, 1 and 2 are not, so the child keeps just
    // those copies.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in_fd >= 0) posix_spawn_file_actions_adddup2(&actions, in_fd, 0);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 1);
    posix_spawn_file_actions_adddup2(&actions, out_fd, 2);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // The keeper outlives a test program killed with its process group.
    if (own_session) posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    // The pointers borrow from args, which must stay unchanged until posix_spawnp returns.
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    pid_t pid = -1;
    // The program is looked up in PATH, and failure comes back as the return value, not through
    // errno.
    const int err = posix_spawnp(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (err != 0) throw std::runtime_error("cannot run " + args[0]);
    return pid;
}

// Gives the exit status or, for a child ended by a signal, 128 plus its number as shells do:
// signal 9 gives 137. A wait interrupted by a signal is taken up again.
int Wait(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string ReadAll(const fs::path& file) {
    std::ifstream in(file);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// A port no one on loopback holds. The cluster listens on no address, so
// the port only names its socket; a free one keeps even that apart.
int FreePort() {
    const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // sin_port stays zero, which asks the kernel to choose a port; getsockname then tells which,
    // in network byte order.
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    int port = 0;
    if (s >= 0 && bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (s >= 0) close(s);
    if (port == 0) throw std::runtime_error("no free port on loopback");
    return port;
}

}  // namespace

// There are two kinds of failure: a machine that can't host the cluster gives nullptr and a reason
// in why_not, while a step that fails once setup has begun throws.
std::unique_ptr<PgCluster> PgCluster::Start(std::string& why_not) {
    if (geteuid() != 0) {
        why_not = "not root: the test's own PostgreSQL runs as the postgres user through runuser";
        return nullptr;
    }
    const std::string bin = NewestBin();
    if (bin.empty()) {
        why_not =
            "PostgreSQL is not installed (no /usr/lib/postgresql/*/bin/initdb; "
            "scripts/install-deps.sh table installs it)";
        return nullptr;
    }
    const passwd* pg = getpwnam("postgres");
    if (pg == nullptr) {
        why_not = "there is no postgres user";
        return nullptr;
    }

    std::unique_ptr<PgCluster> cluster(new PgCluster);
    cluster->bin_ = bin;
    std::string pattern = (fs::temp_directory_path() / "cubefall-pg-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    cluster->folder_ = pattern;
    const std::string& dir = cluster->folder_;
    // initdb and the server run as postgres and must be able to write here. The folder is removed
    // by hand on failure because no keeper exists yet to do it.
    if (chown(dir.c_str(), pg->pw_uid, pg->pw_gid) != 0 || chmod(dir.c_str(), 0700) != 0) {
        fs::remove_all(dir);
        throw std::runtime_error("cannot give " + dir + " to postgres");
    }

    // The keeper first, so that whatever fails after leaves nothing behind:
    // it waits for its input to end (this object gone, or this program),
    // then stops the cluster at once and removes the folder.
    int fds[2];
    // Close-on-exec matters: if the keeper or the server inherited the write end, the keeper's cat
    // would never see its input end.
    if (pipe2(fds, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    // After -c, sh takes "keeper" as $0, the bin folder as $1 and the cluster's folder as $2. The
    // pid file is there only if the server was started. Immediate mode skips an orderly shutdown,
    // which is no loss for data about to be deleted, and -w holds back rm until the server is
    // gone.
    cluster->keeper_pid_ = Spawn({"sh", "-c",
                                  "cat >/dev/null; if [ -f \"$2/data/postmaster.pid\" ]; then "
                                  "runuser -u postgres -- \"$1/pg_ctl\" -D \"$2/data\" -m immediate -w stop; fi; "
                                  "rm -rf \"$2\"",
                                  "keeper", bin, dir},
                                 null, fds[0], true);
    close(fds[0]);
    // Nothing is ever written to this end; closing it is the whole message. From here on a throw
    // destroys cluster, and its destructor does the cleanup.
    cluster->keeper_pipe_ = fds[1];
    close(null);

    const fs::path log = fs::path(dir) / "setup.log";
    const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) throw std::runtime_error("cannot write " + log.string());
    // Four words go in front, so args[4] is the program asked for. Both logs are read into the
    // exception before it leaves, because unwinding destroys cluster and the folder with them.
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"runuser", "-u", "postgres", "--"});
        if (Wait(Spawn(args, out, -1, false)) != 0) {
            close(out);
            throw std::runtime_error(args[4] + " failed:\n" + ReadAll(log) + ReadAll(fs::path(dir) / "server.log"));
        }
    };
    cluster->port_ = FreePort();
    // Local connections need no password and the superuser is named postgres, which is what url()
    // relies on. Skipping the sync saves time on data that needn't survive a crash.
    run({bin + "/initdb", "-D", dir + "/data", "-A", "trust", "-U", "postgres", "-E", "UTF8", "--no-sync"});
    // pg_ctl -w returns once the server takes connections: what the tests wait for.
    run({bin + "/pg_ctl", "-D", dir + "/data", "-l", dir + "/server.log", "-w", "-t", "120", "-o",
         "-k " + dir + " -p " + std::to_string(cluster->port_) + " -c listen_addresses=''", "start"});
    close(out);
    return cluster;
}

PgCluster::~PgCluster() {
    // The order is essential: the keeper acts only once the pipe closes, so waiting first would
    // block forever. When the wait returns, the keeper has finished its cleanup.
    if (keeper_pipe_ >= 0) close(keeper_pipe_);
    if (keeper_pid_ > 0) Wait(keeper_pid_);
}

std::string PgCluster::url(const std::string& database) const {
    // The part between the slashes is empty and host is an absolute path, which libpq takes as the
    // folder of a Unix socket; the port completes the socket's file name.
    return "postgresql:///" + database + "?host=" + folder_ + "&port=" + std::to_string(port_) + "&user=postgres";
}

std::string PgCluster::new_database() {
    const std::string name = "table_test_" + std::to_string(++databases_);
    // Issued from the postgres database, which initdb creates. CREATE DATABASE returns no rows, so
    // success is an empty string and any text is an error.
    const std::string error = PgValue(url("postgres"), "CREATE DATABASE " + name);
    if (!error.empty()) throw std::runtime_error("CREATE DATABASE " + name + ": " + error);
    return url(name);
}

// Returns the first column of the first row as text. No rows, a NULL and a command without a
// result all give an empty string; a failed connection or statement gives text starting with
// "error: ". Each call opens and closes its own connection, so no session state carries over.
std::string PgValue(const std::string& url, const std::string& sql) {
    PGconn* c = PQconnectdb(url.c_str());
    std::string out;
    if (PQstatus(c) != CONNECTION_OK) {
        out = std::string("error: ") + PQerrorMessage(c);
    } else {
        PGresult* r = PQexec(c, sql.c_str());
        const ExecStatusType status = PQresultStatus(r);
        if (status == PGRES_TUPLES_OK && PQntuples(r) > 0)
            out = PQgetvalue(r, 0, 0);
        else if (status != PGRES_TUPLES_OK && status != PGRES_COMMAND_OK)
            out = std::string("error: ") + PQresultErrorMessage(r);
        PQclear(r);
    }
    // Needed even when the connection failed, since libpq still allocates the object.
    PQfinish(c);
    return out;
}

PgCluster* SharedPgCluster(std::string& why_not) {
    // Start runs once, on the first call, and writes into reason, so reason must be declared
    // first. A nullptr is remembered too: later calls get the same reason without another attempt.
    // The caller doesn't own the pointer; the cluster is destroyed at program exit.
    static std::string reason;
    static std::unique_ptr<PgCluster> cluster = PgCluster::Start(reason);
    why_not = reason;
    return cluster.get();
}

}  // namespace cubefall::testing
