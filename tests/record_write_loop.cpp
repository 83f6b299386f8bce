// Replaces the record over and over, alternating two five-digit numbers, until
// it is killed: the fixture for interrupting a record write at any moment.
#include <cstdio>

#include "game/record_file.h"

int main() {
    std::string error;
    for (unsigned i = 0;; ++i) {
        if (!cubefall::WriteRecord("result.txt", i % 2 == 0 ? 22222 : 11111, error)) {
            std::fprintf(stderr, "record_write_loop: %s\n", error.c_str());
            return 1;
        }
    }
}
