// SPDX-License-Identifier: GPL-2.0-or-later
// Plays whole games from fuzzed scenarios and checks, at every pause of the
// game, that the screen and the counters look as they must. A broken rule
// prints the scenario as a script for cubefall-sim and aborts.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/check/checked_replay.h"
#include "tools/check/random_scenario.h"

namespace {

[[noreturn]] void Broken(const std::string& what, const cubefall::Scenario& s) {
    std::fprintf(stderr, "broken: %s\n--- scenario ---\n%s", what.c_str(), cubefall::FormatScenario(s).c_str());
    std::abort();
}

// Where the games keep their record: one folder for the whole process, in
// memory where the system has such a place, since a game that sets a record
// syncs it to disk twice, and on a disk that wait is most of a short game.
// Removed when the process ends.
class RecordFolder {
public:
    RecordFolder() {
        std::error_code ignored;
        const bool in_memory = std::filesystem::is_directory("/dev/shm", ignored);
        path_ = std::string(in_memory ? "/dev/shm" : "/tmp") + "/cubefall-fuzz-XXXXXX";
        if (mkdtemp(path_.data()) == nullptr) std::abort();
    }
    ~RecordFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Games write their record into the current folder: each run plays in the
// record folder, with no record yet (as a script replays in an empty folder),
// and then returns, so the fuzzer's own paths stay as given.
class PlayFolder {
public:
    PlayFolder() {
        static const RecordFolder folder;
        if ((home_ = open(".", O_RDONLY | O_DIRECTORY)) < 0 || chdir(folder.path().c_str()) != 0) std::abort();
        unlink("result.txt");
    }
    ~PlayFolder() {
        if (fchdir(home_) != 0) std::abort();
        close(home_);
    }

private:
    int home_ = -1;
};

// The work a game may do grows with the bytes that describe it (a key or a
// starting cube takes two). Pauses: enough for every key to come (a quarter
// of a second apart on average, 25 pauses at level 0). Drawing calls (bars,
// lines, glyph rows): a new piece with its label costs several hundred, a
// step of a piece some fifty; the drawing is most of what a game costs.
cubefall::PlayBound BoundFor(std::size_t size) {
    const auto n = static_cast<std::uint64_t>(size);
    return {1000 + 20 * n, 800 + 30 * n};
}

}  // namespace

// libFuzzer saves the input of a crash, a timeout or a sanitizer's report in
// the current folder at that moment, and a game plays in the record folder,
// which nobody looks in: a relative -artifact_prefix or -exact_artifact_path
// (or none: "./") is made absolute before libFuzzer reads its flags.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    static std::vector<std::string> args;
    static std::vector<char*> pointers;
    const std::string here = std::filesystem::current_path().string() + "/";
    bool prefix_given = false;
    for (int i = 0; i < *argc; ++i) {
        std::string arg = (*argv)[i];
        for (const std::string flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
            if (arg.rfind(flag, 0) != 0) continue;
            prefix_given = prefix_given || flag == "-artifact_prefix=";
            if (arg.size() == flag.size() || arg[flag.size()] != '/') arg.insert(flag.size(), here);
        }
        args.push_back(arg);
    }
    if (!prefix_given) args.insert(args.begin() + (args.empty() ? 0 : 1), "-artifact_prefix=" + here);
    for (std::string& arg : args) pointers.push_back(arg.data());
    pointers.push_back(nullptr);
    *argc = static_cast<int>(args.size());
    *argv = pointers.data();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    cubefall::Scenario scenario = cubefall::ScenarioFromBytes(data, size);
    static cubefall::ScreenMemory screen_memory;  // one screen for every game of the process
    cubefall::CheckedResult result;
    {
        // Back in the fuzzer's own folder before a finding is reported, so
        // that its input is saved where the fuzzer was told to save it.
        PlayFolder folder;
        result = cubefall::CheckedReplay(scenario, BoundFor(size), &screen_memory);
    }
    // A game stopped by the bound replays as one whose `until` came then.
    if (result.replay.stop && result.replay.stop->state == "running") scenario.until = result.replay.stop->time_ms;
    if (result.broken) Broken(*result.broken, scenario);
    const int expected = result.replay.stop->state == "quit" ? 1 : 0;
    if (result.replay.exit_status != expected)
        Broken("exit status " + std::to_string(result.replay.exit_status), scenario);
    return 0;
}
