// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Each connection is an open file: the table asks the system for as many as
// it is allowed before it promises a number of connections.
#include <cstddef>
#include <string>

namespace cubefall::table::http {

// Raises the soft limit on open files towards `wanted` (up to the hard
// limit), and gives how many connections fit in what is allowed: `wanted`
// less the files the server needs besides (the database, the workers'
// pipes, the site's files), at most `connections`. `note` says what was
// lowered, when anything was.
std::size_t FitConnections(std::size_t connections, std::size_t reserve, std::string& note);

}  // namespace cubefall::table::http
