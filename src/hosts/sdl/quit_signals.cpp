// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/quit_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

namespace cubefall {

namespace {

std::atomic<int> g_write_fd{-1};
struct sigaction g_previous_int {};
struct sigaction g_previous_term {};
struct sigaction g_previous_hup {};
bool g_hup_caught = false;

extern "C" void OnQuitSignal(int signo) {
    const int saved = errno;
    const int fd = g_write_fd.load();
    const char byte = static_cast<char>(signo);
    if (fd >= 0) (void)!::write(fd, &byte, 1);  // a full pipe already holds a request
    errno = saved;
}

}  // namespace

QuitSignals::QuitSignals(std::function<void(int)> on_signal) : on_signal_(std::move(on_signal)) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;  // then the signals keep their usual effect
    ::fcntl(fds[1], F_SETFL, O_NONBLOCK);
    read_fd_ = fds[0];
    g_write_fd.store(fds[1]);
    struct sigaction sa {};
    sa.sa_handler = OnQuitSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    sigaction(SIGINT, &sa, &g_previous_int);
    sigaction(SIGTERM, &sa, &g_previous_term);
    // A game started with nohup keeps playing when its terminal closes.
    sigaction(SIGHUP, nullptr, &g_previous_hup);
    g_hup_caught = g_previous_hup.sa_handler != SIG_IGN;
    if (g_hup_caught) sigaction(SIGHUP, &sa, nullptr);
}

void QuitSignals::start() {
    if (read_fd_ < 0 || watcher_.joinable()) return;
    watcher_ = std::thread([this] {
        char byte;
        for (;;) {
            const ssize_t n = ::read(read_fd_, &byte, 1);
            if (n == 1)
                on_signal_(static_cast<unsigned char>(byte));
            else if (n == 0 || errno != EINTR)
                break;
        }
    });
}

QuitSignals::~QuitSignals() {
    if (read_fd_ < 0) return;
    sigaction(SIGINT, &g_previous_int, nullptr);
    sigaction(SIGTERM, &g_previous_term, nullptr);
    if (g_hup_caught) sigaction(SIGHUP, &g_previous_hup, nullptr);
    const int fd = g_write_fd.exchange(-1);
    ::close(fd);  // the watcher reads the end of the pipe and stops
    if (watcher_.joinable()) watcher_.join();
    ::close(read_fd_);
}

}  // namespace cubefall
