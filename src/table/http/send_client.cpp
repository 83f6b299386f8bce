// SPDX-License-Identifier: GPL-2.0-or-later
#include "table/http/send_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <fstream>
#include <optional>
#include <sstream>

#include "screen/platform/printable.h"
#include "table/http/text.h"

namespace cubefall::table::http {

namespace {

namespace net = boost::asio;
namespace beast = boost::beast;
namespace bhttp = boost::beast::http;

// The number after "key": in a flat JSON object the table wrote.
std::optional<std::string> NumberField(const std::string& body, const std::string& key) {
    // The quotes and the colon are part of the search, so "id" does not match inside a longer key
    // that ends in id. The first match is the one read.
    const auto at = body.find("\"" + key + "\":");
    if (at == std::string::npos) return std::nullopt;
    // Steps over the key, its two quotes and the colon: in {"id":7 the match is at 1, so i is 1 +
    // 2 + 3 = 6, the place of the 7.
    auto i = at + key.size() + 3;
    std::string digits;
    while (i < body.size() && ((body[i] >= '0' && body[i] <= '9') || body[i] == '-')) digits += body[i++];
    // A null or a quoted value starts with no digit, so the field counts as absent and AnswerLine
    // leaves it out.
    if (digits.empty()) return std::nullopt;
    return digits;
}

// The text of "error": in the table's answer, its escapes read back.
std::optional<std::string> ErrorField(const std::string& body) {
    const std::string key = "\"error\":\"";
    auto i = body.find(key);
    if (i == std::string::npos) return std::nullopt;
    i += key.size();
    std::string out;
    // Ends at the first bare quote. An escaped one is taken together with its backslash below, so
    // it does not cut the text short.
    while (i < body.size() && body[i] != '"') {
        if (body[i] == '\\' && i + 1 < body.size()) {
            const char e = body[++i];
            if (e == 'u' && i + 4 < body.size()) {
                out += static_cast<char>(std::stoi(body.substr(i + 1, 4), nullptr, 16) & 0xFF);
                i += 4;
            } else {
                // An escaped quote, backslash or slash stands for itself.
                out += e == 'n' ? '\n' : e == 't' ? '\t' : e == 'r' ? '\r' : e;
            }
        } else {
            out += body[i];
        }
        ++i;
    }
    return out;
}

}  // namespace

// Fields go out in a fixed order, and absent ones are skipped: status 200 with id 7, score 40,
// level 4 and rank_all_time 3 gives "200 id 7 score 40 level 4 rank 3 (already in the table)".
std::string AnswerLine(unsigned status, const std::string& body) {
    std::string line = std::to_string(status);
    if (status == 200 || status == 201) {
        for (const char* key : {"id", "score", "level"}) {
            if (auto v = NumberField(body, key)) line += std::string(" ") + key + " " + *v;
        }
        if (auto rank = NumberField(body, "rank_all_time")) line += " rank " + *rank;
        // A game of the day has its place on the day's board as well; null is none.
        if (auto rank = NumberField(body, "rank_day")) line += " day rank " + *rank;
        if (status == 200) line += " (already in the table)";
        return line;
    }
    if (auto error = ErrorField(body)) return line + " " + Printable(*error);
    return line + " the table's answer is not one it gives";
}

// The exit status tells a script where it ended: 0 when the table took the game, 1 when it
// answered with another status, 2 when the file, the address or the exchange itself failed and
// there is no answer to show.
SendResult SendRecording(const std::string& file, const std::string& url, const std::string& name) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {2, "cannot read " + Printable(file)};
    std::ostringstream text;
    text << in.rdbuf();

    // http://HOST[:PORT][/PATH]: the table's own address, plain HTTP.
    constexpr std::string_view kScheme = "http://";
    if (!url.starts_with(kScheme)) return {2, "the table's address must start with http://, not " + Printable(url)};
    std::string rest = url.substr(kScheme.size());
    const auto slash = rest.find('/');
    std::string base = slash == std::string::npos ? "" : rest.substr(slash);
    while (base.ends_with('/')) base.pop_back();
    std::string authority = rest.substr(0, slash);
    std::string host = authority, port = "80";
    // An IPv6 host has colons of its own, so its brackets mark where it ends: "[::1]:9000" gives
    // the host "::1", which the resolver takes without brackets, and the port "9000".
    if (!authority.empty() && authority[0] == '[') {
        const auto close = authority.find(']');
        if (close == std::string::npos) return {2, "the table's address does not read: " + Printable(url)};
        host = authority.substr(1, close - 1);
        if (close + 1 < authority.size() && authority[close + 1] == ':') port = authority.substr(close + 2);
    } else if (const auto colon = authority.rfind(':'); colon != std::string::npos) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    if (host.empty()) return {2, "the table's address does not read: " + Printable(url)};

    try {
        net::io_context io;
        beast::tcp_stream stream(io);
        stream.expires_after(std::chrono::seconds(60));
        stream.connect(net::ip::tcp::resolver(io).resolve(host, port));
        bhttp::request<bhttp::string_body> request(bhttp::verb::post, base + "/api/games?name=" + PercentEncode(name),
                                                   11);
        // The Host field takes the authority as it was typed, brackets and port included, not the
        // split host.
        request.set(bhttp::field::host, authority);
        request.set(bhttp::field::user_agent, "cubefall-table send");
        request.set(bhttp::field::content_type, "text/plain; charset=utf-8");
        request.body() = text.str();
        // Sets Content-Length from the body, so it must come after the body is in place.
        request.prepare_payload();
        bhttp::write(stream, request);
        beast::flat_buffer buffer;
        bhttp::response_parser<bhttp::string_body> parser;
        // An answer over 1 MiB (1 << 20 bytes) fails the read and ends in the catch below.
        parser.body_limit(1 << 20);
        bhttp::read(stream, buffer, parser);
        const auto& response = parser.get();
        const unsigned status = response.result_int();
        return {status == 200 || status == 201 ? 0 : 1, AnswerLine(status, response.body())};
    } catch (const std::exception& e) {
        return {2, "cannot send to " + Printable(url) + ": " + Printable(e.what())};
    }
}

}  // namespace cubefall::table::http
