// SPDX-License-Identifier: GPL-2.0-or-later
// What players send the table (names, queries, cursors) read strictly, and
// what the table shows of it escaped for JSON and HTML.
#include <gtest/gtest.h>

#include <string>

#include "table/http/rate_limit.h"
#include "table/http/rules.h"
#include "table/http/text.h"

namespace {

using namespace cubefall::table::http;

// Runs the table's text functions over hand-picked strings: escaping, query and base64url
// decoding, name checks and page cursors, then the rate limit. The readers report refusal in their
// result, an empty optional or a NameCheck with a refusal text, and the tests look at the value
// only after that. Cursors rest on base64url, so a cursor has two layers that can each refuse. The
// rate limit is handed its time by the caller, which lets the test move through minutes without
// sleeping.
TEST(TableText, JsonAndHtmlEscapesLeaveNoWayOutOfAStringOrAnElement) {
    EXPECT_EQ(JsonString("a\"b\\c\n\t\x01\x7f"), R"("a\"b\\c\n\t\u0001\u007f")");
    EXPECT_EQ(JsonString("</script><b>&"), R"("\u003c/script\u003e\u003cb\u003e\u0026")");
    EXPECT_EQ(JsonString("caf\xc3\xa9"), "\"caf\xc3\xa9\"");
    // An & is escaped even where it already begins an entity, so &amp; becomes &amp;amp; and shows
    // as it was typed.
    EXPECT_EQ(HtmlEscape("<img src=x onerror='a(\"b\")'>&amp;"),
              "&lt;img src=x onerror=&#39;a(&quot;b&quot;)&#39;&gt;&amp;amp;");
}

TEST(TableText, QueriesDecodeStrictlyAndNeverTwice) {
    // Names are compared after decoding, so na%6De is a second name and the query is refused, not
    // settled by first or last. Empty pieces between & are skipped, and a bare name has an empty
    // value.
    const struct {
        std::string query;
        bool reads;
        // The length 4 is needed for the %00 row: without it the string would end before its zero
        // byte.
        std::string name;  // the value of name= when it reads
    } cases[] = {
        {"name=Ann+Lee&limit=5", true, "Ann Lee"},
        {"name=%3Cb%3E%00", true, std::string("<b>\0", 4)},
        {"&&name=a&", true, "a"},
        {"name", true, ""},
        {"name=%zz", false, ""},
        {"name=%4", false, ""},
        {"name=%", false, ""},
        {"name=a&name=b", false, ""},
        {"na%6De=a&name=b", false, ""},
    };
    for (const auto& c : cases) {
        const auto params = ParseQuery(c.query);
        ASSERT_EQ(params.has_value(), c.reads) << c.query;
        if (c.reads) {
            EXPECT_EQ(params->at("name"), c.name) << c.query;
        }
    }
    EXPECT_EQ(PercentEncode("a b/<&>~"), "a%20b%2F%3C%26%3E~");
}

TEST(TableText, Base64UrlRoundTripsAndRefusesWhatNoEncoderWrites) {
    for (const std::string bytes : {"", "a", "ab", "abc", "abcd", "\xff\xfe\x00\x3e\x3f"}) {
        // Bytes ff fe begin with two groups of six set bits, written _ here and / in plain base64.
        const std::string text = Base64UrlEncode(bytes);
        EXPECT_EQ(text.find_first_of("+/="), std::string::npos) << text;
        EXPECT_EQ(Base64UrlDecode(text), bytes) << text;
    }
    // YR is the subtle one: it holds the byte a like YQ does, but its four spare bits are 0001 and
    // not zero. Accepting it would give one value two spellings. A lone Y carries just six bits,
    // too few for a byte.
    for (const char* junk : {"YQ==", "Y", "YW+j", "YW/j", "YR", "YWJjZA!"}) EXPECT_FALSE(Base64UrlDecode(junk)) << junk;
}

TEST(TableNames, TrimmedPrintableAsciiUpTo20) {
    const struct {
        std::string sent;
        std::string kept;  // empty: refused
        std::string reason;
    } cases[] = {
        {"Ann", "Ann", ""},
        {"  Ann Lee  ", "Ann Lee", ""},
        {"<b>x</b>&\"'", "<b>x</b>&\"'", ""},  // shown escaped, kept as typed
        {std::string(20, 'z'), std::string(20, 'z'), ""},
        {"", "", "a name is needed"},
        {"    ", "", "a name is needed"},
        {std::string(21, 'z'), "", "longer than 20"},
        {std::string(10240, 'z'), "", "longer than 20"},
        {"a\tb", "", "\\x09"},
        {"a\x1b[2Jb", "", "\\x1b"},
        {std::string("a\0b", 3), "", "\\x00"},
        {"caf\xc3\xa9", "", "\\xc3"},
        {"del\x7f", "", "\\x7f"},
    };
    for (const auto& c : cases) {
        // Outer spaces are dropped and inner ones kept. A refusal names the offending byte in hex,
        // for é its first, \xc3, so the message itself stays printable and on one line.
        const NameCheck check = CheckName(c.sent);
        EXPECT_EQ(check.name, c.kept) << c.sent;
        if (c.kept.empty()) {
            EXPECT_NE(check.refusal.find(c.reason), std::string::npos) << check.refusal;
            EXPECT_EQ(check.refusal.find('\n'), std::string::npos);
        }
    }
}

TEST(TableCursor, RoundTripsAndRefusesAnythingElse) {
    // The largest values that must survive: the shift makes length_ms 2^63 - 1, the signed 64-bit
    // maximum, though it is written as an unsigned number.
    const PageCursor big{{UINT32_MAX, UINT64_MAX >> 1, INT64_MAX, INT64_MAX}, INT64_MAX};
    const PageCursor small{{0, 0, 0, 1}, 1};
    for (const PageCursor& c : {big, small}) {
        const auto back = DecodeCursor(EncodeCursor(c));
        ASSERT_TRUE(back);
        EXPECT_EQ(back->after.score, c.after.score);
        EXPECT_EQ(back->after.length_ms, c.after.length_ms);
        EXPECT_EQ(back->after.received_ms, c.after.received_ms);
        EXPECT_EQ(back->after.id, c.after.id);
        EXPECT_EQ(back->rank, c.rank);
    }
    // These are properly encoded, so it is the inner text that fails: a wrong count of fields, an
    // empty one, a sign, space or leading zero, or a rank of 0. 4294967296 is one more than 32
    // bits hold, and 9223372036854775808 one more than a signed 64-bit id.
    for (const std::string plain : {"1.2.3.4", "1.2.3.4.5.6", "1.2.3.4.0", "01.2.3.4.5", "-1.2.3.4.5", "1..3.4.5",
                                    "4294967296.2.3.4.5", "1.2.3.4.5.", " 1.2.3.4.5", "1.2.3.9223372036854775808.5"}) {
        EXPECT_FALSE(DecodeCursor(Base64UrlEncode(plain))) << plain;
    }
    EXPECT_FALSE(DecodeCursor("not a cursor"));
    // Empty text is valid base64url for no bytes, so this refusal has to come from the missing
    // fields.
    EXPECT_FALSE(DecodeCursor(""));
}

TEST(TableRateLimit, ABucketPerAddressRefilledOverAMinuteAndForgottenWhenFull) {
    // Three a minute means a bucket of three tokens. take returns 0 when it grants one, otherwise
    // the whole seconds until the next.
    RateLimit limit(3);
    const auto t0 = RateLimit::Clock::time_point{} + std::chrono::hours(1);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(limit.take("10.0.0.1", t0), 0u);
    EXPECT_EQ(limit.take("10.0.0.1", t0), 20u);  // a token every 20 s
    EXPECT_EQ(limit.take("10.0.0.2", t0), 0u);   // another address has its own
    // 15 s of the 20 have passed, so 5 remain. Being refused costs nothing: the token still
    // arrives at 20 s, and the take after it waits a full 20 again.
    EXPECT_EQ(limit.take("10.0.0.1", t0 + std::chrono::seconds(15)), 5u);
    EXPECT_EQ(limit.take("10.0.0.1", t0 + std::chrono::seconds(20)), 0u);
    EXPECT_EQ(limit.take("10.0.0.1", t0 + std::chrono::seconds(20)), 20u);
    EXPECT_EQ(limit.addresses(), 2u);
    // Both buckets have filled a minute and more later: only the new one stays.
    EXPECT_EQ(limit.take("10.0.0.3", t0 + std::chrono::minutes(3)), 0u);
    EXPECT_EQ(limit.addresses(), 1u);
}

}  // namespace
