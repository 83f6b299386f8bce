// SPDX-License-Identifier: GPL-2.0-or-later
// The pool replays in worker processes, several at once; a worker that
// crashes, hangs or talks nonsense costs only the send it held, and the
// next send finds a fresh worker.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "table/recordings.h"
#include "table/replay_pool.h"
#include "table/worker_protocol.h"

extern char** environ;

namespace cubefall::table {
namespace {

using testing::kQuit;
using testing::kStart;
using testing::kWhole;

constexpr auto kPatience = std::chrono::seconds(60);

ReplayPoolOptions Options(const char* program, unsigned workers) {
    ReplayPoolOptions o;
    o.worker_program = program;
    o.workers = workers;
    o.time_limit = std::chrono::seconds(60);
    return o;
}

// A send whose verdict the test waits for.
class Sent {
public:
    Sent(ReplayPool& pool, std::string recording) {
        auto promise = std::make_shared<std::promise<Verdict>>();
        verdict_ = promise->get_future();
        pool.submit(std::move(recording), [promise](Verdict v) { promise->set_value(std::move(v)); });
    }
    bool answered() { return verdict_.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    Verdict get() {
        if (verdict_.wait_for(kPatience) != std::future_status::ready) {
            ADD_FAILURE() << "no verdict within 60 s";
            return {};
        }
        return verdict_.get();
    }
    std::string refusal() { return get().refusal; }

private:
    std::future<Verdict> verdict_;
};

// The pid a hanging fake worker writes once it holds its recording.
pid_t AwaitPid(const std::filesystem::path& file) {
    const auto give_up = std::chrono::steady_clock::now() + kPatience;
    while (!std::filesystem::exists(file)) {
        if (std::chrono::steady_clock::now() > give_up) {
            ADD_FAILURE() << "the worker never said it holds the recording (" << file << ")";
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    pid_t pid = -1;
    std::ifstream(file) >> pid;
    return pid;
}

std::string Hang(const std::filesystem::path& file) { return "#hang " + file.string() + "\n"; }

void ExpectWholeGame(Sent&& sent) {
    const Verdict v = sent.get();
    ASSERT_TRUE(v.game) << v.refusal;
    EXPECT_EQ(v.game->score, 10u);
}

TEST(ReplayPool, ReplaysWithTheGamesRulesInSeveralWorkersAtOnce) {
    ReplayPoolOptions o = Options(CUBEFALL_TABLE_WORKER, 4);
    o.bounds.max_bytes = 1000;
    ReplayPool pool(o);
    EXPECT_EQ(pool.workers(), 4u);
    // Each worker replays several games in turn: none may carry anything
    // of the one before into the next.
    struct Case {
        std::string text;
        std::string refusal;  // empty: a game of 10 points, ended at `length_ms`
        std::uint64_t length_ms = 0;
    };
    const std::vector<Case> cases = {
        {kWhole, "", 154'100},
        {kQuit, "", 120'000},
        {kStart + "jump\n", "line 5: unknown command 'jump'"},
        {kStart + "key 500 space\n", "the game waits for a key that the recording does not have"},
        {std::string(1001, '#'), "more than 1000 bytes"},
    };
    std::vector<std::pair<const Case*, std::unique_ptr<Sent>>> sends;
    for (int round = 0; round < 4; ++round)
        for (const Case& c : cases) sends.emplace_back(&c, std::make_unique<Sent>(pool, c.text));
    for (auto& [c, sent] : sends) {
        const Verdict v = sent->get();
        EXPECT_EQ(v.refusal, c->refusal);
        if (c->refusal.empty()) {
            ASSERT_TRUE(v.game);
            EXPECT_EQ(v.game->score, 10u);
            EXPECT_EQ(v.game->length_ms, c->length_ms);
        }
    }
    const PoolCounts counts = pool.counts();
    EXPECT_EQ(counts.replays, 20u);
    EXPECT_EQ(counts.refused, 12u);
    EXPECT_EQ(counts.crashed + counts.overran + counts.queue_full, 0u);
}

TEST(ReplayPool, EveryWorkerReplaysAtOnce) {
    cubefall::testing::ScopedTempDir dir;
    ReplayPool pool(Options(CUBEFALL_FAKE_WORKER, 4));
    std::vector<std::unique_ptr<Sent>> sends;
    for (int i = 0; i < 4; ++i)
        sends.push_back(std::make_unique<Sent>(pool, "#together 4 " + dir.path().string() + "\n"));
    for (auto& s : sends) EXPECT_EQ(s->refusal(), "together");
}

// Killed from outside, crashed, ended, or answering nonsense: the send it
// held is refused, the worker replaced.
TEST(ReplayPool, AWorkerThatFailsCostsOnlyItsSend) {
    cubefall::testing::ScopedTempDir dir;
    ReplayPool pool(Options(CUBEFALL_FAKE_WORKER, 1));
    const auto pid_file = dir.path() / "pid";
    Sent killed(pool, Hang(pid_file));
    const pid_t pid = AwaitPid(pid_file);
    ASSERT_GT(pid, 0);
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    EXPECT_EQ(killed.refusal(), "the replay failed");
    ExpectWholeGame(Sent(pool, kWhole));
    for (const char* failing : {"#crash\n", "#exit\n", "#garbage\n"}) {
        SCOPED_TRACE(failing);
        EXPECT_EQ(Sent(pool, failing).refusal(), "the replay failed");
        ExpectWholeGame(Sent(pool, kWhole));
    }
    EXPECT_EQ(pool.counts().crashed, 4u);
    EXPECT_EQ(pool.counts().replays, 4u);
}

TEST(ReplayPool, AReplayOverItsTimeIsKilled) {
    cubefall::testing::ScopedTempDir dir;
    ReplayPoolOptions o = Options(CUBEFALL_FAKE_WORKER, 1);
    o.time_limit = std::chrono::milliseconds(500);
    ReplayPool pool(o);
    const auto pid_file = dir.path() / "pid";
    Sent hung(pool, Hang(pid_file));
    EXPECT_EQ(hung.refusal(), "the replay took longer than 0.5 s");
    // On a loaded machine the worker may not have got as far as saying who
    // it is; when it did, it is gone.
    if (std::filesystem::exists(pid_file)) {
        EXPECT_EQ(::kill(AwaitPid(pid_file), 0), -1) << "the worker is still there";
    }
    ExpectWholeGame(Sent(pool, kWhole));
    EXPECT_EQ(pool.counts().overran, 1u);
}

TEST(ReplayPool, BeyondTheWaitingRoomASendIsRefusedAtOnce) {
    cubefall::testing::ScopedTempDir dir;
    ReplayPoolOptions o = Options(CUBEFALL_FAKE_WORKER, 1);
    o.max_waiting = 1;
    ReplayPool pool(o);
    const auto pid_file = dir.path() / "pid";
    Sent busy(pool, Hang(pid_file));
    const pid_t pid = AwaitPid(pid_file);  // the one worker holds it
    Sent waiting(pool, kWhole);
    Sent refused(pool, kQuit);
    EXPECT_EQ(refused.refusal(), "too many games are waiting for their replay; send it again later");
    EXPECT_FALSE(waiting.answered());
    EXPECT_EQ(pool.counts().queue_full, 1u);
    ::kill(pid, SIGKILL);
    EXPECT_EQ(busy.refusal(), "the replay failed");
    ExpectWholeGame(std::move(waiting));
}

TEST(ReplayPool, StoppingAnswersEverySendAndLeavesNoProcess) {
    cubefall::testing::ScopedTempDir dir;
    std::vector<std::unique_ptr<Sent>> sends;
    {
        ReplayPool pool(Options(CUBEFALL_FAKE_WORKER, 2));
        sends.push_back(std::make_unique<Sent>(pool, Hang(dir.path() / "a")));
        sends.push_back(std::make_unique<Sent>(pool, Hang(dir.path() / "b")));
        AwaitPid(dir.path() / "a");
        AwaitPid(dir.path() / "b");
        sends.push_back(std::make_unique<Sent>(pool, kWhole));
    }
    for (auto& s : sends) EXPECT_EQ(s->refusal(), "the table is stopping");
    EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
    EXPECT_EQ(errno, ECHILD) << "a worker was left behind";
}

TEST(ReplayPool, AWorkerThatCannotStartIsSaidAtOnce) {
    EXPECT_THROW(ReplayPool(Options("/nonexistent/cubefall-table-worker", 1)), std::runtime_error);
}

// The real worker as the pool runs it: whatever it reads that is not a
// whole request ends it, and its stdout holds only its answers.
TEST(ReplayWorker, InputItCannotFrameEndsIt) {
    const std::string good = worker::EncodeRequest(kQuit, ReplayBounds{});
    std::string huge = worker::EncodeRequest("", ReplayBounds{});
    huge[5] = '\x01';  // a length of 2^40 bytes, which no request can be
    struct Case {
        const char* name;
        std::string input;
        int status;
        std::size_t answers;
    };
    const std::vector<Case> cases = {
        {"nothing", "", 0, 0},
        {"two requests", good + good, 0, 2},
        {"a few bytes", "junk\n", 2, 0},
        {"a length beyond any request", huge + "more", 2, 0},
        {"a request cut short", good + good.substr(0, good.size() - 3), 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int in[2], out[2];
        ASSERT_EQ(::pipe(in), 0);
        ASSERT_EQ(::pipe(out), 0);
        posix_spawn_file_actions_t files;
        posix_spawn_file_actions_init(&files);
        posix_spawn_file_actions_adddup2(&files, in[0], STDIN_FILENO);
        posix_spawn_file_actions_adddup2(&files, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_addclosefrom_np(&files, 3);
        char name[] = CUBEFALL_TABLE_WORKER;
        char* argv[] = {name, nullptr};
        pid_t pid = -1;
        ASSERT_EQ(::posix_spawn(&pid, CUBEFALL_TABLE_WORKER, &files, nullptr, argv, environ), 0);
        posix_spawn_file_actions_destroy(&files);
        ::close(in[0]);
        ::close(out[1]);
        ASSERT_EQ(::write(in[1], c.input.data(), c.input.size()), static_cast<ssize_t>(c.input.size()));
        ::close(in[1]);
        std::string said;
        char buffer[4096];
        for (;;) {
            pollfd answer{out[0], POLLIN, 0};
            if (::poll(&answer, 1, 60'000) != 1) {
                ADD_FAILURE() << "the worker neither answered nor ended within 60 s";
                ::kill(pid, SIGKILL);
                break;
            }
            const ssize_t n = ::read(out[0], buffer, sizeof buffer);
            if (n <= 0) break;
            said.append(buffer, static_cast<std::size_t>(n));
        }
        ::close(out[0]);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), c.status);
        std::size_t answers = 0;
        for (std::string_view rest = said; !rest.empty(); ++answers) {
            ASSERT_GE(rest.size(), worker::kAnswerHeaderBytes);
            unsigned char header[worker::kAnswerHeaderBytes];
            std::copy_n(rest.begin(), sizeof header, header);
            const auto length = worker::AnswerLength(header);
            ASSERT_TRUE(length);
            ASSERT_GE(rest.size(), sizeof header + *length);
            const auto verdict = worker::DecodeAnswer(rest.substr(sizeof header, *length));
            ASSERT_TRUE(verdict && verdict->game);
            EXPECT_EQ(verdict->game->ended, "quit");
            rest.remove_prefix(sizeof header + *length);
        }
        EXPECT_EQ(answers, c.answers);
    }
}

}  // namespace
}  // namespace cubefall::table
