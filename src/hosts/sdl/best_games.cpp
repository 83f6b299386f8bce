// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/best_games.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <thread>

#include "hosts/sdl/xdg_folders.h"
#include "recording/game_recording.h"
#include "recording/scenario.h"
#include "screen/platform/file_replace.h"
#include "screen/platform/printable.h"

namespace cubefall {

namespace {

// Keeps a ranked table of finished games as a text index, with one recording file for each game
// beside it and the last typed name in a third file. Reading parses the index line by line, tries
// each game's recording and sorts what is left, so the order in the file is not relied on. Adding
// repeats that reading under a folder lock, finds the new game's place, and then writes the
// recording before the index that names it. BestGames holds just the folder's path: the files are
// the state that windows share, so a list read earlier may be out of date by the time a game is
// added.
constexpr const char* kIndexFile = "best-games.txt";
constexpr const char* kRecordingsFolder = "best";
constexpr const char* kNameFile = "last-name.txt";
constexpr const char* kIndexHeader = "# cubefall's best games, best first: score level length_ms date recording name\n";
// Ten lines of a few dozen characters: anything much longer was not written
// by the game, and only its start is looked at.
constexpr std::size_t kIndexMaxBytes = 64 * 1024;

// The file at `path`, up to `max` bytes, if it is a regular file that can
// be read; never waiting on a FIFO in its place.
std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t max, std::string& error) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        error = std::strerror(errno);
        return std::nullopt;
    }
    struct stat st {};
    std::optional<std::string> text;
    // The type is checked on the open descriptor, so the file checked is the file read, even if
    // the path is replaced in between.
    if (::fstat(fd, &st) != 0) {
        error = std::strerror(errno);
    } else if (!S_ISREG(st.st_mode)) {
        error = "not a regular file";
    } else {
        // From here an empty file gives an empty string, while nullopt is kept for failures. A
        // file longer than `max` is cut there without an error.
        text.emplace();
        char buffer[4096];
        while (text->size() < max) {
            const ssize_t n = ::read(fd, buffer, std::min(sizeof buffer, max - text->size()));
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                error = std::strerror(errno);
                text.reset();
                break;
            }
            if (n == 0) break;
            text->append(buffer, static_cast<std::size_t>(n));
        }
    }
    ::close(fd);
    return text;
}

// Reads a whole word as a decimal number. Twenty digits are the most a 64-bit value needs; a
// larger value that still fits the length fails through from_chars' range error. "0" reads, but
// "007", "+7" and "7x" do not, so a number has one spelling in the index.
template <typename T>
bool ReadNumber(std::string_view word, T& out) {
    if (word.empty() || word.size() > 20) return false;
    if (word[0] == '+' || (word.size() > 1 && word[0] == '0')) return false;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
    return ec == std::errc() && end == word.data() + word.size();
}

// The next word of `line` (up to a single space), taken off it.
std::string_view Word(std::string_view& line) {
    // From "412 3 95120" this returns "412" and leaves "3 95120". Without a space it returns
    // everything and leaves nothing; two spaces in a row give an empty word, which ReadNumber
    // refuses. The result is a view into the caller's text and must not outlive it.
    const std::size_t space = line.find(' ');
    const std::string_view word = line.substr(0, space);
    line.remove_prefix(space == std::string_view::npos ? line.size() : space + 1);
    return word;
}

// One window's turn at the list: an advisory lock on the data folder, which
// the record's check in the same folder takes too, each for milliseconds.
class FolderLock {
public:
    // Ends in one of two states: locked() is true and the caller may go on, or it is false and
    // `error` says why. The caller has to test locked(), since a constructor has no result to
    // return.
    FolderLock(const std::string& folder, const BestGamesWait& wait, std::string& error) {
        fd_ = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
        if (fd_ < 0) {
            error = "cannot open the folder " + Printable(folder) + ": " + std::strerror(errno);
            return;
        }
        // Tried without blocking, so that the player leaving is seen at once.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::milliseconds(wait.limit_ms);
        for (;;) {
            if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) {
                locked_ = true;
                return;
            }
            if (errno != EWOULDBLOCK && errno != EINTR) {
                // A folder that takes no lock (some network file systems):
                // the list goes on without, as the record does.
                locked_ = true;
                return;
            }
            // Checked after a failed try, so a free lock is taken even with a limit of 0 or when
            // the player is already leaving.
            if ((wait.quit && wait.quit()) || std::chrono::steady_clock::now() >= give_up) {
                error = "waited " + std::to_string(wait.limit_ms) + " ms for the lock on the folder " +
                        Printable(folder) + ", which another program holds";
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    ~FolderLock() {
        // Closing the descriptor also gives up the flock, so the turn lasts exactly as long as
        // this object.
        if (fd_ >= 0) ::close(fd_);
    }
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

    bool locked() const { return locked_; }

private:
    int fd_ = -1;
    bool locked_ = false;
};

ReplaceRules PlayersFileRules() {
    // Out of sight while written, and readable as a new file would be: a
    // recording is for the player to share.
    ReplaceRules rules;
    rules.temp_prefix.assign(1, '.');
    rules.mode = NewFileMode();
    return rules;
}

// A recording's name of its own: the moment the game started, and a number
// when two games started in the same second.
std::string NewRecordingName(const std::string& folder, const BestGame& game) {
    // A game started at 2027-01-02 06:30:00 UTC gets game-20270102-063000.txt, and a second one
    // from that second gets game-20270102-063000-2.txt. The characters used are ones
    // IsRecordingName accepts, so the name reads back from the index. lstat counts a dangling
    // symbolic link as a name already taken.
    std::tm utc{};
    gmtime_r(&game.played_at, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "game-%Y%m%d-%H%M%S", &utc);
    for (int n = 1;; ++n) {
        const std::string name = std::string(stamp) + (n == 1 ? "" : "-" + std::to_string(n)) + ".txt";
        struct stat st {};
        if (::lstat((folder + '/' + name).c_str(), &st) != 0 && errno == ENOENT) return name;
    }
}

}  // namespace

std::string BestGamesFolder() {
    const std::string data = XdgFolder("XDG_DATA_HOME", ".local/share");
    // The empty result must stay empty rather than become "/cubefall": prepare() recognises a
    // missing home folder by it.
    return data.empty() ? std::string() : data + "/cubefall";
}

// A strict order, as std::stable_sort needs: games equal in all three values rank above each other
// in neither direction. The level plays no part. Of two games with 412 points, one of 95120 ms
// ranks above one of 100000 ms.
bool RanksAbove(const BestGame& a, const BestGame& b) {
    if (a.score != b.score) return a.score > b.score;
    if (a.length_ms != b.length_ms) return a.length_ms < b.length_ms;
    return a.played_at < b.played_at;
}

// `kept` must be sorted best first. Against scores 500, 412 and 300, a longer game with 412 gets
// place 2. If it ranks above none, its place is the end of the list, which counts while fewer than
// ten are kept.
std::optional<std::size_t> PlaceAmong(const std::vector<BestGame>& kept, const BestGame& game) {
    if (game.score == 0) return std::nullopt;
    // After every game it does not rank above: a game tied in everything
    // stands below the one already kept.
    const auto at = std::find_if(kept.begin(), kept.end(), [&](const BestGame& k) { return RanksAbove(game, k); });
    const auto place = static_cast<std::size_t>(at - kept.begin());
    if (place >= kBestGamesKept) return std::nullopt;
    return place;
}

// The range leaves out line breaks, so a name cannot split its index line. Bytes above 0x7E fail
// whether char is signed or not: as negative values they miss the lower bound, otherwise the upper
// one.
bool IsName(std::string_view name) {
    if (name.empty() || name.size() > kNameMaxChars) return false;
    if (name.front() == ' ' || name.back() == ' ') return false;
    return std::all_of(name.begin(), name.end(), [](char c) { return c >= 0x20 && c <= 0x7E; });
}

// Five characters are the least: one before ".txt". Spaces are refused because the index separates
// its fields with them, and slashes because the name is joined to the folder's path.
bool IsRecordingName(std::string_view name) {
    if (name.size() < 5 || name.size() > 64 || name[0] == '.' || !name.ends_with(".txt")) return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' || c == '_' ||
               c == '-';
    });
}

std::string IsoUtc(std::time_t when) {
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

std::optional<std::time_t> ParseIsoUtc(std::string_view text) {
    // Exactly as IsoUtc writes it.
    static constexpr std::string_view kShape = "dddd-dd-ddTdd:dd:ddZ";
    if (text.size() != kShape.size()) return std::nullopt;
    // Each 'd' in the shape stands for a digit and every other character for itself, so the
    // conversions below meet nothing but digits at their fixed positions.
    for (std::size_t i = 0; i < kShape.size(); ++i) {
        const bool digit = text[i] >= '0' && text[i] <= '9';
        if (kShape[i] == 'd' ? !digit : text[i] != kShape[i]) return std::nullopt;
    }
    const auto number = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (text[i] - '0');
        return v;
    };
    std::tm utc{};
    // struct tm counts years from 1900 and months from 0: 2027-01 becomes 127 and 0.
    utc.tm_year = number(0, 4) - 1900;
    utc.tm_mon = number(5, 2) - 1;
    utc.tm_mday = number(8, 2);
    utc.tm_hour = number(11, 2);
    utc.tm_min = number(14, 2);
    utc.tm_sec = number(17, 2);
    // timegm takes the fields as UTC, whatever the local time zone. Its failure value -1 is also
    // the last second of 1969, so that one moment is refused too.
    const std::time_t when = timegm(&utc);
    // A date that does not exist (February 30th) comes back as another.
    if (when == static_cast<std::time_t>(-1) || IsoUtc(when) != text) return std::nullopt;
    return when;
}

// The order of the fields must match ParseBestLine. The name comes last because it may hold
// spaces. Nothing is checked here, so a bad name or recording name would make a line that the next
// reading passes over.
std::string FormatBestLine(const BestGame& game) {
    return std::to_string(game.score) + ' ' + std::to_string(game.level) + ' ' + std::to_string(game.length_ms) + ' ' +
           IsoUtc(game.played_at) + ' ' + game.recording + ' ' + game.name;
}

std::optional<BestGame> ParseBestLine(std::string_view line) {
    BestGame game;
    // The declarators are evaluated from left to right, so each Word call takes the next field.
    // Moving one changes what every later field reads.
    const std::string_view score = Word(line), level = Word(line), length = Word(line), date = Word(line),
                           recording = Word(line);
    if (!ReadNumber(score, game.score) || game.score > 65535) return std::nullopt;
    // The sign is handled apart from the digits: "-3" is read as 3, compared with 99 and then
    // stored as -3.
    const bool negative = !level.empty() && level[0] == '-';
    if (!ReadNumber(negative ? level.substr(1) : level, game.level) || game.level > 99) return std::nullopt;
    if (negative) game.level = -game.level;
    if (!ReadNumber(length, game.length_ms)) return std::nullopt;
    const std::optional<std::time_t> when = ParseIsoUtc(date);
    // After five words, what is left of `line` is the name with its inner spaces, such as "Ada L".
    if (!when || !IsRecordingName(recording) || !IsName(line)) return std::nullopt;
    game.played_at = *when;
    game.recording = recording;
    game.name = line;
    return game;
}

std::string BestGames::index_path() const { return folder_ + '/' + kIndexFile; }
std::string BestGames::recordings_folder() const { return folder_ + '/' + kRecordingsFolder; }
std::string BestGames::recording_path(const BestGame& game) const { return recordings_folder() + '/' + game.recording; }

BestGamesList BestGames::read() const { return read_unlocked(); }

// Takes no lock itself, so add() can call it while holding one; flock through a second descriptor
// would wait for the first.
BestGamesList BestGames::read_unlocked() const {
    BestGamesList list;
    std::string error;
    const std::optional<std::string> text = ReadSmallFile(index_path(), kIndexMaxBytes, error);
    if (!text) {
        // A missing index is the normal state before the first game is kept, so it gives an empty
        // list without a message.
        if (error != std::strerror(ENOENT) && error != std::strerror(ENOTDIR))
            list.passed_over.push_back("cubefall: the best games in " + Printable(index_path()) +
                                       " cannot be read: " + error);
        return list;
    }
    std::string_view rest = *text;
    for (int number = 1; !rest.empty(); ++number) {
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (line.empty() || line[0] == '#') continue;
        const std::string where = Printable(index_path()) + " line " + std::to_string(number);
        const std::optional<BestGame> game = ParseBestLine(line);
        if (!game) {
            list.passed_over.push_back("cubefall: " + where + " does not read, passed over: '" +
                                       Printable(std::string(line)) + "'");
            continue;
        }
        Scenario recording;
        std::string why;
        // The recording is loaded just to learn whether it can be played; its contents are dropped
        // after the check. Every reading of the list therefore opens each listed recording.
        bool readable = LoadScenario(recording_path(*game), recording, why);
        if (readable && !IsWindowRecording(recording, why)) {
            why = Printable(recording_path(*game)) + ": " + why;
            readable = false;
        }
        if (!readable) {
            list.passed_over.push_back("cubefall: " + where + " (" + Printable(game->name) + ", " +
                                       std::to_string(game->score) + "), passed over: " + why);
            continue;
        }
        list.games.push_back(*game);
    }
    // PlaceAmong needs this order, and an index edited by hand may lack it. Cutting to ten comes
    // after the sort, so the lowest ranked go, not the last in the file.
    std::stable_sort(list.games.begin(), list.games.end(), RanksAbove);
    if (list.games.size() > kBestGamesKept) list.games.resize(kBestGamesKept);
    return list;
}

// Asks for the inner folder, which brings the data folder into being as well; add() relies on
// that, because FolderLock opens the data folder.
bool BestGames::prepare(std::string& error) const {
    if (folder_.empty()) {
        error = "there is no home folder to keep them in";
        return false;
    }
    if (!MakeFolders(recordings_folder())) {
        error = "cannot make the folder " + Printable(recordings_folder()) + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

// Returning true does not mean that the game entered: `out.place` tells that. The place is worked
// out from a list read under the lock, not from one the caller saw earlier, since another window
// may have added a game meanwhile.
bool BestGames::add(BestGame game, const std::string& recording, const BestGamesWait& wait, Added& out,
                    std::string& error) const {
    if (!prepare(error)) return false;
    const FolderLock lock(folder_, wait, error);
    if (!lock.locked()) return false;
    out.list = read_unlocked();
    out.place = PlaceAmong(out.list.games, game);
    if (!out.place) return true;

    // The name is chosen with the lock held, so two windows taking turns do not pick the same free
    // name.
    game.recording = NewRecordingName(recordings_folder(), game);
    // The recording goes first: if the program stops between the two writes, there is a file that
    // no line names, rather than a line without its recording.
    if (!ReplaceFile(recording_path(game), recording, PlayersFileRules(), error)) return false;
    std::vector<BestGame> games = out.list.games;
    games.insert(games.begin() + static_cast<std::ptrdiff_t>(*out.place), game);
    std::vector<BestGame> dropped;
    // With ten kept and a new game at place 3, the insertion makes eleven; the one at index 10
    // moves to `dropped` and ten lines are written.
    if (games.size() > kBestGamesKept) {
        dropped.assign(games.begin() + kBestGamesKept, games.end());
        games.resize(kBestGamesKept);
    }
    std::string text = kIndexHeader;
    for (const BestGame& g : games) text += FormatBestLine(g) + '\n';
    // Without the new index nothing names the new recording, so it is taken away again. `out.list`
    // still holds the games as they were read.
    if (!ReplaceFile(index_path(), text, PlayersFileRules(), error)) {
        ::unlink(recording_path(game).c_str());
        return false;
    }
    // Only now that the list no longer names them: a game pushed out of the
    // ten takes its recording with it.
    for (const BestGame& g : dropped) ::unlink(recording_path(g).c_str());
    out.list.games = std::move(games);
    return true;
}

std::string BestGames::last_name() const {
    std::string error;
    std::optional<std::string> text = ReadSmallFile(folder_ + '/' + kNameFile, 256, error);
    if (!text) return {};
    // Takes off the one line break that keep_name() adds. Any other is left in and makes IsName
    // refuse the text, which gives an empty name.
    if (!text->empty() && text->back() == '\n') text->pop_back();
    return IsName(*text) ? *text : std::string();
}

// The name is written as given, without a check; last_name() checks it when it is read back.
bool BestGames::keep_name(const std::string& name, std::string& error) const {
    if (!prepare(error)) return false;
    return ReplaceFile(folder_ + '/' + kNameFile, name + '\n', PlayersFileRules(), error);
}

}  // namespace cubefall
