// cubefall: the game in a desktop window.
#include <cstring>
#include <iostream>

#include "game/main_loop.h"
#include "hosts/sdl/sdl_host.h"
#include "screen/platform/platform.h"
#include "screen/platform/program.h"

namespace {

constexpr const char* kUsage = "usage: cubefall [--help | --version]";

void PrintHelp() {
    std::cout << kUsage << "\n"
                 "\n"
                 "Pieces of three cubes fall into the playfield. Line up three cubes of one\n"
                 "colour, in a row, a column or a diagonal, and they vanish.\n"
                 "\n"
                 "  Left, Right     move the piece\n"
                 "  Up              turn the piece\n"
                 "  Down            cycle the piece's colours\n"
                 "  Space           drop the piece\n"
                 "  S               sound off for the rest of the game\n"
                 "  Q, X, Esc       quit (a new record is still saved)\n"
                 "  F11, Alt+Enter  fullscreen on or off\n"
                 "\n"
                 "The record is kept in result.txt in the current folder.\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
        PrintHelp();
        return 0;
    }
    if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
        std::cout << "cubefall " << CUBEFALL_VERSION << '\n';
        return 0;
    }
    if (argc != 1) {
        std::cerr << kUsage << '\n';
        return 2;
    }
    cubefall::SdlHost host;
    cubefall::Platform platform(host);
    return host.run([&] { return cubefall::run_program(platform, cubefall::GameMain); });
}
