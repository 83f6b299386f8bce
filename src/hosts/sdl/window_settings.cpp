// SPDX-License-Identifier: GPL-2.0-or-later
#include "hosts/sdl/window_settings.h"

#include <charconv>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "screen/platform/file_replace.h"

namespace cubefall {

namespace {

// Anything larger is not a file this program wrote.
constexpr std::uintmax_t kMaxFileBytes = 4096;

// Numbers beyond these are no window's: a file that holds them is broken.
constexpr int kMaxCoordinate = 100'000;
constexpr int kMaxSize = 100'000;
constexpr int kMaxFrame = 1'000;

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

bool Number(std::string_view word, int low, int high, int& out) {
    int value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || value < low || value > high) return false;
    out = value;
    return true;
}

}  // namespace

std::optional<FullscreenScale> ParseFullscreenScale(std::string_view word) {
    if (word == "whole") return FullscreenScale::kWhole;
    if (word == "fill") return FullscreenScale::kFill;
    return std::nullopt;
}

const char* FullscreenScaleName(FullscreenScale scale) { return scale == FullscreenScale::kFill ? "fill" : "whole"; }

std::optional<WindowSettings> ParseWindowSettings(std::string_view text) {
    WindowSettings settings;
    bool position = false, size = false, fullscreen = false, colours = false, scale = false;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        const std::vector<std::string_view> w = Words(line);
        if (w.empty() || w[0].front() == '#') continue;
        WindowPlace& win = settings.window;
        if (w[0] == "position") {
            if (position || w.size() != 3 || !Number(w[1], -kMaxCoordinate, kMaxCoordinate, win.x) ||
                !Number(w[2], -kMaxCoordinate, kMaxCoordinate, win.y))
                return std::nullopt;
            position = true;
        } else if (w[0] == "size") {
            if (size || w.size() != 3 || !Number(w[1], 1, kMaxSize, win.width) ||
                !Number(w[2], 1, kMaxSize, win.height))
                return std::nullopt;
            size = true;
        } else if (w[0] == "fullscreen") {
            if (fullscreen || w.size() != 2 || (w[1] != "yes" && w[1] != "no")) return std::nullopt;
            win.fullscreen = w[1] == "yes";
            fullscreen = true;
        } else if (w[0] == "frame") {
            FrameExtents f;
            if (settings.frame || w.size() != 5 || !Number(w[1], 0, kMaxFrame, f.top) ||
                !Number(w[2], 0, kMaxFrame, f.left) || !Number(w[3], 0, kMaxFrame, f.bottom) ||
                !Number(w[4], 0, kMaxFrame, f.right))
                return std::nullopt;
            settings.frame = f;
        } else if (w[0] == "colours") {
            const std::optional<CubeColours> c = w.size() == 2 ? ParseCubeColours(w[1]) : std::nullopt;
            if (colours || !c) return std::nullopt;
            settings.colours = *c;
            colours = true;
        } else if (w[0] == "fullscreen_scale") {
            const std::optional<FullscreenScale> f = w.size() == 2 ? ParseFullscreenScale(w[1]) : std::nullopt;
            if (scale || !f) return std::nullopt;
            settings.fullscreen_scale = *f;
            scale = true;
        }
    }
    if (!position || !size || !fullscreen) return std::nullopt;  // cut short
    return settings;
}

std::string FormatWindowSettings(const WindowSettings& settings) {
    const WindowPlace& w = settings.window;
    std::ostringstream out;
    out << "# cubefall's window as it last closed: the top-left corner of its frame\n"
           "# and the size of the picture inside (both from before fullscreen), whether\n"
           "# it was fullscreen, and the frame's top, left, bottom and right edges;\n"
           "# the cubes' colours, original or distinct (F2 switches them); fullscreen\n"
           "# at the largest whole enlargement (whole) or as large as it goes (fill).\n"
        << "position " << w.x << ' ' << w.y << '\n'
        << "size " << w.width << ' ' << w.height << '\n'
        << "fullscreen " << (w.fullscreen ? "yes" : "no") << '\n';
    if (settings.frame) {
        const FrameExtents& f = *settings.frame;
        out << "frame " << f.top << ' ' << f.left << ' ' << f.bottom << ' ' << f.right << '\n';
    }
    out << "colours " << CubeColoursName(settings.colours) << '\n';
    out << "fullscreen_scale " << FullscreenScaleName(settings.fullscreen_scale) << '\n';
    return out.str();
}

std::filesystem::path WindowSettingsPath(const std::string& config_folder) {
    if (config_folder.empty()) return {};
    return std::filesystem::path(config_folder) / "cubefall" / "window.conf";
}

std::optional<WindowSettings> LoadWindowSettings(const std::filesystem::path& file) {
    std::error_code ec;
    if (file.empty() || !std::filesystem::is_regular_file(file, ec)) return std::nullopt;
    const std::uintmax_t bytes = std::filesystem::file_size(file, ec);
    if (ec || bytes > kMaxFileBytes) return std::nullopt;
    std::ifstream in(file, std::ios::binary);
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    if (in.bad()) return std::nullopt;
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
