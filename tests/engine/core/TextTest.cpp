/*
 * Checks the string helpers for replacing, trimming and case-insensitive comparison; they need no
 * engine, so plain TEST cases do.
 */
#include "engine/core/Text.h"

#include <gtest/gtest.h>

namespace qelt::text {
namespace {

struct ReplaceCase {
    std::string_view text, from, to, expected;
};

TEST(TextTest, ReplaceAllReplacesEveryOccurrenceWithoutRescanningWhatItPutIn) {
    // Growing "a" to "aa" would never end if inserted text were searched again. Removing "qelt_"
    // from "qeqelt_lt_x" joins a new "qelt_", which must stay. An empty search string leaves the
    // text as it is.
    const ReplaceCase cases[] = {
        {"a,b,,c", ",", "，", "a，b，，c"},
        {"cdnres/cdnres", "cdnres", "cdnres-bak", "cdnres-bak/cdnres-bak"},
        {"aaa", "a", "aa", "aaaaaa"},
        {"qeqelt_lt_x", "qelt_", "", "qelt_x"},
        {"untouched", "", "x", "untouched"},
        {"", "a", "b", ""},
    };
    for (const ReplaceCase& c : cases) EXPECT_EQ(replaceAll(c.text, c.from, c.to), c.expected) << c.text;
}

TEST(TextTest, TrimAndCaseRulesAreAsciiOnly) {
    EXPECT_EQ(trim(" \t key \r\n"), "key");
    EXPECT_EQ(trim(" \f\v "), "");
    EXPECT_EQ(trimEnd("  line \r\n"), "  line");
    // U+3000 is a space in Unicode but not in ASCII, so it is kept.
    EXPECT_EQ(trim("\u3000中文\u3000"), "\u3000中文\u3000");
    EXPECT_EQ(toLowerAscii("Content-LENGTH.PNG"), "content-length.png");
    EXPECT_EQ(toLowerAscii("ÄÖ"), "ÄÖ");
    EXPECT_TRUE(equalsNoCase("Location", "location"));
    EXPECT_FALSE(equalsNoCase("Location", "locations"));
    EXPECT_TRUE(startsWithNoCase("HTTPS://host", "https://"));
    // A text shorter than the prefix simply does not match.
    EXPECT_FALSE(startsWithNoCase("http", "https://"));
    EXPECT_TRUE(endsWithNoCase("Game/Main@TEST.lua", "@test.lua"));
    EXPECT_FALSE(endsWithNoCase("lua", "@test.lua"));
}

}  // namespace
}  // namespace qelt::text
