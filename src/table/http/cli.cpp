// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/http/cli.h"

#include <cstdlib>
#include <filesystem>

#include "screen/platform/printable.h"
#include "table/http/rules.h"

namespace cubefall::table::http {

// Reads the program's arguments into a Command. The first word may pick the command, a loop then
// stores options as pairs of name and value and gathers the words left over, and a closing switch
// checks that the chosen command has what it needs. Counts, times and origins are checked while
// reading; addresses, paths and names are stored as given. The usage text repeats by hand the
// defaults set in ServeCommand's initializers, so the two must change together. DefaultDatabase
// stands apart and works out a path from the environment alone.
const char kUsage[] =
    "usage: cubefall-table [serve] [--listen HOST:PORT] [--database FILE] [--site DIR] [--workers N]\n"
    "                      [--sends-per-minute N] [--max-connections N] [--header-timeout S]\n"
    "                      [--request-timeout S] [--max-body BYTES] [--allow-origin ORIGIN]...\n"
    "       cubefall-table send FILE --to URL --name NAME\n"
    "       cubefall-table remove ID [--database FILE]\n"
    "       cubefall-table --help | --version\n"
    "\n"
    "serve      the table of best games on one address: the table at /, the game's page at /play/,\n"
    "           the JSON API at /api/games; every game sent is checked by replaying it\n"
    "  --listen HOST:PORT      where to listen (default 127.0.0.1:8080; port 0: any free port)\n"
    "  --database FILE|URL     the SQLite file (default $XDG_DATA_HOME/cubefall-table/table.sqlite),\n"
    "                          or a postgresql:// URL\n"
    "  --site DIR              the game's page, as `make web` builds it (default: the build's or the installed one)\n"
    "  --workers N             replay worker processes (default: one per core)\n"
    "  --sends-per-minute N    games one address may send a minute (default 10)\n"
    "  --max-connections N     connections open at once (default 4096, lowered to the open-file limit)\n"
    "  --header-timeout S      seconds for a request's head, and the most a connection idles (default 10)\n"
    "  --request-timeout S     seconds for a request's body after its head (default 30)\n"
    "  --max-body BYTES        the largest recording taken (default 4194304, the replay's own bound)\n"
    "  --allow-origin ORIGIN   a page served from ORIGIN (http[s]://host[:port], exactly as the browser names\n"
    "                          it) may send and read through the API; repeatable; none unless given\n"
    "send       sends a recording to a table and prints its answer in one line\n"
    "remove     takes a game out of the table\n";

namespace {

// Reads the whole text as a number and keeps it in milliseconds: "1.5" gives 1500. `out` is
// written before the last check, so it may have changed even when the answer is false.
bool Seconds(const std::string& text, std::chrono::milliseconds& out) {
    // Whole seconds, or tenths and so on, for tests that cannot wait long.
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // `!(value > 0)` also refuses NaN, which `value <= 0` would let through. The upper bound of
    // one day refuses infinity and keeps the cast below in range.
    if (text.empty() || end != text.c_str() + text.size() || !(value > 0) || value > 86400) return false;
    out = std::chrono::milliseconds(static_cast<std::int64_t>(value * 1000));
    // The cast drops fractions of a millisecond, so "0.0004" becomes 0 and is refused here rather
    // than kept as a timeout of no length.
    return out.count() > 0;
}

}  // namespace

// Stops at the first mistake, with `error` set and `out` perhaps partly filled, so `out` is meant
// for use only after true. On success `error` is left untouched.
bool ParseCommandLine(const std::vector<std::string>& args, Command& out, std::string& error) {
    // Starts from the defaults, so a Command used before keeps no old origins, and the kind is
    // Serve until a word says otherwise.
    out = {};
    std::size_t i = 0;
    // Only the first word can name a command. Another word stays at `i` for the loop below, which
    // is how `--listen` can come first and still mean serve.
    if (i < args.size()) {
        const std::string& first = args[i];
        if (first == "--help" || first == "-h") {
            out.kind = Command::Kind::Help;
            return true;
        }
        if (first == "--version") {
            out.kind = Command::Kind::Version;
            return true;
        }
        if (first == "serve") {
            ++i;
        } else if (first == "send") {
            out.kind = Command::Kind::Send;
            ++i;
        } else if (first == "remove") {
            out.kind = Command::Kind::Remove;
            ++i;
        }
    }
    std::vector<std::string> plain;
    for (; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Help wins over what follows it, but not over a mistake before it. Right after an option
        // it is taken as that option's value instead.
        if (arg == "--help" || arg == "-h") {
            out.kind = Command::Kind::Help;
            return true;
        }
        // A word with a single dash, other than -h, counts as plain, so a file name may begin with
        // one.
        if (!arg.starts_with("--")) {
            plain.push_back(arg);
            continue;
        }
        // Comes before the name is looked up, so an unknown option at the very end is also told
        // that it needs a value.
        if (i + 1 >= args.size()) {
            error = Printable(arg) + " needs a value";
            return false;
        }
        // Takes the next word whatever it looks like, even one that begins with "--".
        const std::string& value = args[++i];
        // Answers false so that a caller can set the message and leave in one statement.
        auto bad = [&](const char* what) {
            error = Printable(arg) + " takes " + what + ", not " + Printable(value);
            return false;
        };
        using Kind = Command::Kind;
        // Each option is matched together with its command, so `send --listen X` falls through to
        // "unknown option". When an option is repeated the last value stands, except for
        // --allow-origin, which adds to a list.
        const Kind k = out.kind;
        if (arg == "--database" && (k == Kind::Serve || k == Kind::Remove)) {
            (k == Kind::Serve ? out.serve.database : out.remove.database) = value;
        } else if (k == Kind::Serve && arg == "--listen") {
            out.serve.listen = value;
        } else if (k == Kind::Serve && arg == "--site") {
            out.serve.site = value;
        } else if (k == Kind::Serve && arg == "--workers") {
            const auto n = ParseCount(value, 256);
            // Zero is refused because ServeCommand keeps it for "one per core", which is asked for
            // by leaving the option out.
            if (!n || *n == 0) return bad("a count from 1 to 256");
            out.serve.workers = static_cast<unsigned>(*n);
        } else if (k == Kind::Serve && arg == "--sends-per-minute") {
            const auto n = ParseCount(value, 1'000'000);
            if (!n || *n == 0) return bad("a count from 1 to 1000000");
            out.serve.sends_per_minute = static_cast<unsigned>(*n);
        } else if (k == Kind::Serve && arg == "--max-connections") {
            const auto n = ParseCount(value, 1'000'000);
            if (!n || *n == 0) return bad("a count from 1 to 1000000");
            out.serve.max_connections = static_cast<std::size_t>(*n);
        } else if (k == Kind::Serve && arg == "--header-timeout") {
            if (!Seconds(value, out.serve.header_timeout)) return bad("seconds");
        } else if (k == Kind::Serve && arg == "--request-timeout") {
            if (!Seconds(value, out.serve.request_timeout)) return bad("seconds");
        } else if (k == Kind::Serve && arg == "--max-body") {
            const auto n = ParseCount(value, 1u << 30);
            if (!n || *n == 0) return bad("a byte count");
            out.serve.max_body = static_cast<std::size_t>(*n);
        } else if (k == Kind::Serve && arg == "--allow-origin") {
            const auto origin = CheckOrigin(value);
            if (!origin) return bad("an origin as http[s]://host[:port], in lower case, with no path");
            out.serve.allowed_origins.push_back(*origin);
        } else if (k == Kind::Send && arg == "--to") {
            out.send.to = value;
        } else if (k == Kind::Send && arg == "--name") {
            out.send.name = value;
        } else {
            error = "unknown option " + Printable(arg);
            return false;
        }
    }
    switch (out.kind) {
        case Command::Kind::Serve:
            // Serve takes no plain words, so one found here is most likely a mistyped command:
            // `srve` is left in `plain` by the steps above and named in the error.
            if (!plain.empty()) {
                error = "unknown command " + Printable(plain[0]);
                return false;
            }
            return true;
        case Command::Kind::Send:
            // An empty value counts as a missing one, so `--name ""` is refused too. What the name
            // may hold is not checked here.
            if (plain.size() != 1 || out.send.to.empty() || out.send.name.empty()) {
                error = "send takes FILE --to URL --name NAME";
                return false;
            }
            out.send.file = plain[0];
            return true;
        case Command::Kind::Remove: {
            // The bound of INT64_MAX lets the cast below keep the value. No word, or more than
            // one, gives the same error as a word that is not a number.
            const auto id = plain.size() == 1 ? ParseCount(plain[0], INT64_MAX) : std::nullopt;
            if (!id) {
                error = "remove takes the ID of one game";
                return false;
            }
            out.remove.id = static_cast<std::int64_t>(*id);
            return true;
        }
        default: return true;
    }
}

// The path is returned even when the folder could not be made, as `ec` is not looked at; only the
// lack of a usable variable gives an empty string.
std::string DefaultDatabase(bool make_folder) {
    std::filesystem::path folder;
    // Only an absolute path counts. An empty or relative XDG_DATA_HOME is passed over for HOME, so
    // the database never depends on the folder the program was started in.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && xdg[0] == '/') {
        folder = xdg;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        folder = std::filesystem::path(home) / ".local" / "share";
    } else {
        return {};
    }
    folder /= "cubefall-table";
    if (make_folder) {
        std::error_code ec;
        // The table's own folder only, made private; one that was there stays as it was.
        if (std::filesystem::create_directories(folder, ec)) {
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all, ec);
        }
    }
    return (folder / "table.sqlite").string();
}

}  // namespace cubefall::table::http
