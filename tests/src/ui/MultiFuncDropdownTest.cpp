/*
 * Exercises a dropdown whose rows act as check boxes over an integer bit mask. Text such as "1_3"
 * is parsed into the mask, taps on rows flip bits, and the mask is written back as text, with the
 * edges of the 32-bit range checked separately.
 */
#include "tests/engine/ui/DropdownFixture.h"

#include "src/ui/MultiFuncDropdown.h"

namespace qelt::testing {
namespace {

using MultiFuncDropdownTest = DropdownFixture<MultiFuncDropdown>;

TEST_F(MultiFuncDropdownTest, RowsAreCheckBoxesThatFlipTheirBitAndReportTheirIndex) {
    dropdown->addOptions(std::vector<std::string>{"火", "水", "风", "土"});
    // Sets bits 1 and 3, which is 0b1010. The taps below add bit 2, clear bit 3 and set it again,
    // ending at 0b1110.
    dropdown->SelectIndexList("1_3");
    open();
    ASSERT_TRUE(dropdown->isExpanded());
    EXPECT_EQ(dropdown->toggleListNum, 4);
    const auto shown = rows();
    ASSERT_EQ(shown.size(), 4u);
    const bool on[] = {false, true, false, true};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(shown[static_cast<std::size_t>(i)]->getComponent<Toggle>()->isOn(), on[i]) << i;
    EXPECT_EQ(dropdown->GetSelectIndexList(), "1_3_") << "a trailing underscore after each index";
    EXPECT_TRUE(values.empty()) << "setting the boxes raises nothing";

    tap(row(2));
    EXPECT_TRUE(dropdown->isExpanded()) << "the list stays open for more choices";
    EXPECT_EQ(dropdown->GetSelectIndexList(), "1_2_3_");
    tap(row(3));
    EXPECT_EQ(dropdown->GetSelectIndexList(), "1_2_");
    tap(row(3));
    EXPECT_EQ(values, (std::vector<int>{2, 3, 3})) << "the same row again reports through the ordinary event";
    EXPECT_EQ(dropdown->SelectIndexBitMark, 0b1110);
}

TEST_F(MultiFuncDropdownTest, MaskTextEdgeCases) {
    // With 33 options the highest index is 32, one past the last bit of the mask.
    dropdown->addOptions(std::vector<std::string>(33, "x"));
    dropdown->SelectIndexBitMark = 0b101;
    dropdown->SelectIndexList("");
    EXPECT_EQ(dropdown->SelectIndexBitMark, 0b101) << "an empty text leaves the mask";
    EXPECT_EQ(dropdown->GetSelectIndexList(), "0_2_32_")
        << "before the list was shown the 33 options count; 32 reads bit 0";
    dropdown->SelectIndexList("31");
    // Bit 31 is the sign bit of the int, hence the cast from the unsigned value.
    EXPECT_EQ(dropdown->SelectIndexBitMark, static_cast<int>(0x80000000u));
    EXPECT_EQ(dropdown->GetSelectIndexList(), "") << "index 31 is stored but never shown";
    // Splits into "32", "", "x" and "4"; bits 0 and 4 remain and replace the earlier bit 31.
    dropdown->SelectIndexList("32__x_4");
    EXPECT_EQ(dropdown->SelectIndexBitMark, 0b10001)
        << "32 maps to bit 0; empty and non-numeric parts are skipped";
    EXPECT_EQ(dropdown->GetSelectIndexList(), "0_4_32_") << "index 32 reads bit 0 again";
}

}  // namespace
}  // namespace qelt::testing
