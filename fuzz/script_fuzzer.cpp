// SPDX-License-Identifier: GPL-2.0-or-later
// Feeds arbitrary bytes to the scenario script reader: every bad script must be
// refused with a message naming its line (or, past the size limit or in
// UTF-16, saying so) that is safe to print as it stands, a NUL byte or a line
// past the limit is never let through, and every good script must read back
// the same after being written out again.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <string_view>

#include "recording/scenario.h"
#include "screen/platform/printable.h"

namespace {

// What the reader must refuse, found the plain way on the whole input (after
// the UTF-8 byte-order mark that the reader passes over).
bool BreaksALimit(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    if (text.size() > cubefall::kScriptMaxBytes || text.find('\0') != std::string_view::npos) return true;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = std::min(text.find('\n', start), text.size());
        std::size_t length = end - start;
        if (length > 0 && text[end - 1] == '\r') --length;
        if (length > cubefall::kScriptMaxLineChars) return true;
        start = end + 1;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::istringstream in(text);
    cubefall::Scenario s;
    std::string error;
    if (!cubefall::ParseScenario(in, s, error)) {
        int line = 0;
        char rest = 0;
        if (error != "more than 16 MB" && error != "is UTF-16 text; save it as UTF-8" &&
            (std::sscanf(error.c_str(), "line %d: %c", &line, &rest) != 2 || line < 1)) {
            std::fprintf(stderr, "error without its line: %s\n", error.c_str());
            std::abort();
        }
        if (cubefall::Printable(error) != error) {
            std::fprintf(stderr, "an error that quotes what it read unescaped: %s\n",
                         cubefall::Printable(error).c_str());
            std::abort();
        }
        return 0;
    }
    if (BreaksALimit(text)) {
        std::fprintf(stderr, "a script past the limits was read\n");
        std::abort();
    }
    // What the tool writes out is short lines of its own; only a script near
    // the size limit could come back longer than the limit.
    const std::string written = cubefall::FormatScenario(s);
    if (written.size() > cubefall::kScriptMaxBytes) return 0;
    std::istringstream again(written);
    cubefall::Scenario t;
    if (!cubefall::ParseScenario(again, t, error) || !(s == t)) {
        std::fprintf(stderr, "script does not read back: %s\n%s", error.c_str(), written.c_str());
        std::abort();
    }
    return 0;
}
