// SPDX-License-Identifier: GPL-2.0-or-later
// The table's storage, one suite for every database behind the interface:
// what a server relies on (a game stored as it was checked, one entry per
// game, the table's order) and what several servers on one database rely on.
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "table/pg_cluster.h"
#include "table/postgres_storage.h"
#include "table/storage.h"

namespace cubefall::table {
namespace {

// A database kind: how a test gets a fresh empty database (the value
// --database takes), and how a server opens it.
struct Backend {
    const char* name;
    std::function<std::string(std::string& why_not)> fresh;
    std::function<std::unique_ptr<Storage>(const std::string&)> open;
};

const Backend kPostgres{"PostgreSQL",
                        [](std::string& why_not) {
                            testing::PgCluster* c = testing::SharedPgCluster(why_not);
                            return c != nullptr ? c->new_database() : std::string();
                        },
                        [](const std::string& url) {
                            return OpenPostgresStorage(url);
                        }};

// Test names say the database, not its bytes.
void PrintTo(const Backend& backend, std::ostream* os) { *os << backend.name; }

NewGame Game(const std::string& identity, unsigned score, std::uint64_t length_ms, std::int64_t received_ms,
             const std::string& name = "ann") {
    NewGame g;
    g.name = name;
    g.game.score = score;
    g.game.level = static_cast<int>(score / 100);
    g.game.length_ms = length_ms;
    g.game.ended = "over";
    g.game.seed = 7;
    g.game.keys = 3;
    g.game.identity = identity;
    g.recording = "screen 0\nseed 7\n# " + identity + "\n";
    g.received_ms = received_ms;
    return g;
}

class StorageTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string why_not;
        database_ = GetParam().fresh(why_not);
        if (database_.empty()) GTEST_SKIP() << GetParam().name << " cases skipped: " << why_not;
        storage_ = open();
    }
    std::unique_ptr<Storage> open() { return GetParam().open(database_); }

    std::string database_;
    std::unique_ptr<Storage> storage_;
};

TEST_P(StorageTest, KeepsTheGameAsCheckedAndTheRecordingAsSent) {
    NewGame g = Game("a1", 4'294'967'295u, 12ull * 3600'000, 1'799'999'999'999, "O'Neil\"; DROP TABLE games;--");
    g.game.level = 41;
    g.game.ended = "quit";
    g.game.seed = 4'294'967'295u;
    g.game.record = 65535;
    // Bytes as a player's editor may leave them: CR LF and what is not UTF-8.
    g.recording = "screen 0\r\nseed 4294967295\r\n# caf\xe9 \xff\r\nkey 10 1c0d\r\n";
    const AddOutcome out = storage_->add(g);
    ASSERT_TRUE(out.added);
    EXPECT_EQ(out.rank_all_time, 1);

    const std::optional<StoredGame> found = storage_->find(out.id);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->id, out.id);
    EXPECT_EQ(found->name, g.name);
    EXPECT_EQ(found->score, g.game.score);
    EXPECT_EQ(found->level, 41);
    EXPECT_EQ(found->length_ms, g.game.length_ms);
    EXPECT_EQ(found->ended, "quit");
    EXPECT_EQ(found->seed, g.game.seed);
    EXPECT_EQ(found->received_ms, g.received_ms);
    EXPECT_EQ(storage_->recording(out.id), g.recording);
    EXPECT_EQ(storage_->count(), 1);

    EXPECT_FALSE(storage_->find(out.id + 1));
    EXPECT_FALSE(storage_->recording(out.id + 1));
}

TEST_P(StorageTest, AGameOfTheSameIdentityIsTheFirstEntry) {
    const AddOutcome first = storage_->add(Game("same", 300, 9000, 1000, "ann"));
    storage_->add(Game("other", 500, 9000, 1001));
    // Another name, another text, later: the same keys are the same game.
    NewGame again = Game("same", 300, 9000, 2000, "bob");
    again.recording = "# sent again\n" + again.recording;
    const AddOutcome second = storage_->add(again);
    EXPECT_FALSE(second.added);
    EXPECT_EQ(second.id, first.id);
    EXPECT_EQ(second.rank_all_time, 2);
    EXPECT_EQ(storage_->count(), 2);
    EXPECT_EQ(storage_->find(first.id)->name, "ann");
    EXPECT_EQ(storage_->recording(first.id), Game("same", 300, 9000, 1000).recording);
}

TEST_P(StorageTest, TheTableIsInOrderAndPagesThroughWithoutGapsOrRepeats) {
    // score, length, received: each tie broken by the next, the last by id.
    struct Row {
        const char* identity;
        unsigned score;
        std::uint64_t length_ms;
        std::int64_t received_ms;
    };
    const Row rows[] = {
        {"e", 100, 5000, 10}, {"a", 900, 8000, 10}, {"d", 500, 7000, 10}, {"b", 500, 6000, 30},
        {"c", 500, 6000, 20}, {"f", 100, 5000, 10}, {"g", 0, 1, 1},
    };
    std::map<std::string, std::int64_t> ids;
    for (const Row& r : rows) ids[r.identity] = storage_->add(Game(r.identity, r.score, r.length_ms, r.received_ms)).id;
    // "f" ties "e" in all but id, and came after it.
    const std::vector<std::string> order = {"a", "c", "b", "d", "e", "f", "g"};

    std::vector<std::int64_t> want;
    for (const std::string& k : order) want.push_back(ids[k]);
    std::vector<std::int64_t> whole;
    for (const StoredGame& g : storage_->best(100, std::nullopt)) whole.push_back(g.id);
    EXPECT_EQ(whole, want);

    std::vector<std::int64_t> paged;
    std::optional<Cursor> after;
    for (int page = 0; page < 10; ++page) {
        const std::vector<StoredGame> games = storage_->best(2, after);
        if (games.empty()) break;
        EXPECT_LE(games.size(), 2u);
        for (const StoredGame& g : games) paged.push_back(g.id);
        const StoredGame& last = games.back();
        after = Cursor{last.score, last.length_ms, last.received_ms, last.id};
    }
    EXPECT_EQ(paged, want);
    EXPECT_TRUE(storage_->best(0, std::nullopt).empty());

    // A new game's rank is its place in that order.
    EXPECT_EQ(storage_->add(Game("h", 500, 6000, 25)).rank_all_time, 3);
}

TEST_P(StorageTest, RemovedGamesLeaveTheTableAndMaySendAgain) {
    const AddOutcome first = storage_->add(Game("r", 200, 1000, 1));
    const std::int64_t kept = storage_->add(Game("k", 100, 1000, 1)).id;
    EXPECT_TRUE(storage_->remove(first.id));
    EXPECT_FALSE(storage_->remove(first.id));
    EXPECT_FALSE(storage_->find(first.id));
    EXPECT_FALSE(storage_->recording(first.id));
    EXPECT_EQ(storage_->count(), 1);
    EXPECT_EQ(storage_->best(10, std::nullopt).front().id, kept);
    // Its identity is free again: a new entry, never the removed id.
    const AddOutcome again = storage_->add(Game("r", 200, 1000, 2));
    EXPECT_TRUE(again.added);
    EXPECT_NE(again.id, first.id);
}

TEST_P(StorageTest, ReopenedDatabaseKeepsItsGames) {
    const std::int64_t id = storage_->add(Game("p", 700, 1000, 1)).id;
    storage_.reset();
    storage_ = open();
    EXPECT_EQ(storage_->count(), 1);
    EXPECT_EQ(storage_->find(id)->score, 700u);
    EXPECT_TRUE(storage_->add(Game("q", 100, 1000, 2)).added);
}

// Several servers on one database, each with several threads, sending the
// same games at the same moments: one entry each, and every sender told its id.
TEST_P(StorageTest, SendsOfOneGameAtOnceFromTwoServersMakeOneEntry) {
    std::unique_ptr<Storage> other = open();
    constexpr int kThreads = 8, kGames = 15;
    std::barrier start(kThreads);
    std::vector<std::vector<AddOutcome>> outcomes(kThreads);
    std::vector<std::thread> threads;
    std::atomic<int> failures = 0;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            Storage& s = t % 2 == 0 ? *storage_ : *other;
            for (int g = 0; g < kGames; ++g) {
                start.arrive_and_wait();
                try {
                    outcomes[t].push_back(
                        s.add(Game("race" + std::to_string(g), 100, 1000, t, "t" + std::to_string(t))));
                } catch (const std::exception& e) {
                    ADD_FAILURE() << e.what();
                    ++failures;
                    outcomes[t].push_back({});
                }
            }
        });
    }
    for (std::thread& t : threads) t.join();
    ASSERT_EQ(failures, 0);
    EXPECT_EQ(storage_->count(), kGames);
    for (int g = 0; g < kGames; ++g) {
        std::set<std::int64_t> ids;
        int added = 0;
        for (int t = 0; t < kThreads; ++t) {
            ids.insert(outcomes[t][g].id);
            added += outcomes[t][g].added ? 1 : 0;
        }
        EXPECT_EQ(ids.size(), 1u) << "game " << g;
        EXPECT_EQ(added, 1) << "game " << g;
    }
}

// Servers started at once on a new database: each opens it, none trips on
// another's half-made schema.
TEST_P(StorageTest, ServersOpeningANewDatabaseAtOnceAllOpenIt) {
    storage_.reset();
    std::string why_not;
    const std::string fresh = GetParam().fresh(why_not);
    constexpr int kServers = 6;
    std::barrier start(kServers);
    std::vector<std::unique_ptr<Storage>> opened(kServers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kServers; ++i) {
        threads.emplace_back([&, i] {
            start.arrive_and_wait();
            try {
                opened[i] = GetParam().open(fresh);
            } catch (const std::exception& e) {
                ADD_FAILURE() << "server " << i << ": " << e.what();
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kServers; ++i) {
        ASSERT_TRUE(opened[i]) << "server " << i;
        EXPECT_TRUE(opened[i]->add(Game("s" + std::to_string(i), 100, 1000, i)).added);
    }
    EXPECT_EQ(opened[0]->count(), kServers);
}

INSTANTIATE_TEST_SUITE_P(Databases, StorageTest, ::testing::Values(kPostgres),
                         [](const ::testing::TestParamInfo<Backend>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace cubefall::table
