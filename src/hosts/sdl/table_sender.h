// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// Games sent to a table of best games, each on a thread of its own through
// libcurl, so that the screen between games goes on answering keys while
// the table checks the game (which takes it a replay of the whole game) or
// while a table that is down keeps the send waiting for its timeouts.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "hosts/sdl/table_answer.h"

namespace cubefall {

// One game on its way to the table, as the screen between games follows it.
class TableSend {
public:
    // None while the table has not answered (or the send has not given up).
    std::optional<TableAnswer> answer() const;
    void set_answer(TableAnswer answer);

private:
    mutable std::mutex mutex_;
    std::optional<TableAnswer> answer_;
};

class TableSender {
public:
    // No longer than this for the connection, and for the whole send: a
    // table that is down is told within seconds, a slow one has time for
    // its replay of the game.
    static constexpr long kConnectMs = 5'000, kWholeMs = 20'000;
    // An answer longer than this is no table's.
    static constexpr std::size_t kAnswerMaxBytes = 64 * 1024;

    // `address` as CheckTableAddress keeps it.
    explicit TableSender(std::string address);
    // Sends still on their way are broken off at once: the window closes
    // without waiting for a table.
    ~TableSender();
    TableSender(const TableSender&) = delete;
    TableSender& operator=(const TableSender&) = delete;

    const std::string& address() const { return address_; }

    // Posts `recording` (a game's, as last-game.txt has it) under `name`.
    // The threads of sends answered before are joined first, so that a long
    // evening of games keeps no finished thread.
    std::shared_ptr<const TableSend> send(std::string recording, std::string name);

    // Sends whose threads have not been joined yet.
    std::size_t threads() const;

private:
    struct Running {
        std::shared_ptr<TableSend> send;
        std::jthread thread;
    };
    std::string address_;
    mutable std::mutex mutex_;
    std::vector<Running> sends_;
};

}  // namespace cubefall
