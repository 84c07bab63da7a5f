/*
 * Checks that ClientCmd trims a command and drops its inner line breaks and tabs, and that Send
 * stores the cleaned text and hands it on through the static SendClientCmd hook.
 */
#include <gtest/gtest.h>

#include "src/net/ClientCmd.h"

namespace qelt::test {
namespace {

TEST(ClientCmdTest, CleanTrimsThenDropsLineBreaksAndTabs) {
    struct Case {
        const char* in;
        const char* out;
    };
    for (const Case& c :
         {Case{" lv:10\r\n", "lv:10"}, Case{"\t a\tb \n c \t", "ab  c"}, Case{"\u3000全角\u3000", "全角"},
          Case{"", ""}, Case{" \r\n\t ", ""}, Case{"in side", "in side"}})
        EXPECT_EQ(ClientCmd::Clean(c.in), c.out) << c.in;
}

TEST(ClientCmdTest, SendHandsTheCleanedCommandToTheHost) {
    std::vector<std::string> got;
    ClientCmd::SendClientCmd = [&](const std::string& cmd, const std::string& p1, const std::string& p2,
                                   const std::string& p3, std::int32_t type) {
        got = {cmd, p1, p2, p3, std::to_string(type)};
    };
    ClientCmd command;
    command.Cmd = " lv:10\r\n";
    command.Param3 = "x\t";
    command.Type = 4;
    command.Send();
    // The hook is static and its lambda refers to the local `got`, so it must be unset before the
    // test returns.
    ClientCmd::SendClientCmd = nullptr;

    // 135 and 83 are the defaults of the two parameters this test leaves unset.
    EXPECT_EQ(got, (std::vector<std::string>{"lv:10", "135", "83", "x", "4"}));
    EXPECT_EQ(command.Cmd, "lv:10");

    command.Send();  // with no host bound: nothing happens
}

}  // namespace
}  // namespace qelt::test
