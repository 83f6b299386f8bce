// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The database --database names: a postgresql:// or postgres:// URL is a
// PostgreSQL database, anything else an SQLite file.
#include <memory>
#include <string>

#include "table/storage.h"

namespace cubefall::table {

// Opens it as OpenPostgresStorage or OpenSqliteStorage does.
std::unique_ptr<Storage> OpenStorage(const std::string& database);

// It as a message or a log may show it: a URL's password as "***".
std::string ShownDatabase(const std::string& database);

}  // namespace cubefall::table
