// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// A host without a display, on a virtual clock: time moves only when the game
// waits, keys arrive at scripted moments, and every tone is written down.
// Whole games run in milliseconds and replay exactly.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "screen/platform/host.h"

namespace cubefall {

struct ScriptedKey {
    std::uint64_t time_ms;
    std::uint16_t word;
};

struct ToneRecord {
    std::uint64_t start_ms;
    unsigned hz;
    std::uint64_t length_ms;
};

struct HeadlessOptions {
    ScreenMode screen{640, 480};
    std::uint32_t seed = 1;              // what the clock reads at virtual time 0
    std::vector<ScriptedKey> keys;       // any order; keys of one time keep theirs
    std::optional<std::uint64_t> until;  // stop the game at the first delay ending at or after this
    std::string refuse_graphics;         // non-empty: no screen can be had, for this reason
};

class HeadlessHost : public Host {
public:
    // The key a blocking read gets once the script has no keys left.
    static constexpr std::uint16_t kEnter = 0x1C0D;

    explicit HeadlessHost(HeadlessOptions options);

    std::optional<ScreenMode> detect_screen(std::string& why) override;
    void open_screen(const Framebuffer& screen) override;
    void close_screen() override;
    void delay(unsigned ms) override;
    std::uint32_t seconds() override;
    void pump_keys(KeyBuffer& buffer) override;
    void wait_for_key(KeyBuffer& buffer) override;
    void tone(unsigned hz) override;
    void game_event(GameEvent event) override;

    std::uint64_t now_ms() const { return now_ms_; }
    // Scripted keys that never entered the keyboard buffer.
    std::size_t keys_left() const { return options_.keys.size() - next_key_; }
    // Whether a blocking read found the script out of keys (and took an Enter).
    bool ran_out_of_keys() const { return ran_out_of_keys_; }
    // Finished tones, and the one sounding now as if it stopped at this moment.
    std::vector<ToneRecord> tones() const;
    const Framebuffer* screen() const { return screen_; }
    // The picture as graphics mode was left: the victory screen after a record.
    const std::optional<Framebuffer>& final_screen() const { return final_screen_; }

    // Called when the game reaches one of its announced moments.
    std::function<void(GameEvent)> on_event;
    // Called when the `until` time is reached, just before the run is stopped.
    std::function<void()> on_until;
    // Called at the end of every delay: the moments the game is between actions.
    std::function<void()> on_delay;

private:
    HeadlessOptions options_;
    std::size_t next_key_ = 0;
    std::uint64_t now_ms_ = 0;
    bool game_finished_ = false;
    bool ran_out_of_keys_ = false;
    const Framebuffer* screen_ = nullptr;
    std::optional<Framebuffer> final_screen_;
    std::vector<ToneRecord> tones_;
    std::optional<ToneRecord> sounding_;
};

}  // namespace cubefall
