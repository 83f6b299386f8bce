// SPDX-License-Identifier: GPL-2.0-or-later
// cubefall-table: the table of best games, each checked by replaying it.
#include <boost/asio/post.hpp>
#include <boost/asio/thread_pool.hpp>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "screen/platform/printable.h"
#include "table/http/app.h"
#include "table/http/cli.h"
#include "table/http/open_files.h"
#include "table/http/send_client.h"
#include "table/http/server.h"
#include "table/open_storage.h"
#include "table/replay_pool.h"
#include "table/storage.h"

#ifndef CUBEFALL_VERSION
// Runs one command per process: main parses the arguments, dispatches on the command's kind and
// turns the outcome into an exit status. Status 2 means the command line was wrong, 1 that an
// exception ended the command or the game to remove did not exist; a send supplies its own status.
// Serve builds the long-lived objects in dependency order, from storage and replay pool to app and
// listener, blocks in the listener, then winds down the pool and the blocking threads. This value
// is the fallback when the build defines no version.
#define CUBEFALL_VERSION "unknown"
#endif

namespace {

using namespace cubefall::table;
using cubefall::Printable;

// The game's page the table serves at /play/: the build's own `make web`
// site when this program runs from a build folder, else the installed one.
std::string DefaultSite() {
    // With error codes instead of exceptions, an unreadable link or a missing build folder simply
    // leads to the installed site.
    std::error_code ec;
    const auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    const std::filesystem::path build = CUBEFALL_BUILD_DIR;
    if (!ec && std::filesystem::equivalent(self.parent_path(), build, ec)) return CUBEFALL_BUILD_SITE;
    return CUBEFALL_INSTALLED_SITE;
}

std::string DatabaseOr(const std::optional<std::string>& given) {
    if (given) return *given;
    const std::string path = http::DefaultDatabase(true);
    // main catches this, prints it and exits with 1.
    if (path.empty()) throw std::runtime_error("neither XDG_DATA_HOME nor HOME is set: give --database FILE");
    return path;
}

// Wall-clock milliseconds since the Unix epoch, handed to the app as its clock.
std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

int Serve(const http::ServeCommand& command) {
    http::ServerOptions server;
    if (!http::SplitListen(command.listen, server.host, server.port)) {
        std::fprintf(stderr, "cubefall-table: --listen takes HOST:PORT, not %s\n", Printable(command.listen).c_str());
        return 2;
    }
    const std::string database = DatabaseOr(command.database);
    // Opened before the pool and the listener exist, so a database that fails to open ends the
    // program before anything is served.
    auto storage = OpenStorage(database);

    ReplayPoolOptions pool_options;
    pool_options.worker_program = DefaultWorkerProgram();
    pool_options.workers = command.workers;
    // Without the option the bound keeps the default of ReplayPoolOptions.
    if (command.max_body) pool_options.bounds.max_bytes = *command.max_body;
    auto pool = std::make_unique<ReplayPool>(pool_options);

    std::string note;
    // Needs the pool already built, since the second argument grows with its workers: 4 workers
    // give 64 + 4 * 4 = 80.
    server.max_connections = http::FitConnections(command.max_connections, 64 + 4 * pool->workers(), note);
    if (!note.empty()) std::fprintf(stderr, "cubefall-table: %s\n", note.c_str());
    server.header_timeout = command.header_timeout;
    server.request_timeout = command.request_timeout;
    // Taken from the pool's bound, not from the command, so the server and the replays share one
    // limit even when none was given.
    server.max_body = pool_options.bounds.max_bytes;
    // A quarter of the hardware threads, held between 2 and 4: 12 give 3, 32 give 4, and 0,
    // meaning unknown, gives 2.
    server.io_threads = std::clamp(std::thread::hardware_concurrency() / 4, 2u, 4u);

    // The database's calls block (a durable commit waits for the disk): they
    // run here, never on the connections' threads.
    boost::asio::thread_pool blocking(std::max(4u, pool->workers()));
    http::Metrics metrics;
    http::AppOptions app_options;
    app_options.site = command.site ? *command.site : DefaultSite();
    app_options.sends_per_minute = command.sends_per_minute;
    app_options.allowed_origins = command.allowed_origins;
    // The services refer to the locals above by reference, so those must be declared before the
    // app and outlive it.
    http::App app(app_options,
                  http::AppServices{
                      *storage,
                      metrics,
                      [&pool](std::string recording, std::function<void(Verdict)> done) {
                          pool->submit(std::move(recording), std::move(done));
                      },
                      [&blocking](std::function<void()> call) { boost::asio::post(blocking, std::move(call)); },
                      [&pool] { return std::optional<PoolCounts>(pool->counts()); },
                      NowMs,
                  });
    http::Server listener(server, app, metrics);
    // The database goes through ShownDatabase first, which keeps a URL's password out of the log.
    std::fprintf(stderr, "cubefall-table: serving on %s (database %s, %u workers, site %s)\n", listener.url().c_str(),
                 Printable(ShownDatabase(database)).c_str(), pool->workers(),
                 Printable(app_options.site.string()).c_str());
    listener.run();
    // What is still being answered finishes before the connections go.
    pool.reset();
    // Waits for the calls already posted. Storage is declared before this pool and so is still
    // alive while they run.
    blocking.join();
    std::fprintf(stderr, "cubefall-table: stopped\n");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    // Writing to a connection the other side has closed then fails with an error instead of
    // killing the process.
    std::signal(SIGPIPE, SIG_IGN);
    http::Command command;
    std::string error;
    if (!http::ParseCommandLine(std::vector<std::string>(argv + 1, argv + argc), command, error)) {
        std::fprintf(stderr, "cubefall-table: %s\n%s", error.c_str(), http::kUsage);
        return 2;
    }
    // Covers every command, Serve included, so a failure at startup also becomes one printed
    // message and status 1.
    try {
        switch (command.kind) {
            case http::Command::Kind::Help: std::fputs(http::kUsage, stdout); return 0;
            case http::Command::Kind::Version: std::printf("cubefall-table %s\n", CUBEFALL_VERSION); return 0;
            case http::Command::Kind::Send: {
                const auto result = http::SendRecording(command.send.file, command.send.to, command.send.name);
                std::printf("%s\n", result.line.c_str());
                return result.exit_status;
            }
            case http::Command::Kind::Remove: {
                auto storage = OpenStorage(DatabaseOr(command.remove.database));
                // False means no entry had that id, which is reported as a failure, so removing
                // the same game twice gives 0 and then 1.
                if (!storage->remove(command.remove.id)) {
                    std::fprintf(stderr, "cubefall-table: no game %lld in the table\n",
                                 static_cast<long long>(command.remove.id));
                    return 1;
                }
                std::printf("removed %lld\n", static_cast<long long>(command.remove.id));
                return 0;
            }
            case http::Command::Kind::Serve: return Serve(command.serve);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cubefall-table: %s\n", Printable(e.what()).c_str());
        return 1;
    }
    // Each case above returns, so only a kind that none of them handles gets here.
    return 0;
}
