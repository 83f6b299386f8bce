// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The table on PostgreSQL, for a table that outgrows one machine: several
// servers share one database, and the unique identity key (not a read in the
// server) keeps a repeat send, or two sends of one game at once from two
// servers, to one entry.
#include <memory>
#include <string>
#include <string_view>

#include "table/storage.h"

namespace cubefall::table {

// Whether `database` names a PostgreSQL database (a postgresql:// or
// postgres:// URL) rather than an SQLite file.
bool IsPostgresUrl(std::string_view database);

// The URL with its password (in the user part or a password= parameter)
// replaced by "***", for messages and logs.
std::string MaskedUrl(std::string_view url);

// Connects to the database at `url` (libpq's URL form), applies the
// migrations it lacks under an advisory lock, so that servers starting at
// once apply each once, and keeps a few connections for the threads that call
// it. Throws std::runtime_error with the reason, the URL masked, when it
// cannot.
std::unique_ptr<Storage> OpenPostgresStorage(const std::string& url);

}  // namespace cubefall::table
