// SPDX-License-Identifier: GPL-2.0-or-later
// The table's games, one suite for every database behind the storage: kept
// in the table's order, each game once however often it is sent, as sent,
// across reopening, from many threads and from several servers at once.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <barrier>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "table/pg_cluster.h"
#include "table/postgres_storage.h"
#include "table/storage.h"

namespace cubefall::table {
namespace {

// One value from an SQLite file, read (or a statement run) past the storage.
std::string SqliteValue(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::string value;
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW)
        value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    else if (rc != SQLITE_DONE)
        value = std::string("error: ") + sqlite3_errmsg(db);
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

// A kind of database: how a test gets a fresh empty one (named as
// --database names it), opens it as a server does, and looks past the
// storage into it.
struct Backend {
    const char* name;
    std::function<std::string(const std::filesystem::path& folder, std::string& why_not)> fresh;
    std::function<std::unique_ptr<Storage>(const std::string& database)> open;
    std::function<std::string(const std::string& database, const std::string& sql)> value;
};

void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

const Backend kSqlite{"SQLite",
                      [](const std::filesystem::path& folder, std::string&) {
                          static int files = 0;
                          return (folder / ("table" + std::to_string(++files) + ".sqlite")).string();
                      },
                      [](const std::string& path) { return OpenSqliteStorage(path); }, SqliteValue};

const Backend kPostgres{"PostgreSQL",
                        [](const std::filesystem::path&, std::string& why_not) {
                            cubefall::testing::PgCluster* c = cubefall::testing::SharedPgCluster(why_not);
                            return c != nullptr ? c->new_database() : std::string();
                        },
                        [](const std::string& url) { return OpenPostgresStorage(url); }, cubefall::testing::PgValue};

NewGame Game(const std::string& identity, unsigned score, std::uint64_t length_ms, std::int64_t received_ms,
             const std::string& name = "ann") {
    NewGame g;
    g.name = name;
    g.game.score = score;
    g.game.level = 1;
    g.game.length_ms = length_ms;
    g.game.ended = "over";
    g.game.seed = 7;
    g.game.identity = identity;
    g.recording = "screen vga\nseed 7\nrecord 0\n# " + identity + "\n";
    g.received_ms = received_ms;
    return g;
}

std::vector<std::string> Names(const std::vector<StoredGame>& games) {
    std::vector<std::string> names;
    for (const StoredGame& g : games) names.push_back(g.name);
    return names;
}

class StorageTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string why_not;
        database = GetParam().fresh(dir.path(), why_not);
        if (database.empty()) GTEST_SKIP() << GetParam().name << " cases skipped: " << why_not;
        storage = open();
    }
    // Another empty database of the same kind, once SetUp has made one.
    std::string fresh() {
        std::string why_not;
        return GetParam().fresh(dir.path(), why_not);
    }
    std::unique_ptr<Storage> open() { return GetParam().open(database); }
    std::string value(const std::string& sql) { return GetParam().value(database, sql); }

    cubefall::testing::ScopedTempDir dir;
    std::string database;
    std::unique_ptr<Storage> storage;
};

// Higher score first, then the shorter game, then the earlier receipt, then
// the lower id; a rank is one more than the games strictly ahead.
TEST_P(StorageTest, TheTableOrderAndTheRankAGameIsGiven) {
    struct Add {
        NewGame game;
        std::int64_t rank;
    };
    const std::vector<Add> adds = {
        {Game("a", 50, 9000, 100, "fifty-long"), 1},
        {Game("b", 50, 8000, 300, "fifty-short-late"), 1},
        {Game("c", 50, 8000, 200, "fifty-short-early"), 1},
        {Game("d", 90, 99000, 400, "ninety"), 1},
        {Game("e", 10, 1000, 50, "ten"), 5},
        {Game("f", 50, 8000, 200, "fifty-short-early-again"), 3},  // a full tie: the later id is behind
    };
    for (const Add& a : adds) {
        const AddOutcome out = storage->add(a.game);
        EXPECT_TRUE(out.added) << a.game.name;
        EXPECT_EQ(out.rank_all_time, a.rank) << a.game.name;
    }
    EXPECT_EQ(Names(storage->best(10, std::nullopt)),
              (std::vector<std::string>{"ninety", "fifty-short-early", "fifty-short-early-again", "fifty-short-late",
                                        "fifty-long", "ten"}));
    EXPECT_EQ(storage->count(), 6);
}

TEST_P(StorageTest, CursorPagesWalkTheWholeTableOnce) {
    for (int i = 0; i < 7; ++i)
        storage->add(Game("g" + std::to_string(i), static_cast<unsigned>(i % 3) * 10, 1000, i, std::to_string(i)));
    const std::vector<StoredGame> all = storage->best(100, std::nullopt);
    ASSERT_EQ(all.size(), 7u);
    for (std::size_t page : {1u, 2u, 3u, 7u}) {
        std::vector<StoredGame> walked;
        std::optional<Cursor> after;
        for (;;) {
            const std::vector<StoredGame> got = storage->best(page, after);
            ASSERT_LE(got.size(), page);
            if (got.empty()) break;
            walked.insert(walked.end(), got.begin(), got.end());
            const StoredGame& last = got.back();
            after = Cursor{last.score, last.length_ms, last.received_ms, last.id};
        }
        EXPECT_EQ(Names(walked), Names(all)) << "pages of " << page;
    }
    EXPECT_TRUE(storage->best(0, std::nullopt).empty());
}

TEST_P(StorageTest, TheSameGameSentAgainIsTheFirstEntry) {
    const AddOutcome first = storage->add(Game("same", 40, 5000, 100, "first"));
    storage->add(Game("better", 60, 5000, 150, "better"));
    const AddOutcome again = storage->add(Game("same", 40, 5000, 200, "second"));
    EXPECT_FALSE(again.added);
    EXPECT_EQ(again.id, first.id);
    EXPECT_EQ(again.rank_all_time, 2);  // the first entry's place today
    EXPECT_EQ(storage->count(), 2);
    EXPECT_EQ(storage->find(first.id)->name, "first");
    EXPECT_EQ(storage->find(first.id)->received_ms, 100);
}

TEST_P(StorageTest, WhatAPlayerSentIsKeptAsSent) {
    const std::string name = "Bob'); DROP TABLE games;--<b>\"&";
    NewGame g = Game("x", 30, 4000, 100, name);
    g.recording = "# \xFF\xFE odd bytes in a comment\r\nscreen vga\r\nseed 7\r\nrecord 0\r\nkey 500 esc\r\n";
    const AddOutcome out = storage->add(g);
    const std::optional<StoredGame> found = storage->find(out.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->name, name);
    EXPECT_EQ(found->score, 30u);
    EXPECT_EQ(found->level, 1);
    EXPECT_EQ(found->length_ms, 4000u);
    EXPECT_EQ(found->ended, "over");
    EXPECT_EQ(found->seed, 7u);
    EXPECT_EQ(storage->recording(out.id), g.recording);
    EXPECT_EQ(storage->count(), 1);
    EXPECT_FALSE(storage->find(out.id + 1));
    EXPECT_FALSE(storage->recording(out.id + 1));
}

// Every number at the end of its type's range comes back whole, signed
// columns or not.
TEST_P(StorageTest, NumbersAtTheirEndsComeBackWhole) {
    NewGame g = Game("ends", 4'294'967'295u, 12ull * 3600'000, 4'102'444'800'000);
    g.game.level = 2'147'483'647;
    g.game.ended = "quit";
    g.game.seed = 4'294'967'295u;
    g.game.record = 65535;
    g.game.keys = 200'000;
    const std::optional<StoredGame> found = storage->find(storage->add(g).id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->score, g.game.score);
    EXPECT_EQ(found->level, g.game.level);
    EXPECT_EQ(found->length_ms, g.game.length_ms);
    EXPECT_EQ(found->ended, "quit");
    EXPECT_EQ(found->seed, g.game.seed);
    EXPECT_EQ(found->received_ms, g.received_ms);
    const StoredGame top = storage->best(1, std::nullopt).front();
    EXPECT_TRUE(storage->best(1, Cursor{top.score, top.length_ms, top.received_ms, top.id}).empty());
}

TEST_P(StorageTest, RemoveTakesOneGameAndItsIdIsNotGivenAgain) {
    const std::int64_t a = storage->add(Game("a", 10, 1000, 1)).id;
    const std::int64_t b = storage->add(Game("b", 20, 1000, 2)).id;
    EXPECT_TRUE(storage->remove(b));
    EXPECT_FALSE(storage->remove(b));
    EXPECT_FALSE(storage->find(b));
    EXPECT_FALSE(storage->recording(b));
    EXPECT_TRUE(storage->find(a));
    // The same game sent again is a new entry, under a new id.
    const AddOutcome again = storage->add(Game("b", 20, 1000, 3));
    EXPECT_TRUE(again.added);
    EXPECT_GT(again.id, b);
    EXPECT_EQ(storage->count(), 2);
}

TEST_P(StorageTest, ReopeningKeepsEverythingAndMigratesOnce) {
    const std::int64_t id = storage->add(Game("a", 10, 1000, 1, "kept")).id;
    const std::string migrations = value("SELECT count(*) FROM schema_migrations");
    for (int i = 0; i < 2; ++i) {
        storage.reset();
        storage = open();
    }
    EXPECT_EQ(storage->find(id)->name, "kept");
    EXPECT_FALSE(storage->add(Game("a", 10, 1000, 2)).added);  // the unique key survives too
    EXPECT_EQ(value("SELECT count(*) FROM schema_migrations"), migrations);
    EXPECT_EQ(value("SELECT max(version) FROM schema_migrations"), migrations);
}

TEST_P(StorageTest, ADatabaseFromANewerProgramIsRefused) {
    storage.reset();
    ASSERT_EQ(value("INSERT INTO schema_migrations VALUES (99, 0)"), "");
    try {
        open();
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("newer program (schema 99"), std::string::npos) << e.what();
    }
}

// A day's board: the games of its seed received before the next day ends,
// in the table's order; a game of no day's seed is on no board.
TEST_P(StorageTest, TheBoardOfADay) {
    constexpr std::int64_t kDay = 1'767'225'600;  // 2026-01-01 00:00 UTC
    constexpr std::int64_t kMs = 1000;
    struct Send {
        const char* name;
        std::uint32_t seed;
        unsigned score;
        std::int64_t received_ms;
        std::int64_t rank_day;  // when it was sent
    };
    const Send sends[] = {
        {"on the day", kDay, 300, (kDay + 3600) * kMs, 1},
        {"a day late", kDay, 500, (kDay + 2 * kDaySeconds) * kMs - 1, 1},
        {"too late", kDay, 900, (kDay + 2 * kDaySeconds) * kMs, 0},
        {"next day", kDay + kDaySeconds, 400, (kDay + kDaySeconds + 60) * kMs, 1},
        {"no day", kDay + 7, 800, (kDay + 60) * kMs, 0},
        {"third", kDay, 100, (kDay + 7200) * kMs, 3},
    };
    for (const Send& send : sends) {
        NewGame g = Game(send.name, send.score, 1000, send.received_ms, send.name);
        g.game.seed = send.seed;
        EXPECT_EQ(storage->add(g).rank_day, send.rank_day) << send.name;
    }

    std::vector<StoredGame> board;
    std::optional<Cursor> after;
    for (int page = 0; page < 5; ++page) {
        const std::vector<StoredGame> got = storage->best_of_day(kDay, 1, after);
        if (got.empty()) break;
        board.push_back(got.front());
        after = Cursor{got.front().score, got.front().length_ms, got.front().received_ms, got.front().id};
    }
    EXPECT_EQ(Names(board), (std::vector<std::string>{"a day late", "on the day", "third"}));
    EXPECT_EQ(Names(storage->best_of_day(kDay + kDaySeconds, 10, std::nullopt)),
              (std::vector<std::string>{"next day"}));
    EXPECT_TRUE(storage->best_of_day(kDay + 7, 10, std::nullopt).empty());

    // Sent again after its board closed: still the first entry's place.
    NewGame again = Game("on the day", 300, 1000, (kDay + 5 * kDaySeconds) * kMs);
    again.game.seed = kDay;
    EXPECT_EQ(storage->add(again).rank_day, 2);
}

// Sends of the same games at the same moments from many threads of two
// servers on one database: each game stored once, under one id, whichever
// thread came first, and every sender told that id.
TEST_P(StorageTest, ManyThreadsOfTwoServersAddingAtOnce) {
    std::unique_ptr<Storage> other = open();
    constexpr int kThreads = 8, kGames = 40;
    std::barrier start(kThreads);
    std::vector<std::vector<AddOutcome>> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            Storage& server = t % 2 == 0 ? *storage : *other;
            for (int i = 0; i < kGames; ++i) {
                start.arrive_and_wait();
                try {
                    outcomes[t].push_back(server.add(Game("g" + std::to_string(i), static_cast<unsigned>(i), 1000, t)));
                    server.best(5, std::nullopt);
                } catch (const std::exception& e) {
                    ADD_FAILURE() << "thread " << t << ", game " << i << ": " << e.what();
                    outcomes[t].push_back({});
                }
            }
        });
    for (std::thread& t : threads) t.join();
    EXPECT_EQ(storage->count(), kGames);
    std::set<std::int64_t> ids;
    for (int i = 0; i < kGames; ++i) {
        int added = 0;
        for (int t = 0; t < kThreads; ++t) {
            added += outcomes[t][i].added;
            EXPECT_EQ(outcomes[t][i].id, outcomes[0][i].id) << "game " << i;
        }
        EXPECT_EQ(added, 1) << "game " << i;
        ids.insert(outcomes[0][i].id);
    }
    EXPECT_EQ(ids.size(), static_cast<std::size_t>(kGames));
}

// Servers started at once on a new database: each opens it, none trips on
// another's half-made schema, and each migration is applied once.
TEST_P(StorageTest, ServersOpeningANewDatabaseAtOnceAllOpenIt) {
    storage.reset();
    database = fresh();
    constexpr int kServers = 6;
    std::barrier start(kServers);
    std::vector<std::unique_ptr<Storage>> opened(kServers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kServers; ++i)
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                opened[i] = open();
            } catch (const std::exception& e) {
                ADD_FAILURE() << "server " << i << ": " << e.what();
            }
        });
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kServers; ++i) {
        ASSERT_TRUE(opened[i]) << "server " << i;
        EXPECT_TRUE(opened[i]->add(Game("s" + std::to_string(i), 100, 1000, i)).added);
    }
    EXPECT_EQ(opened[0]->count(), kServers);
    EXPECT_EQ(value("SELECT count(*) FROM schema_migrations"), value("SELECT max(version) FROM schema_migrations"));
}

INSTANTIATE_TEST_SUITE_P(, StorageTest, ::testing::Values(kSqlite, kPostgres),
                         [](const ::testing::TestParamInfo<Backend>& param) { return std::string(param.param.name); });

// What only a file does.
TEST(SqliteStorage, TheFileIsKeptInWal) {
    cubefall::testing::ScopedTempDir dir;
    const std::string path = (dir.path() / "table.sqlite").string();
    OpenSqliteStorage(path)->add(Game("a", 10, 1000, 1));
    EXPECT_EQ(SqliteValue(path, "PRAGMA journal_mode"), "wal");
}

TEST(SqliteStorage, AFileThatIsNoDatabaseIsRefused) {
    cubefall::testing::ScopedTempDir dir;
    EXPECT_THROW(OpenSqliteStorage((dir.path() / "missing" / "table.sqlite").string()), std::runtime_error);
    const auto junk = dir.path() / "junk.sqlite";
    std::FILE* f = std::fopen(junk.c_str(), "w");
    std::fputs("not a database, but long enough to be read as a header of one, and then some more", f);
    std::fclose(f);
    EXPECT_THROW(OpenSqliteStorage(junk.string()), std::runtime_error);
}

}  // namespace
}  // namespace cubefall::table
