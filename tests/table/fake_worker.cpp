// SPDX-License-Identifier: GPL-2.0-or-later
// A replay worker that misbehaves on request, for the pool's tests: a
// recording whose first line is one of these does what it says, any other
// is checked as the real worker checks it.
//   #hang FILE       writes its pid to FILE, then never answers
//   #crash           aborts
//   #exit            ends with status 3
//   #garbage         answers with a frame no answer can be
//   #together N DIR  answers only once N workers are in DIR at once
#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "table/worker_protocol.h"

namespace {

using namespace cubefall::table;

bool ReadAll(void* into, std::size_t size) {
    auto* at = static_cast<char*>(into);
    while (size > 0) {
        const ssize_t n = ::read(STDIN_FILENO, at, size);
        if (n <= 0) return false;
        at += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

void WriteAll(const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, data.data() + done, data.size() - done);
        if (n <= 0) std::exit(1);
        done += static_cast<std::size_t>(n);
    }
}

Verdict Refused(const std::string& why) {
    Verdict v;
    v.refusal = why;
    return v;
}

}  // namespace

int main() {
    const rlimit no_core{0, 0};
    ::setrlimit(RLIMIT_CORE, &no_core);
    for (;;) {
        unsigned char header[worker::kRequestHeaderBytes];
        if (!ReadAll(header, sizeof header)) return 0;
        ReplayBounds bounds;
        const auto length = worker::RequestLength(header, bounds);
        if (!length) return 2;
        std::string recording(static_cast<std::size_t>(*length), '\0');
        if (!ReadAll(recording.data(), recording.size())) return 2;

        std::istringstream first(recording.substr(0, recording.find('\n')));
        std::string command;
        first >> command;
        if (command == "#hang") {
            std::string file;
            first >> file;
            { std::ofstream(file + ".tmp") << ::getpid() << '\n'; }
            std::filesystem::rename(file + ".tmp", file);
            for (;;) ::pause();
        } else if (command == "#crash") {
            std::abort();
        } else if (command == "#exit") {
            return 3;
        } else if (command == "#garbage") {
            WriteAll(std::string(worker::kAnswerHeaderBytes, '\xFF'));
        } else if (command == "#together") {
            std::size_t n = 0;
            std::string dir;
            first >> n >> dir;
            { std::ofstream(dir + "/" + std::to_string(::getpid())); }
            const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(60);
            auto here = [&] {
                return static_cast<std::size_t>(std::distance(std::filesystem::directory_iterator(dir), {}));
            };
            while (here() < n && std::chrono::steady_clock::now() < give_up)
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            WriteAll(worker::EncodeAnswer(Refused(here() >= n ? "together" : "alone")));
        } else {
            WriteAll(worker::EncodeAnswer(CheckRecording(recording, bounds)));
        }
    }
}
