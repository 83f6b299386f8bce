// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/device_watch.h"

#include <linux/netlink.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <unistd.h>

namespace cubefall {

namespace {

// udev's own group of announcements: a device is told of there once udev has
// set it up (its node made, its permissions given), when SDL hears of it too.
constexpr unsigned kUdevGroup = 2;

int UdevAnnouncements() {
    const int fd = ::socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_KOBJECT_UEVENT);
    if (fd < 0) return -1;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kUdevGroup;
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int NodesIn(const char* folder) {
    const int fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    if (::inotify_add_watch(fd, folder, IN_CREATE | IN_DELETE | IN_MOVE | IN_ATTRIB) < 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

DeviceWatch::DeviceWatch(const char* nodes) {
    for (const int fd : {UdevAnnouncements(), NodesIn(nodes)})
        if (fd >= 0) fds_.push_back(fd);
}

DeviceWatch::~DeviceWatch() {
    for (const int fd : fds_) ::close(fd);
}

bool DeviceWatch::take() {
    // What came says only that something changed: SDL reads its own copy and
    // decides whether it is a pad. Of a flood, 64 messages are taken at a
    // time at most, the rest on the next wake-up.
    bool any = false;
    char block[8192];
    for (const int fd : fds_)
        for (int i = 0; i < 64 && ::read(fd, block, sizeof block) > 0; ++i) any = true;
    return any;
}

}  // namespace cubefall
