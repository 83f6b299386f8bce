// SPDX-License-Identifier: GPL-2.0-or-later
// The table's answers, route by route, over an in-memory table and a stand-in
// for the replay: what is stored, in what order, what is refused and how.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "table/http/app.h"
#include "table/http/text.h"

namespace {

using namespace cubefall::table;
using namespace cubefall::table::http;

// Two different games never tie, because the id decides last and is unique. That makes the sorted
// order fully determined and lets a cursor mark one exact spot in it. With equal scores of 30, a
// game of 7000 ms stands before one of 9000 ms.
bool Before(const StoredGame& a, const StoredGame& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.length_ms != b.length_ms) return a.length_ms < b.length_ms;
    if (a.received_ms != b.received_ms) return a.received_ms < b.received_ms;
    return a.id < b.id;
}

// The storage's contract in memory: a unique identity, the table's order.
class MemoryStorage : public Storage {
public:
    // The identity is looked up before anything is stored, so a repeat leaves the first entry and
    // its name alone and reports that entry's id and its places as they are now. For a new game
    // the ranks are worked out after it is stored, since it has to be on the board to be found
    // there.
    AddOutcome add(const NewGame& g) override {
        if (fail) throw std::runtime_error("disk full");
        if (auto it = by_identity_.find(g.game.identity); it != by_identity_.end()) {
            return {it->second, false, rank_of(it->second), rank_day_of(it->second)};
        }
        // Ids are positions in games_ counted from one, which is why find can index with id - 1.
        // This holds as long as nothing is erased or reordered in games_.
        const std::int64_t id = static_cast<std::int64_t>(games_.size()) + 1;
        games_.push_back(
            {id, g.name, g.game.score, g.game.level, g.game.length_ms, g.game.ended, g.game.seed, g.received_ms});
        recordings_[id] = g.recording;
        by_identity_[g.game.identity] = id;
        return {id, true, rank_of(id), rank_day_of(id)};
    }
    std::vector<StoredGame> best(std::size_t limit, const std::optional<Cursor>& after) override {
        return board(games_, limit, after);
    }
    std::vector<StoredGame> best_of_day(std::int64_t day, std::size_t limit,
                                        const std::optional<Cursor>& after) override {
        std::vector<StoredGame> of_day;
        for (const auto& g : games_) {
            // A game is on a day's board if its seed is that day's and it arrived before the board
            // closed. The comparison is strict, so a receipt at the closing millisecond itself is
            // already too late.
            if (g.seed == day && IsDaySeed(g.seed) && g.received_ms < DayBoardClosesMs(day)) of_day.push_back(g);
        }
        return board(of_day, limit, after);
    }
    // The games are taken by value because sorting them in place would break the link between an
    // id and its position in games_.
    static std::vector<StoredGame> board(std::vector<StoredGame> sorted, std::size_t limit,
                                         const std::optional<Cursor>& after) {
        std::sort(sorted.begin(), sorted.end(), Before);
        std::vector<StoredGame> out;
        for (const auto& g : sorted) {
            if (after) {
                // Only the four fields that Before compares are taken from the cursor; the name,
                // level, ending and seed are fillers.
                const StoredGame mark{after->id, "", after->score, 0, after->length_ms, "", 0, after->received_ms};
                // This skips the marked game as well as those above it, as a game does not come
                // before itself. The page therefore starts with the entry right after the cursor.
                if (!Before(mark, g)) continue;
            }
            if (out.size() < limit) out.push_back(g);
        }
        return out;
    }
    std::optional<StoredGame> find(std::int64_t id) override {
        // The range is checked before the cast to an unsigned index, where zero or a negative id
        // would otherwise turn into a huge position.
        if (id < 1 || id > static_cast<std::int64_t>(games_.size())) return std::nullopt;
        return games_[static_cast<std::size_t>(id - 1)];
    }
    std::optional<std::string> recording(std::int64_t id) override {
        auto it = recordings_.find(id);
        if (it == recordings_.end()) return std::nullopt;
        return it->second;
    }
    bool remove(std::int64_t) override { return false; }
    std::int64_t count() override { return static_cast<std::int64_t>(games_.size()); }

    bool fail = false;

private:
    // Places count from one, and 0 means the game is not on that board. The tests expect such a
    // place as null in the answer, as for a game that came too late for its day.
    static std::int64_t place(const std::vector<StoredGame>& sorted, std::int64_t id) {
        const auto it = std::find_if(sorted.begin(), sorted.end(), [&](const auto& g) { return g.id == id; });
        return it == sorted.end() ? 0 : it - sorted.begin() + 1;
    }
    std::int64_t rank_of(std::int64_t id) { return place(best(games_.size(), std::nullopt), id); }
    // The board asked for is the one of the game's own seed. If that seed is no day's, best_of_day
    // lets nothing through and the place is 0.
    std::int64_t rank_day_of(std::int64_t id) {
        return place(best_of_day(games_[static_cast<std::size_t>(id - 1)].seed, games_.size(), std::nullopt), id);
    }
    std::vector<StoredGame> games_;
    std::map<std::int64_t, std::string> recordings_;
    std::map<std::string, std::int64_t> by_identity_;
};

// A stand-in for the replay: "score S length L [seed N]" is a whole game,
// its identity the text itself; anything else is refused with its first line.
Verdict FakeCheck(const std::string& text) {
    // The seed keeps its value of 1 when the text names none, as two converted numbers are enough.
    // "score 40 length 61000" thus gives score 40, level 4 and seed 1. Whatever follows the
    // numbers is not read but still belongs to the identity, so a test can make a second game of
    // the same score and length by adding a word.
    unsigned score = 0;
    unsigned long long length = 0;
    std::uint32_t seed = 1;
    if (std::sscanf(text.c_str(), "score %u length %llu seed %u", &score, &length, &seed) >= 2) {
        CheckedGame g;
        g.seed = seed;
        g.score = score;
        g.level = static_cast<int>(score / 10);
        g.length_ms = length;
        g.ended = "over";
        g.identity = text;
        return {g, {}};
    }
    return {std::nullopt, "line 1: \"" + text.substr(0, text.find('\n')) + "\" is not a directive"};
}

// A test calls make first, then talks to the app through get and send. The app works on the
// fixture's own storage, metrics and clock, so these carry on when make is called again, while the
// app itself starts anew. They are declared before app_ and so outlive it.
class TableApp : public ::testing::Test {
protected:
    void make(unsigned per_minute = 1000, std::size_t max_pending = 256, std::vector<std::string> origins = {}) {
        AppOptions options;
        options.allowed_origins = std::move(origins);
        options.site = "/nonexistent";
        options.sends_per_minute = per_minute;
        options.max_pending_sends = max_pending;
        // Two entries a page is small enough that three games already need a second page.
        options.page_size = 2;
        app_ = std::make_unique<App>(
            options, AppServices{storage_, metrics_,
                                 [this](std::string text, std::function<void(Verdict)> done) {
                                     // While hold_ is set, the replay is put aside instead of run.
                                     // The closure keeps its own copies of the text and the
                                     // callback, so a test can call it after the request has
                                     // returned, and only then is the send answered.
                                     if (hold_) return held_.push_back([text, done] { done(FakeCheck(text)); });
                                     done(FakeCheck(text));
                                 },
                                 [](std::function<void()> call) { call(); }, [] { return std::nullopt; },
                                 [this] {
                                     // Each reading moves the clock on by a millisecond, so later
                                     // sends get later receipts and equal games keep the order
                                     // they were sent in. The value a test sets is itself the
                                     // first one handed out.
                                     return now_ms_++;
                                 }});
    }
    Response get(const std::string& target, const std::string& method = "GET", const std::string& body = {},
                 const std::string& type = "text/plain; charset=utf-8") {
        // The callback writes to this local, so get suits only requests answered before handle
        // returns. Status 0 is what remains if no answer came.
        Response out{0, {}, {}, {}};
        app_->handle({method, target, type, body, "127.0.0.1", {}, {}}, [&](Response r) { out = std::move(r); });
        return out;
    }
    Response send(const std::string& name, const std::string& body) {
        return get("/api/games?name=" + PercentEncode(name), "POST", body);
    }
    // The field name must match exactly, case included. A missing field gives an empty string,
    // which is how the tests check that a header was not sent.
    static std::string Header(const Response& r, const std::string& field) {
        for (const auto& [f, v] : r.headers) {
            if (f == field) return v;
        }
        return {};
    }

    MemoryStorage storage_;
    Metrics metrics_;
    std::unique_ptr<App> app_;
    bool hold_ = false;
    std::vector<std::function<void()>> held_;
    std::int64_t now_ms_ = 1'798'870'000'000;  // 2027-01-02 06:06 UTC
};

// The seed of a day is its midnight in seconds since 1970: 20820 days of 86400 seconds make
// 1798848000.
constexpr std::int64_t kToday = 1'798'848'000;  // 2027-01-02 00:00 UTC: the seed of its game
constexpr std::int64_t kMs = 1000;

// The length is the same for all these games, so score alone orders them, then the time of
// receipt.
std::string DayGame(unsigned score, std::int64_t seed, const std::string& tag = "") {
    return "score " + std::to_string(score) + " length 1000 seed " + std::to_string(seed) + tag;
}

// The second send has the same text and so the same identity. It is answered with 200 instead of
// 201, and the entry keeps the name Ann, stored without the spaces around it. No seed is given, so
// the game belongs to no day.
TEST_F(TableApp, ASendIsStoredOnceWithWhatTheReplayGave) {
    make();
    const Response first = send("  Ann  ", "score 40 length 61000\nkey 0 left\n");
    EXPECT_EQ(first.status, 201u);
    EXPECT_EQ(first.body,
              "{\"id\":1,\"score\":40,\"level\":4,\"rank_all_time\":1,\"day\":null,\"rank_day\":null,"
              "\"added\":true}\n");
    EXPECT_EQ(first.content_type, "application/json");
    const Response again = send("Bob", "score 40 length 61000\nkey 0 left\n");
    EXPECT_EQ(again.status, 200u);
    EXPECT_NE(again.body.find("\"id\":1,"), std::string::npos);
    EXPECT_EQ(storage_.count(), 1);
    EXPECT_EQ(storage_.find(1)->name, "Ann");
    EXPECT_EQ(storage_.find(1)->received_ms, 1'798'870'000'000);
    EXPECT_EQ(get("/games/1.txt").body, "score 40 length 61000\nkey 0 left\n");
    EXPECT_NE(get("/metrics").body.find("cubefall_table_sends_total{outcome=\"duplicate\",reason=\"\"} 1"),
              std::string::npos);
}

// A day's board: the games of its seed received before the next day ended,
// in the table's order, ranked on their own; a game of no day on none.
TEST_F(TableApp, TheDaysBoardHasItsGamesRankedOnTheirOwn) {
    make();
    const struct {
        std::string name, game;
        std::int64_t sent_ms;
        std::string day, rank_day;  // as the send's answer gives them
    } sends[] = {
        {"late on the day", DayGame(300, kToday), (kToday + 86'399) * kMs, "\"2027-01-02\"", "1"},
        {"a day after", DayGame(500, kToday), (kToday + 2 * kDaySeconds) * kMs - 1, "\"2027-01-02\"", "1"},
        {"too late", DayGame(900, kToday), (kToday + 2 * kDaySeconds) * kMs, "\"2027-01-02\"", "null"},
        {"day before", DayGame(800, kToday - kDaySeconds), kToday * kMs, "\"2027-01-01\"", "1"},
        {"no day", DayGame(700, kToday + 1), kToday * kMs, "null", "null"},
        {"third", DayGame(100, kToday), kToday * kMs, "\"2027-01-02\"", "3"},
    };
    // The order of the sends matters, because each rank is the place at that moment: 300 is first
    // until 500 arrives, and 100 then comes third. The 500 arrives in the board's last millisecond
    // and the 900 one millisecond later, so the 900 names its day but has no rank. The seed one
    // second past midnight is no day's at all.
    for (const auto& c : sends) {
        now_ms_ = c.sent_ms;
        const Response r = send(c.name, c.game);
        ASSERT_EQ(r.status, 201u) << c.name << r.body;
        EXPECT_NE(r.body.find("\"day\":" + c.day + ",\"rank_day\":" + c.rank_day + ","), std::string::npos)
            << c.name << ": " << r.body;
    }
    // A repeat is answered with the first entry's place on its board.
    EXPECT_NE(send("again", DayGame(100, kToday)).body.find("\"rank_day\":3,"), std::string::npos);

    std::vector<std::string> seen;
    const std::regex entry("\"rank\":(\\d+),\"name\":\"([^\"]+)\"");
    std::string target = "/api/games?day=2027-01-02&limit=1";
    // One entry a page makes the cursor work between every two neighbours. The fixed number of
    // rounds ends the test even if a cursor kept leading to another page.
    for (int page = 0; page < 5; ++page) {
        const Response r = get(target);
        ASSERT_EQ(r.status, 200u) << r.body;
        EXPECT_EQ(r.body.rfind("{\"day\":\"2027-01-02\",\"games\":[", 0), 0u) << r.body;
        for (std::sregex_iterator it(r.body.begin(), r.body.end(), entry), end; it != end; ++it) {
            seen.push_back((*it)[1].str() + " " + (*it)[2].str());
        }
        std::smatch next;
        if (!std::regex_search(r.body, next, std::regex("\"next\":\"([^\"]+)\""))) break;
        target = "/api/games?day=2027-01-02&limit=1&after=" + next[1].str();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"1 a day after", "2 late on the day", "3 third"}));
    EXPECT_NE(get("/api/games?day=2027-01-01").body.find("\"name\":\"day before\""), std::string::npos);
    EXPECT_EQ(get("/api/games?day=2026-12-31").body, "{\"day\":\"2026-12-31\",\"games\":[]}\n");

    // Each text breaks the date in its own way: 2027 has no 29 February, 2028 has one but no 30th,
    // and others have a month or day out of range, a missing zero, a sign, extra text or a year
    // before 1970.
    for (const char* bad : {"2027-02-29", "2028-02-30", "2027-13-01", "2027-00-10", "2027-01-00", "2027-1-02",
                            "2027-01-02T00:00", "20270102", "1969-12-31", "+027-01-02", "", "day"}) {
        const Response r = get("/api/games?day=" + PercentEncode(bad));
        EXPECT_EQ(r.status, 400u) << bad;
        EXPECT_NE(r.body.find("YYYY-MM-DD"), std::string::npos) << bad << ": " << r.body;
    }
    // The accepted edges are a real leap day and the first day of all, whose seed is 0. A day
    // without games is still a valid question.
    EXPECT_EQ(get("/api/games?day=2028-02-29").status, 200u);
    EXPECT_EQ(get("/api/games?day=1970-01-01").status, 200u);
}

TEST_F(TableApp, ThePageShowsTodaysBoardAboveTheAllTimeOneAndOtherDaysOnAsking) {
    make();
    now_ms_ = (kToday + 60) * kMs;
    ASSERT_EQ(send("<i>today</i>", DayGame(50, kToday)).status, 201u);
    ASSERT_EQ(send("best ever", DayGame(90, 7)).status, 201u);
    ASSERT_EQ(send("yesterday", DayGame(70, kToday - kDaySeconds)).status, 201u);
    // With these, today has three games, 50, 40 and 30. At two a page the 30 falls to the next
    // one, where it must still be numbered 3.
    for (unsigned s : {40, 30}) ASSERT_EQ(send("t" + std::to_string(s), DayGame(s, kToday)).status, 201u);

    const std::string page = get("/").body;
    const auto today = page.find("<section id=\"day\">\n<h2>Today&#39;s game, 2027-01-02</h2>");
    const auto all_time = page.find("<section id=\"all-time\">\n<h2>All time</h2>");
    ASSERT_NE(today, std::string::npos) << page;
    ASSERT_NE(all_time, std::string::npos) << page;
    EXPECT_LT(today, all_time);
    // Cutting the page between the two headings lets the test tell the boards apart: "best ever"
    // has to be missing here and present further down.
    const std::string day_part = page.substr(today, all_time - today);
    EXPECT_NE(day_part.find("<tr><td>1</td><td>&lt;i&gt;today&lt;/i&gt;</td><td>50</td>"), std::string::npos)
        << day_part;
    EXPECT_EQ(day_part.find("best ever"), std::string::npos);
    EXPECT_NE(day_part.find("href=\"/play/?daily\""), std::string::npos);
    EXPECT_NE(day_part.find("href=\"/?day=2027-01-01\""), std::string::npos);
    EXPECT_EQ(page.find("<i>"), std::string::npos);
    EXPECT_NE(page.find("<tr><td>1</td><td>best ever</td>", all_time), std::string::npos);

    // The day's page on: its own link, ranks numbering on, that day alone.
    std::smatch next;
    ASSERT_TRUE(std::regex_search(day_part, next, std::regex("href=\"(/\\?day=2027-01-02&amp;after=[^\"]+)\"")));
    // The link is read out of HTML, where "&" is written as "&amp;". It has to be turned back, as
    // a browser would do, before it can serve as a request target.
    const std::string more = get(std::regex_replace(next[1].str(), std::regex("&amp;"), "&")).body;
    EXPECT_NE(more.find("<tr><td>3</td><td>t30</td>"), std::string::npos) << more;
    EXPECT_EQ(more.find("All time"), std::string::npos);

    const std::string other = get("/?day=2027-01-01").body;
    EXPECT_NE(other.find("<h2>The game of 2027-01-01</h2>"), std::string::npos);
    EXPECT_NE(other.find("<tr><td>1</td><td>yesterday</td>"), std::string::npos);
    EXPECT_NE(other.find("href=\"/?day=2027-01-02\""), std::string::npos);
    // The link to play the daily game belongs to today's board, so the page of a past day must not
    // offer it.
    EXPECT_EQ(other.find("/play/?daily"), std::string::npos);
    EXPECT_EQ(get("/?day=2027-02-30").status, 400u);
}

// Only the origins given may use the API from a page of their own; the
// answer says for which origin, and a cache keeps one per origin.
TEST_F(TableApp, AllowedOriginsAloneMayUseTheApiFromAnotherPage) {
    // Every request carries the same valid game, so the cases differ only in route, method and
    // origin. The first allowed POST stores it with 201, and the next one, from the other origin,
    // is a repeat with 200. The last argument is the method a preflight asks for.
    auto with_origin = [&](const std::string& method, const std::string& target, const std::string& origin,
                           const std::string& asked = {}) {
        Response out{0, {}, {}, {}};
        app_->handle({method, target, "text/plain", "score 1 length 1", "127.0.0.1", origin, asked},
                     [&](Response r) { out = std::move(r); });
        return out;
    };
    const std::string page = "https://play.example:8443";
    make(1000, 256, {"http://localhost:8000", page});
    const struct {
        std::string method, target, origin;
        unsigned status;
        bool shared;
    } cases[] = {
        {"GET", "/api/games", page, 200, true},
        {"POST", "/api/games?name=a", page, 201, true},
        {"POST", "/api/games?name=a", "http://localhost:8000", 200, true},
        {"POST", "/api/games", page, 400, true},  // a refusal the page must be able to read
        {"GET", "/games/1.txt", page, 200, true},
        {"GET", "/api/games", "https://play.example", 200, false},
        {"GET", "/api/games", "https://play.example:8443.evil", 200, false},
        {"GET", "/api/games", "HTTPS://PLAY.EXAMPLE:8443", 200, false},
        {"GET", "/api/games", "null", 200, false},
        {"GET", "/api/games", "", 200, false},
    };
    // Origins are compared as whole strings: a missing port, a longer host or other letter case
    // does not match. Such requests are still answered with 200, only without the header a browser
    // needs before it lets the other page read the answer. Vary is expected even then, because a
    // cache must not hand that answer to an allowed origin.
    for (const auto& c : cases) {
        const Response r = with_origin(c.method, c.target, c.origin);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.target << " from " << c.origin;
        EXPECT_EQ(Header(r, "Access-Control-Allow-Origin"), c.shared ? c.origin : "") << c.origin;
        EXPECT_EQ(Header(r, "Vary"), "Origin") << c.origin;
        EXPECT_EQ(Header(r, "Access-Control-Allow-Credentials"), "");
    }
    // Sharing covers the API and the recordings but not the table's own page, even for an allowed
    // origin.
    EXPECT_EQ(Header(with_origin("GET", "/", page), "Access-Control-Allow-Origin"), "");

    const Response preflight = with_origin("OPTIONS", "/api/games?name=a", page, "POST");
    EXPECT_EQ(preflight.status, 204u);
    EXPECT_EQ(Header(preflight, "Access-Control-Allow-Origin"), page);
    EXPECT_NE(Header(preflight, "Access-Control-Allow-Methods").find("POST"), std::string::npos);
    EXPECT_EQ(Header(preflight, "Access-Control-Allow-Headers"), "Content-Type");
    // A preflight that is turned down also gets 204; what is missing are the headers that grant
    // permission. The three cases are a foreign origin, a method that is not offered and no method
    // asked for.
    for (const auto& [origin, asked] : std::vector<std::pair<std::string, std::string>>{
             {"https://elsewhere.example", "POST"}, {page, "DELETE"}, {page, ""}}) {
        const Response r = with_origin("OPTIONS", "/api/games", origin, asked);
        EXPECT_EQ(r.status, 204u);
        EXPECT_EQ(Header(r, "Access-Control-Allow-Origin"), "") << origin << " " << asked;
        EXPECT_EQ(Header(r, "Access-Control-Allow-Methods"), "") << origin << " " << asked;
    }
    EXPECT_EQ(storage_.count(), 1);  // a preflight stores nothing

    // Off unless given: no origin is told anything.
    make();
    for (const char* method : {"GET", "OPTIONS"}) {
        const Response r = with_origin(method, "/api/games", page, "POST");
        EXPECT_EQ(Header(r, "Access-Control-Allow-Origin"), "") << method;
        EXPECT_EQ(Header(r, "Vary"), "") << method;
    }
}

TEST_F(TableApp, RefusedSendsSayWhyInJsonAndStoreNothing) {
    make();
    const struct {
        std::string target, type, body;
        unsigned status;
        std::string error;
    } cases[] = {
        {"/api/games", "text/plain", "score 1 length 1", 400, "a name is needed"},
        {"/api/games?name=%3Cb%3E%0A", "text/plain", "score 1 length 1", 400, "\\\\x0a"},
        {"/api/games?name=" + std::string(10240, 'x'), "text/plain", "score 1 length 1", 400, "longer than 20"},
        {"/api/games?name=a&name=b", "text/plain", "score 1 length 1", 400, "does not read"},
        {"/api/games?name=%G0", "text/plain", "score 1 length 1", 400, "does not read"},
        {"/api/games?name=a", "application/json", "{\"score\": 99999}", 415, "text/plain"},
        {"/api/games?name=a", "", "score 1 length 1", 415, "text/plain"},
        {"/api/games?name=a", "text/plain", "<script>\"x\"</script>\nscore 9", 400,
         "line 1: \\\"\\u003cscript\\u003e\\\"x\\\"\\u003c/script\\u003e\\\" is not a directive"},
    };
    for (const auto& c : cases) {
        const Response r = get(c.target, "POST", c.body, c.type);
        EXPECT_EQ(r.status, c.status) << c.target;
        EXPECT_EQ(r.body.rfind("{\"error\":\"", 0), 0u) << r.body;
        EXPECT_NE(r.body.find(c.error), std::string::npos) << r.body;
        // The first line break is also the last character, so the answer stays a single line
        // whatever text it quotes.
        EXPECT_EQ(r.body.find('\n'), r.body.size() - 1) << r.body;
    }
    EXPECT_EQ(storage_.count(), 0);
    // The failure is switched on only now, after the count, so that this valid send gets as far as
    // the storage, whose exception has to come out as 503.
    storage_.fail = true;
    EXPECT_EQ(send("Ann", "score 1 length 1").status, 503u);
}

TEST_F(TableApp, TheListIsInTheTablesOrderAndItsCursorWalksItWhole) {
    make();
    // Score first, then the shorter game, then the earlier receipt.
    for (const char* g : {"score 10 length 5000", "score 30 length 9000", "score 30 length 7000", "score 20 length 1",
                          "score 30 length 7000 again"}) {
        ASSERT_EQ(send("p", g).status, 201u) << g;
    }
    std::vector<std::string> seen;
    const std::regex entry("\"id\":(\\d+),\"rank\":(\\d+)");
    // The pages hold ids 3 and 5, then 2 and 4, then 1. Games 3 and 5 are equal in score and
    // length, so the earlier receipt puts 3 first. The first page ends between 5 and 2, which
    // share a score, so the cursor has to carry more than the score.
    std::string target = "/api/games?limit=2";
    for (int page = 0; page < 5; ++page) {
        const Response r = get(target);
        ASSERT_EQ(r.status, 200u) << r.body;
        for (std::sregex_iterator it(r.body.begin(), r.body.end(), entry), end; it != end; ++it) {
            seen.push_back((*it)[1].str() + "@" + (*it)[2].str());
        }
        std::smatch next;
        if (!std::regex_search(r.body, next, std::regex("\"next\":\"([^\"]+)\""))) break;
        target = "/api/games?limit=2&after=" + next[1].str();
    }
    EXPECT_EQ(seen, (std::vector<std::string>{"3@1", "5@2", "2@3", "4@4", "1@5"}));
    for (const char* junk :
         {"limit=0", "limit=101", "limit=x", "limit=-1", "after=junk", "after=", "limit=1&limit=2"}) {
        const Response r = get(std::string("/api/games?") + junk);
        EXPECT_EQ(r.status, 400u) << junk;
        EXPECT_EQ(r.body.rfind("{\"error\":", 0), 0u) << r.body;
    }
}

TEST_F(TableApp, ThePageEscapesNamesLinksEveryEntryAndPagesOn) {
    make();
    // The name holds all five characters that HTML needs escaped. The 65000 ms are shown as 1:05.
    ASSERT_EQ(send("<img src=x>&\"'", "score 50 length 65000").status, 201u);
    ASSERT_EQ(send("b", "score 40 length 1").status, 201u);
    ASSERT_EQ(send("c", "score 30 length 1").status, 201u);
    const Response page = get("/");
    EXPECT_EQ(page.status, 200u);
    EXPECT_EQ(page.content_type, "text/html; charset=utf-8");
    EXPECT_NE(Header(page, "Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    EXPECT_EQ(page.body.find("<img"), std::string::npos);
    EXPECT_NE(page.body.find("<td>&lt;img src=x&gt;&amp;&quot;&#39;</td><td>50</td><td>5</td><td>1:05</td>"),
              std::string::npos);
    EXPECT_NE(page.body.find("href=\"/play/?replay=/games/1.txt\""), std::string::npos);
    EXPECT_NE(page.body.find("href=\"/games/1.txt?download\""), std::string::npos);
    EXPECT_NE(page.body.find("checked by replay"), std::string::npos);
    std::smatch next;
    // This pattern fits only the all-time link, where "after" follows the question mark directly;
    // a day's link has the day first.
    ASSERT_TRUE(std::regex_search(page.body, next, std::regex("href=\"/\\?after=([^\"]+)\"")));
    const Response second = get("/?after=" + next[1].str());
    EXPECT_NE(second.body.find("<tr><td>3</td><td>c</td>"), std::string::npos) << second.body;
    // The third game is the last, so its page must not link any further.
    EXPECT_EQ(second.body.find("?after="), std::string::npos);
}

TEST_F(TableApp, RoutesMethodsAndRecordings) {
    make();
    ASSERT_EQ(send("a", "score 1 length 1").status, 201u);
    const Response download = get("/games/1.txt?download");
    EXPECT_EQ(download.content_type, "text/plain; charset=utf-8");
    EXPECT_EQ(Header(download, "Content-Disposition"), "attachment; filename=\"cubefall-table-1.txt\"");
    EXPECT_EQ(Header(get("/games/1.txt"), "Content-Disposition"), "");
    const struct {
        std::string method, target;
        unsigned status;
    } cases[] = {
        {"GET", "/games/2.txt", 404},   {"GET", "/games/01.txt", 404},
        {"OPTIONS", "/api/games", 204}, {"GET", "/games/x.txt", 404},
        {"GET", "/games/.txt", 404},    {"GET", "/nothing", 404},
        {"DELETE", "/api/games", 405},  {"POST", "/", 405},
        {"GET", "/play", 301},          {"GET", "/play/", 404},
        {"GET", "/healthz", 200},       {"HEAD", "/", 200},
        {"GET", "/metrics", 200},       {"GET", "/table.css", 200},
    };
    // An id counts only in its plain form, so 01 is not taken for 1. "/play" leads on to "/play/",
    // which gives 404 here because the site folder in the options does not exist.
    for (const auto& c : cases) EXPECT_EQ(get(c.target, c.method).status, c.status) << c.method << " " << c.target;
    EXPECT_EQ(Header(get("/api/games", "PUT"), "Allow"), "GET, HEAD, POST, OPTIONS");
    // The redirect has to keep the query, or a watch link would lose the recording it names.
    EXPECT_EQ(Header(get("/play?replay=/games/1.txt"), "Location"), "/play/?replay=/games/1.txt");
    // No page built yet: a watch link says where the page comes from.
    EXPECT_NE(get("/play/?replay=/games/1.txt").body.find("make web"), std::string::npos);
    get("/", "X-EVERY-REQUEST-A-NEW-ONE");
    // Unknown paths and methods are counted under "other", so made-up ones do not each add a
    // series of their own.
    const std::string metrics = get("/metrics").body;
    EXPECT_NE(metrics.find("cubefall_table_requests_total{route=\"other\",method=\"GET\",status=\"404\"} 1"),
              std::string::npos);
    EXPECT_NE(metrics.find("{route=\"/\",method=\"other\",status=\"405\"} 1"), std::string::npos) << metrics;
}

TEST_F(TableApp, AFloodIsRefusedWithRetryAfterAndABacklogWithBusy) {
    // A send whose replay is held answers once it is let go.
    Response late{0, {}, {}, {}};
    // The answer goes to late, which outlives this call, because a held send is answered only
    // after handle has returned.
    auto send_held = [&](const std::string& body) {
        app_->handle({"POST", "/api/games?name=a", "text/plain", body, "127.0.0.1", {}, {}},
                     [&](Response r) { late = std::move(r); });
    };
    // Two sends a minute and one pending: the first send and the held one use up both limits. The
    // third breaks both, so its 429 shows which is checked first. Two a minute is one every 30
    // seconds, the wait that Retry-After gives.
    make(2, 1);
    EXPECT_EQ(send("a", "score 1 length 1").status, 201u);
    hold_ = true;
    send_held("score 2 length 1");
    const Response flood = send("b", "score 3 length 1");
    EXPECT_EQ(flood.status, 429u);  // the flood is refused before the backlog is looked at
    EXPECT_EQ(Header(flood, "Retry-After"), "30");
    held_.back()();
    EXPECT_EQ(late.status, 201u);

    // The new app starts with fresh limits, and 100 a minute keeps the rate out of the way, so the
    // 503 comes from the backlog alone. The earlier held send was let go before its app was
    // replaced.
    make(100, 1);
    send_held("score 4 length 1");
    EXPECT_EQ(send("b", "score 5 length 1").status, 503u);
    held_.back()();
    EXPECT_EQ(late.status, 201u);
    // The games with scores 1, 2 and 4 are stored; the refused 3 and 5 left nothing behind.
    EXPECT_EQ(storage_.count(), 3);
}

}  // namespace
