// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Where the table keeps its games: one small interface, one implementation
// per database (SQLite now; a second one implements the same calls). Every
// implementation is safe to call from several threads at once, keeps each
// value a player sent as a bound value of a prepared statement, and applies
// its numbered migrations when it opens.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "table/replay_check.h"

namespace cubefall::table {

struct NewGame {
    std::string name;              // already checked: 1-20 printable ASCII characters
    CheckedGame game;              // what the replay gave
    std::string recording;         // the bytes as they were sent
    std::int64_t received_ms = 0;  // the server's clock, Unix milliseconds
};

struct StoredGame {
    std::int64_t id = 0;
    std::string name;
    unsigned score = 0;
    int level = 0;
    std::uint64_t length_ms = 0;
    std::string ended;  // "over" or "quit"
    std::uint32_t seed = 0;
    std::int64_t received_ms = 0;
};

struct AddOutcome {
    std::int64_t id = 0;
    bool added = false;              // false: the same game (identity) was already there, `id` is the first entry's
    std::int64_t rank_all_time = 0;  // 1 is the best
    std::int64_t rank_day = 0;       // on its day's board, 1 the best; 0 when the game is on none
};

// The boards of the days: a game seeded with a day's midnight UTC (Unix
// seconds, as the game of the day is) is on that day's board if it was
// received before the next day ended: a game begun late in its day, or in a
// time zone behind UTC, still has time to end and reach the table.
constexpr std::int64_t kDaySeconds = 86'400;
constexpr bool IsDaySeed(std::uint32_t seed) { return seed % kDaySeconds == 0; }
constexpr std::int64_t DayBoardClosesMs(std::int64_t day) { return (day + 2 * kDaySeconds) * 1000; }

// The table's order: higher score first, then the shorter game, then the
// earlier receipt, then the lower id. A cursor is the last entry of a page.
struct Cursor {
    unsigned score = 0;
    std::uint64_t length_ms = 0;
    std::int64_t received_ms = 0;
    std::int64_t id = 0;
};

class Storage {
public:
    virtual ~Storage() = default;
    // Stores the game, durably before it returns, unless a game of the same
    // identity is stored (a unique key decides, not a read before the write).
    // Throws std::runtime_error when the database fails.
    virtual AddOutcome add(const NewGame& game) = 0;
    // Up to `limit` games in the table's order, after `after` when given.
    virtual std::vector<StoredGame> best(std::size_t limit, const std::optional<Cursor>& after) = 0;
    // The same, of the board of `day` (the Unix seconds of its midnight UTC):
    // games seeded with it and received before DayBoardClosesMs(day).
    virtual std::vector<StoredGame> best_of_day(std::int64_t day, std::size_t limit,
                                                const std::optional<Cursor>& after) = 0;
    virtual std::optional<StoredGame> find(std::int64_t id) = 0;
    virtual std::optional<std::string> recording(std::int64_t id) = 0;  // as it was sent
    virtual bool remove(std::int64_t id) = 0;                           // false if there was none
    virtual std::int64_t count() = 0;
};

// Opens (making it if need be) the SQLite database at `path`, in WAL mode
// with full synchronous commits, and applies its migrations. Throws
// std::runtime_error with the reason when it cannot.
std::unique_ptr<Storage> OpenSqliteStorage(const std::string& path);

}  // namespace cubefall::table
