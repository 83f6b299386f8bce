// SPDX-License-Identifier: GPL-2.0-or-later
#pragma once
// The table's text from players (a name, a query) on its way in and out:
// decoded strictly from a URL, and escaped for JSON and HTML, so that a name
// is shown as the player typed it and never read as markup or code.
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace cubefall::table::http {

// `text` as a JSON string, quotes included: quote, backslash and every
// control character escaped, bytes above 0x7F passed as they are (names are
// ASCII; a recording's reason is quoted through Printable()).
std::string JsonString(std::string_view text);

// `text` safe inside an HTML element or a quoted attribute.
std::string HtmlEscape(std::string_view text);

// %HH decoded, and '+' as a space when `plus_is_space` (a query's value).
// Nothing when a '%' is not followed by two hex digits.
std::optional<std::string> PercentDecode(std::string_view text, bool plus_is_space);

// Every byte but the unreserved ones (letters, digits, -._~) as %HH.
std::string PercentEncode(std::string_view text);

// A query string (without its '?') as its decoded parameters. Nothing when a
// part does not decode or a parameter is given twice: the table never
// guesses which of two names was meant.
std::optional<std::map<std::string, std::string>> ParseQuery(std::string_view query);

// Base64 with the URL's alphabet (-_), without padding; the decoder refuses
// any other character, padding and a length no encoder makes.
std::string Base64UrlEncode(std::string_view bytes);
std::optional<std::string> Base64UrlDecode(std::string_view text);

}  // namespace cubefall::table::http
