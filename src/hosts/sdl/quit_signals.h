// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// SIGINT, SIGTERM and SIGHUP end a game the way Esc does, so that a game
// stopped from a terminal, by the session, or by closing the terminal it was
// started from still gets its record checked. The handler
// only writes a byte into a pipe; a thread of its own reads it and asks the
// game to quit.
#include <functional>
#include <thread>

namespace cubefall {

class QuitSignals {
public:
    // Catches the signals until destroyed; `on_signal` runs on the watcher
    // thread with the signal's number, from start() on (what came before
    // waits for it: a process with a second thread reads the display's
    // files more slowly, so the window's set-up comes first).
    explicit QuitSignals(std::function<void(int)> on_signal);
    void start();
    ~QuitSignals();
    QuitSignals(const QuitSignals&) = delete;
    QuitSignals& operator=(const QuitSignals&) = delete;

private:
    std::function<void(int)> on_signal_;
    int read_fd_ = -1;
    std::thread watcher_;
};

}  // namespace cubefall
