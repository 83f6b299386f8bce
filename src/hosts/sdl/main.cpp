// cubefall: the game in a desktop window.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "hosts/sdl/controls_help.h"
#include "hosts/sdl/sdl_host.h"
#include "hosts/sdl/session.h"
#include "hosts/sdl/xdg_folders.h"

namespace {

constexpr const char* kUsage = "usage: cubefall [--desktop] [--help | --version]";

void PrintHelp() {
    std::cout << kUsage << "\n"
                 "\n"
                 "Pieces of three cubes fall into the playfield. Line up three cubes of one\n"
                 "colour, in a row, a column or a diagonal, and they vanish.\n"
                 "\n";
    for (const cubefall::ControlHelp& c : cubefall::kControlHelp) {
        char line[96];
        std::snprintf(line, sizeof line, "  %-16s%s\n", c.keys, c.action);
        std::cout << line;
    }
    std::cout << "\n"
                 "After a game: Enter or Space starts a new one, Esc leaves. Losing the\n"
                 "window's focus pauses the game too.\n"
                 "\n"
                 "  --desktop       keep the record in $XDG_DATA_HOME/cubefall/result.txt\n"
                 "                  (~/.local/share/cubefall/), as the desktop menu's entry does\n"
                 "  --help          print this and exit\n"
                 "  --version       print the version and exit\n"
                 "\n"
                 "Without --desktop the record is kept in result.txt in the current folder.\n";
}

}  // namespace

int main(int argc, char** argv) {
    bool desktop = false;
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintHelp();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "cubefall " << CUBEFALL_VERSION << '\n';
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--desktop") == 0) {
        desktop = true;
    } else if (argc != 1) {
        std::cerr << kUsage << '\n';
        return 2;
    }
    // From the desktop's menu the current folder is the home folder, where a
    // bare result.txt does not belong: the record goes to the data folder.
    std::string record_folder;
    if (desktop) {
        record_folder = cubefall::XdgFolder("XDG_DATA_HOME", ".local/share");
        if (!record_folder.empty()) record_folder += "/cubefall";
    }
    cubefall::SdlHost host;
    return host.run([&] { return cubefall::PlayGames(host, record_folder); });
}
