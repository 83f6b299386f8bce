// SPDX-License-Identifier: GPL-2.0-or-later
// The table's games on SQLite: kept in the table's order, each game once
// however often it is sent, as sent, across reopening, from many threads.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/temp_dir.h"
#include "table/storage.h"

namespace cubefall::table {
namespace {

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

// One value from the database file, read past the storage.
std::string Ask(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    std::string value;
    if (sqlite3_step(s) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
    sqlite3_finalize(s);
    sqlite3_close(db);
    return value;
}

class StorageTest : public ::testing::Test {
protected:
    cubefall::testing::ScopedTempDir dir;
    std::string path = (dir.path() / "table.sqlite").string();
    std::unique_ptr<Storage> storage = OpenSqliteStorage(path);
};

// Higher score first, then the shorter game, then the earlier receipt, then
// the lower id; a rank is one more than the games strictly ahead.
TEST_F(StorageTest, TheTableOrderAndTheRankAGameIsGiven) {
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

TEST_F(StorageTest, CursorPagesWalkTheWholeTableOnce) {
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
}

TEST_F(StorageTest, TheSameGameSentAgainIsTheFirstEntry) {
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

TEST_F(StorageTest, WhatAPlayerSentIsKeptAsSent) {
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
}

TEST_F(StorageTest, RemoveTakesOneGameAndItsIdIsNotGivenAgain) {
    const std::int64_t a = storage->add(Game("a", 10, 1000, 1)).id;
    const std::int64_t b = storage->add(Game("b", 20, 1000, 2)).id;
    EXPECT_TRUE(storage->remove(b));
    EXPECT_FALSE(storage->remove(b));
    EXPECT_FALSE(storage->find(b));
    EXPECT_FALSE(storage->recording(b));
    EXPECT_TRUE(storage->find(a));
    EXPECT_GT(storage->add(Game("c", 20, 1000, 3)).id, b);
    EXPECT_EQ(storage->count(), 2);
}

TEST_F(StorageTest, ReopeningKeepsEverythingAndMigratesOnce) {
    const std::int64_t id = storage->add(Game("a", 10, 1000, 1, "kept")).id;
    for (int i = 0; i < 2; ++i) {
        storage.reset();
        storage = OpenSqliteStorage(path);
    }
    EXPECT_EQ(storage->find(id)->name, "kept");
    EXPECT_FALSE(storage->add(Game("a", 10, 1000, 2)).added);  // the unique key survives too
    EXPECT_EQ(Ask(path, "SELECT count(*) FROM schema_migrations"), "1");
    EXPECT_EQ(Ask(path, "PRAGMA journal_mode"), "wal");
}

TEST_F(StorageTest, ADatabaseFromANewerProgramIsRefused) {
    storage.reset();
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, "INSERT INTO schema_migrations VALUES (99, 0)", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
    try {
        OpenSqliteStorage(path);
        FAIL() << "opened";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("newer program (schema 99"), std::string::npos) << e.what();
    }
}

TEST(Storage, AFileThatIsNoDatabaseIsRefused) {
    cubefall::testing::ScopedTempDir dir;
    EXPECT_THROW(OpenSqliteStorage((dir.path() / "missing" / "table.sqlite").string()), std::runtime_error);
    const auto junk = dir.path() / "junk.sqlite";
    std::FILE* f = std::fopen(junk.c_str(), "w");
    std::fputs("not a database, but long enough to be read as a header of one, and then some more", f);
    std::fclose(f);
    EXPECT_THROW(OpenSqliteStorage(junk.string()), std::runtime_error);
}

// Sends from many connections at once: each game stored once, under one id,
// whichever thread came first.
TEST_F(StorageTest, ManyThreadsAddingAtOnce) {
    constexpr int kThreads = 8, kGames = 40;
    std::vector<std::vector<AddOutcome>> outcomes(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kGames; ++i) {
                // Every thread sends the same 40 games, and reads as it goes.
                outcomes[t].push_back(storage->add(Game("g" + std::to_string(i), static_cast<unsigned>(i), 1000, t)));
                storage->best(5, std::nullopt);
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

}  // namespace
}  // namespace cubefall::table
