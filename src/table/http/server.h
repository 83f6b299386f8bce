// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The table on one address over HTTP/1.1: a few threads carry every
// connection (none waits on a thread of its own, so a thousand slow or idle
// clients cost memory, not threads), each request read within its time
// limits and its size, and answered by the App.
#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "table/http/app.h"
#include "table/http/metrics.h"

namespace cubefall::table::http {

struct ServerOptions {
    std::string host = "127.0.0.1";
    std::string port = "8080";
    unsigned io_threads = 2;
    std::size_t max_connections = 4096;
    // A connection that has not sent a whole request head in this long is
    // closed, idle ones between requests too.
    std::chrono::milliseconds header_timeout{10'000};
    // And one whose body has not arrived in this long after its head.
    std::chrono::milliseconds request_timeout{30'000};
    std::size_t max_body = ReplayBounds{}.max_bytes;
    std::size_t max_header = 16 * 1024;
};

class Server {
public:
    // Binds and listens; throws std::runtime_error with the reason when it cannot.
    Server(ServerOptions options, App& app, Metrics& metrics);
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // The address it listens on, as http://HOST:PORT/ (the port the system
    // chose when 0 was asked for).
    std::string url() const;

    // Serves until SIGINT or SIGTERM.
    void run();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// "HOST:PORT", "[V6]:PORT", or ":PORT" (on 127.0.0.1); false if it does not read.
bool SplitListen(const std::string& text, std::string& host, std::string& port);

}  // namespace cubefall::table::http
