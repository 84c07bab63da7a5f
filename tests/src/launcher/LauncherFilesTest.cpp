/*
 * Checks the text parsers of LauncherFiles on small inputs: key and value lines, tab-separated
 * name pairs and whole numbers. Malformed lines are skipped, and a malformed number is reported
 * without touching the result.
 */
#include <gtest/gtest.h>

#include "src/launcher/LauncherFiles.h"

namespace qelt {
namespace {

using Pairs = std::vector<std::pair<std::string, std::string>>;

TEST(LauncherFilesTest, GameDefineLines) {
    Pairs pairs = LauncherFiles::ParseGameDefine(
        "id = Android_qelt_cn \r\n"
        "#isShowLog=QWPN\n"
        "update_url=http://a/b=c=d\n"
        "noequals\n"
        "empty=\n"
        "  spaced  =  value  \n"
        "=novalue-key\n");
    EXPECT_EQ(pairs, (Pairs{{"id", "Android_qelt_cn"},
                            {"update_url", "http://a/b"},
                            {"empty", ""},
                            {"spaced", "value"},
                            {"", "novalue-key"}}));
}

// A line counts only with exactly two fields and a name that is not empty.
TEST(LauncherFilesTest, FirstKeyPairs) {
    auto pairs = LauncherFiles::ParseFirstKey(
        "lua_first.ab\tx1.dat\n"
        "three\tparts\there\n"
        "\tnoname\n"
        "single\n"
        "gameDefine.txt\tg.dat\r\n");
    EXPECT_EQ(pairs,
              (std::map<std::string, std::string>{{"lua_first.ab", "x1.dat"}, {"gameDefine.txt", "g.dat"}}));
}

TEST(LauncherFilesTest, IntegerSettings) {
    const std::pair<std::string, std::optional<int>> cases[] = {
        {"5", 5},
        {" -1 ", -1},
        {"+7", 7},
        {"", std::nullopt},
        {"1.5", std::nullopt},
        {"abc", std::nullopt},
        {"99999999999", std::nullopt},
        {"+-3", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        // 42 marks the untouched state: a failed parse must leave it there, as with 99999999999,
        // which does not fit an int.
        int value = 42;
        bool ok = LauncherFiles::ParseInt(text, value);
        EXPECT_EQ(ok, expected.has_value()) << text;
        EXPECT_EQ(value, expected.value_or(42)) << text;
    }
}

}  // namespace
}  // namespace qelt
