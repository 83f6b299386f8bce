// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/window_settings.h"

#include <charconv>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <vector>

#include "hosts/sdl/table_answer.h"
#include "screen/platform/file_replace.h"

namespace cubefall {

namespace {

// Anything larger is not a file this program wrote.
constexpr std::uintmax_t kMaxFileBytes = 4096;

// Numbers beyond these are no window's: a file that holds them is broken.
constexpr int kMaxCoordinate = 100'000;
constexpr int kMaxSize = 100'000;
constexpr int kMaxFrame = 1'000;

// Splits at spaces, tabs and carriage returns, so CRLF line ends do no harm. The words are views
// into the line and live only as long as its text.
std::vector<std::string_view> Words(std::string_view line) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
        const std::size_t start = i;
        while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
        if (i > start) words.push_back(line.substr(start, i - start));
    }
    return words;
}

// Takes the word only if all of it is a number from low to high: "12x", "+5" and an overflowing
// number are refused. On refusal `out` is left alone, so a default already in it stands.
bool Number(std::string_view word, int low, int high, int& out) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < low || value > high) return false;
    out = value;
    return true;
}

}  // namespace

// Works in two steps: first the lines are gathered by name, then each option is taken from its
// line if the name came once. What is missing or broken leaves the default in `settings`.
WindowSettings ParseWindowSettings(std::string_view text) {
    // Each option's line by its name (a key's by its action too), and how
    // often the name came: a name given twice is broken.
    struct Given {
        std::vector<std::string_view> words;
        int times = 0;
    };
    std::map<std::string, Given, std::less<>> lines;
    std::vector<GameAction> key_order;  // the key lines in the file's order
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        // A last line without a newline is still read; the empty view then ends the loop.
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        std::vector<std::string_view> w = Words(line);
        if (w.empty() || w[0].front() == '#') continue;
        std::string name(w[0]);
        if (w[0] == "key") {
            const std::optional<GameAction> action = w.size() >= 2 ? GameActionNamed(w[1]) : std::nullopt;
            if (!action) continue;  // no action of the game's: another name
            // The action becomes part of the name, as in "key drop", so lines for different
            // actions do not count as one name given twice.
            name += ' ';
            name += w[1];
            key_order.push_back(*action);
        }
        Given& given = lines[name];
        // Only the first line's words are stored, but the count goes on, and once() then turns the
        // name down.
        if (++given.times == 1) given.words = std::move(w);
    }
    // The words of the option's one line, or none when it is missing or given twice.
    const auto once = [&lines](std::string_view name) -> const std::vector<std::string_view>* {
        const auto it = lines.find(name);
        return it != lines.end() && it->second.times == 1 ? &it->second.words : nullptr;
    };

    WindowSettings settings;
    const std::vector<std::string_view>* position = once("position");
    const std::vector<std::string_view>* size = once("size");
    const std::vector<std::string_view>* fullscreen = once("fullscreen");
    WindowPlace win;
    // The word counts include the option's name. Number() may have filled part of `win` before a
    // later check fails, so it is copied into `settings` only when all three lines are good.
    if (position && size && fullscreen && position->size() == 3 && size->size() == 3 && fullscreen->size() == 2 &&
        Number((*position)[1], -kMaxCoordinate, kMaxCoordinate, win.x) &&
        Number((*position)[2], -kMaxCoordinate, kMaxCoordinate, win.y) && Number((*size)[1], 1, kMaxSize, win.width) &&
        Number((*size)[2], 1, kMaxSize, win.height) && ((*fullscreen)[1] == "yes" || (*fullscreen)[1] == "no")) {
        win.fullscreen = (*fullscreen)[1] == "yes";
        settings.window = win;
    }
    if (const std::vector<std::string_view>* w = once("frame"); w && w->size() == 5) {
        FrameExtents f;
        // `f` is filled edge by edge, and one bad number drops the whole frame.
        if (Number((*w)[1], 0, kMaxFrame, f.top) && Number((*w)[2], 0, kMaxFrame, f.left) &&
            Number((*w)[3], 0, kMaxFrame, f.bottom) && Number((*w)[4], 0, kMaxFrame, f.right))
            settings.frame = f;
    }
    if (const std::vector<std::string_view>* w = once("colours"); w && w->size() == 2) {
        if (const std::optional<CubeColours> c = ParseCubeColours((*w)[1])) settings.colours = *c;
    }
    if (const std::vector<std::string_view>* w = once("fullscreen_scale"); w && w->size() == 2) {
        // Any other word matches neither test and leaves the default.
        if ((*w)[1] == "whole") settings.fullscreen_scale = FullscreenScale::kWhole;
        if ((*w)[1] == "fill") settings.fullscreen_scale = FullscreenScale::kFill;
    }
    // The result of Number() can be ignored: for "volume 11" it leaves settings.volume at its
    // default, kFullVolume.
    if (const std::vector<std::string_view>* w = once("volume"); w && w->size() == 2)
        Number((*w)[1], 0, kFullVolume, settings.volume);
    if (const std::vector<std::string_view>* w = once("p_pauses"); w && w->size() == 2) {
        if ((*w)[1] == "yes" || (*w)[1] == "no") settings.p_pauses = (*w)[1] == "yes";
    }
    if (const std::vector<std::string_view>* w = once("table"); w && w->size() == 2) {
        std::string kept, why;
        if (CheckTableAddress((*w)[1], kept, why)) settings.table = kept;
    }
    // The keys last, in the file's order, once P's pausing is known: each
    // is taken as the options screen would take it then.
    for (const GameAction action : key_order) {
        // A repeated action is in key_order more than once, but once() gives nothing for it each
        // time, so none of its lines counts.
        const std::vector<std::string_view>* w = once(std::string("key ") + InfoOf(action).name);
        if (w == nullptr || w->size() != 3) continue;
        const std::optional<SDL_Scancode> key = KeyNamed((*w)[2]);
        // The refusal is asked of the choices as they stand after the earlier lines, so where two
        // lines conflict the order decides which one is kept.
        if (key && settings.keys.refusal(action, *key, SDLK_UNKNOWN, settings.p_pauses).empty())
            settings.keys.set(action, *key);
    }
    return settings;
}

// Writes the names and words that ParseWindowSettings reads; a change to either must be made in
// both. Window, frame, table and keys are written only when there is something to keep, the other
// options at every save.
std::string FormatWindowSettings(const WindowSettings& settings) {
    std::ostringstream out;
    out << "# cubefall's window as it last closed: the top-left corner of its frame\n"
           "# and the size of the picture inside (both from before fullscreen), whether\n"
           "# it was fullscreen, and the frame's top, left, bottom and right edges;\n"
           "# the player's options (F3): the cubes' colours, original or distinct;\n"
           "# fullscreen at a whole scale or filling the screen; the volume, 0 (off)\n"
           "# to 10; whether P pauses; a second key for each of the game's actions;\n"
           "# the table of best games that games are sent to.\n";
    if (settings.window) {
        const WindowPlace& w = *settings.window;
        out << "position " << w.x << ' ' << w.y << '\n'
            << "size " << w.width << ' ' << w.height << '\n'
            << "fullscreen " << (w.fullscreen ? "yes" : "no") << '\n';
    }
    if (settings.frame) {
        const FrameExtents& f = *settings.frame;
        out << "frame " << f.top << ' ' << f.left << ' ' << f.bottom << ' ' << f.right << '\n';
    }
    out << "colours " << CubeColoursName(settings.colours) << '\n'
        << "fullscreen_scale " << (settings.fullscreen_scale == FullscreenScale::kFill ? "fill" : "whole") << '\n'
        << "volume " << settings.volume << '\n'
        << "p_pauses " << (settings.p_pauses ? "yes" : "no") << '\n';
    if (!settings.table.empty()) out << "table " << settings.table << '\n';
    for (std::size_t i = 0; i < kGameActions; ++i) {
        // Counts on the actions being numbered from 0 to kGameActions - 1 without gaps.
        const GameAction action = static_cast<GameAction>(i);
        const std::optional<SDL_Scancode> key = settings.keys.second(action);
        const std::optional<std::string_view> name = key ? KeyFileName(*key) : std::nullopt;
        // A key that KeyFileName has no name for is left out, as the file could not express it.
        if (name) out << "key " << InfoOf(action).name << ' ' << *name << '\n';
    }
    return out.str();
}

std::filesystem::path WindowSettingsPath(const std::string& config_folder) {
    // The empty path stands for no place to keep settings: LoadWindowSettings() gives none for it,
    // and WindowMemory::keep() does not try to write.
    if (config_folder.empty()) return {};
    return std::filesystem::path(config_folder) / "cubefall" / "window.conf";
}

std::optional<WindowSettings> LoadWindowSettings(const std::filesystem::path& file) {
    std::error_code ec;
    // Links are followed here, so a link to a regular file is read, while a folder or a pipe,
    // whose opening could block, is not.
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
    if (ec || bytes > kMaxFileBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    // One byte more than the limit: a file that grew after its size was checked fills the extra
    // byte and is refused below.
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return std::nullopt;
    // Cuts off the buffer's own zero bytes; otherwise the search for a NUL would find them in any
    // shorter file.
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes || text.find('\0') != std::string::npos) return std::nullopt;
    return ParseWindowSettings(text);
}

bool SaveWindowSettings(const std::filesystem::path& file, const WindowSettings& settings, std::string& error) {
    ReplaceRules rules;
    rules.mode = 0600;  // the player's own, as the settings folder is
    rules.make_folder = true;
    return ReplaceFile(file.string(), FormatWindowSettings(settings), rules, error);
}

}  // namespace cubefall
