// SPDX-License-Identifier: GPL-2.0-or-later
// Replaces the record over and over, alternating two five-digit numbers, until
// it is killed: the fixture for interrupting a record write at any moment.
// Each replacement is a record check's: locked, read, replaced, unlocked.
// With `once` it replaces the record one time and stops.
#include <cstdio>
#include <cstring>

#include "game/record_file.h"

int main(int argc, char** argv) {
    const bool once = argc > 1 && std::strcmp(argv[1], "once") == 0;
    std::string error;
    for (unsigned i = 0;; ++i) {
        cubefall::RecordFile file("result.txt");
        file.Lock();
        file.Read();
        if (!file.Replace(i % 2 == 0 ? 22222 : 11111, error)) {
            std::fprintf(stderr, "record_write_loop: %s\n", error.c_str());
            return 1;
        }
        if (once) return 0;
    }
}
