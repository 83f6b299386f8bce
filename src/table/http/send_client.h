// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// `cubefall-table send`: a recording posted to a table, its answer in one
// line for a script.
#include <string>

namespace cubefall::table::http {

struct SendResult {
    int exit_status = 0;  // 0 when the table took the game (201 or 200)
    std::string line;     // e.g. "201 id 7 score 40 level 4 rank 3"
};

SendResult SendRecording(const std::string& file, const std::string& url, const std::string& name);

// The one line a table's JSON answer `body` of `status` gives.
std::string AnswerLine(unsigned status, const std::string& body);

}  // namespace cubefall::table::http
