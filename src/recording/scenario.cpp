// SPDX-License-Identifier: GPL-2.0-or-later
#include "recording/scenario.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <streambuf>

#include "screen/platform/printable.h"
#include "screen/platform/unique_fd.h"

namespace cubefall {

namespace {

const std::map<std::string, std::uint16_t> kKeyNames = {
    {"left", 0x4B00}, {"right", 0x4D00}, {"up", 0x4800},  {"down", 0x5000}, {"space", 0x3920},
    {"s", 0x1F73},    {"q", 0x1071},     {"esc", 0x011B}, {"x", 0x2D78},    {"enter", 0x1C0D},
};

// A whole decimal number within [0, max]; no sign, no trailing junk.
template <typename T>
std::optional<T> Number(const std::string& word, unsigned long long max) {
    if (word.empty() || !std::isdigit(static_cast<unsigned char>(word[0]))) return std::nullopt;
    unsigned long long v = 0;
    const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), v);
    if (ec != std::errc() || end != word.data() + word.size() || v > max) return std::nullopt;
    return static_cast<T>(v);
}

class LineError {
public:
    explicit LineError(std::string m) : message(std::move(m)) {}
    std::string message;
};

// A script refused as a whole, not for any one line of it: too big, or not
// in UTF-8 at all.
class ScriptError {
public:
    explicit ScriptError(std::string m) : message(std::move(m)) {}
    std::string message;
};

template <typename T>
T Need(const std::optional<T>& v, const std::string& what) {
    if (!v) throw LineError(what);
    return *v;
}

// Takes the next line of the script into `line`, without its ending ("\n" or
// "\r\n"); false at the end of the script. A byte at a time straight from
// `next` (the next byte, or nothing at the end), so that a line without end
// (a device, a file of junk) is refused as soon as it passes the limit
// instead of being held whole.
template <typename NextByte>
bool NextLine(NextByte& next, std::string& line, std::size_t& total) {
    line.clear();
    bool any = false;
    for (;;) {
        const std::optional<char> c = next();
        if (!c) return any;
        if (++total > kScriptMaxBytes) throw ScriptError("more than " + std::to_string(kScriptMaxBytes >> 20) + " MB");
        any = true;
        const char ch = *c;
        if (ch == '\n') break;
        if (ch == '\0') throw LineError("holds a NUL byte");
        line += ch;
        // One byte more than the limit may only be the '\r' of a "\r\n".
        if (line.size() > kScriptMaxLineChars && !(line.size() == kScriptMaxLineChars + 1 && ch == '\r'))
            throw LineError("longer than " + std::to_string(kScriptMaxLineChars) + " characters");
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// Hands a script over from a file descriptor a chunk at a time, and keeps the
// reason a read failed, which a stream would otherwise take for its end.
class FdScriptBuf : public std::streambuf {
public:
    explicit FdScriptBuf(int fd) : fd_(fd) {}
    int read_errno() const { return read_errno_; }

protected:
    int_type underflow() override {
        if (gptr() < egptr()) return traits_type::to_int_type(*gptr());
        if (read_errno_ != 0) return traits_type::eof();
        ssize_t n;
        do n = ::read(fd_, chunk_.data(), chunk_.size());
        while (n < 0 && errno == EINTR);
        if (n <= 0) {
            if (n < 0) read_errno_ = errno;
            return traits_type::eof();
        }
        setg(chunk_.data(), chunk_.data(), chunk_.data() + n);
        return traits_type::to_int_type(chunk_[0]);
    }

private:
    int fd_;
    int read_errno_ = 0;
    std::array<char, 64 * 1024> chunk_{};
};

}  // namespace

std::optional<std::uint16_t> KeyWordFor(const std::string& name) {
    if (auto it = kKeyNames.find(name); it != kKeyNames.end()) return it->second;
    if (name.size() != 4) return std::nullopt;
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + 4, v, 16);
    if (ec != std::errc() || end != name.data() + 4 || v == 0) return std::nullopt;
    return static_cast<std::uint16_t>(v);
}

// Without streams, which would bring their locales into the browser page.
std::string FormatScenario(const Scenario& s) {
    using std::to_string;
    std::string out = std::string("screen ") + (s.screen.height <= 350 ? "ega" : "vga") + '\n';
    out += "seed " + to_string(s.seed) + '\n';
    if (s.record) out += "record " + to_string(*s.record) + '\n';
    if (s.score) out += "score " + to_string(*s.score) + '\n';
    for (const auto& [where, colour] : s.cells)
        out += "cell " + to_string(where.first) + ' ' + to_string(where.second) + ' ' + to_string(colour) + '\n';
    char word[8];
    for (const ScriptedKey& k : s.keys) {
        std::snprintf(word, sizeof word, "%04x", static_cast<unsigned>(k.word));
        out += "key " + to_string(k.time_ms) + ' ' + word + '\n';
    }
    if (s.until) out += "until " + to_string(*s.until) + '\n';
    return out;
}

bool operator==(const Scenario& a, const Scenario& b) {
    auto same_keys = [](const std::vector<ScriptedKey>& x, const std::vector<ScriptedKey>& y) {
        if (x.size() != y.size()) return false;
        for (std::size_t i = 0; i < x.size(); ++i)
            if (x[i].time_ms != y[i].time_ms || x[i].word != y[i].word) return false;
        return true;
    };
    return a.screen.width == b.screen.width && a.screen.height == b.screen.height && a.seed == b.seed &&
           a.score == b.score && a.record == b.record && a.cells == b.cells && same_keys(a.keys, b.keys) &&
           a.until == b.until;
}

namespace {

// The words of a line, split at the white space a stream's >> skips.
std::vector<std::string> Words(const std::string& text) {
    std::vector<std::string> w;
    const auto space = [](char c) {
        return c == ' ' || (c >= '\t' && c <= '\r');
    };
    for (std::size_t i = 0; i < text.size();) {
        while (i < text.size() && space(text[i])) ++i;
        const std::size_t start = i;
        while (i < text.size() && !space(text[i])) ++i;
        if (i > start) w.push_back(text.substr(start, i - start));
    }
    return w;
}

// The bytes of a script from `next`, as the reader takes them: a UTF-8
// byte-order mark at the very start, which some editors write, is passed
// over, and a script saved as UTF-16 is refused as a whole, since every
// other character of it would be a NUL. Nothing else is decoded: a comment
// may hold any bytes, and a directive with bytes that are not its words is
// refused as it stands, whatever its text was meant to be.
template <typename NextByte>
class ScriptBytes {
public:
    explicit ScriptBytes(NextByte& next) : next_(next) {}

    std::optional<char> operator()() {
        if (!started_) Start();
        if (held_at_ < held_.size()) return held_[held_at_++];
        return next_();
    }

private:
    void Start() {
        started_ = true;
        while (held_.size() < 3 && MayBeMark()) {
            const std::optional<char> c = next_();
            if (!c) break;
            held_ += *c;
        }
        if (held_.size() >= 2 && ((Held(0) == 0xFF && Held(1) == 0xFE) || (Held(0) == 0xFE && Held(1) == 0xFF)))
            throw ScriptError("is UTF-16 text; save it as UTF-8");
        if (held_.size() == 3 && Held(0) == 0xEF && Held(1) == 0xBB && Held(2) == 0xBF) held_.clear();
    }

    unsigned Held(std::size_t i) const { return static_cast<unsigned char>(held_[i]); }

    // Whether the bytes held so far may still be the start of a mark, so
    // that no byte is waited for that the script does not need read yet.
    bool MayBeMark() const {
        if (held_.empty()) return true;
        if (held_.size() == 1) return Held(0) == 0xEF || Held(0) == 0xFF || Held(0) == 0xFE;
        return Held(0) == 0xEF && Held(1) == 0xBB;
    }

    NextByte& next_;
    bool started_ = false;
    std::string held_;
    std::size_t held_at_ = 0;
};

template <typename NextByte>
bool ParseLines(NextByte read, Scenario& out, std::string& error) {
    ScriptBytes<NextByte> next(read);
    Scenario s;
    bool seen_screen = false, seen_seed = false;
    std::string text;
    std::size_t total = 0;
    int number = 0;
    try {
        for (;;) {
            ++number;
            if (!NextLine(next, text, total)) break;
            const std::vector<std::string> w = Words(text);
            if (w.empty() || w[0][0] == '#') continue;
            const std::string& cmd = w[0];
            auto args = [&](std::size_t n, const char* usage) {
                if (w.size() != n + 1) throw LineError(std::string("expected '") + usage + "'");
            };
            if (cmd == "screen") {
                args(1, "screen vga|ega");
                if (seen_screen) throw LineError("screen given twice");
                if (w[1] == "vga")
                    s.screen = {640, 480};
                else if (w[1] == "ega")
                    s.screen = {640, 350};
                else
                    throw LineError("screen must be vga or ega, not '" + Printable(w[1]) + "'");
                seen_screen = true;
            } else if (cmd == "seed") {
                args(1, "seed N");
                if (seen_seed) throw LineError("seed given twice");
                s.seed = Need(Number<std::uint32_t>(w[1], 0xFFFFFFFFull), "seed must be a number from 0 to 4294967295");
                seen_seed = true;
            } else if (cmd == "score") {
                args(1, "score N");
                if (s.score) throw LineError("score given twice");
                s.score = Need(Number<std::uint16_t>(w[1], 65535), "score must be a number from 0 to 65535");
            } else if (cmd == "record") {
                args(1, "record N");
                if (s.record) throw LineError("record given twice");
                s.record = Need(Number<std::uint16_t>(w[1], 65535), "record must be a number from 0 to 65535");
            } else if (cmd == "cell") {
                args(3, "cell COLUMN ROW COLOUR");
                const int c = Need(Number<int>(w[1], 6), "column must be 0 to 6");
                const int r = Need(Number<int>(w[2], 13), "row must be 0 to 13");
                const int k = Need(Number<int>(w[3], 6), "colour must be 1 to 6");
                if (k == 0) throw LineError("colour must be 1 to 6");
                s.cells[{c, r}] = k;
            } else if (cmd == "key") {
                args(2, "key TIME NAME");
                const auto t =
                    Need(Number<std::uint64_t>(w[1], 1ull << 53), "key time must be a number of milliseconds");
                const auto word = Need(KeyWordFor(w[2]), "unknown key '" + Printable(w[2]) +
                                                             "' (left right up down space s q esc x enter, "
                                                             "or a non-zero key word of 4 hex digits)");
                s.keys.push_back({t, word});
            } else if (cmd == "until") {
                args(1, "until T");
                if (s.until) throw LineError("until given twice");
                s.until = Need(Number<std::uint64_t>(w[1], 1ull << 53), "until must be a number of milliseconds");
            } else {
                throw LineError("unknown command '" + Printable(cmd) + "'");
            }
        }
    } catch (const LineError& e) {
        error = "line " + std::to_string(number) + ": " + e.message;
        return false;
    } catch (const ScriptError& e) {
        error = e.message;
        return false;
    }
    out = std::move(s);
    return true;
}

}  // namespace

bool ParseScenario(std::istream& in, Scenario& out, std::string& error) {
    std::streambuf* buf = in.rdbuf();
    return ParseLines(
        [buf]() -> std::optional<char> {
            using Traits = std::streambuf::traits_type;
            if (!buf) return std::nullopt;
            const Traits::int_type c = buf->sbumpc();
            if (Traits::eq_int_type(c, Traits::eof())) return std::nullopt;
            return Traits::to_char_type(c);
        },
        out, error);
}

bool ParseScenarioText(std::string_view text, Scenario& out, std::string& error) {
    std::size_t at = 0;
    return ParseLines(
        [&]() -> std::optional<char> {
            if (at == text.size()) return std::nullopt;
            return text[at++];
        },
        out, error);
}

namespace {

// What a script's path names when it is not a file, as the refusal says it.
const char* KindOf(mode_t mode) {
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    if (S_ISSOCK(mode)) return "a socket";
    return "something else";
}

}  // namespace

bool LoadScenario(const std::string& path, Scenario& out, std::string& error) {
    const bool from_stdin = path == "-";
    const std::string name = from_stdin ? "stdin" : Printable(path);
    // Without blocking: opening a FIFO would wait, with no word, for a
    // writer that may never come; what it is is known only once it is open.
    const int fd = from_stdin ? STDIN_FILENO : ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        error = name + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    const UniqueFd closer(from_stdin ? -1 : fd);  // stdin stays open
    struct stat info {};
    if (::fstat(fd, &info) != 0) {
        error = errno == EBADF ? name + ": is closed" : name + ": cannot be read: " + std::strerror(errno);
        return false;
    }
    if (S_ISDIR(info.st_mode)) {
        error = name + ": is a folder";
        return false;
    }
    // A script given by name is a file; only stdin may be a pipe.
    if (!from_stdin) {
        if (!S_ISREG(info.st_mode)) {
            error = name + ": is " + KindOf(info.st_mode) + ", not a file";
            return false;
        }
        const int flags = ::fcntl(fd, F_GETFL);
        if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
            error = name + ": cannot be read: " + std::strerror(errno);
            return false;
        }
    }
    FdScriptBuf buf(fd);
    std::istream in(&buf);
    Scenario s;
    const bool parsed = ParseScenario(in, s, error);
    // A failed read ends the stream early; what was read before it proves nothing.
    if (buf.read_errno() != 0) {
        error = name + ": cannot be read: " + std::strerror(buf.read_errno());
        return false;
    }
    if (!parsed) {
        error = name + ": " + error;
        return false;
    }
    out = std::move(s);
    return true;
}

}  // namespace cubefall
