// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The window's side of sending a game to a table of best games: which
// addresses a table may have, where a game is posted, and what the table's
// answer says in one line for the screen between games.
#include <string>
#include <string_view>

namespace cubefall {

// Longer than any table's address anyone types or keeps in the settings.
inline constexpr std::size_t kTableAddressMaxChars = 512;

// `address` as a table's: http:// or https://, a host (with a port, if any,
// from 1 to 65535), no user name or password, no query or fragment, only
// printable ASCII. True with the address to keep (its trailing slashes
// gone), or false with why it is refused.
bool CheckTableAddress(std::string_view address, std::string& kept, std::string& why);

// Where a game is posted: `address` (checked) and the name already
// URL-encoded.
std::string SendAddress(std::string_view address, std::string_view encoded_name);

// The line the screen shows for the table's HTTP `status` and JSON `body`:
// the ranks of a game taken (201 new, 200 sent before), or the table's own
// one-line reason for a refusal, quoted safely.
struct TableAnswer {
    bool taken = false;
    std::string line;
};
TableAnswer ReadTableAnswer(long status, std::string_view body);

}  // namespace cubefall
