// SPDX-License-Identifier: GPL-2.0-or-later
// The table on SQLite: one file, in WAL mode with full synchronous commits,
// so that a game answered as stored survives the server killed the moment
// after. Two connections, each behind its own mutex: one writes (adds,
// removals, migrations) and one reads, so that the table's pages never wait
// for a commit's flush to the disk; WAL lets the reader see every commit as
// soon as it is made.
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <mutex>
#include <stdexcept>
#include <string_view>
#include <thread>
#include <utility>

#include "table/storage.h"

namespace cubefall::table {

namespace {

// The schema, one numbered step at a time. A step is never changed once
// released: a database made by an older program takes the steps it lacks.
struct Migration {
    int version;
    const char* sql;
};

constexpr Migration kMigrations[] = {
    {1,
     // AUTOINCREMENT: a removed game's id is never given to another, so an
     // old link to it never shows someone else's game.
     "CREATE TABLE games ("
     " id INTEGER PRIMARY KEY AUTOINCREMENT,"
     " name TEXT NOT NULL,"
     " score INTEGER NOT NULL,"
     " level INTEGER NOT NULL,"
     " length_ms INTEGER NOT NULL,"
     " ended TEXT NOT NULL CHECK (ended IN ('over', 'quit')),"
     " seed INTEGER NOT NULL,"
     " record INTEGER NOT NULL,"
     " keys INTEGER NOT NULL,"
     " identity TEXT NOT NULL UNIQUE,"
     " recording BLOB NOT NULL,"
     " received_ms INTEGER NOT NULL);"
     // The table's order, so that a page and a rank read the index alone.
     "CREATE INDEX games_in_order ON games (score DESC, length_ms, received_ms, id);"},
    // The boards of the days, each read in the table's order.
    {2, "CREATE INDEX games_by_day ON games (seed, score DESC, length_ms, received_ms, id);"},
};

constexpr int kBusyTimeoutMs = 5000;
constexpr int kWalRetryMs = 10;

[[noreturn]] void Fail(sqlite3* db, const std::string& what) {
    throw std::runtime_error("the table's database: " + what + ": " + (db ? sqlite3_errmsg(db) : "out of memory"));
}

class Connection {
public:
    explicit Connection(const std::string& path) {
        const int rc = sqlite3_open_v2(path.c_str(), &db_,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
        if (rc != SQLITE_OK) {
            const std::string why = db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(rc);
            sqlite3_close(db_);
            throw std::runtime_error("the table's database: cannot open " + path + ": " + why);
        }
        sqlite3_extended_result_codes(db_, 1);
        // Nothing in the file may make the program do more than read and
        // write its rows: no schema changes by other means, no functions
        // called from its schema.
        sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
        sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
        sqlite3_busy_timeout(db_, kBusyTimeoutMs);
    }
    ~Connection() { sqlite3_close_v2(db_); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    sqlite3* get() const { return db_; }

private:
    sqlite3* db_ = nullptr;
};

// A prepared statement, kept for the life of its connection; each use binds
// its values, steps, and is reset by Use's end.
class Statement {
public:
    Statement(sqlite3* db, std::string_view sql, unsigned flags = SQLITE_PREPARE_PERSISTENT) : db_(db) {
        const char* tail = nullptr;
        if (sqlite3_prepare_v3(db, sql.data(), static_cast<int>(sql.size()), flags, &stmt_, &tail) != SQLITE_OK)
            Fail(db, "cannot prepare '" + std::string(sql) + "'");
        rest_ = sql.substr(static_cast<std::size_t>(tail - sql.data()));
    }
    ~Statement() { sqlite3_finalize(stmt_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    sqlite3_stmt* get() const { return stmt_; }
    sqlite3* db() const { return db_; }
    std::string_view rest() const { return rest_; }  // what follows the statement in its text

private:
    sqlite3* db_;
    sqlite3_stmt* stmt_ = nullptr;
    std::string_view rest_;
};

// One use of a statement: bound values, then rows; resets the statement
// and clears its values however the use ends.
class Use {
public:
    explicit Use(Statement& s) : s_(s) {}
    ~Use() {
        sqlite3_reset(s_.get());
        sqlite3_clear_bindings(s_.get());
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

    Use& bind(int i, std::int64_t v) {
        Check(sqlite3_bind_int64(s_.get(), i, v));
        return *this;
    }
    Use& text(int i, const std::string& v) {
        Check(sqlite3_bind_text64(s_.get(), i, v.data(), v.size(), SQLITE_STATIC, SQLITE_UTF8));
        return *this;
    }
    Use& blob(int i, const std::string& v) {
        Check(sqlite3_bind_blob64(s_.get(), i, v.data(), v.size(), SQLITE_STATIC));
        return *this;
    }
    // True while there is a row to read.
    bool step() {
        const int rc = sqlite3_step(s_.get());
        if (rc == SQLITE_ROW) return true;
        if (rc != SQLITE_DONE) Fail(s_.db(), "a statement failed");
        return false;
    }
    void run() {
        while (step()) {}
    }
    std::int64_t integer(int column) const { return sqlite3_column_int64(s_.get(), column); }
    std::string string(int column) const {
        const auto* bytes = static_cast<const char*>(sqlite3_column_blob(s_.get(), column));
        const int size = sqlite3_column_bytes(s_.get(), column);
        return bytes ? std::string(bytes, static_cast<std::size_t>(size)) : std::string();
    }

private:
    void Check(int rc) {
        if (rc != SQLITE_OK) Fail(s_.db(), "cannot bind a value");
    }
    Statement& s_;
};

// Runs every statement of `sql` in turn, each prepared, none kept.
void RunAll(sqlite3* db, std::string_view sql) {
    while (!sql.empty()) {
        Statement s(db, sql, 0);
        const std::string_view rest = s.rest();
        if (s.get()) Use(s).run();  // null for the white space after the last statement
        sql = rest;
    }
}

// A transaction that is rolled back unless committed.
class Transaction {
public:
    Transaction(Statement& begin, Statement& commit, Statement& rollback) : commit_(commit), rollback_(rollback) {
        Use(begin).run();
    }
    ~Transaction() {
        if (done_) return;
        sqlite3_step(rollback_.get());
        sqlite3_reset(rollback_.get());
    }
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;
    void commit() {
        Use(commit_).run();
        done_ = true;
    }

private:
    Statement& commit_;
    Statement& rollback_;
    bool done_ = false;
};

std::int64_t NowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

constexpr const char* kColumns = "id, name, score, level, length_ms, ended, seed, received_ms";
constexpr const char* kOrder = " ORDER BY score DESC, length_ms, received_ms, id";
// Strictly ahead of (?1 score, ?2 length, ?3 receipt, ?4 id) in the order.
constexpr const char* kAhead = "score > ?1 OR (score = ?1 AND (length_ms, received_ms, id) < (?2, ?3, ?4))";
constexpr const char* kBehind = "score < ?1 OR (score = ?1 AND (length_ms, received_ms, id) > (?2, ?3, ?4))";

StoredGame ReadGame(const Use& row) {
    StoredGame g;
    g.id = row.integer(0);
    g.name = row.string(1);
    g.score = static_cast<unsigned>(row.integer(2));
    g.level = static_cast<int>(row.integer(3));
    g.length_ms = static_cast<std::uint64_t>(row.integer(4));
    g.ended = row.string(5);
    g.seed = static_cast<std::uint32_t>(row.integer(6));
    g.received_ms = row.integer(7);
    return g;
}

// A page of the table's order from a statement that takes the cursor as
// ?1 to ?4 (when there is one) and the page's length as ?5.
std::vector<StoredGame> Page(Use& use, std::size_t limit, const std::optional<Cursor>& after) {
    if (after)
        use.bind(1, after->score)
            .bind(2, static_cast<std::int64_t>(after->length_ms))
            .bind(3, after->received_ms)
            .bind(4, after->id);
    use.bind(5, static_cast<std::int64_t>(std::min<std::size_t>(limit, INT64_MAX)));
    std::vector<StoredGame> games;
    while (use.step()) games.push_back(ReadGame(use));
    return games;
}

void SetUp(sqlite3* db, bool writer) {
    // journal_mode answers with the mode now in force: a file system that
    // cannot hold a WAL keeps the old one, and durability is not what it says.
    // A server that finds another making a new file WAL at that moment is
    // told "locked" at once, past the busy timeout: it waits here as long.
    for (int waited = 0;; waited += kWalRetryMs) {
        Statement wal(db, "PRAGMA journal_mode=WAL", 0);
        const int rc = sqlite3_step(wal.get());
        if (rc == SQLITE_ROW) {
            const auto* mode = reinterpret_cast<const char*>(sqlite3_column_text(wal.get(), 0));
            if (mode == nullptr || std::string_view(mode) != "wal") Fail(db, "cannot use write-ahead logging");
            break;
        }
        if ((rc & 0xff) != SQLITE_BUSY || waited >= kBusyTimeoutMs) Fail(db, "cannot use write-ahead logging");
        std::this_thread::sleep_for(std::chrono::milliseconds(kWalRetryMs));
    }
    RunAll(db, "PRAGMA synchronous=FULL; PRAGMA foreign_keys=ON;");
    if (!writer) return;

    RunAll(db,
           "CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY, applied_ms INTEGER NOT NULL)");
    Statement begin(db, "BEGIN IMMEDIATE", 0), commit(db, "COMMIT", 0), rollback(db, "ROLLBACK", 0);
    Statement newest(db, "SELECT max(version) FROM schema_migrations", 0);
    Statement applied(db, "SELECT 1 FROM schema_migrations WHERE version = ?1", 0);
    Statement note(db, "INSERT INTO schema_migrations (version, applied_ms) VALUES (?1, ?2)", 0);
    {
        Use use(newest);
        const int known = std::end(kMigrations)[-1].version;
        if (use.step() && use.integer(0) > known)
            throw std::runtime_error("the table's database: made by a newer program (schema " +
                                     std::to_string(use.integer(0)) + ", this one knows " + std::to_string(known) +
                                     ")");
    }
    // Each step checks and applies itself in one write transaction, so that
    // two servers opening one new file at once apply it once.
    for (const Migration& m : kMigrations) {
        Transaction t(begin, commit, rollback);
        bool done;
        {
            Use use(applied);
            done = use.bind(1, m.version).step();
        }
        if (!done) {
            RunAll(db, m.sql);
            Use(note).bind(1, m.version).bind(2, NowMs()).run();
        }
        t.commit();
    }
}

class SqliteStorage : public Storage {
public:
    explicit SqliteStorage(const std::string& path)
        : writer_(Ready(path, true)),
          reader_(Ready(path, false)),
          begin_(writer_.get(), "BEGIN IMMEDIATE"),
          commit_(writer_.get(), "COMMIT"),
          rollback_(writer_.get(), "ROLLBACK"),
          insert_(writer_.get(),
                  "INSERT INTO games (name, score, level, length_ms, ended, seed, record, keys, identity, recording,"
                  " received_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)"
                  " ON CONFLICT (identity) DO NOTHING"),
          first_(writer_.get(), "SELECT id, score, length_ms, received_ms FROM games WHERE identity = ?1"),
          remove_(writer_.get(), "DELETE FROM games WHERE id = ?1"),
          rank_(reader_.get(), std::string("SELECT count(*) + 1 FROM games WHERE ") + kAhead),
          rank_day_(
              reader_.get(),
              std::string("SELECT count(*) + 1 FROM games WHERE seed = ?6 AND received_ms < ?7 AND (") + kAhead + ")"),
          day_(reader_.get(), std::string("SELECT ") + kColumns + " FROM games WHERE seed = ?6 AND received_ms < ?7" +
                                  kOrder + " LIMIT ?5"),
          day_after_(reader_.get(), std::string("SELECT ") + kColumns +
                                        " FROM games WHERE seed = ?6 AND received_ms < ?7 AND (" + kBehind + ")" +
                                        kOrder + " LIMIT ?5"),
          best_(reader_.get(), std::string("SELECT ") + kColumns + " FROM games" + kOrder + " LIMIT ?5"),
          after_(reader_.get(),
                 std::string("SELECT ") + kColumns + " FROM games WHERE " + kBehind + kOrder + " LIMIT ?5"),
          find_(reader_.get(), std::string("SELECT ") + kColumns + " FROM games WHERE id = ?1"),
          recording_(reader_.get(), "SELECT recording FROM games WHERE id = ?1"),
          count_(reader_.get(), "SELECT count(*) FROM games") {}

    AddOutcome add(const NewGame& game) override {
        std::unique_lock lock(write_mutex_);
        Transaction t(begin_, commit_, rollback_);
        {
            Use use(insert_);
            use.text(1, game.name)
                .bind(2, game.game.score)
                .bind(3, game.game.level)
                .bind(4, static_cast<std::int64_t>(game.game.length_ms))
                .text(5, game.game.ended)
                .bind(6, game.game.seed)
                .bind(7, game.game.record)
                .bind(8, static_cast<std::int64_t>(game.game.keys))
                .text(9, game.game.identity)
                .blob(10, game.recording)
                .bind(11, game.received_ms)
                .run();
        }
        AddOutcome out;
        out.added = sqlite3_changes(writer_.get()) == 1;
        // The first entry of this game, the one just made or the one that
        // was there: its own place in the order gives the rank.
        std::int64_t score = 0, length = 0, received = 0;
        {
            Use use(first_);
            if (!use.text(1, game.game.identity).step()) Fail(writer_.get(), "the game just stored is missing");
            out.id = use.integer(0);
            score = use.integer(1);
            length = use.integer(2);
            received = use.integer(3);
        }
        // Durable from here: the commit is flushed to the WAL on disk.
        t.commit();
        lock.unlock();
        // Counted on the reader, so that the next send's commit need not
        // wait for a count over the whole table.
        const std::lock_guard read_lock(read_mutex_);
        {
            Use use(rank_);
            use.bind(1, score).bind(2, length).bind(3, received).bind(4, out.id).step();
            out.rank_all_time = use.integer(0);
        }
        // The first entry's receipt decides, as it does for the board.
        const std::int64_t closes = DayBoardClosesMs(game.game.seed);
        if (IsDaySeed(game.game.seed) && received < closes) {
            Use use(rank_day_);
            use.bind(1, score).bind(2, length).bind(3, received).bind(4, out.id);
            use.bind(6, game.game.seed).bind(7, closes).step();
            out.rank_day = use.integer(0);
        }
        return out;
    }

    std::vector<StoredGame> best(std::size_t limit, const std::optional<Cursor>& after) override {
        const std::lock_guard lock(read_mutex_);
        Use use(after ? after_ : best_);
        return Page(use, limit, after);
    }

    std::vector<StoredGame> best_of_day(std::int64_t day, std::size_t limit,
                                        const std::optional<Cursor>& after) override {
        // A day outside a seed's range, or no midnight, has no board.
        if (day < 0 || day > UINT32_MAX || !IsDaySeed(static_cast<std::uint32_t>(day))) return {};
        const std::lock_guard lock(read_mutex_);
        Use use(after ? day_after_ : day_);
        use.bind(6, day).bind(7, DayBoardClosesMs(day));
        return Page(use, limit, after);
    }

    std::optional<StoredGame> find(std::int64_t id) override {
        const std::lock_guard lock(read_mutex_);
        Use use(find_);
        if (!use.bind(1, id).step()) return std::nullopt;
        return ReadGame(use);
    }

    std::optional<std::string> recording(std::int64_t id) override {
        const std::lock_guard lock(read_mutex_);
        Use use(recording_);
        if (!use.bind(1, id).step()) return std::nullopt;
        return use.string(0);
    }

    bool remove(std::int64_t id) override {
        const std::lock_guard lock(write_mutex_);
        Use(remove_).bind(1, id).run();
        return sqlite3_changes(writer_.get()) > 0;
    }

    std::int64_t count() override {
        const std::lock_guard lock(read_mutex_);
        Use use(count_);
        use.step();
        return use.integer(0);
    }

private:
    static std::unique_ptr<Connection> Ready(const std::string& path, bool writer) {
        auto c = std::make_unique<Connection>(path);
        SetUp(c->get(), writer);
        return c;
    }

    struct Held {
        explicit Held(std::unique_ptr<Connection> c) : connection(std::move(c)) {}
        sqlite3* get() const { return connection->get(); }
        std::unique_ptr<Connection> connection;
    };

    // Members are destroyed in reverse order: the statements before the
    // connections they were prepared on.
    Held writer_, reader_;
    std::mutex write_mutex_, read_mutex_;
    Statement begin_, commit_, rollback_, insert_, first_, remove_;
    Statement rank_, rank_day_, day_, day_after_, best_, after_, find_, recording_, count_;
};

}  // namespace

std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path) { return std::make_unique<SqliteStorage>(path); }

}  // namespace cubefall::table
