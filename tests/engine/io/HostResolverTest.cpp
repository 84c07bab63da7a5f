/*
 * Checks how host names are classified and resolved, using a fixed table, the system resolver and
 * the process-wide current one. Tests that replace the current resolver leave the system one in
 * place, because other code in the process shares it.
 */
#include "engine/io/HostResolver.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

TEST(HostResolverTest, RecognisesLiteralAddresses) {
    struct Case {
        const char* host;
        bool literal;
        bool ipv6;
    } cases[] = {
        {"127.0.0.1", true, false}, {"::1", true, true},         {"[::1]", true, true},
        {"fe80::1", true, true},    {"localhost", false, false}, {"content.test", false, false},
        {"1.2.3", false, false},    {"256.1.1.1", false, false}, {"", false, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(HostResolver::isLiteralAddress(c.host), c.literal) << c.host;
        EXPECT_EQ(HostResolver::isIPv6Literal(c.host), c.ipv6) << c.host;
    }
}

TEST(HostResolverTest, StaticTableAnswersFailsAndKnowsLocalhost) {
    StaticHostResolver resolver({{"content.test", {"127.0.0.1", "::1"}}});
    resolver.addFailure("broken.test");
    EXPECT_EQ(resolver.hostAddresses("content.test"), (std::vector<std::string>{"127.0.0.1", "::1"}));
    EXPECT_EQ(resolver.hostEntry("content.test"), resolver.hostAddresses("content.test"));
    // An unknown name gives an empty list, while a name added with addFailure throws, so callers
    // have to handle both.
    EXPECT_TRUE(resolver.hostAddresses("unknown.test").empty());
    // localhost is answered although the table has no entry for it.
    EXPECT_EQ(resolver.hostAddresses("localhost"), std::vector<std::string>{"127.0.0.1"});
    EXPECT_THROW(resolver.hostAddresses("broken.test"), HostResolveError);
    EXPECT_FALSE(resolver.isSystemResolver());
}

TEST(HostResolverTest, ScopedResolverReplacesAndRestoresTheProcessWideOne) {
    auto before = HostResolver::current();
    EXPECT_TRUE(before->isSystemResolver());
    {
        auto table = std::make_shared<StaticHostResolver>();
        // The replacement lasts until the end of this block, when the destructor brings back the
        // earlier resolver.
        ScopedHostResolver scope(table);
        EXPECT_EQ(HostResolver::current(), table);
    }
    EXPECT_EQ(HostResolver::current(), before);
    // Null does not leave the process without a resolver; it selects a system one.
    HostResolver::setCurrent(nullptr);
    EXPECT_TRUE(HostResolver::current()->isSystemResolver());
}

TEST(HostResolverTest, SystemResolverAnswersLoopbackNames) {
    // Only names this machine answers itself: never a lookup that leaves the machine.
    SystemHostResolver system;
    auto addresses = system.hostAddresses("127.0.0.1");
    ASSERT_FALSE(addresses.empty());
    EXPECT_EQ(addresses.front(), "127.0.0.1");
    auto local = system.hostAddresses("localhost");
    ASSERT_FALSE(local.empty());
    // Which loopback address comes back, and how many, depends on the machine, so either form is
    // accepted.
    for (const auto& a : local) EXPECT_TRUE(a == "127.0.0.1" || a == "::1") << a;
}

// Only a whole last label counts: letter case and one trailing dot are ignored, but "notinvalid"
// and "invalid.example" do not match.
TEST(HostResolverTest, ReservedInvalidNamesFailAtOnceWithoutALookup) {
    const struct {
        const char* host;
        bool reserved;
    } cases[] = {{"invalid", true},     {"apm.qelt.invalid", true}, {"A.B.INVALID.", true},
                 {"notinvalid", false}, {"invalid.example", false}, {"127.0.0.1", false}};
    for (const auto& c : cases) EXPECT_EQ(HostResolver::isReservedInvalidName(c.host), c.reserved) << c.host;
    EXPECT_TRUE(SystemHostResolver().hostAddresses("apm.qelt.invalid").empty());
}

}  // namespace
}  // namespace qelt
