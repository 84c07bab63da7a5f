/*
 * Reaches launcher classes the way scripts do, through the class registry and by name. Fields,
 * properties and methods are looked up on a ClassInfo and used with a null instance, because they
 * are static. A write through the registry therefore changes the same variable C++ code sees.
 */
#include <gtest/gtest.h>

#include "engine/core/reflect/Registry.h"
#include "src/diagnostics/Log.h"
#include "src/launcher/CryptoUtil.h"
#include "src/launcher/FirstLang.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LangUtil.h"
#include "src/launcher/LauncherSettings.h"

namespace qelt {
namespace {

// Throws with the class name, so a missing registration fails one test with a clear text instead
// of ending the run on a null reference.
const ClassInfo& classNamed(std::string_view name) {
    const ClassInfo* info = Registry::instance().find(name);
    if (info == nullptr) throw std::runtime_error("not registered: " + std::string(name));
    return *info;
}

TEST(ScriptAccessTest, SettingsAreReadAndWrittenByName) {
    const ClassInfo& firstUtil = classNamed("FirstUtil");
    const FieldInfo* hotUpdateSize = firstUtil.findField("HotUpdateSize");
    ASSERT_NE(hotUpdateSize, nullptr);
    EXPECT_EQ(hotUpdateSize->get(nullptr), Value(5));
    hotUpdateSize->set(nullptr, Value(9));
    EXPECT_EQ(LauncherSettings::HotUpdateSize, 9);
    // The registry wrote to the real static, so its default of 5 has to be put back for other
    // tests.
    LauncherSettings::HotUpdateSize = 5;

    // A text whose default is none reads as null until set, and can be set back to none.
    const PropertyInfo* updateUrl = firstUtil.findProperty("UpdateUrl");
    ASSERT_NE(updateUrl, nullptr);
    EXPECT_TRUE(updateUrl->get(nullptr).isNull());
    updateUrl->set(nullptr, Value("http://127.0.0.1/"));
    EXPECT_EQ(LauncherSettings::UpdateUrl, "http://127.0.0.1/");
    updateUrl->set(nullptr, Value());
    EXPECT_FALSE(LauncherSettings::UpdateUrl.has_value());

    EXPECT_EQ(firstUtil.findField("CRC32Table")->get(nullptr).asArray().at(1), Value(0x77073096u));
    EXPECT_EQ(firstUtil.findField("LangKey")->get(nullptr), Value("LangKey"));
    EXPECT_TRUE(firstUtil.findField("IsAndroid")->isReadOnly());
}

TEST(ScriptAccessTest, OperationsAreCalledByName) {
    const ClassInfo& firstUtil = classNamed("FirstUtil");
    // This is the usual check input for CRC-32. The result arrives as lowercase hexadecimal text,
    // not as a number.
    Value crc = firstUtil.findMethod("CRC32string")->call(nullptr, std::vector<Value>{Value("123456789")});
    EXPECT_EQ(crc, Value("cbf43926"));

    const ClassInfo& crypto = classNamed("CryptoUtil");
    EXPECT_EQ(crypto.findMethod("MD5Str")->call(nullptr, std::vector<Value>{Value("abc")}),
              Value("900150983cd24fb0d6963f7d28e17f72"));
    EXPECT_EQ(crypto.findField("SecretKey")->get(nullptr), Value("Tb7qLw2XcuVn9Rd"));
}

// Catches a registration block the static link dropped: nothing in C++ refers to these classes.
TEST(ScriptAccessTest, LinkKeepsEveryRegistrationBlock) {
    const std::pair<std::string_view, std::string_view> members[] = {
        {"FirstResource", "FirstResReplaceDic"},
        {"FirstLang", "FIRST_MSG_34"},
        {"LangUtil", "IsHandler"},
        {"Log", "LogLevel"},
        {"Log", "ERROR"},
        {"FirstUtil", "OutFilePrefix"},
    };
    // find returns a description even for an unknown name, with the kind None, so the kind is
    // compared rather than a pointer.
    for (const auto& [cls, member] : members)
        EXPECT_NE(classNamed(cls).find(member).kind, MemberKind::None) << cls << "." << member;
    // Methods are looked up with findMethod, which gives null for a missing name.
    for (std::string_view method : {"Debug", "Warn", "Record", "ErrorDebug", "Error", "Exception"})
        EXPECT_NE(classNamed("Log").findMethod(method), nullptr) << method;
}

}  // namespace
}  // namespace qelt
