// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/result.h"

#include <cstdio>
#include <optional>
#include <string>

#include "game/record_file.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/platform/platform.h"
#include "screen/platform/services.h"

namespace cubefall {

namespace {

void Fanfare() {
    const unsigned tones[] = {2000, 1000, 5000, 2000};
    for (unsigned i = 0; i < 4; ++i) {
        if (i > 0) delay(50);
        sound(tones[i]);
        delay(100);
        nosound();
    }
}

}  // namespace

void Result() {
    const std::optional<std::uint16_t> replayed = platform().record_override;
    RecordFile file(RecordPath());
    // Another game ending at this moment waits here until this one has read,
    // compared and saved, and then compares with what this one saved.
    if (!replayed) file.Lock();
    const unsigned record = replayed ? *replayed : file.Read();
    RecordCheck& check = platform().record_check;
    check = RecordCheck{.done = true,
                        .previous = static_cast<std::uint16_t>(record),
                        .score = COUNT,
                        .beaten = false,
                        .save_error = {}};
    if (!(record < COUNT)) return;

    cleardevice();
    std::string error;
    check.beaten = true;
    if (!replayed && !file.Replace(COUNT, error)) {
        check.save_error = error;
        report_after_graphics("cubefall: the new record was not saved: " + error);
    }
    // The celebration below does not hold up another game's record check.
    file.Unlock();

    // Both lines are placed from the first line's width, so they share one anchor.
    const char* title = " VICTORY !!! ";
    const int w = textwidth(title);
    outtextxy((getmaxx() - w) / 2, getmaxy() / 2, title);
    char score[32];
    std::snprintf(score, sizeof score, " COUNT  %u", static_cast<unsigned>(COUNT));
    outtextxy((getmaxx() - w) / 2, getmaxy() / 2 + textheight(score) + 2, score);

    if (!SOUND_OFF) Fanfare();
    delay(1000);
}

}  // namespace cubefall
