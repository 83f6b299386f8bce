// SPDX-License-Identifier: GPL-2.0-or-later
// cubefall-sim: plays one game headless from a scenario script and reports
// how it stood when it stopped.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <optional>
#include <string>

#include "recording/replay.h"
#include "recording/scenario.h"
#include "screen/platform/printable.h"
#include "tools/picture/png_writer.h"

namespace {

constexpr const char* kUsage =
    "usage: cubefall-sim [--png FILE] [--final-png FILE] [--colours original|distinct]\n"
    "                    [--record-file FILE] SCRIPT|-";
// Scripts come from other players: one must not be able to change the
// player's own record by a score of its making, so the record is read and
// written only where the player names it.
constexpr const char* kRecord =
    "the record: read from and saved to FILE with --record-file (as the game keeps\n"
    "result.txt); without it the game plays as if the record were 0 and saves nothing.\n"
    "A script's own 'record N' line wins over both.";
constexpr const char* kStatuses =
    "exit status: the game's own (1 after a quit key, 0 otherwise), 2 for a bad script,\n"
    "4 when the report or a picture cannot be written";

// Apart from the game's own 0 and 1, so that a caller can tell a script it
// must mend from a disk that is full.
constexpr int kBadScript = 2;
constexpr int kCannotWrite = 4;

// Returns the status it was given, so that main can report and leave in one statement. The default
// covers usage errors as well as bad scripts.
int Fail(const std::string& message, int status = kBadScript) {
    std::cerr << "cubefall-sim: " << message << '\n';
    return status;
}

// Through stdio, so that a write that fails (a full disk, stdout closed) is
// seen with its reason instead of lost.
bool WriteOut(const std::string& what, const std::string& text, std::string& error) {
    // Cleared so that a non-zero value further down comes from this write and not from an earlier
    // call.
    errno = 0;
    // The flush is part of the test: stdout is buffered, so fwrite can succeed while the disk
    // refuses the bytes later.
    if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size() || std::fflush(stdout) != 0 ||
        std::ferror(stdout)) {
        error = "cannot write " + what + ": " + (errno ? std::strerror(errno) : "write failed");
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    std::optional<std::string> png, final_png, record_file;
    std::optional<cubefall::CubeColours> colours;
    std::string script;
    bool have_script = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--png") {
            if (i + 1 >= argc) return Fail(std::string("--png needs a file name\n") + kUsage);
            png = argv[++i];
        } else if (arg == "--final-png") {
            if (i + 1 >= argc) return Fail(std::string("--final-png needs a file name\n") + kUsage);
            final_png = argv[++i];
        } else if (arg == "--record-file") {
            if (record_file || i + 1 >= argc || argv[i + 1][0] == '\0')
                return Fail(std::string("--record-file needs a file name, once\n") + kUsage);
            record_file = argv[++i];
        } else if (arg == "--colours") {
            if (colours || i + 1 >= argc || !(colours = cubefall::ParseCubeColours(argv[++i])))
                return Fail(std::string("--colours takes original or distinct, once\n") + kUsage);
        } else if (arg == "--help") {
            std::string error;
            if (!WriteOut("the help", std::string(kUsage) + '\n' + kRecord + '\n' + kStatuses + '\n', error))
                return Fail(error, kCannotWrite);
            return 0;
        } else if (!have_script && (arg == "-" || arg.empty() || arg[0] != '-')) {
            script = arg;
            have_script = true;
        } else {
            return Fail("unexpected argument '" + cubefall::Printable(arg) + "'\n" + kUsage);
        }
    }
    if (!have_script) return Fail(std::string("no script given\n") + kUsage);

    cubefall::Scenario scenario;
    std::string error;
    if (!cubefall::LoadScenario(script, scenario, error)) return Fail(error);

    if (!record_file && !scenario.record) scenario.record = 0;
    const cubefall::ReplayResult result = cubefall::Replay(scenario, {}, record_file.value_or(""));
    const cubefall::CubeColours picture_colours = colours.value_or(cubefall::CubeColours::kOriginal);
    if (!WriteOut("the report", cubefall::FormatReport(result), error)) return Fail(error, kCannotWrite);
    if (png && result.stop && result.stop->screen) {
        if (!cubefall::WritePng(*png, *result.stop->screen, error, picture_colours))
            return Fail(cubefall::Printable(error), kCannotWrite);
    }
    if (final_png && result.final_screen) {
        if (!cubefall::WritePng(*final_png, *result.final_screen, error, picture_colours))
            return Fail(cubefall::Printable(error), kCannotWrite);
    }
    return result.exit_status;
}
