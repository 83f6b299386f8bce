// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/http/rules.h"

#include <charconv>
#include <vector>

#include "screen/platform/printable.h"
#include "table/http/text.h"

namespace cubefall::table::http {

NameCheck CheckName(std::string_view decoded) {
    const auto first = decoded.find_first_not_of(' ');
    if (first == std::string_view::npos) return {{}, "a name is needed (1 to 20 characters)"};
    const auto last = decoded.find_last_not_of(' ');
    const std::string_view name = decoded.substr(first, last - first + 1);
    for (char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte > 0x7E) {
            return {{}, "the name holds a character other than printable ASCII: " + Printable(std::string(1, c))};
        }
    }
    if (name.size() > kMaxNameChars) return {{}, "the name is longer than 20 characters"};
    return {std::string(name), {}};
}

std::optional<std::uint64_t> ParseCount(std::string_view text, std::uint64_t max) {
    if (text.empty() || text.size() > 20 || (text.size() > 1 && text[0] == '0')) return std::nullopt;
    std::uint64_t value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size() || value > max) return std::nullopt;
    return value;
}

std::string EncodeCursor(const PageCursor& c) {
    return Base64UrlEncode(std::to_string(c.after.score) + "." + std::to_string(c.after.length_ms) + "." +
                           std::to_string(c.after.received_ms) + "." + std::to_string(c.after.id) + "." +
                           std::to_string(c.rank));
}

std::optional<PageCursor> DecodeCursor(std::string_view text) {
    if (text.empty() || text.size() > 200) return std::nullopt;
    const auto bytes = Base64UrlDecode(text);
    if (!bytes) return std::nullopt;
    std::vector<std::uint64_t> values;
    std::string_view rest = *bytes;
    while (true) {
        const auto dot = rest.find('.');
        const auto value = ParseCount(rest.substr(0, dot), INT64_MAX);
        if (!value) return std::nullopt;
        values.push_back(*value);
        if (dot == std::string_view::npos) break;
        rest = rest.substr(dot + 1);
    }
    if (values.size() != 5 || values[0] > UINT32_MAX || values[4] == 0) return std::nullopt;
    PageCursor c;
    c.after.score = static_cast<unsigned>(values[0]);
    c.after.length_ms = values[1];
    c.after.received_ms = static_cast<std::int64_t>(values[2]);
    c.after.id = static_cast<std::int64_t>(values[3]);
    c.rank = static_cast<std::int64_t>(values[4]);
    return c;
}

}  // namespace cubefall::table::http
