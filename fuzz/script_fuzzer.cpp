// Feeds arbitrary text to the scenario script reader: every bad script must be
// refused with a message naming its line, and every good one must read back
// the same after being written out again.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>

#include "tools/sim/scenario.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::istringstream in(std::string(reinterpret_cast<const char*>(data), size));
    cubefall::Scenario s;
    std::string error;
    if (!cubefall::ParseScenario(in, s, error)) {
        int line = 0;
        char rest = 0;
        if (std::sscanf(error.c_str(), "line %d: %c", &line, &rest) != 2 || line < 1) {
            std::fprintf(stderr, "error without its line: %s\n", error.c_str());
            std::abort();
        }
        return 0;
    }
    std::istringstream again(cubefall::FormatScenario(s));
    cubefall::Scenario t;
    if (!cubefall::ParseScenario(again, t, error) || !(s == t)) {
        std::fprintf(stderr, "script does not read back: %s\n%s", error.c_str(), cubefall::FormatScenario(s).c_str());
        std::abort();
    }
    return 0;
}
