// The version check's host choice as a plain class: no engine, no host, a fixed cache value.
#include "tests/src/launcher/updatework/UpdateWorkFixture.h"

#include "engine/core/Text.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherSettings.h"
#include "src/launcher/UpdateWorkHosts.h"

namespace qelt::test {
namespace {

// UpdateWorkHosts keeps part of its state in its own object and part in the static
// LauncherSettings, so a test has to start both from a known point.
class HostsTest : public ::testing::Test {
protected:
    // The reset comes first, so that the backup host assigned after it stands.
    void SetUp() override {
        resetLauncherState();
        hosts_.setUpdateUrl("http://main/cdnres/{0}/");
        LauncherSettings::BakHost = "http://bak/cdnres-bak/{0}/";
    }
    // The static settings outlive the fixture, and values left there would reach the next test in
    // the same process.
    void TearDown() override { resetLauncherState(); }
    UpdateWorkHosts hosts_;
};

// A backup request raises ErrorUrlNum, and a plain one leaves it alone. At 3 UseUrlType turns from
// 1 to 2, and the next backup request makes the count 4 and the type 1 again, with the count left
// at 4.
TEST_F(HostsTest, GetUrlSwitchesToTheBackupHostAfterThreeBackupRequestsAndBackAtOnce) {
    struct Step {
        bool isBak;
        std::string address;
        int useUrlType;
        int errorUrlNum;
    };
    const Step steps[] = {
        {false, "http://main/cdnres/T/check.txt", 1, 0},    {true, "http://bak/cdnres-bak/T/check.txt", 1, 1},
        {true, "http://bak/cdnres-bak/T/check.txt", 1, 2},  {true, "http://bak/cdnres-bak/T/check.txt", 2, 3},
        {false, "http://bak/cdnres-bak/T/check.txt", 2, 3},  // every address goes to the backup now
        {true, "http://bak/cdnres-bak/T/check.txt", 1, 4},   // and the next backup request switches back
        {false, "http://main/cdnres/T/check.txt", 1, 4},
    };
    // One hosts_ object runs through all steps and each expectation builds on the counts before
    // it, so steps cannot be reordered or tried singly.
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        EXPECT_EQ(hosts_.GetUrl("check.txt", true, steps[i].isBak, "T"), steps[i].address) << i;
        EXPECT_EQ(LauncherSettings::UseUrlType, steps[i].useUrlType) << i;
        EXPECT_EQ(LauncherSettings::ErrorUrlNum, steps[i].errorUrlNum) << i;
    }
    LauncherSettings::IsPcIn = true;
    // In PC mode the slot stays unfilled and the value "T" becomes a query. The main address is
    // used although a backup one was asked for.
    EXPECT_EQ(hosts_.GetUrl("a.txt", true, true, "T"), "http://main/cdnres/{0}/a.txt?T");
}

TEST_F(HostsTest, ChangePathRules) {
    // Resource roots as the version check leaves them.
    LauncherSettings::LoadRootPathBakHost = "http://bak/res/";
    struct Case {
        const char* label;
        bool multiLang;
        bool langFile;
        int useUrlType;
        bool isBak;
        const char* version;
        std::string expected;
        int useUrlTypeAfter;
    };
    // With several languages, a file listed in CurrLangDic uses the versioned root and any other
    // uses the main-language root. MAIN/ and the backup roots have no slot here, so "v1" shows up
    // only in the RES addresses.
    const Case cases[] = {
        {"single main", false, false, 1, false, "v1", "RES/v1/a.ab", 1},
        {"single backup", false, false, 1, true, "v1", "http://bak/res/a.ab", 1},
        {"single on backup type", false, false, 2, false, "v1", "http://bak/res/a.ab", 2},
        {"multi main-language file", true, false, 1, false, "v1", "MAIN/a.ab", 1},
        {"multi language file", true, true, 1, false, "v1", "RES/v1/a.ab", 1},
        {"multi backup main-language file", true, false, 1, true, "v1", "MAINBAK/a.ab", 1},
        {"multi backup language file", true, true, 2, false, "v1", "http://bak/res/a.ab", 2},
        {"no version takes the time value", false, false, 1, false, "", "RES/T/a.ab", 1},
    };
    for (const Case& c : cases) {
        LauncherSettings::UseUrlType = c.useUrlType;
        // Every row starts from zero, so no backup count can carry over from the row before it.
        LauncherSettings::ErrorUrlNum = 0;
        LauncherSettings::IsMultLang = c.multiLang;
        LauncherSettings::CurrLangDic.clear();
        if (c.langFile) LauncherSettings::CurrLangDic["a.ab"] = 1;
        hosts_.setLoadRoots("RES/{0}/", "MAIN/", "MAINBAK/");
        EXPECT_EQ(hosts_.ChangePath("a.ab", c.version, c.isBak, "T"), c.expected) << c.label;
        EXPECT_EQ(LauncherSettings::UseUrlType, c.useUrlTypeAfter) << c.label;
    }
    LauncherSettings::IsMultLang = false;
    LauncherSettings::IsPcIn = true;
    // As with GetUrl in PC mode, the version moves to the query and {0} stays: "RES/{0}/a.ab?v7".
    EXPECT_EQ(hosts_.ChangePath("a.ab", "v7", false, "T"), "RES/{0}/a.ab?v7");
}

TEST_F(HostsTest, CheckDataChoosesThePackageLineAndGrayUpdateMatchesByContainment) {
    LauncherSettings::ApkId = "apk";
    LauncherSettings::PackageName = "com.pkg";
    LauncherSettings::PackVersion = "2.0";
    struct Case {
        const char* label;
        std::string check;
        std::string did;
        std::string uid;
        std::string updateUrl;
        std::string serverList;
        std::string checkYCCtr;
    };
    const Case cases[] = {
        {"package key and device id inside a longer id",
         "apk_2.0;http://res/;http://list/;0\nctr,p1,p2\ngrayupdate,aaa|xdev4299|bbb,http://gray/\n"
         "grayupdate,nobody,http://other/,http://otherlist/\n",
         "dev42", "", "http://gray/", "http://list/", "0"},
        {"three fields leave the review flag unset; the user id matches",
         "com.pkg_2.0;http://res2/;http://list2/\ngrayupdate,u7788,http://gray2/,http://glist/\n", "", "u77",
         "http://gray2/", "http://glist/", ""},
        {"bar form and the identifier key, no gray match", "com.pkg|http://bar/|http://barlist/\n", "x", "y",
         "http://bar/", "http://barlist/", ""},
        {"review mode with special type and size", "apk_2.0;http://r/;http://l/;1;2;7\n", "", "", "http://r/",
         "http://l/", "1"},
    };
    for (const Case& c : cases) {
        // The parsed check data is static as well. The reset clears it between rows, and the three
        // identifiers have to be set again afterwards.
        resetLauncherState();
        LauncherSettings::ApkId = "apk";
        LauncherSettings::PackageName = "com.pkg";
        LauncherSettings::PackVersion = "2.0";
        UpdateWorkHosts hosts;
        hosts.setUpdateUrl("http://default/");
        // InitCheck reads the text and SetCheckData applies the line it selects, so the two must
        // run in this order.
        hosts.InitCheck(c.check, c.did, c.uid);
        hosts.SetCheckData();
        EXPECT_EQ(hosts.updateUrl(), c.updateUrl) << c.label;
        EXPECT_EQ(LauncherSettings::ServerlistUrl.value_or(""), c.serverList) << c.label;
        EXPECT_EQ(LauncherSettings::CheckYCCtr, c.checkYCCtr) << c.label;
        // Only the flag "1" turns this on; "0" and a missing fourth field both leave it off.
        EXPECT_EQ(DiagnosticsSettings::IsShenHe, c.checkYCCtr == "1") << c.label;
        EXPECT_EQ(LauncherSettings::CheckTxt.value_or(""), c.check) << c.label;
    }
    // These two values come from the "1;2;7" at the end of the last row, so that row has to stay
    // last.
    EXPECT_EQ(LauncherSettings::SpcType, 2);
    EXPECT_EQ(LauncherSettings::HotUpdateSize, 7);

    resetLauncherState();
    UpdateWorkHosts hosts;
    // The ctr line takes effect in InitCheck alone, with no SetCheckData after it.
    hosts.InitCheck("ctr,p1,p2\n", "", "");
    EXPECT_EQ(LauncherSettings::CtrPara1.value_or(""), "p1");
    EXPECT_EQ(LauncherSettings::CtrPara2.value_or(""), "p2");
    LauncherSettings::NoCheck = 1;
    // The call above stored its text here, so it is cleared to show that with NoCheck set
    // InitCheck stores neither the text nor any address.
    LauncherSettings::CheckTxt.reset();
    hosts.InitCheck("apk;http://ignored/\n", "", "");
    EXPECT_FALSE(LauncherSettings::CheckTxt.has_value());
    EXPECT_FALSE(FirstResource::UpdateUrlDic.contains("apk"));
}

TEST_F(HostsTest, VersionDataAndTheRootsItGives) {
    struct Case {
        const char* label;
        bool multiLang;
        std::string text;
        std::string firstVersion;
        std::string version;
        std::string root;
        std::string mainRoot;
    };
    // In the first row both keys count for the language "th", so "def" on the later line replaces
    // "abc", and "broken" is skipped for want of an equals sign. In the second row the carriage
    // returns are dropped and firstVersionth has no effect.
    const Case cases[] = {
        {"the last first version wins, the language's one counts", true,
         "firstVersionth = abc\nversion = 3.1\nfirstVersion=def\nbroken\n", "def", "3.1",
         "http://main/cdnres/{0}/3.1/th/", "http://main/cdnres/{0}/3.1/cn/"},
        {"single language ignores the language key", false,
         "version=2\r\nfirstVersion=a1\r\nfirstVersionth=zz\r\n", "a1", "2", "http://main/cdnres/{0}/2/", ""},
    };
    for (const Case& c : cases) {
        resetLauncherState();
        LauncherSettings::IsMultLang = c.multiLang;
        // Set for the single-language row too, which proves that the language key is passed over
        // there and not merely unmatched.
        LauncherSettings::CurrLang = "th";
        UpdateWorkHosts hosts;
        hosts.setUpdateUrl("http://main/cdnres/{0}/");
        // Static, and it writes its results to LauncherSettings. The version that SetVersionRoots
        // gets below is read back from there.
        UpdateWorkHosts::InitServerVersion(c.text);
        EXPECT_EQ(LauncherSettings::ServerFirstVersion, c.firstVersion) << c.label;
        EXPECT_EQ(LauncherSettings::ServerVersion, c.version) << c.label;
        hosts.SetVersionRoots(LauncherSettings::ServerVersion, c.multiLang);
        EXPECT_EQ(hosts.loadRootPath(), c.root) << c.label;
        EXPECT_EQ(LauncherSettings::LoadRootPath.value_or(""), c.root) << c.label;
        EXPECT_EQ(hosts.loadRootMain(), c.mainRoot) << c.label;
        // Backup roots: every "cdnres" becomes "cdnres-bak".
        EXPECT_EQ(LauncherSettings::LoadRootPathBakHost.value_or(""),
                  text::replaceAll(c.root, "cdnres", "cdnres-bak"))
            << c.label;
        // With a single language the main root is empty, and so is its backup.
        EXPECT_EQ(hosts.loadRootMainBak(), text::replaceAll(c.mainRoot, "cdnres", "cdnres-bak")) << c.label;
    }
}

}  // namespace
}  // namespace qelt::test
