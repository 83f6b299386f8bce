// SPDX-License-Identifier: GPL-2.0-or-later
#include "tools/check/random_scenario.h"

#include <algorithm>

namespace cubefall {

namespace {

class Bytes {
public:
    Bytes(const std::uint8_t* data, std::size_t size) : p_(data), end_(data + size) {}
    bool empty() const { return p_ == end_; }
    std::uint8_t u8() { return empty() ? 0 : *p_++; }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
    std::uint32_t u32() { return u16() | static_cast<std::uint32_t>(u16()) << 16; }

private:
    const std::uint8_t* p_;
    const std::uint8_t* end_;
};

// The game's own keys first (played most), then the quit keys (rarer, as
// they end the game).
constexpr std::uint16_t kPlayKeys[] = {0x4B00, 0x4D00, 0x4800, 0x5000, 0x3920, 0x1F73,
                                       0x4B34, 0x4D36, 0x4838, 0x5032, 0x1C0D};
constexpr std::uint16_t kQuitKeys[] = {0x1071, 0x1051, 0x011B, 0x2D78, 0x1B5D, 0x00FF};

// The time from one key to the next is a byte of these.
constexpr std::uint64_t kKeyGapStepMs = 2;

}  // namespace

Scenario ScenarioFromBytes(const std::uint8_t* data, std::size_t size) {
    Bytes in(data, size);
    Scenario s;
    const std::uint8_t flags = in.u8();
    if (flags & 1) s.screen = {640, 350};
    s.seed = in.u32();
    if (flags & 2) s.score = static_cast<std::uint16_t>(flags & 4 ? in.u16() : in.u16() % 600);
    const int cells = in.u8() % 48;
    for (int i = 0; i < cells; ++i) {
        const int at = in.u8() % 98;
        s.cells[{at % 7, at / 7}] = 1 + in.u8() % 6;
    }
    std::uint64_t t = 0;
    while (!in.empty() && t < kMaxScenarioMs) {
        t += static_cast<std::uint64_t>(in.u8()) * kKeyGapStepMs;
        const std::uint8_t kind = in.u8();
        if (kind < 200) {
            s.keys.push_back({t, kPlayKeys[kind % std::size(kPlayKeys)]});
        } else if (kind < 206) {
            s.keys.push_back({t, kQuitKeys[kind - 200]});
        } else if (kind < 240) {
            const std::uint16_t word = in.u16();
            s.keys.push_back({t, word == 0 ? std::uint16_t{0x1C0D} : word});
        } else {  // a burst: more keys at once than the buffer holds
            const std::uint16_t word = kPlayKeys[kind % 5];
            for (int i = 0; i < 20; ++i) s.keys.push_back({t, word});
        }
    }
    s.until = std::min(t + kScenarioTailMs, kMaxScenarioMs);
    return s;
}

}  // namespace cubefall
