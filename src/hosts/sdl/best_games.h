// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The player's ten best games, kept by the window with their recordings in
// the player's data folder ($XDG_DATA_HOME/cubefall/, ~/.local/share/),
// whatever folder the record (result.txt) is in:
//
//     best-games.txt          one line a game, best first:
//                             SCORE LEVEL LENGTH_MS DATE RECORDING NAME
//                             e.g. 412 3 95120 2027-01-02T06:30:00Z game-20270102-063000.txt Ada L
//     best/RECORDING          the game's recording, as last-game.txt has it
//     last-name.txt           the name last typed, offered to the next game
//
// The date is when the game started (UTC); the length is the game's own
// clock at its game over; the name is the rest of the line. A game ranks
// above another by its score, then by being the shorter, then the earlier.
// A line that does not read, and a game whose recording is gone or is not a
// recording, is passed over with one line on stderr (told by the caller)
// and dropped when the list is next written. Two windows ending games at
// once take turns with a lock on the folder, as the record's check does, so
// neither loses the other's game.
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace cubefall {

inline constexpr std::size_t kBestGamesKept = 10;
inline constexpr std::size_t kNameMaxChars = 20;
// The name of a game whose player skipped the name and never typed one.
inline constexpr const char* kDefaultName = "player";

struct BestGame {
    unsigned score = 0;
    int level = 0;
    std::uint64_t length_ms = 0;
    std::time_t played_at = 0;
    std::string name;
    std::string recording;  // its file's name in best/
    bool operator==(const BestGame&) const = default;
};

// Whether `a` ranks above `b`.
bool RanksAbove(const BestGame& a, const BestGame& b);

// Where `game` would stand among `kept` (best first), from 0, if among the
// ten: a game with no score never does, and one that only ties the tenth is
// the later, so it does not either.
std::optional<std::size_t> PlaceAmong(const std::vector<BestGame>& kept, const BestGame& game);

// A name as the list keeps it: 1 to 20 printable ASCII characters, not
// starting or ending with a space (so that it reads back from its line).
bool IsName(std::string_view name);

// A recording's file name in best/: letters, digits, '.', '_' and '-', not
// starting with a dot, ending in .txt; never a path elsewhere.
bool IsRecordingName(std::string_view name);

// "2027-01-02T06:30:00Z" and back.
std::string IsoUtc(std::time_t when);
std::optional<std::time_t> ParseIsoUtc(std::string_view text);

std::string FormatBestLine(const BestGame& game);
std::optional<BestGame> ParseBestLine(std::string_view line);

// The list as read: the games that stand, best first, and one line for each
// that was passed over.
struct BestGamesList {
    std::vector<BestGame> games;
    std::vector<std::string> passed_over;
};

// How long adding a game waits for another window's turn, at most; and the
// player leaving cuts it short.
struct BestGamesWait {
    std::int64_t limit_ms = 5000;
    std::function<bool()> quit;
};

// The player's data folder for the game: $XDG_DATA_HOME/cubefall
// (~/.local/share/cubefall); empty when there is no home folder.
std::string BestGamesFolder();

class BestGames {
public:
    // `folder`: the player's data folder for the game ($XDG_DATA_HOME/cubefall).
    explicit BestGames(std::string folder) : folder_(std::move(folder)) {}

    // The list as it is now (a list being written meanwhile is read whole,
    // before or after: it is replaced at once).
    BestGamesList read() const;

    // Makes the folders, so that a name is only asked for when the game can
    // be kept. False, with why, when they cannot be made.
    bool prepare(std::string& error) const;

    // Adds `game` (its recording's name is chosen here) with `recording`,
    // the text of its recording, under the lock; `out` is the list after,
    // with the place it took, or none when it no longer entered (another
    // window's games came first). False, with why, when it was not kept.
    struct Added {
        BestGamesList list;
        std::optional<std::size_t> place;
    };
    bool add(BestGame game, const std::string& recording, const BestGamesWait& wait, Added& out,
             std::string& error) const;

    // The path of a game's recording.
    std::string recording_path(const BestGame& game) const;

    // The name last typed, if one was kept and reads as a name.
    std::string last_name() const;
    bool keep_name(const std::string& name, std::string& error) const;

    const std::string& folder() const { return folder_; }

private:
    BestGamesList read_unlocked() const;
    std::string index_path() const;
    std::string recordings_folder() const;

    std::string folder_;
};

}  // namespace cubefall
