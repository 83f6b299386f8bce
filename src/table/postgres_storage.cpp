// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/postgres_storage.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <iterator>
#include <limits>
#include <mutex>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace cubefall::table {
namespace {

// The schema, one step per number, never changed once released: a database
// holds the numbers it has had in schema_migrations. The columns are SQLite's;
// the recording is bytes, as it was sent, whatever its encoding.
struct Migration {
    int version;
    const char* sql;
};
constexpr Migration kMigrations[] = {
    {1, R"sql(
CREATE TABLE games (
    id BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY,
    name TEXT NOT NULL,
    score BIGINT NOT NULL,
    level INTEGER NOT NULL,
    length_ms BIGINT NOT NULL,
    ended TEXT NOT NULL CHECK (ended IN ('over', 'quit')),
    seed BIGINT NOT NULL,
    record INTEGER NOT NULL,
    keys BIGINT NOT NULL,
    identity TEXT NOT NULL UNIQUE,
    recording BYTEA NOT NULL,
    received_ms BIGINT NOT NULL
);
CREATE INDEX games_in_order ON games (score DESC, length_ms, received_ms, id);
)sql"},
    // The boards of the days, each read in the table's order.
    {2, "CREATE INDEX games_by_day ON games (seed, score DESC, length_ms, received_ms, id)"},
};

// Servers that start at once on one database take this lock in turn, so
// each migration runs once. Any number would do, if only the table's
// servers use it: the ASCII of "cubefall".
constexpr const char* kMigrationLock = "7166742569678892140";

// The columns of a StoredGame, in the order ReadGame reads them.
#define CUBEFALL_GAME_COLUMNS "id, name, score, level, length_ms, ended, seed, received_ms"
#define CUBEFALL_TABLE_ORDER " ORDER BY score DESC, length_ms, received_ms, id"
// Game g strictly ahead of game t in the table's order.
#define CUBEFALL_AHEAD                             \
    "(g.score > t.score OR (g.score = t.score AND" \
    " (g.length_ms, g.received_ms, g.id) < (t.length_ms, t.received_ms, t.id)))"

struct Statement {
    const char* name;
    const char* sql;
};
// Every value a player sent reaches these as a bound parameter only.
constexpr Statement kStatements[] = {
    {"add",
     "INSERT INTO games (name, score, level, length_ms, ended, seed, record, keys, identity, recording, received_ms)"
     " VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11) ON CONFLICT (identity) DO NOTHING RETURNING id"},
    {"first_of", "SELECT id FROM games WHERE identity = $1"},
    // The entry's place in the table and on its day's board ($2: when that
    // board closed), with what says whether it is on the board at all.
    {"rank", "SELECT (SELECT count(*) + 1 FROM games g WHERE " CUBEFALL_AHEAD "),"
             " (SELECT count(*) + 1 FROM games g WHERE g.seed = t.seed AND g.received_ms < $2 AND " CUBEFALL_AHEAD "),"
             " t.received_ms FROM games t WHERE t.id = $1"},
    {"best", "SELECT " CUBEFALL_GAME_COLUMNS " FROM games" CUBEFALL_TABLE_ORDER " LIMIT $1"},
    {"best_after", "SELECT " CUBEFALL_GAME_COLUMNS " FROM games WHERE score < $1 OR (score = $1 AND"
                   " (length_ms, received_ms, id) > ($2, $3, $4))" CUBEFALL_TABLE_ORDER " LIMIT $5"},
    {"best_of_day", "SELECT " CUBEFALL_GAME_COLUMNS
                    " FROM games WHERE seed = $1 AND received_ms < $2" CUBEFALL_TABLE_ORDER " LIMIT $3"},
    {"best_of_day_after", "SELECT " CUBEFALL_GAME_COLUMNS
                          " FROM games WHERE seed = $1 AND received_ms < $2 AND (score < $3 OR (score = $3 AND"
                          " (length_ms, received_ms, id) > ($4, $5, $6)))" CUBEFALL_TABLE_ORDER " LIMIT $7"},
    {"find", "SELECT " CUBEFALL_GAME_COLUMNS " FROM games WHERE id = $1"},
    {"recording", "SELECT recording FROM games WHERE id = $1"},
    {"remove", "DELETE FROM games WHERE id = $1"},
    {"count", "SELECT count(*) FROM games"},
};

#undef CUBEFALL_GAME_COLUMNS
#undef CUBEFALL_TABLE_ORDER
#undef CUBEFALL_AHEAD

// The connections one storage opens at most; a call beyond them waits for
// one to come free, so a flood of sends never floods the database.
constexpr std::size_t kMaxConnections = 8;

struct ConnectionDeleter {
    void operator()(PGconn* c) const { PQfinish(c); }
};
using Connection = std::unique_ptr<PGconn, ConnectionDeleter>;
struct ResultDeleter {
    void operator()(PGresult* r) const { PQclear(r); }
};
using Result = std::unique_ptr<PGresult, ResultDeleter>;

// The connection broke under a call: the call may be tried once more on a
// new one.
class ConnectionLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// libpq's messages end in a newline and may run over several lines; the
// table's messages are one line.
std::string OneLine(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return text;
}

std::string Where(const std::string& url) { return "PostgreSQL at " + MaskedUrl(url) + ": "; }

// A bound value: numbers as text, strings and bytes as they are (binary, so
// that their length, not a NUL, ends them).
struct Param {
    std::string value;
    bool binary = false;
};
Param Number(std::int64_t v) { return {std::to_string(v), false}; }
// The columns are signed; no game comes near their end, so what would pass
// it is clamped to it.
Param Unsigned(std::uint64_t v) {
    return Number(static_cast<std::int64_t>(std::min<std::uint64_t>(v, std::numeric_limits<std::int64_t>::max())));
}
Param Bytes(std::string v) { return {std::move(v), true}; }

bool Ok(const PGresult* r) {
    const ExecStatusType s = PQresultStatus(r);
    return s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
}

[[noreturn]] void Fail(PGconn* c, const PGresult* r, const std::string& what) {
    std::string reason = OneLine(r != nullptr ? PQresultErrorMessage(r) : PQerrorMessage(c));
    if (reason.empty()) reason = OneLine(PQerrorMessage(c));
    if (PQstatus(c) == CONNECTION_BAD) throw ConnectionLost(what + reason);
    throw std::runtime_error(what + reason);
}

// Runs a statement without values (the schema's, a transaction's edges).
void Plain(PGconn* c, const char* sql, const std::string& where) {
    Result r(PQexec(c, sql));
    if (!r || !Ok(r.get())) Fail(c, r.get(), where);
}

Result Run(PGconn* c, const char* statement, const std::vector<Param>& params, int result_format,
           const std::string& where) {
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const Param& p : params) {
        values.push_back(p.value.c_str());
        lengths.push_back(static_cast<int>(p.value.size()));
        formats.push_back(p.binary ? 1 : 0);
    }
    const int n = static_cast<int>(params.size());
    Result r(PQexecPrepared(c, statement, n, values.data(), lengths.data(), formats.data(), result_format));
    if (!r || !Ok(r.get())) Fail(c, r.get(), where);
    return r;
}

std::int64_t Int(const PGresult* r, int row, int col) {
    const char* text = PQgetvalue(r, row, col);
    const char* end = text + PQgetlength(r, row, col);
    std::int64_t v = 0;
    if (std::from_chars(text, end, v).ptr != end) throw std::runtime_error("PostgreSQL gave a number that is not one");
    return v;
}

template <class T>
T Narrow(std::int64_t v) {
    if (!std::in_range<T>(v)) throw std::runtime_error("PostgreSQL gave a number out of its column's range");
    return static_cast<T>(v);
}

StoredGame ReadGame(const PGresult* r, int row) {
    StoredGame g;
    g.id = Int(r, row, 0);
    g.name = PQgetvalue(r, row, 1);
    g.score = Narrow<unsigned>(Int(r, row, 2));
    g.level = Narrow<int>(Int(r, row, 3));
    g.length_ms = Narrow<std::uint64_t>(Int(r, row, 4));
    g.ended = PQgetvalue(r, row, 5);
    g.seed = Narrow<std::uint32_t>(Int(r, row, 6));
    g.received_ms = Int(r, row, 7);
    return g;
}

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

// A new connection with the table's settings. Defaults come before the URL,
// so that what the URL says wins.
Connection Connect(const std::string& url) {
    const char* keywords[] = {"connect_timeout", "application_name", "dbname", nullptr};
    const char* values[] = {"10", "cubefall-table", url.c_str(), nullptr};
    Connection c(PQconnectdbParams(keywords, values, 1));
    if (!c) throw std::runtime_error(Where(url) + "out of memory");
    if (PQstatus(c.get()) != CONNECTION_OK) throw std::runtime_error(Where(url) + OneLine(PQerrorMessage(c.get())));
    // The database's notices ("already exists, skipping") are no news to whoever
    // runs the table.
    PQsetNoticeProcessor(
        c.get(), [](void*, const char*) {}, nullptr);
    // An entry answered as stored must survive the database's crash: a
    // server set not to wait for its disk waits for this connection's.
    Plain(c.get(),
          "SELECT set_config('synchronous_commit', 'on', false) WHERE current_setting('synchronous_commit') = 'off'",
          Where(url));
    // A database that stops answering (a lock held, a disk stalled) fails a
    // send after a while instead of holding its thread for ever, unless the
    // database says otherwise.
    Plain(c.get(),
          "SELECT set_config('statement_timeout', '30s', false) WHERE current_setting('statement_timeout') = '0'",
          Where(url));
    return c;
}

void Prepare(PGconn* c, const std::string& url) {
    for (const Statement& s : kStatements) {
        Result r(PQprepare(c, s.name, s.sql, 0, nullptr));
        if (!r || !Ok(r.get())) Fail(c, r.get(), Where(url) + "preparing " + s.name + ": ");
    }
}

void Migrate(PGconn* c, const std::string& url) {
    const std::string where = Where(url) + "migrating: ";
    Plain(c, "BEGIN", where);
    try {
        // A step (an index over a big table) may take what it takes, and so
        // may the wait for another server's.
        Plain(c, "SET LOCAL statement_timeout = 0", where);
        {
            const char* lock[] = {kMigrationLock};
            Result r(
                PQexecParams(c, "SELECT pg_advisory_xact_lock($1::bigint)", 1, nullptr, lock, nullptr, nullptr, 0));
            if (!r || !Ok(r.get())) Fail(c, r.get(), where);
        }
        Plain(c,
              "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_ms BIGINT NOT NULL)",
              where);
        std::set<int> done;
        {
            Result r(PQexec(c, "SELECT version FROM schema_migrations"));
            if (!r || !Ok(r.get())) Fail(c, r.get(), where);
            for (int i = 0; i < PQntuples(r.get()); ++i) done.insert(Narrow<int>(Int(r.get(), i, 0)));
        }
        const int newest = std::prev(std::end(kMigrations))->version;
        if (!done.empty() && *done.rbegin() > newest)
            throw std::runtime_error(where + "made by a newer program (schema " + std::to_string(*done.rbegin()) +
                                     ", this one knows " + std::to_string(newest) + ")");
        for (const Migration& m : kMigrations) {
            if (done.count(m.version) != 0) continue;
            Plain(c, m.sql, where + "migration " + std::to_string(m.version) + ": ");
            const std::string version = std::to_string(m.version), at = std::to_string(NowMs());
            const char* values[] = {version.c_str(), at.c_str()};
            Result r(
                PQexecParams(c, "INSERT INTO schema_migrations (version, applied_ms) VALUES ($1::integer, $2::bigint)",
                             2, nullptr, values, nullptr, nullptr, 0));
            if (!r || !Ok(r.get())) Fail(c, r.get(), where);
        }
        Plain(c, "COMMIT", where);
    } catch (...) {
        Result r(PQexec(c, "ROLLBACK"));
        throw;
    }
}

// The storage's connections, each with the statements prepared, handed to
// one thread at a time.
class ConnectionPool {
public:
    explicit ConnectionPool(std::string url) : url_(std::move(url)) {}

    class Lease {
    public:
        Lease(ConnectionPool& pool, Connection c) : pool_(pool), c_(std::move(c)) {}
        ~Lease() { pool_.give_back(std::move(c_)); }
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        PGconn* get() const { return c_.get(); }
        // Drops the broken connection for a new one (which may throw, leaving
        // the lease empty).
        void renew() {
            c_.reset();
            c_ = pool_.open();
        }

    private:
        ConnectionPool& pool_;
        Connection c_;
    };

    Lease take() {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return !idle_.empty() || open_ < kMaxConnections; });
        if (!idle_.empty()) {
            Connection c = std::move(idle_.back());
            idle_.pop_back();
            return Lease(*this, std::move(c));
        }
        ++open_;
        lock.unlock();
        try {
            return Lease(*this, open());
        } catch (...) {
            give_back(nullptr);
            throw;
        }
    }

    const std::string& url() const { return url_; }

private:
    Connection open() {
        Connection c = Connect(url_);
        Prepare(c.get(), url_);
        return c;
    }

    void give_back(Connection c) {
        {
            std::lock_guard lock(mutex_);
            if (c && PQstatus(c.get()) == CONNECTION_OK && PQtransactionStatus(c.get()) == PQTRANS_IDLE)
                idle_.push_back(std::move(c));
            else
                --open_;
        }
        room_.notify_one();
    }

    std::string url_;
    std::mutex mutex_;
    std::condition_variable room_;
    std::vector<Connection> idle_;
    std::size_t open_ = 0;  // idle and leased
};

class PostgresStorage final : public Storage {
public:
    explicit PostgresStorage(std::string url) : pool_(std::move(url)) {}

    AddOutcome add(const NewGame& game) override {
        return with_connection([&](PGconn* c) {
            const std::string where = Where(pool_.url()) + "adding a game: ";
            AddOutcome out;
            // A game removed between our conflict and our read of the first
            // entry leaves room for this one: go round again.
            for (int attempt = 0; attempt < 3 && out.id == 0; ++attempt) {
                Result r = Run(
                    c, "add",
                    {Bytes(game.name), Number(game.game.score), Number(game.game.level), Unsigned(game.game.length_ms),
                     Bytes(game.game.ended), Number(game.game.seed), Number(game.game.record), Unsigned(game.game.keys),
                     Bytes(game.game.identity), Bytes(game.recording), Number(game.received_ms)},
                    0, where);
                if (PQntuples(r.get()) == 1) {
                    out.id = Int(r.get(), 0, 0);
                    out.added = true;
                    break;
                }
                // Read after the conflict's wait, in a statement of its own:
                // it sees the entry that another server's send just committed.
                Result first = Run(c, "first_of", {Bytes(game.game.identity)}, 0, where);
                if (PQntuples(first.get()) == 1) out.id = Int(first.get(), 0, 0);
            }
            if (out.id == 0) throw std::runtime_error(where + "the game's entry kept vanishing");
            const std::int64_t closes = DayBoardClosesMs(game.game.seed);
            Result rank = Run(c, "rank", {Number(out.id), Number(closes)}, 0, where);
            // None: the entry was removed the moment after; it has no place.
            if (PQntuples(rank.get()) == 1) {
                out.rank_all_time = Int(rank.get(), 0, 0);
                // The first entry's receipt decides, as it does for the board.
                if (IsDaySeed(game.game.seed) && Int(rank.get(), 0, 2) < closes) out.rank_day = Int(rank.get(), 0, 1);
            }
            return out;
        });
    }

    std::vector<StoredGame> best(std::size_t limit, const std::optional<Cursor>& after) override {
        if (limit == 0) return {};
        return with_connection([&](PGconn* c) {
            const std::string where = Where(pool_.url()) + "reading the table: ";
            Result r = after ? Run(c, "best_after",
                                   {Number(after->score), Unsigned(after->length_ms), Number(after->received_ms),
                                    Number(after->id), Unsigned(limit)},
                                   0, where)
                             : Run(c, "best", {Unsigned(limit)}, 0, where);
            std::vector<StoredGame> games;
            for (int i = 0; i < PQntuples(r.get()); ++i) games.push_back(ReadGame(r.get(), i));
            return games;
        });
    }

    std::vector<StoredGame> best_of_day(std::int64_t day, std::size_t limit,
                                        const std::optional<Cursor>& after) override {
        // A seed that is no midnight is no day's game, nor is one beyond a seed's range.
        if (limit == 0 || day < 0 || day > std::numeric_limits<std::uint32_t>::max() ||
            !IsDaySeed(static_cast<std::uint32_t>(day)))
            return {};
        return with_connection([&](PGconn* c) {
            const std::string where = Where(pool_.url()) + "reading a day's board: ";
            const Param closes = Number(DayBoardClosesMs(day));
            Result r = after ? Run(c, "best_of_day_after",
                                   {Number(day), closes, Number(after->score), Unsigned(after->length_ms),
                                    Number(after->received_ms), Number(after->id), Unsigned(limit)},
                                   0, where)
                             : Run(c, "best_of_day", {Number(day), closes, Unsigned(limit)}, 0, where);
            std::vector<StoredGame> games;
            for (int i = 0; i < PQntuples(r.get()); ++i) games.push_back(ReadGame(r.get(), i));
            return games;
        });
    }

    std::optional<StoredGame> find(std::int64_t id) override {
        return with_connection([&](PGconn* c) -> std::optional<StoredGame> {
            Result r = Run(c, "find", {Number(id)}, 0, Where(pool_.url()) + "finding a game: ");
            if (PQntuples(r.get()) == 0) return std::nullopt;
            return ReadGame(r.get(), 0);
        });
    }

    std::optional<std::string> recording(std::int64_t id) override {
        return with_connection([&](PGconn* c) -> std::optional<std::string> {
            // Binary, so that the bytes come back as they were sent.
            Result r = Run(c, "recording", {Number(id)}, 1, Where(pool_.url()) + "reading a recording: ");
            if (PQntuples(r.get()) == 0) return std::nullopt;
            return std::string(PQgetvalue(r.get(), 0, 0), static_cast<std::size_t>(PQgetlength(r.get(), 0, 0)));
        });
    }

    bool remove(std::int64_t id) override {
        return with_connection([&](PGconn* c) {
            Result r = Run(c, "remove", {Number(id)}, 0, Where(pool_.url()) + "removing a game: ");
            return std::string_view(PQcmdTuples(r.get())) != "0";
        });
    }

    std::int64_t count() override {
        return with_connection([&](PGconn* c) {
            Result r = Run(c, "count", {}, 0, Where(pool_.url()) + "counting games: ");
            return Int(r.get(), 0, 0);
        });
    }

private:
    // A database that restarted, or a connection cut on the way, costs one
    // try more on a new connection; a second loss is the database failing.
    // Every call is safe to repeat: a repeated add meets its own entry.
    template <class F>
    std::invoke_result_t<F&, PGconn*> with_connection(F&& f) {
        ConnectionPool::Lease lease = pool_.take();
        try {
            return f(lease.get());
        } catch (const ConnectionLost&) {
            lease.renew();
            return f(lease.get());
        }
    }

    ConnectionPool pool_;
};

}  // namespace

bool IsPostgresUrl(std::string_view database) {
    return database.starts_with("postgresql://") || database.starts_with("postgres://");
}

std::string MaskedUrl(std::string_view url) {
    std::string out(url);
    const std::size_t scheme = out.find("://");
    if (scheme == std::string::npos) return out;
    const std::size_t start = scheme + 3;
    std::size_t query = out.find_first_of("?#", start);
    // The user part ends at the last '@' before the query: a password holding
    // '@' or '/' unescaped is masked whole (and a bit more), never shown.
    const std::size_t at = out.rfind('@', query == std::string::npos ? std::string::npos : query);
    if (at != std::string::npos && at >= start) {
        const std::size_t colon = out.find(':', start);
        if (colon != std::string::npos && colon < at) {
            out.replace(colon + 1, at - colon - 1, "***");
            query = out.find_first_of("?#", start);
        }
    }
    for (std::size_t p = query; p != std::string::npos && p < out.size();) {
        const std::size_t next = out.find('&', p + 1);
        const std::size_t key = p + 1;
        if (out.compare(key, 9, "password=") == 0) {
            const std::size_t value = key + 9;
            const std::size_t end = next == std::string::npos ? out.size() : next;
            out.replace(value, end - value, "***");
            p = out.find('&', value);
        } else {
            p = next;
        }
    }
    return out;
}

std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url) {
    if (!IsPostgresUrl(url)) throw std::runtime_error("not a postgresql:// URL: " + MaskedUrl(url));
    {
        Connection c = Connect(url);
        Migrate(c.get(), url);
    }
    auto storage = std::make_unique<PostgresStorage>(url);
    // Fail at open, not at the first send, when the statements do not fit the
    // database.
    storage->count();
    return storage;
}

}  // namespace cubefall::table
