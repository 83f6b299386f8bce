// SPDX-License-Identifier: GPL-2.0-or-later
// Replaces one of the program's files over and over, alternating two
// contents, until it is killed: the fixture for interrupting a write at any
// moment. Usage: record_write_loop [WRITER] [once | print N]
//
//   record      result.txt, as a record check does: locked, read, replaced,
//               unlocked (two five-digit numbers)
//   recording   last-game.txt, as the window keeps the last game
//   settings    window.conf, as the window keeps its place
//
// With `once` it replaces the file one time and stops; with `print N` it
// prints the Nth content (0 or 1) and writes nothing.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "game/record_file.h"
#ifdef CUBEFALL_WINDOW_WRITERS
#include "hosts/sdl/recording.h"
#include "hosts/sdl/window_settings.h"
#endif

namespace {

bool WriteRecord(unsigned i, std::string& error) {
    cubefall::RecordFile file("result.txt");
    file.Lock();
    file.Read();
    return file.Replace(i % 2 == 0 ? 22222 : 11111, error);
}

#ifdef CUBEFALL_WINDOW_WRITERS
// Long enough that a kill often lands in the middle of the write.
std::string RecordingText(unsigned i) {
    std::string text = "seed " + std::to_string(i % 2) + "\n";
    for (int k = 0; k < 2000; ++k) text += "key " + std::to_string(k * 10 + static_cast<int>(i % 2)) + " a\n";
    return text;
}

cubefall::WindowSettings Settings(unsigned i) {
    cubefall::WindowSettings s;
    s.window = {100, 100, i % 2 == 0 ? 640 : 1280, i % 2 == 0 ? 480 : 960, false};
    return s;
}
#endif

}  // namespace

int main(int argc, char** argv) {
    const std::string writer = argc > 1 ? argv[1] : "record";
    const bool once = argc > 2 && std::strcmp(argv[2], "once") == 0;
    const bool print = argc > 3 && std::strcmp(argv[2], "print") == 0;
    std::string error;
    for (unsigned i = print ? static_cast<unsigned>(std::atoi(argv[3])) : 0;; ++i) {
        bool written = false;
        if (writer == "record") {
            if (print) return std::printf("%d", i % 2 == 0 ? 22222 : 11111) < 0;
            written = WriteRecord(i, error);
#ifdef CUBEFALL_WINDOW_WRITERS
        } else if (writer == "recording") {
            if (print) return std::fputs(RecordingText(i).c_str(), stdout) < 0;
            written = cubefall::WriteRecording("last-game.txt", RecordingText(i), false, error);
        } else if (writer == "settings") {
            if (print) return std::fputs(cubefall::FormatWindowSettings(Settings(i)).c_str(), stdout) < 0;
            written = cubefall::SaveWindowSettings("window.conf", Settings(i), error);
#endif
        } else {
            std::fprintf(stderr, "record_write_loop: no writer %s\n", writer.c_str());
            return 2;
        }
        if (!written) {
            std::fprintf(stderr, "record_write_loop: %s\n", error.c_str());
            return 1;
        }
        if (once) return 0;
    }
}
