// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The table's answers, one per route, apart from how they travel (server.h
// carries them over HTTP): the page of the best games, the game's own page,
// the sends and the list of the JSON API, the recordings, and the server's
// health and counts. A send is answered only after its replay and, when it
// is new, its durable storage.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "table/http/metrics.h"
#include "table/http/rate_limit.h"
#include "table/http/site_files.h"
#include "table/replay_check.h"
#include "table/replay_pool.h"
#include "table/storage.h"

namespace cubefall::table::http {

struct Request {
    std::string method;
    std::string target;  // path and query, as sent
    std::string content_type;
    std::string body;
    std::string peer;    // the sender's address, for the rate limit
    std::string origin;  // the page's origin a browser names, when it does
    // A preflight's Access-Control-Request-Method, when a browser asks.
    std::string preflight_method;
};

struct Response {
    unsigned status = 200;
    std::string content_type;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
};

// A JSON answer of an error: {"error": "<reason>"}.
Response ErrorResponse(unsigned status, std::string_view reason);

struct AppServices {
    Storage& storage;
    Metrics& metrics;
    // Replays a recording; `done` may be called on any thread.
    std::function<void(std::string recording, std::function<void(Verdict)> done)> check;
    // Runs a call that blocks (the storage's) away from the connections' threads.
    std::function<void(std::function<void()>)> run_blocking;
    std::function<std::optional<PoolCounts>()> pool_counts = [] {
        return std::nullopt;
    };
    std::function<std::int64_t()> now_ms;  // the server's clock, Unix milliseconds
};

struct AppOptions {
    std::filesystem::path site;
    unsigned sends_per_minute = 10;
    // Sends waiting for a replay or storage at once; beyond, a send is
    // answered 503 at once rather than queued for ever.
    std::size_t max_pending_sends = 256;
    std::size_t page_size = 50;  // games on one page of /
    // Pages served elsewhere that may use the API from a browser, each
    // exactly as the browser names it (CheckOrigin); none unless given.
    std::vector<std::string> allowed_origins;
};

class App {
public:
    App(AppOptions options, AppServices services);

    // Answers `request` through `reply`, exactly once, on whichever thread
    // the answer was finished on.
    void handle(Request request, std::function<void(Response)> reply);

    // The headers that let a page of an allowed `origin` read `response`
    // (none without origins given). Also for the connection's own refusals,
    // a recording too large among them, so that the page can say why.
    void share_with_origin(const std::string& origin, Response& response) const;

private:
    void send_game(Request request, std::function<void(Response)> reply);
    void list_games(std::string_view query, std::function<void(Response)> reply);
    void preflight(const Request& request, std::function<void(Response)> reply);
    bool origin_allowed(const std::string& origin) const;  // named by --allow-origin
    // `reply` with the headers that let an allowed origin's page read it.
    std::function<void(Response)> shared_with_origin(const std::string& origin, std::function<void(Response)> reply);
    void table_page(std::string_view query, std::function<void(Response)> reply);
    void recording(std::string_view id_text, std::string_view query, std::function<void(Response)> reply);
    void health(std::function<void(Response)> reply);

    AppOptions options_;
    AppServices services_;
    SiteFiles site_;
    RateLimit rate_;
    std::atomic<std::size_t> pending_{0};
};

// The game's length as the table shows it, m:ss.
std::string FormatLength(std::uint64_t length_ms);
// A moment of the server's clock in UTC, as the API gives it
// (2027-01-02T06:10:23.456Z) and as the page shows it (2027-01-02 06:10).
std::string FormatIsoTime(std::int64_t unix_ms);
std::string FormatPageTime(std::int64_t unix_ms);

}  // namespace cubefall::table::http
