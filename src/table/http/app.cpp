// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/http/app.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <memory>

#include "screen/platform/printable.h"
#include "table/http/rules.h"
#include "table/http/table_page.h"
#include "table/http/text.h"

namespace cubefall::table::http {

namespace {

// Answers the score table's HTTP requests: handle picks a route by path and gives it a reply
// callback that counts the answer before sending it. A sent game passes the rate limit, the checks
// of its query, name and type, and the limit on pending sends; then it is replayed by the checker
// and stored. Reads of the boards, recordings and page files run through run_blocking, and a
// storage exception becomes a 503. The callbacks hold a pointer to the App, so it must outlive
// every request still in progress.
constexpr std::size_t kDefaultLimit = 20;
constexpr std::size_t kMaxLimit = 100;

// Boards, send results and errors all come through here, so none of them is kept by a cache: the
// next accepted game may change a rank.
Response Json(unsigned status, std::string body) {
    Response r{status, "application/json", std::move(body) + "\n", {}};
    r.headers.emplace_back("Cache-Control", "no-store");
    return r;
}

Response Text(unsigned status, std::string body) { return {status, "text/plain; charset=utf-8", std::move(body), {}}; }

// Whether a Content-Type names plain text, whatever its parameters (the
// page's "Save this game" and curl's --data-binary with -H both send it).
bool IsPlainText(std::string_view type) {
    const auto semicolon = type.find(';');
    // Without a semicolon find gives npos, and substr then takes the whole value.
    std::string_view media = type.substr(0, semicolon);
    while (!media.empty() && (media.back() == ' ' || media.back() == '\t')) media.remove_suffix(1);
    constexpr std::string_view kPlain = "text/plain";
    if (media.size() != kPlain.size()) return false;
    for (std::size_t i = 0; i < media.size(); ++i) {
        // Only ASCII capitals are folded, whatever the locale: "Text/Plain; charset=utf-8" is cut
        // to "Text/Plain" and matches.
        const char c = media[i] >= 'A' && media[i] <= 'Z' ? static_cast<char>(media[i] - 'A' + 'a') : media[i];
        if (c != kPlain[i]) return false;
    }
    return true;
}

// The rank is no part of a stored game: the caller counts it from the first rank of the page. Free
// text goes through JsonString, which keeps a quote in a name from ending the string early.
std::string GameJson(const StoredGame& g, std::int64_t rank) {
    const std::string id = std::to_string(g.id);
    return "{\"id\":" + id + ",\"rank\":" + std::to_string(rank) + ",\"name\":" + JsonString(g.name) +
           ",\"score\":" + std::to_string(g.score) + ",\"level\":" + std::to_string(g.level) +
           ",\"length_ms\":" + std::to_string(g.length_ms) + ",\"ended\":" + JsonString(g.ended) +
           ",\"seed\":" + std::to_string(g.seed) + ",\"received\":" + JsonString(FormatIsoTime(g.received_ms)) +
           ",\"received_ms\":" + std::to_string(g.received_ms) + ",\"recording\":\"/games/" + id + ".txt\"}";
}

// The page of games a query asks for: its size, the cursor it starts after,
// and the day whose board it is (none: the all-time board).
struct PageQuery {
    std::size_t limit = kDefaultLimit;
    std::optional<PageCursor> after;
    // Not empty when the query was refused; the caller must test it first, as the limit is then 0
    // and no use to ReadBoard.
    std::string error;
    std::optional<std::int64_t> day;
};

// Reads a query into values of its own, so the result outlives the request's text. Where
// limit_allowed is false a limit in the query is ignored, not refused, and default_limit stands.
PageQuery ReadPageQuery(std::string_view query, std::size_t default_limit, bool limit_allowed) {
    PageQuery out;
    out.limit = default_limit;
    const auto params = ParseQuery(query);
    if (!params) return {0, {}, "the query does not read (a bad %-escape or a parameter given twice)", {}};
    if (const auto it = params->find("limit"); limit_allowed && it != params->end()) {
        const auto limit = ParseCount(it->second, kMaxLimit);
        // Zero must not pass: ReadBoard makes the next cursor from the last game it keeps, and a
        // page of none has no last game.
        if (!limit || *limit == 0) return {0, {}, "limit must be a whole number from 1 to 100", {}};
        out.limit = static_cast<std::size_t>(*limit);
    }
    if (const auto it = params->find("after"); it != params->end()) {
        out.after = DecodeCursor(it->second);
        if (!out.after) return {0, {}, "after is not a cursor this table gave", {}};
    }
    if (const auto it = params->find("day"); it != params->end()) {
        out.day = ParseDay(it->second);
        if (!out.day) return {0, {}, "day must be a date as YYYY-MM-DD, 1970-01-01 or later", {}};
    }
    return out;
}

// The day a game of `seed` is the game of, as JSON: null for a seed that is
// no midnight.
std::string DayJson(std::uint32_t seed) { return IsDaySeed(seed) ? JsonString(FormatDay(seed)) : std::string("null"); }

// The cursor holds the last game's sort values and id, and its rank too, so that the next page can
// number its games without counting those before it.
PageCursor CursorOf(const StoredGame& g, std::int64_t rank) {
    return {{g.score, g.length_ms, g.received_ms, g.id}, rank};
}

// A page of one board: up to `limit` games after the cursor, and the cursor
// of the page after when there are more.
struct BoardPage {
    std::vector<StoredGame> games;
    std::int64_t first_rank = 1;
    std::optional<std::string> next;
};

// Asks storage for one game more than the page holds; that extra game only tells that another page
// follows and is dropped again. The limit must be at least 1.
BoardPage ReadBoard(Storage& storage, std::optional<std::int64_t> day, std::size_t limit,
                    const std::optional<PageCursor>& after) {
    std::optional<Cursor> from;
    if (after) from = after->after;
    BoardPage out;
    out.games = day ? storage.best_of_day(*day, limit + 1, from) : storage.best(limit + 1, from);
    out.first_rank = after ? after->rank + 1 : 1;
    if (out.games.size() > limit) {
        out.games.resize(limit);
        // With limit 20 and a cursor of rank 20, the page starts at rank 21 and its last game has
        // rank 21 + 20 - 1 = 40; the cursor carries 40, and the page after starts at 41.
        out.next =
            EncodeCursor(CursorOf(out.games.back(), out.first_rank + static_cast<std::int64_t>(out.games.size()) - 1));
    }
    return out;
}

// gmtime_r writes to the caller's own tm, so requests answered on different threads do not share a
// result. The milliseconds are dropped here.
std::tm UtcOf(std::int64_t unix_ms) {
    const std::time_t seconds = static_cast<std::time_t>(unix_ms / 1000);
    std::tm tm{};
    gmtime_r(&seconds, &tm);
    return tm;
}

}  // namespace

Response ErrorResponse(unsigned status, std::string_view reason) {
    return Json(status, "{\"error\":" + JsonString(reason) + "}");
}

// Whole seconds, rounded down, with minutes that never turn into hours: 125999 ms gives 125 s and
// "2:05", 3600000 ms gives "60:00".
std::string FormatLength(std::uint64_t length_ms) {
    const std::uint64_t seconds = length_ms / 1000;
    char text[32];
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return text;
}

// The milliseconds UtcOf drops are put back from the remainder: 1500 gives
// "1970-01-01T00:00:01.500Z".
std::string FormatIsoTime(std::int64_t unix_ms) {
    const std::tm tm = UtcOf(unix_ms);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1,
                  tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, static_cast<int>(unix_ms % 1000));
    return text;
}

std::string FormatPageTime(std::int64_t unix_ms) {
    const std::tm tm = UtcOf(unix_ms);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                  tm.tm_hour, tm.tm_min);
    return text;
}

// site_ and rate_ are built from options_, as the parameter has been moved from by then. Members
// are initialised in the order the class declares them, so options_ must stay declared before
// both.
App::App(AppOptions options, AppServices services)
    : options_(std::move(options)),
      services_(std::move(services)),
      site_(options_.site),
      rate_(options_.sends_per_minute) {}

// Routes one request; each branch hands the reply on exactly one way. path and query are views
// into request.target, so they are good only while the request stands: work that runs later must
// take its own copy.
void App::handle(Request request, std::function<void(Response)> reply) {
    const std::string_view target = request.target;
    const auto question = target.find('?');
    const std::string_view path = target.substr(0, question);
    const std::string_view query =
        question == std::string_view::npos ? std::string_view{} : target.substr(question + 1);
    // HEAD is answered as GET; the connection leaves the body out (server.cpp).
    const bool get = request.method == "GET" || request.method == "HEAD";

    // Every answer is counted under its route's own name and a method the
    // table knows, so that no request can add labels without end.
    const std::string method =
        request.method == "GET" || request.method == "HEAD" || request.method == "POST" || request.method == "OPTIONS"
            ? request.method
            : "other";
    // Takes over reply, which must not be used directly below this point. Each call wraps a copy
    // of it with a fixed route name, so the status is counted at the moment the answer is really
    // sent, on whatever thread that happens.
    auto counted = [this, reply = std::move(reply), method](std::string route) {
        return [this, reply, method, route = std::move(route)](Response r) {
            services_.metrics.request(route, method, r.status);
            reply(std::move(r));
        };
    };
    auto wrong_method = [&](std::string route, const char* allow) {
        Response r = ErrorResponse(405, "this address takes " + std::string(allow) + " only");
        r.headers.emplace_back("Allow", allow);
        counted(std::move(route))(std::move(r));
    };

    if (path == "/api/games") {
        // The preflight gets the plain counted reply because it adds the sharing headers itself;
        // through shared_with_origin they would be sent twice.
        if (request.method == "OPTIONS") return preflight(request, counted("/api/games"));
        // Made before the request is moved into send_game, because it needs the origin from it.
        auto answer = shared_with_origin(request.origin, counted("/api/games"));
        if (request.method == "POST") return send_game(std::move(request), std::move(answer));
        if (get) return list_games(query, std::move(answer));
        return wrong_method("/api/games", "GET, HEAD, POST, OPTIONS");
    }
    if (path == "/") {
        if (!get) return wrong_method("/", "GET, HEAD");
        return table_page(query, counted("/"));
    }
    if (path == "/table.css") {
        if (!get) return wrong_method("/table.css", "GET, HEAD");
        Response r{200, "text/css; charset=utf-8", std::string(TableStyle()), {}};
        // A browser may keep the style for an hour, so a changed one can reach it that much later.
        r.headers.emplace_back("Cache-Control", "max-age=3600");
        return counted("/table.css")(std::move(r));
    }
    // The query is carried over with its question mark, so /play?daily leads to /play/?daily and
    // still opens the daily game.
    if (path == "/play") {
        if (!get) return wrong_method("/play/", "GET, HEAD");
        Response r = Text(301, "/play/\n");
        r.headers.emplace_back(
            "Location", "/play/" + std::string(question == std::string_view::npos ? "" : target.substr(question)));
        return counted("/play/")(std::move(r));
    }
    // The six characters of "/play/" are cut off and the rest is copied into a string, since the
    // read may run after the request is gone.
    if (path.starts_with("/play/")) {
        if (!get) return wrong_method("/play/", "GET, HEAD");
        // A file of the page is read from the disk: off the connections' threads.
        return services_.run_blocking([this, file_path = std::string(path.substr(6)), reply = counted("/play/")] {
            auto file = site_.read(file_path);
            // A table started before its page was built (a build folder
            // before `make web`): whoever follows a watch link learns where
            // the page comes from.
            std::error_code ec;
            // Given an error code, is_directory does not throw: a missing folder simply comes back
            // as false and gets the longer explanation.
            if (!file && !std::filesystem::is_directory(site_.root(), ec))
                return reply(ErrorResponse(404,
                                           "this table serves no game's page: build it from cubefall's source with "
                                           "`make web` and start the table with --site DIR; each game's recording "
                                           "is at /games/ID.txt, which `cubefall --replay FILE` plays"));
            if (!file) return reply(ErrorResponse(404, "no such file in the game's page"));
            reply({200, std::move(file->content_type), std::move(file->body), {}});
        });
    }
    // The prefix and the ending cannot overlap, so the path has at least 11 characters and the
    // length worked out below cannot wrap: "/games/17.txt" has 13, and 13 - 7 - 4 leaves the two
    // of "17".
    if (path.starts_with("/games/") && path.ends_with(".txt")) {
        if (!get) return wrong_method("/games/", "GET, HEAD");
        // A page served elsewhere fetches a recording to watch it.
        return recording(path.substr(7, path.size() - 7 - 4), query,
                         shared_with_origin(request.origin, counted("/games/")));
    }
    if (path == "/healthz") {
        if (!get) return wrong_method("/healthz", "GET, HEAD");
        return health(counted("/healthz"));
    }
    if (path == "/metrics") {
        if (!get) return wrong_method("/metrics", "GET, HEAD");
        Response r{
            200, "text/plain; version=0.0.4; charset=utf-8", services_.metrics.text(services_.pool_counts()), {}};
        return counted("/metrics")(std::move(r));
    }
    counted("other")(ErrorResponse(404, "no such address on this table"));
}

// Takes a game in three stages: quick checks on the calling thread, the replay through
// services_.check, then storage through run_blocking. Each way out counts the send once in the
// metrics and replies once.
void App::send_game(Request request, std::function<void(Response)> reply) {
    // Holds reply by reference, so it serves only until reply is moved into the Send below; the
    // later stages must answer through send->reply.
    auto refuse = [&](unsigned status, std::string_view reason_class, std::string_view reason) {
        services_.metrics.send("refused", reason_class);
        reply(ErrorResponse(status, reason));
    };
    // The limit comes first, so a send that is refused further down for its name or type has
    // already gone through it.
    if (const unsigned wait = rate_.take(request.peer, RateLimit::Clock::now()); wait > 0) {
        services_.metrics.rate_limited();
        services_.metrics.send("refused", "rate");
        Response r =
            ErrorResponse(429, "too many games sent from this address; send again in " + std::to_string(wait) + " s");
        r.headers.emplace_back("Retry-After", std::to_string(wait));
        return reply(std::move(r));
    }
    const std::string_view target = request.target;
    const auto question = target.find('?');
    const auto params =
        ParseQuery(question == std::string_view::npos ? std::string_view{} : target.substr(question + 1));
    if (!params) return refuse(400, "query", "the query does not read (a bad %-escape or a parameter given twice)");
    const auto name_it = params->find("name");
    // A missing name and an empty one look alike to CheckName, which decides for both.
    NameCheck name = CheckName(name_it == params->end() ? std::string_view{} : std::string_view(name_it->second));
    if (!name.refusal.empty()) return refuse(400, "name", name.refusal);
    if (!IsPlainText(request.content_type)) {
        return refuse(415, "type", "a recording is sent as text/plain, as the game saves it");
    }
    // fetch_add returns the count before this send: with a maximum of 8, the ninth at once sees 8,
    // takes its one back and is refused. Adding before testing keeps two threads from both taking
    // the last place. Past this point every outcome must lower pending_ exactly once, or the table
    // would in time refuse all sends as busy.
    if (pending_.fetch_add(1) >= options_.max_pending_sends) {
        --pending_;
        Response r = ErrorResponse(503, "the table is busy checking other games; send again in a few seconds");
        r.headers.emplace_back("Retry-After", "5");
        services_.metrics.send("refused", "busy");
        return reply(std::move(r));
    }

    // What the later stages need once this call has returned; the check's callback and the storing
    // job share it through a shared_ptr.
    struct Send {
        std::string name;
        std::string recording;
        std::function<void(Response)> reply;
        // Set when the Send is made, just before the check is asked for, so the replay time in the
        // metrics includes any wait for the checker.
        std::chrono::steady_clock::time_point started = std::chrono::steady_clock::now();
    };
    auto send = std::make_shared<Send>(Send{std::move(name.name), std::move(request.body), std::move(reply)});
    // The checker gets a copy, because the original text is still needed for storage after the
    // verdict.
    std::string recording = send->recording;
    services_.check(std::move(recording), [this, send](Verdict verdict) {
        services_.metrics.replay(
            std::chrono::duration<double>(std::chrono::steady_clock::now() - send->started).count());
        if (!verdict.game) {
            --pending_;
            services_.metrics.send("refused", "recording");
            return send->reply(ErrorResponse(400, verdict.refusal));
        }
        // The place in pending_ is kept while the game is stored, so the maximum covers sends
        // being checked and sends being written together.
        services_.run_blocking([this, send, game = std::move(*verdict.game)]() mutable {
            Response r;
            try {
                // The recording is moved out of send here, its last use. The time received is read
                // now, after the replay, and not when the request came in.
                NewGame entry{send->name, game, std::move(send->recording), services_.now_ms()};
                const AddOutcome outcome = services_.storage.add(entry);
                services_.metrics.send(outcome.added ? "accepted" : "duplicate");
                // A game the table already had is answered with 200 and "added":false, a new one
                // with 201. A rank_day of 0 means no place on a day's board and is written as
                // null.
                r = Json(outcome.added ? 201 : 200,
                         "{\"id\":" + std::to_string(outcome.id) + ",\"score\":" + std::to_string(game.score) +
                             ",\"level\":" + std::to_string(game.level) +
                             ",\"rank_all_time\":" + std::to_string(outcome.rank_all_time) +
                             ",\"day\":" + DayJson(game.seed) + ",\"rank_day\":" +
                             (outcome.rank_day > 0 ? std::to_string(outcome.rank_day) : std::string("null")) +
                             ",\"added\":" + (outcome.added ? "true" : "false") + "}");
            } catch (const std::exception& e) {
                // The cause goes to stderr only; the sender gets a fixed sentence and a 503, which
                // says the same game may be sent again.
                std::fprintf(stderr, "cubefall-table: storing a game failed: %s\n", Printable(e.what()).c_str());
                services_.metrics.send("refused", "storage");
                r = ErrorResponse(503, "the table could not store the game; send it again later");
            }
            // Stands after the try block so that a stored game and a failed one both give their
            // place back.
            --pending_;
            send->reply(std::move(r));
        });
    });
}

// The query is read before the work is handed over, while its text still stands; a bad one is
// refused without taking up a blocking thread.
void App::list_games(std::string_view query, std::function<void(Response)> reply) {
    PageQuery page = ReadPageQuery(query, kDefaultLimit, true);
    if (!page.error.empty()) return reply(ErrorResponse(400, page.error));
    services_.run_blocking([this, page = std::move(page), reply = std::move(reply)] {
        try {
            const BoardPage board = ReadBoard(services_.storage, page.day, page.limit, page.after);
            std::string body = "{";
            if (page.day) body += "\"day\":" + JsonString(FormatDay(*page.day)) + ",";
            body += "\"games\":[";
            for (std::size_t i = 0; i < board.games.size(); ++i) {
                if (i) body += ',';
                body += GameJson(board.games[i], board.first_rank + static_cast<std::int64_t>(i));
            }
            body += ']';
            // The last page has no "next" at all, which is how a client knows to stop.
            if (board.next) body += ",\"next\":" + JsonString(*board.next);
            body += '}';
            reply(Json(200, std::move(body)));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cubefall-table: reading the table failed: %s\n", Printable(e.what()).c_str());
            reply(ErrorResponse(503, "the table cannot be read now"));
        }
    });
}

// Answers 204 in any case. For an origin or method that is not allowed the sharing headers are
// left out, and their absence makes the browser hold back the real request.
void App::preflight(const Request& request, std::function<void(Response)> reply) {
    Response r{204, {}, {}, {}};
    r.headers.emplace_back("Allow", "GET, HEAD, POST, OPTIONS");
    const std::string& asked = request.preflight_method;
    if (origin_allowed(request.origin) && (asked == "POST" || asked == "GET" || asked == "HEAD")) {
        r.headers.emplace_back("Access-Control-Allow-Origin", request.origin);
        r.headers.emplace_back("Access-Control-Allow-Methods", "GET, HEAD, POST");
        // The one header a send names beyond the simple ones: its text/plain
        // type with a charset is simple already, but a page may say it.
        r.headers.emplace_back("Access-Control-Allow-Headers", "Content-Type");
        r.headers.emplace_back("Access-Control-Max-Age", "600");
    }
    // Sent to refused origins too, so that a cache does not give their answer, without the
    // headers, to an allowed one.
    if (!options_.allowed_origins.empty()) r.headers.emplace_back("Vary", "Origin");
    reply(std::move(r));
}

// Compares the whole text exactly: another scheme, port or letter case makes another origin, and
// there are no wildcards.
bool App::origin_allowed(const std::string& origin) const {
    return std::find(options_.allowed_origins.begin(), options_.allowed_origins.end(), origin) !=
           options_.allowed_origins.end();
}

void App::share_with_origin(const std::string& origin, Response& response) const {
    // Off unless origins are given: then the answer depends on the Origin a
    // browser names, and a cache must keep one answer per origin.
    if (options_.allowed_origins.empty()) return;
    if (origin_allowed(origin)) {
        response.headers.emplace_back("Access-Control-Allow-Origin", origin);
        // The page reads when to send again after a flood is refused.
        response.headers.emplace_back("Access-Control-Expose-Headers", "Retry-After");
    }
    // Outside the test above on purpose: an answer without the sharing headers depends on the
    // origin just as much as one with them.
    response.headers.emplace_back("Vary", "Origin");
}

// Keeps a copy of the origin, as the reply may come from another thread after the request is gone.
// With no origins configured the reply passes through unwrapped.
std::function<void(Response)> App::shared_with_origin(const std::string& origin, std::function<void(Response)> reply) {
    if (options_.allowed_origins.empty()) return reply;
    return [this, origin, reply = std::move(reply)](Response r) {
        share_with_origin(origin, r);
        reply(std::move(r));
    };
}

// The page size comes from the options alone and must be at least 1 for ReadBoard; a limit in the
// query has no effect here.
void App::table_page(std::string_view query, std::function<void(Response)> reply) {
    PageQuery page = ReadPageQuery(query, options_.page_size, false);
    if (!page.error.empty()) return reply(ErrorResponse(400, page.error));
    services_.run_blocking([this, page = std::move(page), reply = std::move(reply)] {
        try {
            // The first page shows the day's board (today's unless asked)
            // above the all-time one; a page after shows the board it pages.
            const std::int64_t today = DayOf(services_.now_ms());
            // today is read once, so the heading and the links agree even if midnight passes while
            // the page is built.
            const std::int64_t day = page.day.value_or(today);
            std::vector<PageBoard> boards;
            // A cursor belongs to one board. With neither day nor after, or with day alone, both
            // boards are shown from their top; after alone pages the all-time board, and day with
            // after pages only that day's.
            if (page.day || !page.after) {
                BoardPage b = ReadBoard(services_.storage, day, page.limit, page.after);
                PageBoard board;
                board.id = "day";
                board.heading = (day == today ? "Today's game, " : "The game of ") + FormatDay(day);
                board.note =
                    "The games begun with that day's pieces (seeded at its midnight UTC), sent before the "
                    "next day ended.";
                board.empty = "No games of this day yet.";
                board.games = std::move(b.games);
                board.first_rank = b.first_rank;
                // The day goes along with the cursor, otherwise the next page would continue the
                // all-time board with a day's cursor.
                if (b.next) board.next = "/?day=" + FormatDay(day) + "&after=" + PercentEncode(*b.next);
                if (day == today) board.links.emplace_back("/play/?daily", "Play today's game");
                // Days are counted from 1970-01-01 as 0, and ParseDay takes none earlier, so the
                // first day gets no link back.
                if (day > 0) board.links.emplace_back("/?day=" + FormatDay(day - kDaySeconds), "The day before");
                // Today's board gets no link forward, since the next day has not begun.
                if (day < today) board.links.emplace_back("/?day=" + FormatDay(day + kDaySeconds), "The day after");
                boards.push_back(std::move(board));
            }
            if (!page.day || !page.after) {
                BoardPage b = ReadBoard(services_.storage, std::nullopt, page.limit, page.after);
                PageBoard board;
                board.id = "all-time";
                board.heading = "All time";
                // Paging on from a day's page leaves that day behind.
                board.games = std::move(b.games);
                board.first_rank = b.first_rank;
                if (b.next) board.next = "/?after=" + PercentEncode(*b.next);
                boards.push_back(std::move(board));
            }
            Response r{200, "text/html; charset=utf-8", RenderTablePage(boards), {}};
            r.headers.emplace_back("Content-Security-Policy", std::string(kTablePagePolicy));
            // no-cache lets a browser keep the page but makes it ask again before showing it, as a
            // new game may have changed the boards.
            r.headers.emplace_back("Cache-Control", "no-cache");
            reply(std::move(r));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cubefall-table: reading the table failed: %s\n", Printable(e.what()).c_str());
            reply(ErrorResponse(503, "the table cannot be read now"));
        }
    });
}

// The bound of INT64_MAX makes the cast to a signed id below lossless. A number that does not
// read, a bad query and an unknown id all get the same 404.
void App::recording(std::string_view id_text, std::string_view query, std::function<void(Response)> reply) {
    const auto id = ParseCount(id_text, INT64_MAX);
    const auto params = ParseQuery(query);
    if (!id || !params) return reply(ErrorResponse(404, "no such game in the table"));
    // Only the presence of the parameter counts, so "download=0" asks for a download as well.
    const bool download = params->contains("download");
    services_.run_blocking([this, id = static_cast<std::int64_t>(*id), download, reply = std::move(reply)] {
        try {
            auto text = services_.storage.recording(id);
            if (!text) return reply(ErrorResponse(404, "no such game in the table"));
            Response r = Text(200, std::move(*text));
            if (download) {
                // The file name is made from the parsed number, not from the text of the address,
                // so no quote can get into the header.
                r.headers.emplace_back("Content-Disposition",
                                       "attachment; filename=\"cubefall-table-" + std::to_string(id) + ".txt\"");
            }
            reply(std::move(r));
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cubefall-table: reading a recording failed: %s\n", Printable(e.what()).c_str());
            reply(ErrorResponse(503, "the table cannot be read now"));
        }
    });
}

// The count itself is thrown away: that storage can answer at all is the test. It goes through
// run_blocking like the real reads, so it also waits when they do.
void App::health(std::function<void(Response)> reply) {
    services_.run_blocking([this, reply = std::move(reply)] {
        try {
            services_.storage.count();
            reply(Text(200, "ok\n"));
        } catch (const std::exception& e) {
            reply(Text(503, "the database cannot be read: " + Printable(e.what()) + "\n"));
        }
    });
}

}  // namespace cubefall::table::http
