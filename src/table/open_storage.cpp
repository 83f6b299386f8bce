// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/open_storage.h"

#include "table/postgres_storage.h"

namespace cubefall::table {

// Opening and display both rest on the same IsPostgresUrl test, so a name opened as an SQLite file
// is shown unmasked.
std::unique_ptr<Storage> OpenStorage(const std::string& database) {
    return IsPostgresUrl(database) ? OpenPostgresStorage(database) : OpenSqliteStorage(database);
}

std::string ShownDatabase(const std::string& database) {
    return IsPostgresUrl(database) ? MaskedUrl(database) : database;
}

}  // namespace cubefall::table
