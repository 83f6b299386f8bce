// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/http/text.h"

#include <cstdint>

namespace cubefall::table::http {

namespace {

// Converts byte strings between their raw form and what URLs, JSON and HTML can carry. Each
// function builds a new string and keeps no state between calls. The escapers and encoders accept
// any bytes, while the decoders return nothing on malformed input, so a caller never sees a partly
// decoded result. ParseQuery splits a query and hands the pieces to PercentDecode; the two Base64
// functions share one scheme of pending bits in an accumulator.
constexpr char kHex[] = "0123456789abcdef";
constexpr char kUpperHex[] = "0123456789ABCDEF";

// Returns -1 for anything but a hex digit, so PercentDecode can check each half of an escape by
// its sign.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

constexpr char kBase64Url[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

int Base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '-') return 62;
    if (c == '_') return 63;
    return -1;
}

}  // namespace

std::string JsonString(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (char c : text) {
        // Unsigned, because where char is signed a byte above 0x7F would be negative, pass for a
        // control character and index kHex out of range.
        const auto byte = static_cast<unsigned char>(c);
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                // Also '<', so that a JSON answer read as HTML by a careless
                // client can never open a tag.
                if (byte < 0x20 || byte == 0x7F || c == '<' || c == '>' || c == '&') {
                    out += "\\u00";
                    out += kHex[byte >> 4];
                    out += kHex[byte & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
    return out;
}

std::string HtmlEscape(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '%') {
            // Both digits must exist: "%41" passes at i = 0 and gives 'A', while "%4" stops here.
            if (i + 2 >= text.size()) return std::nullopt;
            const int hi = HexValue(text[i + 1]);
            const int lo = HexValue(text[i + 2]);
            if (hi < 0 || lo < 0) return std::nullopt;
            out += static_cast<char>(hi * 16 + lo);
            i += 2;
        } else if (c == '+' && plus_is_space) {
            out += ' ';
        } else {
            out += c;
        }
    }
    return out;
}

std::string PercentEncode(std::string_view text) {
    std::string out;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += c;
        } else {
            // A space becomes %20 and '+' becomes %2B, so the result decodes the same whichever
            // plus_is_space is passed.
            out += '%';
            out += kUpperHex[byte >> 4];
            out += kUpperHex[byte & 0xF];
        }
    }
    return out;
}

std::optional<std::map<std::string, std::string>> ParseQuery(std::string_view query) {
    std::map<std::string, std::string> params;
    while (!query.empty()) {
        const auto amp = query.find('&');
        // Splitting comes before decoding, so an encoded %26 or %3D stays inside its key or value.
        const std::string_view part = query.substr(0, amp);
        query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
        if (part.empty()) continue;
        // Only the first '=' splits: "a=b=c" gives the value "b=c", and a part without one gets an
        // empty value.
        const auto eq = part.find('=');
        auto key = PercentDecode(part.substr(0, eq), true);
        auto value = PercentDecode(eq == std::string_view::npos ? std::string_view{} : part.substr(eq + 1), true);
        if (!key || !value) return std::nullopt;
        // Keys are compared once decoded, so "a=1&%61=2" counts as a repeat.
        if (!params.emplace(std::move(*key), std::move(*value)).second) return std::nullopt;
    }
    return params;
}

std::string Base64UrlEncode(std::string_view bytes) {
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : bytes) {
        // Bits already written drift up and off the top of acc; only the lowest `bits` bits still
        // matter.
        acc = (acc << 8) | static_cast<unsigned char>(c);
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += kBase64Url[(acc >> bits) & 0x3F];
        }
    }
    // One byte 'M' (77, 01001101) writes 010011 as 'T' and leaves 01, filled with zeros to 010000,
    // 'Q': "TQ".
    if (bits > 0) out += kBase64Url[(acc << (6 - bits)) & 0x3F];
    return out;
}

std::optional<std::string> Base64UrlDecode(std::string_view text) {
    // A lone last character would carry 6 bits, too few for a byte.
    if (text.size() % 4 == 1) return std::nullopt;
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (char c : text) {
        const int v = Base64Value(c);
        if (v < 0) return std::nullopt;
        acc = ((acc << 6) | static_cast<std::uint32_t>(v)) & 0xFFFFFF;
        bits += 6;
        if (bits >= 8) {
            // For "TQ", 19 and 16 make acc 1232 with 12 bits; shifted right by 4 that is 77, 'M',
            // and the four bits left are zero. "TR" would leave a 1 and be refused after the loop.
            bits -= 8;
            out += static_cast<char>((acc >> bits) & 0xFF);
        }
    }
    // The bits left over are the encoder's padding: zeros, or the text was
    // not made by an encoder.
    if ((acc & ((1u << bits) - 1)) != 0) return std::nullopt;
    return out;
}

}  // namespace cubefall::table::http
