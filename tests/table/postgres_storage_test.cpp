// SPDX-License-Identifier: GPL-2.0-or-later
// What only the PostgreSQL storage does: URLs and their passwords, and a
// connection lost on the way.
#include "table/postgres_storage.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "support/temp_dir.h"
#include "table/open_storage.h"
#include "table/pg_cluster.h"

namespace cubefall::table {
namespace {

TEST(PostgresUrl, OnlyPostgresUrlsGoToPostgres) {
    EXPECT_TRUE(IsPostgresUrl("postgresql://host/db"));
    EXPECT_TRUE(IsPostgresUrl("postgres:///db?host=/run/postgresql"));
    for (const char* other : {"table.sqlite", "/var/lib/x/postgresql://", "POSTGRESQL://h/db", "postgresql:/h", ""})
        EXPECT_FALSE(IsPostgresUrl(other)) << other;
}

TEST(PostgresUrl, MaskedUrlHidesEveryPassword) {
    const struct {
        const char* url;
        const char* masked;
    } cases[] = {
        {"postgresql://ann:hunter2@db.example:5432/table", "postgresql://ann:***@db.example:5432/table"},
        {"postgres://ann@db/table", "postgres://ann@db/table"},
        {"postgresql:///table?host=/run/pg&port=5433", "postgresql:///table?host=/run/pg&port=5433"},
        {"postgresql://db/table?user=ann&password=hunter2&sslmode=require",
         "postgresql://db/table?user=ann&password=***&sslmode=require"},
        {"postgresql://ann:hun@ter/2@db/table?password=x", "postgresql://ann:***@db/table?password=***"},
        {"postgresql://ann:a@b@db1,db2/table", "postgresql://ann:***@db1,db2/table"},
        {"postgresql://:hunter2@db/t", "postgresql://:***@db/t"},
    };
    for (const auto& c : cases) EXPECT_EQ(MaskedUrl(c.url), c.masked) << c.url;
}

// --database: a URL goes to PostgreSQL, and what fails there says where
// without the password; anything else is a file.
TEST(PostgresUrl, ADatabaseIsAUrlOrAFile) {
    // A socket folder with no server in it: the connection fails at once.
    const std::string url = "postgresql://ann:hunter2@/table?host=/nonexistent-cubefall&port=1";
    try {
        OpenStorage(url);
        FAIL() << "opened " << url;
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find("hunter2"), std::string::npos) << what;
        EXPECT_NE(what.find("PostgreSQL at postgresql://ann:***@/table"), std::string::npos) << what;
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
    EXPECT_EQ(ShownDatabase(url), "postgresql://ann:***@/table?host=/nonexistent-cubefall&port=1");
    EXPECT_THROW(OpenPostgresStorage("table.sqlite"), std::runtime_error);

    cubefall::testing::ScopedTempDir dir;
    const std::string file = (dir.path() / "postgresql:hunter2@table").string();
    EXPECT_EQ(OpenStorage(file)->count(), 0);
    EXPECT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(ShownDatabase(file), file);
}

class PostgresStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why_not;
        cluster_ = cubefall::testing::SharedPgCluster(why_not);
        if (cluster_ == nullptr) GTEST_SKIP() << "PostgreSQL cases skipped: " << why_not;
        url_ = cluster_->new_database();
    }
    cubefall::testing::PgCluster* cluster_ = nullptr;
    std::string url_;
};

NewGame Game(const std::string& identity) {
    NewGame g;
    g.name = "ann";
    g.game.score = 100;
    g.game.ended = "over";
    g.game.identity = identity;
    g.recording = "seed 1\n";
    return g;
}

// The database restarted, or a proxy cut the line: the storage's idle
// connections are dead, and the next call of each still succeeds.
TEST_F(PostgresStorageTest, ACutConnectionIsReplacedOnce) {
    std::unique_ptr<Storage> storage = OpenPostgresStorage(url_);
    const std::int64_t id = storage->add(Game("before")).id;
    const std::string cut =
        cubefall::testing::PgValue(url_,
                                   "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity"
                                   " WHERE datname = current_database() AND application_name = 'cubefall-table'");
    ASSERT_NE(cut, "0");
    EXPECT_EQ(storage->count(), 1);
    EXPECT_TRUE(storage->add(Game("after")).added);
    EXPECT_FALSE(storage->add(Game("before")).added);
    EXPECT_EQ(storage->find(id)->name, "ann");
}

}  // namespace
}  // namespace cubefall::table
