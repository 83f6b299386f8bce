// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The moments a pad may have been plugged in or pulled out, as descriptors a
// sleeping thread can wait on, so that a window without a pad never looks
// for one on a timer (a paused game would wake for nothing every time).
//
// SDL finds pads through udev's announcements of devices, or, where udev is
// not used (a sandbox), by watching /dev/input. This hears the same
// announcements on a socket of its own and watches /dev/input itself, so
// that whenever SDL has a new pad to find, one of these is readable.
#include <vector>

namespace cubefall {

class DeviceWatch {
public:
    // `nodes`: where the devices' nodes are made.
    explicit DeviceWatch(const char* nodes = "/dev/input");
    ~DeviceWatch();
    DeviceWatch(const DeviceWatch&) = delete;
    DeviceWatch& operator=(const DeviceWatch&) = delete;

    // What to wait on for a device's arrival or departure. Empty when
    // neither could be set up: then pads must be looked for on a timer.
    const std::vector<int>& fds() const { return fds_; }

    // Takes what has come without waiting; true when anything had.
    bool take();

private:
    std::vector<int> fds_;
};

}  // namespace cubefall
