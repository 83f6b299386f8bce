// cubefall-sim: plays one game headless from a scenario script and reports
// how it stood when it stopped.
#include <fstream>
#include <iostream>
#include <string>

#include "tools/picture/png_writer.h"
#include "tools/sim/replay.h"
#include "tools/sim/scenario.h"

namespace {

constexpr const char* kUsage = "usage: cubefall-sim [--png FILE] [--final-png FILE] SCRIPT|-";

int Fail(const std::string& message) {
    std::cerr << "cubefall-sim: " << message << '\n';
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    std::string png, final_png, script;
    bool have_script = false;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--png") {
            if (i + 1 >= argc) return Fail(std::string("--png needs a file name\n") + kUsage);
            png = argv[++i];
        } else if (arg == "--final-png") {
            if (i + 1 >= argc) return Fail(std::string("--final-png needs a file name\n") + kUsage);
            final_png = argv[++i];
        } else if (arg == "--help") {
            std::cout << kUsage << '\n';
            return 0;
        } else if (!have_script && (arg == "-" || arg.empty() || arg[0] != '-')) {
            script = arg;
            have_script = true;
        } else {
            return Fail("unexpected argument '" + arg + "'\n" + kUsage);
        }
    }
    if (!have_script) return Fail(std::string("no script given\n") + kUsage);

    cubefall::Scenario scenario;
    std::string error;
    bool parsed = false;
    if (script == "-") {
        parsed = cubefall::ParseScenario(std::cin, scenario, error);
    } else {
        std::ifstream in(script);
        if (!in) return Fail("cannot read " + script);
        parsed = cubefall::ParseScenario(in, scenario, error);
    }
    if (!parsed) return Fail(script + ": " + error);

    const cubefall::ReplayResult result = cubefall::Replay(scenario);
    std::cout << cubefall::FormatReport(result);
    std::cout.flush();
    if (!png.empty() && result.stop && result.stop->screen) {
        if (!cubefall::WritePng(png, *result.stop->screen, error)) return Fail(error);
    }
    if (!final_png.empty() && result.final_screen) {
        if (!cubefall::WritePng(final_png, *result.final_screen, error)) return Fail(error);
    }
    return result.exit_status;
}
