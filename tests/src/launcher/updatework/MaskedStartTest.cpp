// The launcher starting from a masked package that qelt-pack built.
#include "tests/src/launcher/updatework/UpdateWorkFixture.h"

#include <fstream>

#include "engine/assets/TextAsset.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/AssetBundleWriter.h"
#include "src/content/CrcText.h"
#include "src/diagnostics/MsgType.h"
#include "src/launcher/FirstLang.h"
#include "src/launcher/FirstResource.h"
#include "src/launcher/LauncherSettings.h"
#include "src/luahost/MainLua.h"
#include "tests/tools/PackRunner.h"

namespace qelt::test {
namespace {

namespace fs = std::filesystem;

class MaskedStartTest : public UpdateWorkFixture {
protected:
    void TearDown() override {
        UpdateWorkFixture::TearDown();
        LauncherSettings::XorKeyStr = "000";
    }
    void stage(const std::string& name, const Bytes& bytes) {
        fs::path path = root_ / "assets" / name;
        fs::create_directories(path.parent_path());
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    void packMasked(const std::string& key) {
        PackResult packed = runPack({"package", package_.string(), (root_ / "assets").string(), "--id",
                                     "com.qelt.test", "--name", "Test", "--xor-key", key});
        ASSERT_EQ(packed.status, 0) << packed.out;
        // What qelt-client does with the key the package's manifest names.
        LauncherSettings::XorKey = 1;
        LauncherSettings::XorKeyStr = key;
    }
};

TEST_F(MaskedStartTest, KeyFileMapsTheMaskedLauncherFilesAndTheOutFolderIsReadAsItIs) {
    Bytes lua = luaFirstBundle("First.FirstLua", "return 'masked'");
    const std::string firstVersion = CrcText::CRC32string(lua);
    stage("firstVersion.txt", toBytes(firstVersion));
    stage("version.txt", toBytes("1.0.0"));
    stage("gameDefine.txt", toBytes("id = Android_test\n"));
    stage("ConstDefine.txt", toBytes("loadingNum=3\n"));
    stage("FirstLang.txt", toBytes("FIRST_MSG_15=提示\n"));
    stage("lua_first.ab", lua);
    AssetBundleWriter font;
    font.addText("glyphs", "font data");
    stage("Android/lib/ttffont/gamefont.ab", font.writeToMemory());
    packMasked("0121807");
    // The player's own settings in the out folder were never masked.
    fs::create_directories(data_ / "out");
    std::ofstream(data_ / "out/gameDefine.txt") << "loadingNum=7\n";

    startLauncher();
    ASSERT_TRUE(runUntil([] { return MainLua::LuaDic.count("First.FirstLua") > 0; }));

    // The key file filled the map with every renamed file; bundles are mapped by their name in the
    // platform folder.
    EXPECT_EQ(FirstResource::FirstResReplaceDic.size(), 7u);
    for (const char* name : {"firstVersion.txt", "version.txt", "gameDefine.txt", "ConstDefine.txt",
                             "FirstLang.txt", "lua_first.ab", "lib/ttffont/gamefont.ab"})
        EXPECT_EQ(FirstResource::FirstResReplaceDic.count(name), 1u) << name;
    // Built-in texts were unmasked, the out copies read plain.
    EXPECT_EQ(LauncherSettings::LocalFirstVersion, firstVersion);
    EXPECT_EQ(LauncherSettings::PackVersion, "1.0.0");
    EXPECT_EQ(LauncherSettings::ApkId, "Android_test");
    EXPECT_EQ(LauncherSettings::LoadingNum, 7);
    EXPECT_EQ(FirstLang::FIRST_MSG_15, "提示");
    EXPECT_EQ(LauncherSettings::PackState, 1);
    EXPECT_EQ(readText(data_ / "out/firstVersion.txt"), firstVersion);
    EXPECT_EQ(LauncherSettings::OutFirstVersion, firstVersion);
    EXPECT_EQ(LauncherSettings::OutVersion, "1.0.0");
    // The masked font bundle was unmasked and loaded; the first scripts came through the map.
    ASSERT_NE(LauncherSettings::FontAb, nullptr);
    auto glyphs = LauncherSettings::FontAb->loadAsset<TextAsset>("glyphs");
    ASSERT_NE(glyphs, nullptr);
    EXPECT_EQ(glyphs->text(), "font data");
    EXPECT_EQ(MainLua::LuaDic.at("First.FirstLua")->text(), "return 'masked'");
    // Only the files this package leaves out (background picture, loading screen) were missed.
    for (const SentRecord& record : records()) {
        EXPECT_EQ(record.code, MsgType::LoadLocalFileFail);
        EXPECT_TRUE(record.text.find("bg_loading") != std::string::npos ||
                    record.text.find("firstloadingview") != std::string::npos)
            << record.text;
    }
}

}  // namespace
}  // namespace qelt::test
