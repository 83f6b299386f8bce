// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// cubefall-table's command line: serve (the default), send, remove.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace cubefall::table::http {

struct ServeCommand {
    std::string listen = "127.0.0.1:8080";
    std::optional<std::string> database;  // the XDG data folder's table.sqlite unless given
    std::optional<std::string> site;      // the build's or the installed page unless given
    unsigned workers = 0;                 // one per core
    unsigned sends_per_minute = 10;
    std::size_t max_connections = 4096;
    std::chrono::milliseconds header_timeout{10'000};
    std::chrono::milliseconds request_timeout{30'000};
    std::optional<std::size_t> max_body;       // the replay's bound on a recording unless given
    std::vector<std::string> allowed_origins;  // --allow-origin, each as CheckOrigin took it
};

struct SendCommand {
    std::string file;
    std::string to;
    std::string name;
};

struct RemoveCommand {
    std::int64_t id = 0;
    std::optional<std::string> database;
};

struct Command {
    enum class Kind { Serve, Send, Remove, Help, Version } kind = Kind::Serve;
    ServeCommand serve;
    SendCommand send;
    RemoveCommand remove;
};

// The command `args` (argv without the program's name) asks for; false with
// a one-line `error` when it does not read.
bool ParseCommandLine(const std::vector<std::string>& args, Command& out, std::string& error);

extern const char kUsage[];

// $XDG_DATA_HOME/cubefall-table/table.sqlite, else ~/.local/share/...; the
// folder made (mode 0700) when `make_folder`. Empty when neither is set.
std::string DefaultDatabase(bool make_folder);

}  // namespace cubefall::table::http
