// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A real PostgreSQL of the test's own: a cluster made with Debian's initdb in
// a fresh folder owned by the postgres user, listening only on a socket in
// that folder, trusted there. It is stopped and its folder removed when the
// object goes, and also when the test program dies without its destructors
// (a keeper process waits for that).
#include <memory>
#include <string>

namespace cubefall::testing {

class PgCluster {
public:
    // Starts a cluster. Returns none, with the reason in `why_not`, when this
    // machine cannot have one (not root, PostgreSQL or its user missing);
    // throws std::runtime_error, with the server's log, when it can but the
    // cluster does not start.
    static std::unique_ptr<PgCluster> Start(std::string& why_not);
    ~PgCluster();
    PgCluster(const PgCluster&) = delete;
    PgCluster& operator=(const PgCluster&) = delete;

    // The URL of `database` on this cluster, as --database takes it.
    std::string url(const std::string& database) const;
    // A new empty database (its name made here), and its URL.
    std::string new_database();

private:
    PgCluster() = default;

    std::string folder_, bin_;
    int port_ = 0;
    int keeper_pipe_ = -1;  // the keeper stops the cluster when this closes
    int keeper_pid_ = -1;
    int databases_ = 0;
};

// The first column of the first row `sql` gives on the database at `url`
// ("" when none), or "error: " and the reason: a test's look past the storage.
std::string PgValue(const std::string& url, const std::string& sql);

// One cluster for the whole test program, started when a test first asks;
// none, with the reason, where PgCluster::Start gives none.
PgCluster* SharedPgCluster(std::string& why_not);

}  // namespace cubefall::testing
