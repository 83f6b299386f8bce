// SPDX-License-Identifier: GPL-2.0-or-later
// cubefall: the game in a desktop window.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hosts/sdl/controls_help.h"
#include "hosts/sdl/gamepad.h"
#include "hosts/sdl/recording.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/session.h"
#include "hosts/sdl/table_answer.h"
#include "hosts/sdl/table_sender.h"
#include "hosts/sdl/window_settings.h"
#include "hosts/sdl/xdg_folders.h"
#include "recording/game_recording.h"
#include "recording/replay.h"
#include "recording/scenario.h"
#include "screen/platform/file_replace.h"
#include "screen/platform/printable.h"

namespace {

constexpr const char* kUsage =
    "usage: cubefall [--desktop] [--daily] [--colours original|distinct]\n"
    "                [--record FILE] [--table URL]\n"
    "       cubefall --replay FILE [--colours original|distinct]\n"
    "       cubefall -h | --help | --version";

void PrintHelp() {
    std::cout << kUsage
              << "\n"
                 "\n"
                 "Pieces of three cubes fall into the playfield. Line up three cubes of one\n"
                 "colour, in a row, a column or a diagonal, and they vanish.\n"
                 "\n";
    // The keys as the player's options make them: their second keys beside
    // the game's own, and P only while it pauses.
    const std::optional<cubefall::WindowSettings> kept =
        cubefall::LoadWindowSettings(cubefall::WindowSettingsPath(cubefall::XdgFolder("XDG_CONFIG_HOME", ".config")));
    const cubefall::WindowSettings options = kept.value_or(cubefall::WindowSettings{});
    const std::vector<cubefall::HelpLine> keys = cubefall::ControlHelpLines(options.keys, options.p_pauses);
    std::size_t widest = 14;
    for (const cubefall::HelpLine& c : keys) widest = std::max(widest, c.keys.size());
    for (const cubefall::HelpLine& c : keys)
        std::cout << "  " << c.keys << std::string(widest + 2 - c.keys.size(), ' ') << c.action << '\n';
    std::cout << "\nOn a gamepad:\n";
    for (const cubefall::PadHelp& c : cubefall::kPadHelp) {
        char line[96];
        std::snprintf(line, sizeof line, "  %-19s%s\n", c.control, c.action);
        std::cout << line;
    }
    std::cout << "\n"
                 "Every game is recorded as a cubefall-sim script, which replays it exactly.\n"
                 "\n"
                 "After a game: Enter or Space starts a new one, D today's game (the same\n"
                 "pieces for every player that day), Esc, Q or X leaves, L lists your ten\n"
                 "best games (Up, Down and Enter watch one), O or F3 the options, and with a\n"
                 "table set T sends the game to it (under its name among your best games,\n"
                 "or the name you last typed) and shows the table's answer. A game that\n"
                 "enters the ten asks for a name (Enter keeps it, Esc skips it).\n"
                 "They are kept in $XDG_DATA_HOME/cubefall/ (~/.local/share/cubefall/).\n"
                 "Losing the window's focus pauses the game too.\n"
                 "\n"
                 "F3 opens the options: the cubes' colours, fullscreen at a whole scale or\n"
                 "filling the screen, the volume (off is kept for the next start, unlike S),\n"
                 "whether P pauses, and a second key of your choice for each of the game's\n"
                 "actions. They are kept in $XDG_CONFIG_HOME/cubefall/window.conf\n"
                 "(~/.config/cubefall/), with the window's size and place.\n"
                 "\n"
                 "  --desktop       keep the record in $XDG_DATA_HOME/cubefall/result.txt\n"
                 "                  (~/.local/share/cubefall/), as the desktop menu's entry does\n"
                 "  --daily         play today's game: the pieces of the game started at this\n"
                 "                  day's midnight UTC, the same for every player that day;\n"
                 "                  its recording's seed is that midnight's Unix time\n"
                 "  --colours original|distinct\n"
                 "                  the cubes in the game's colours, or in six that stay apart\n"
                 "                  with any colour blindness; kept for the next start (F2\n"
                 "                  switches while playing)\n"
                 "  --record FILE   write the last game played to FILE too (it is always kept\n"
                 "                  in $XDG_STATE_HOME/cubefall/last-game.txt, ~/.local/state/)\n"
                 "  --table URL     the table of best games (http:// or https://) that T sends\n"
                 "                  a game to from the screen between games; kept for the next\n"
                 "                  start. Nothing is sent without T\n"
                 "  --replay FILE   watch a recorded game again, at the speed it was played;\n"
                 "                  Esc leaves, Pause or P pauses, Tab held goes 8 times as\n"
                 "                  fast, F1 lists these keys, F2 and F11 as in a game;\n"
                 "                  no record is read or written\n"
                 "  -h, --help      print this and exit\n"
                 "  --version       print the version and exit\n"
                 "\n"
                 "Without --desktop the record is kept in result.txt in the current folder.\n";
}

// What was wrong with the command line, named before the usage; status 2.
int Refuse(const std::string& why) {
    std::cerr << "cubefall: " << why << '\n' << kUsage << '\n';
    return 2;
}

}  // namespace

// Watches the recording at `path` again, after making sure that it is one
// and that the game goes through it to its end, so that a broken recording
// is told in one line before any window opens.
int Replay(const std::string& path, std::optional<cubefall::CubeColours> colours) {
    cubefall::Scenario recording;
    std::string error;
    if (!cubefall::CheckWatchable(path, recording, error)) {
        std::cerr << "cubefall: " << error << '\n';
        return 2;
    }
    // The file's name as the messages quote it: a name sent along with a
    // recording must not write to the terminal it is told in.
    const std::string name = cubefall::Printable(path);
    cubefall::SdlHost host;
    if (colours) host.choose_colours(*colours);
    host.replay(recording.seed, recording.keys);
    return host.run([&] { return cubefall::WatchReplay(host, recording, name); });
}

int main(int argc, char** argv) {
    bool desktop = false;
    bool daily = false;
    std::string record_file, replay_file, table;
    std::optional<cubefall::CubeColours> colours;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        PrintHelp();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "cubefall " << CUBEFALL_VERSION << '\n';
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // The argument as the messages quote it: it may hold anything.
        const std::string shown = "'" + cubefall::Printable(arg) + "'";
        const bool takes_file = arg == "--record" || arg == "--replay";
        if (takes_file && (i + 1 >= argc || argv[i + 1][0] == '\0')) return Refuse(arg + " needs a file name");
        if (arg == "--desktop" && !desktop) {
            desktop = true;
        } else if (arg == "--daily" && !daily) {
            daily = true;
        } else if (arg == "--record" && record_file.empty()) {
            record_file = argv[++i];
        } else if (arg == "--replay" && replay_file.empty()) {
            replay_file = argv[++i];
        } else if (arg == "--table" && table.empty()) {
            if (i + 1 >= argc) return Refuse("--table needs a table's address");
            std::string why;
            if (!cubefall::CheckTableAddress(argv[++i], table, why)) {
                std::cerr << "cubefall: --table: " << why << '\n';
                return 2;
            }
        } else if (arg == "--colours" && !colours) {
            if (i + 1 < argc) colours = cubefall::ParseCubeColours(argv[++i]);
            if (!colours) {
                std::cerr << "cubefall: --colours takes original or distinct\n" << kUsage << '\n';
                return 2;
            }
        } else if (arg == "--desktop" || arg == "--daily" || arg == "--record" || arg == "--replay" ||
                   arg == "--colours" || arg == "--table") {
            return Refuse(arg + " is given twice");
        } else if (arg == "-h" || arg == "--help" || arg == "--version") {
            return Refuse(arg + " goes alone");
        } else if (!arg.empty() && arg[0] == '-') {
            return Refuse("unknown option " + shown);
        } else {
            return Refuse("unexpected argument " + shown);
        }
    }
    if (!replay_file.empty()) {
        if (desktop) return Refuse("--replay and --desktop do not go together");
        if (!record_file.empty()) return Refuse("--replay and --record do not go together");
        if (daily) return Refuse("--replay and --daily do not go together");
        if (!table.empty()) return Refuse("--replay and --table do not go together");
        return Replay(replay_file, colours);
    }
    // A --record that would be refused at the end of the game (a device, a
    // FIFO, a link not to be followed) is told now, before a game is played
    // for nothing; the write looks again, as the path may change meanwhile.
    if (!record_file.empty()) {
        std::string why;
        if (!cubefall::CheckReplaceable(record_file, why)) {
            std::cerr << "cubefall: --record: " << why << '\n';
            return 2;
        }
    }
    // From the desktop's menu the current folder is the home folder, where a
    // bare result.txt does not belong: the record goes to the data folder.
    std::string record_folder;
    if (desktop) {
        record_folder = cubefall::XdgFolder("XDG_DATA_HOME", ".local/share");
        if (!record_folder.empty()) record_folder += "/cubefall";
    }
    // The table given, or the one kept from the last start that gave one.
    std::string address = table;
    if (address.empty()) {
        const std::optional<cubefall::WindowSettings> kept = cubefall::LoadWindowSettings(
            cubefall::WindowSettingsPath(cubefall::XdgFolder("XDG_CONFIG_HOME", ".config")));
        if (kept) address = kept->table;
    }
    std::unique_ptr<cubefall::TableSender> sender;
    if (!address.empty()) sender = std::make_unique<cubefall::TableSender>(address);
    cubefall::SdlHost host;
    if (colours) host.choose_colours(*colours);
    host.play_daily(daily);
    if (!table.empty()) host.choose_table(table);
    return host.run([&] { return cubefall::PlayGames(host, record_folder, record_file, sender.get(), daily); });
}
