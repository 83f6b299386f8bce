// SPDX-License-Identifier: GPL-2.0-or-later
// What only the PostgreSQL storage does: URLs and their passwords, the
// migrations' bookkeeping that servers share, a connection lost on the way.
#include "table/postgres_storage.h"

#include <gtest/gtest.h>
#include <libpq-fe.h>

#include <barrier>
#include <string>
#include <thread>
#include <vector>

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

TEST(PostgresUrl, AFailedConnectionSaysWhereWithoutThePassword) {
    // A socket folder with no server in it: the connection fails at once.
    const std::string url = "postgresql://ann:hunter2@/table?host=/nonexistent-cubefall&port=1";
    try {
        OpenPostgresStorage(url);
        FAIL() << "opened " << url;
    } catch (const std::runtime_error& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find("hunter2"), std::string::npos) << what;
        EXPECT_NE(what.find("postgresql://ann:***@/table"), std::string::npos) << what;
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
    }
    EXPECT_THROW(OpenPostgresStorage("table.sqlite"), std::runtime_error);
}

// Statements of the test's own on the database, beside the storage.
class Psql {
public:
    explicit Psql(const std::string& url) : c_(PQconnectdb(url.c_str())) {
        if (PQstatus(c_) != CONNECTION_OK) ADD_FAILURE() << PQerrorMessage(c_);
    }
    ~Psql() { PQfinish(c_); }
    Psql(const Psql&) = delete;
    Psql& operator=(const Psql&) = delete;
    // The first column of the first row, or the error.
    std::string value(const std::string& sql) {
        PGresult* r = PQexec(c_, sql.c_str());
        std::string out;
        if (PQresultStatus(r) == PGRES_TUPLES_OK && PQntuples(r) > 0)
            out = PQgetvalue(r, 0, 0);
        else if (PQresultStatus(r) != PGRES_TUPLES_OK && PQresultStatus(r) != PGRES_COMMAND_OK)
            out = std::string("error: ") + PQresultErrorMessage(r);
        PQclear(r);
        return out;
    }

private:
    PGconn* c_;
};

class PostgresStorageTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why_not;
        cluster_ = testing::SharedPgCluster(why_not);
        if (cluster_ == nullptr) GTEST_SKIP() << "PostgreSQL cases skipped: " << why_not;
        url_ = cluster_->new_database();
    }
    testing::PgCluster* cluster_ = nullptr;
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

TEST_F(PostgresStorageTest, MigrationsAreAppliedOnceWhenServersOpenAtOnce) {
    constexpr int kServers = 6;
    std::barrier start(kServers);
    std::vector<std::thread> threads;
    for (int i = 0; i < kServers; ++i)
        threads.emplace_back([&] {
            start.arrive_and_wait();
            EXPECT_NO_THROW(OpenPostgresStorage(url_));
        });
    for (std::thread& t : threads) t.join();
    Psql psql(url_);
    EXPECT_EQ(
        psql.value("SELECT count(*) || ' ' || count(DISTINCT version) || ' ' || min(version) FROM schema_migrations"),
        "1 1 1");
}

TEST_F(PostgresStorageTest, ADatabaseOfANewerServerIsRefused) {
    OpenPostgresStorage(url_);
    Psql psql(url_);
    ASSERT_EQ(psql.value("INSERT INTO schema_migrations VALUES (99, 0)"), "");
    try {
        OpenPostgresStorage(url_);
        FAIL() << "opened a database with migration 99";
    } catch (const std::runtime_error& e) {
        EXPECT_NE(std::string(e.what()).find("newer program (schema 99"), std::string::npos) << e.what();
    }
}

// The database restarted, or a proxy cut the line: the storage's idle
// connections are dead, and the next call of each still succeeds.
TEST_F(PostgresStorageTest, ACutConnectionIsReplacedOnce) {
    std::unique_ptr<Storage> storage = OpenPostgresStorage(url_);
    const std::int64_t id = storage->add(Game("before")).id;
    Psql psql(cluster_->url("postgres"));
    const std::string cut = psql.value(
        "SELECT count(pg_terminate_backend(pid)) FROM pg_stat_activity WHERE application_name = 'cubefall-table'");
    ASSERT_NE(cut, "0");
    EXPECT_EQ(storage->count(), 1);
    EXPECT_TRUE(storage->add(Game("after")).added);
    EXPECT_FALSE(storage->add(Game("before")).added);
    EXPECT_EQ(storage->find(id)->name, "ann");
}

}  // namespace
}  // namespace cubefall::table
