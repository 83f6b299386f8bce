// SPDX-License-Identifier: GPL-2.0-or-later
#include "game/result.h"

#include <chrono>
#include <cstdio>
#include <optional>
#include <string>

#include "game/record_file.h"
#include "screen/globals.h"
#include "screen/platform/graphics.h"
#include "screen/platform/platform.h"
#include "screen/platform/printable.h"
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

// Why a new record was not saved when another kept the record's lock past
// the wait: the wait, in seconds, and what the lock is on.
std::string LockHeldTooLong(const RecordFile& file, std::chrono::milliseconds waited) {
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%g", static_cast<double>(waited.count()) / 1000.0);
    return std::string("waited ") + seconds + " s for the lock on " + file.lock_name() +
           ", which another program holds";
}

}  // namespace

void Result() {
    const std::optional<std::uint16_t> replayed = platform().record_override;
    RecordFile file(RecordPath());
    RecordCheck& check = platform().record_check;
    // Another game ending at this moment waits here until this one has read,
    // compared and saved, and then compares with what this one saved. One
    // that holds on for longer is not waited for: the record is compared
    // without the lock then, and not saved.
    const LockWait wait{.limit = RecordLockWait(), .quit = quit_pending};
    const LockOutcome lock = replayed ? LockOutcome::kNoLock : file.Lock(wait);
    if (lock == LockOutcome::kQuit) {
        // The player left while another game held the record: nothing is
        // compared, saved or celebrated. The game's recording gets its own
        // score for the record, so that it replays to the same end.
        check = RecordCheck{.done = true, .previous = COUNT, .score = COUNT, .beaten = false, .save_error = {}};
        return;
    }
    const unsigned record = replayed ? *replayed : file.Read();
    check = RecordCheck{.done = true,
                        .previous = static_cast<std::uint16_t>(record),
                        .score = COUNT,
                        .beaten = false,
                        .save_error = {}};
    if (!(record < COUNT)) return;

    cleardevice();
    std::string error;
    check.beaten = true;
    bool saved = true;
    if (lock == LockOutcome::kTimedOut) {
        // Without the lock, a save could undo the one the other is making.
        error = LockHeldTooLong(file, wait.limit);
        saved = false;
    } else if (!replayed) {
        saved = file.Replace(COUNT, error);
    }
    if (!saved) {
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
