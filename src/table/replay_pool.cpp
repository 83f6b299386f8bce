// SPDX-License-Identifier: GPL-2.0-or-later
// The pool: a thread of the pool's own for each worker process, which takes
// the next waiting recording, hands it to its worker and waits for the
// verdict, never longer than the time limit; and one thread that answers
// at once what never reaches a worker (too big, too many waiting, stopping).
// The server's threads only queue, so a slow or stuck replay never holds
// one of them.
#include "table/replay_pool.h"

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "table/worker_protocol.h"

extern char** environ;

namespace cubefall::table {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kFailedWords = "the replay failed";
constexpr const char* kStoppingWords = "the table is stopping";
constexpr const char* kQueueFullWords = "too many games are waiting for their replay; send it again later";

std::string Seconds(std::chrono::milliseconds limit) {
    const auto ms = limit.count();
    std::string text = std::to_string(ms / 1000);
    if (ms % 1000 != 0) {
        std::string fraction = std::to_string(1000 + ms % 1000).substr(1);
        while (fraction.back() == '0') fraction.pop_back();
        text += '.' + fraction;
    }
    return text + " s";
}

// One worker process and the pool's end of the socket that is its stdin
// and stdout.
class Worker {
public:
    Worker() = default;
    ~Worker() { kill(); }
    Worker(const Worker&) = delete;
    Worker& operator=(const Worker&) = delete;

    bool start(const std::string& program, std::string& why) {
        int ends[2];
        if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) {
            why = std::strerror(errno);
            return false;
        }
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, ends[1], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&files, ends[1], STDOUT_FILENO);
        // Nothing else of the server's (its sockets, its database) reaches
        // the worker, whatever was opened without close-on-exec.
        posix_spawn_file_actions_addclosefrom_np(&files, STDERR_FILENO + 1);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int s : {SIGPIPE, SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&defaults, s);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &defaults);
        // A group of its own: Ctrl+C at the server's terminal is the
        // server's to handle; its workers end when it closes their sockets.
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETPGROUP);
        std::string name = program;
        char* argv[] = {name.data(), nullptr};
        const int rc = ::posix_spawn(&pid_, program.c_str(), &files, &attributes, argv, environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&files);
        ::close(ends[1]);
        if (rc != 0) {
            ::close(ends[0]);
            pid_ = -1;
            why = std::strerror(rc);
            return false;
        }
        fd_ = ends[0];
        return true;
    }

    // Whether the process is there to take a recording: one that ended
    // while it waited is collected and must be started again.
    bool running() {
        if (pid_ < 0) return false;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == 0) return true;
        pid_ = -1;
        close();
        return false;
    }

    void kill() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            Reap();
        }
        close();
    }

    // The worker's input ends, and with it the worker; one that does not
    // end soon is killed.
    void stop() {
        close();
        if (pid_ < 0) return;
        const auto deadline = Clock::now() + std::chrono::seconds(2);
        int status = 0;
        while (Clock::now() < deadline) {
            const pid_t got = ::waitpid(pid_, &status, WNOHANG);
            if (got != 0 && !(got < 0 && errno == EINTR)) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        kill();
    }

    int fd() const { return fd_; }

private:
    void Reap() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {}
        pid_ = -1;
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

    pid_t pid_ = -1;
    int fd_ = -1;
};

enum class Outcome { kAnswered, kFailed, kOverran, kStopping };

// Waits for `events` on the worker's socket, or for the pool to stop, until
// `deadline`.
Outcome Await(int fd, short events, int stop_fd, Clock::time_point deadline, short& got) {
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0) return Outcome::kOverran;
        pollfd fds[2] = {{fd, events, 0}, {stop_fd, POLLIN, 0}};
        const int n = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 60'000)));
        if (n < 0 && errno != EINTR) return Outcome::kFailed;
        if (n <= 0) continue;
        if (fds[1].revents != 0) return Outcome::kStopping;
        got = fds[0].revents;
        return Outcome::kAnswered;
    }
}

// Sends the request and reads the whole answer into `body`.
Outcome Exchange(int fd, const std::string& request, std::string& body, int stop_fd, Clock::time_point deadline) {
    short got = 0;
    for (std::size_t sent = 0; sent < request.size();) {
        if (const Outcome o = Await(fd, POLLOUT, stop_fd, deadline, got); o != Outcome::kAnswered) return o;
        if (!(got & POLLOUT)) return Outcome::kFailed;
        const ssize_t n = ::send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return Outcome::kFailed;
        sent += static_cast<std::size_t>(n);
    }
    unsigned char header[worker::kAnswerHeaderBytes];
    std::size_t want = sizeof header, have = 0;
    bool in_body = false;
    for (;;) {
        if (have == want) {
            if (in_body) return Outcome::kAnswered;
            const std::optional<std::uint64_t> length = worker::AnswerLength(header);
            if (!length) return Outcome::kFailed;
            body.assign(static_cast<std::size_t>(*length), '\0');
            want = body.size();
            have = 0;
            in_body = true;
            continue;
        }
        if (const Outcome o = Await(fd, POLLIN, stop_fd, deadline, got); o != Outcome::kAnswered) return o;
        char* into = in_body ? body.data() : reinterpret_cast<char*>(header);
        const ssize_t n = ::recv(fd, into + have, want - have, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        if (n <= 0) return Outcome::kFailed;  // the worker ended, or its socket broke
        have += static_cast<std::size_t>(n);
    }
}

Verdict Refusal(std::string why) {
    Verdict v;
    v.refusal = std::move(why);
    return v;
}

void Deliver(const std::function<void(Verdict)>& done, Verdict verdict) {
    // A caller's failure to take its answer must not end the pool's thread.
    try {
        done(std::move(verdict));
    } catch (...) {}
}

}  // namespace

struct ReplayPool::Impl {
    struct Job {
        std::string recording;
        std::function<void(Verdict)> done;
    };
    struct Answer {
        std::function<void(Verdict)> done;
        Verdict verdict;
    };

    explicit Impl(ReplayPoolOptions o) : options(std::move(o)) {
        if (options.worker_program.empty()) options.worker_program = DefaultWorkerProgram();
        if (options.workers == 0) options.workers = std::max(1u, std::thread::hardware_concurrency());
        stop_fd = ::eventfd(0, EFD_CLOEXEC);
        if (stop_fd < 0)
            throw std::runtime_error(std::string("cannot make the pool's stop signal: ") + std::strerror(errno));
        for (unsigned i = 0; i < options.workers; ++i) {
            auto w = std::make_unique<Worker>();
            std::string why;
            if (!w->start(options.worker_program, why)) {
                ::close(stop_fd);
                throw std::runtime_error("cannot start the replay worker " + options.worker_program + ": " + why);
            }
            workers.push_back(std::move(w));
        }
        try {
            answerer = std::thread([this] { AnswerLoop(); });
            for (auto& w : workers) threads.emplace_back([this, &w] { SlotLoop(*w); });
        } catch (...) {
            Stop();
            throw;
        }
    }

    ~Impl() { Stop(); }

    void Stop() {
        {
            const std::lock_guard lock(mutex);
            if (stopped) return;
            stopped = stopping = true;
        }
        work.notify_all();
        retry.notify_all();
        const std::uint64_t one = 1;
        [[maybe_unused]] const ssize_t n = ::write(stop_fd, &one, sizeof one);
        for (std::thread& t : threads) t.join();
        {
            const std::lock_guard lock(mutex);
            for (Job& job : queue) answers.push_back({std::move(job.done), Refusal(kStoppingWords)});
            queue.clear();
            answers_end = true;
        }
        answered.notify_all();
        if (answerer.joinable()) answerer.join();
        workers.clear();
        ::close(stop_fd);
    }

    void SlotLoop(Worker& worker) {
        for (;;) {
            if (!worker.running()) {
                std::string why;
                if (!worker.start(options.worker_program, why)) {
                    // Out of processes or files for now: the other workers
                    // go on, and this one tries again.
                    std::unique_lock lock(mutex);
                    if (retry.wait_for(lock, std::chrono::seconds(1), [&] { return stopping; })) break;
                    continue;
                }
            }
            Job job;
            {
                std::unique_lock lock(mutex);
                ++idle;
                work.wait(lock, [&] { return stopping || !queue.empty(); });
                --idle;
                if (stopping) break;
                job = std::move(queue.front());
                queue.pop_front();
            }
            Deliver(job.done, Run(worker, job.recording));
        }
        worker.stop();
    }

    Verdict Run(Worker& worker, const std::string& recording) {
        std::string body;
        const Outcome outcome = Exchange(worker.fd(), worker::EncodeRequest(recording, options.bounds), body, stop_fd,
                                         Clock::now() + options.time_limit);
        std::optional<Verdict> verdict;
        if (outcome == Outcome::kAnswered) verdict = worker::DecodeAnswer(body);
        // A worker that gave no answer of this recording is doing something
        // else now: it goes, and a fresh one takes the next.
        if (!verdict) worker.kill();
        const std::lock_guard lock(mutex);
        if (verdict) {
            ++counts.replays;
            if (!verdict->game) ++counts.refused;
            return std::move(*verdict);
        }
        switch (outcome) {
            case Outcome::kOverran:
                ++counts.overran;
                return Refusal("the replay took longer than " + Seconds(options.time_limit));
            case Outcome::kStopping: return Refusal(kStoppingWords);
            default: ++counts.crashed; return Refusal(kFailedWords);
        }
    }

    void AnswerLoop() {
        std::unique_lock lock(mutex);
        for (;;) {
            answered.wait(lock, [&] { return answers_end || !answers.empty(); });
            if (answers.empty()) return;
            Answer a = std::move(answers.front());
            answers.pop_front();
            lock.unlock();
            Deliver(a.done, std::move(a.verdict));
            lock.lock();
        }
    }

    void Submit(std::string recording, std::function<void(Verdict)> done) {
        const std::lock_guard lock(mutex);
        if (stopping) {
            answers.push_back({std::move(done), Refusal(kStoppingWords)});
        } else if (std::optional<std::string> too_big = RefuseSize(recording.size(), options.bounds)) {
            // Refused as the worker would refuse it, without the copy to one.
            ++counts.replays;
            ++counts.refused;
            answers.push_back({std::move(done), Refusal(std::move(*too_big))});
        } else if (queue.size() >= options.max_waiting + idle) {
            ++counts.queue_full;
            answers.push_back({std::move(done), Refusal(kQueueFullWords)});
        } else {
            queue.push_back({std::move(recording), std::move(done)});
            work.notify_one();
            return;
        }
        answered.notify_one();
    }

    ReplayPoolOptions options;
    int stop_fd = -1;
    std::vector<std::unique_ptr<Worker>> workers;
    std::vector<std::thread> threads;
    std::thread answerer;

    mutable std::mutex mutex;
    std::condition_variable work, retry, answered;
    std::deque<Job> queue;
    std::deque<Answer> answers;
    std::size_t idle = 0;
    bool stopping = false, stopped = false, answers_end = false;
    PoolCounts counts;
};

ReplayPool::ReplayPool(ReplayPoolOptions options) : impl_(std::make_unique<Impl>(std::move(options))) {}

ReplayPool::~ReplayPool() = default;

void ReplayPool::submit(std::string recording, std::function<void(Verdict)> done) {
    impl_->Submit(std::move(recording), std::move(done));
}

unsigned ReplayPool::workers() const { return impl_->options.workers; }

PoolCounts ReplayPool::counts() const {
    const std::lock_guard lock(impl_->mutex);
    return impl_->counts;
}

std::string DefaultWorkerProgram() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    if (!error) {
        const std::filesystem::path beside = self.parent_path() / "cubefall-table-worker";
        if (::access(beside.c_str(), X_OK) == 0) return beside.string();
    }
    return CUBEFALL_TABLE_WORKER_INSTALLED;
}

}  // namespace cubefall::table
