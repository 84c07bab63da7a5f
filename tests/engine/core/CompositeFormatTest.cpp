/*
 * Pins down .NET-style composite formatting: items such as {0,10:F2} with an index, an alignment
 * and a format, filled from a list of values. One parameterised test runs two tables, the first
 * for standard formats such as F2 or X8 and the second for custom patterns such as #,##0.00.
 * Separate tests cover what lies around a single value, namely several items, padding, braces and
 * malformed input. Format hands a bad format string back as it is, whereas TryFormat reports it
 * through an empty result.
 */
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <vector>

#include <fmt/format.h>

#include "engine/core/CompositeFormat.h"

namespace qelt {
namespace {

// One row of a table: the format gets the value as its only argument, so it may refer to index 0
// alone.
struct Case {
    const char* format;
    Value value;
    const char* expected;
};

// GoogleTest finds this function by argument-dependent lookup, so it must stay in the namespace of
// Case. Without it a failing row would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.format << " with " << c.value.toString();
}

class CompositeFormatTable : public testing::TestWithParam<Case> {};

TEST_P(CompositeFormatTable, MatchesTheDocumentedResult) {
    const Case& c = GetParam();
    const Value args[] = {c.value};
    EXPECT_EQ(CompositeFormat::Format(c.format, args), c.expected);
}

// Results as the platform documents them for the invariant culture.
INSTANTIATE_TEST_SUITE_P(
    Standard, CompositeFormatTable,
    testing::Values(
        Case{"{0:C}", 12345.6789,
             "\xC2\xA4"
             "12,345.68"},
        Case{"{0:C3}", -12345.6789,
             "(\xC2\xA4"
             "12,345.679)"},
        Case{"{0:D}", 12345, "12345"}, Case{"{0:D8}", 12345, "00012345"}, Case{"{0:D8}", -12345, "-00012345"},
        Case{"{0:D2}", 7.0, "07"}, Case{"{0:D}", LLONG_MIN, "-9223372036854775808"},
        Case{"{0:E}", 12345.6789, "1.234568E+004"}, Case{"{0:E10}", 12345.6789, "1.2345678900E+004"},
        Case{"{0:e4}", 12345.6789, "1.2346e+004"}, Case{"{0:E0}", 0.0, "0E+000"},
        Case{"{0:E2}", 12345, "1.23E+004"}, Case{"{0:F}", 17843, "17843.00"},
        Case{"{0:F3}", -29541, "-29541.000"}, Case{"{0:F}", 18934.1879, "18934.19"},
        Case{"{0:F0}", 18934.1879, "18934"}, Case{"{0:F1}", -1898300.1987, "-1898300.2"},
        Case{"{0:F2}", 0.125, "0.12"}, Case{"{0:F2}", 1.005, "1.00"}, Case{"{0:F0}", 2.5, "2"},
        Case{"{0:F0}", 3.5, "4"}, Case{"{0:F2}", 1e-10, "0.00"}, Case{"{0:G}", 12345.6789, "12345.6789"},
        Case{"{0:G4}", 12345.6789, "1.235E+04"}, Case{"{0:G}", 0.0023, "0.0023"},
        Case{"{0:G2}", 1234, "1.2E+03"}, Case{"{0:G5}", 3.14159265358979, "3.1416"},
        Case{"{0:g3}", 12345, "1.23e+04"}, Case{"{0}", 0.1 + 0.2, "0.30000000000000004"},
        Case{"{0}", 1e15, "1E+15"}, Case{"{0}", 1e14, "100000000000000"}, Case{"{0}", 0.0001, "0.0001"},
        Case{"{0}", 0.00001, "1E-05"}, Case{"{0}", 123456789012345678.0, "1.2345678901234568E+17"},
        Case{"{0}", -60.0, "-60"}, Case{"{0:R}", 1.5, "1.5"}, Case{"{0:N}", -12445.6789, "-12,445.68"},
        Case{"{0:N1}", 123456789, "123,456,789.0"}, Case{"{0:N0}", 1234.56, "1,235"},
        Case{"{0:N2}", 0.5, "0.50"}, Case{"{0:P}", 0.2468013, "24.68 %"}, Case{"{0:P1}", 0.2468013, "24.7 %"},
        Case{"{0:P0}", -0.5, "-50 %"}, Case{"{0:x}", 0x2045e, "2045e"}, Case{"{0:X}", 0x2045e, "2045E"},
        Case{"{0:X8}", 0x2045e, "0002045E"}, Case{"{0:X2}", 123456789, "75BCD15"},
        Case{"{0:x4}", 255, "00ff"}, Case{"{0:X}", -1, "FFFFFFFFFFFFFFFF"}, Case{"{0:B8}", 5, "00000101"},
        Case{"{0:F2}", std::nan(""), "NaN"},
        Case{"{0:0.00}", std::numeric_limits<double>::infinity(), "Infinity"},
        Case{"{0}", -std::numeric_limits<double>::infinity(), "-Infinity"}));

// Custom patterns round differently from the standard formats above. They round the decimal digits
// with halves away from zero, so 0.125 gives 0.13, 1.005 gives 1.01 and 2.5 gives 3, where F2 and
// F0 give 0.12, 1.00 and 2. Sections are chosen with rounding in mind: -0.4 under 0;(0);zero
// becomes 0 and takes the third. An empty second section falls back to the first with a minus
// sign. Each trailing comma divides by 1000, so #,, turns 1234567890 into 1235.
INSTANTIATE_TEST_SUITE_P(
    Custom, CompositeFormatTable,
    testing::Values(
        Case{"{0:00000}", 123, "00123"}, Case{"{0:#####}", 123, "123"},
        Case{"{0:[##-##-##]}", 123456, "[12-34-56]"}, Case{"{0:#}", 1.2, "1"}, Case{"{0:#.##}", 1.2, "1.2"},
        Case{"{0:#,#}", 1234567890, "1,234,567,890"}, Case{"{0:0.00}", 1.2, "1.20"},
        Case{"{0:0.00}", 3, "3.00"}, Case{"{0:0.00}", 1234.5, "1234.50"}, Case{"{0:00.00}", 1.2, "01.20"},
        Case{"{0:0.00}", 0.125, "0.13"}, Case{"{0:0.00}", 1.005, "1.01"}, Case{"{0:0}", 2.5, "3"},
        Case{"{0:#,##0}", 1234567.891, "1,234,568"}, Case{"{0:#,##0.00}", -1234.5, "-1,234.50"},
        Case{"{0:#,##0}", 0, "0"}, Case{"{0:#,,}", 1234567890, "1235"}, Case{"{0:#,,,}", 1234567890, "1"},
        Case{"{0:#,##0,,}", 1234567890, "1,235"}, Case{"{0:#0.##%}", 0.086, "8.6%"},
        Case{"{0:0%}", 0.5, "50%"}, Case{"{0:0\xE2\x80\xB0}", 0.005, "5\xE2\x80\xB0"},
        Case{"{0:0.###E+0}", 86000, "8.6E+4"}, Case{"{0:0.###E+000}", 86000, "8.6E+004"},
        Case{"{0:0.###E-000}", 86000, "8.6E004"}, Case{"{0:0.0e0}", 0.00123, "1.2e-3"},
        Case{"{0:##;(##)}", 1234, "1234"}, Case{"{0:##;(##)}", -1234, "(1234)"},
        Case{"{0:##;(##);**Zero**}", 0, "**Zero**"}, Case{"{0:#0.0#;(#0.0#);-\\0-}", 0, "-0-"},
        Case{"{0:0;(0);zero}", -0.4, "zero"}, Case{"{0:0.0;;none}", -1.25, "-1.3"},
        Case{"{0:\\#\\#\\# ##0 dollars and \\0\\0 cents \\#\\#\\#}", 123, "### 123 dollars and 00 cents ###"},
        Case{"{0:'#'0}", 5, "#5"}, Case{"{0:0 '个'}", 12, "12 \xE4\xB8\xAA"}));

TEST(CompositeFormat, ItemsIndexesAlignmentAndBraces) {
    // A negative width pads on the right and a positive one on the left.
    EXPECT_EQ(CompositeFormat::Format("{0,-10}|{1,10}|", "Name", 12), "Name      |        12|");
    // The value is formatted first and padded afterwards: 3.14 has four characters, so six spaces
    // fill the width of 10.
    EXPECT_EQ(CompositeFormat::Format("{0,10:F2}|{0,-8:0.0}|", 3.14159), "      3.14|3.1     |");
    EXPECT_EQ(CompositeFormat::Format("{1}{0}{1}", "a", "b"), "bab");
    EXPECT_EQ(CompositeFormat::Format("{{{0}}} {{literal}}", 5), "{5} {literal}");
    EXPECT_EQ(CompositeFormat::Format("{0 , 4}", 7), "   7");
    // Width counts characters, not UTF-8 bytes. The two characters take six bytes, so counting
    // bytes would add no padding at all.
    EXPECT_EQ(CompositeFormat::Format("{0,4}", "中文"), "  中文");
    // An empty Value prints as nothing, which leaves the leading space.
    EXPECT_EQ(CompositeFormat::Format("{0} {1} {2} {3}", Value(), true, false, "x"), " True False x");
    // Text ignores a numeric format instead of making the string malformed.
    EXPECT_EQ(CompositeFormat::Format("{0:F2}", "text"), "text");
    EXPECT_EQ(CompositeFormat::Format("{0:}", 1.5), "1.5");
    EXPECT_EQ(CompositeFormat::Format("no items"), "no items");

    std::vector<Value> many;
    std::string format;
    std::string expected;
    // Twelve items bring in the two-digit indexes 10 and 11, and the arguments come from a vector
    // instead of a parameter list.
    for (int i = 0; i < 12; ++i) {
        many.emplace_back(i * 10);
        format += "{" + std::to_string(i) + ":D3}";
        expected += fmt::format("{:03}", i * 10);
    }
    EXPECT_EQ(CompositeFormat::Format(format, many), expected);
}

TEST(CompositeFormat, AMalformedFormatIsHandedBackUnchanged) {
    // Only one argument is passed, so {1} is out of range. Other entries break the syntax, name an
    // unknown format, or give a precision, width or index that is too large.
    for (const char* format : {"{0", "{0:F2", "}", "a } b", "{x}", "{1}", "{-1}", "{ 0}", "{0,}", "{0,-}",
                               "{0:Z}", "{0:F1000}", "{0:a{b}", "{0,1000000}", "{99999999999}"}) {
        const Value args[] = {1.5};
        EXPECT_EQ(CompositeFormat::Format(format, args), format);
        EXPECT_FALSE(CompositeFormat::TryFormat(format, args).has_value()) << format;
    }
    const Value fraction[] = {1.5};
    // D and X need a whole number: 7.0 passes in the table above, but 1.5 does not. One bad item
    // is enough to return the whole string unformatted.
    EXPECT_EQ(CompositeFormat::Format("{0:D2} {0:X}", fraction), "{0:D2} {0:X}");
}

}  // namespace
}  // namespace qelt
