/*
 * Exercises the commands of qelt-pack from the outside: runPack starts the real executable, and
 * the tests then open the files it wrote with the engine's own readers. Bundles go through
 * AssetBundle, packages through PackageArchive and banks through SoundBank, so a format change on
 * one side alone fails here. Masked output is undone in the test with the Masking functions, which
 * ties the tool's masking to the library's. Every test works in a scratch folder of its own, and
 * the failure cases also check that no output was left behind.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

#include "engine/assets/TextAsset.h"
#include "engine/audio/SoundBank.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/PackageArchive.h"
#include "src/content/Masking.h"
#include "tests/engine/audio/AudioTestSounds.h"
#include "tests/tools/PackRunner.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

using test::runPack;

// A file that cannot be opened gives empty Bytes rather than an error, so a missing output shows
// up as a failed comparison in the caller.
Bytes readBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Creates the parent folders first, because opening a stream does not, and replaces any file
// already there. The temporary stream is closed when the statement ends, so a qelt-pack run
// started next sees the whole text.
void writeText(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

class QeltPackTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes running side by side apart, and the test name does
        // the same for tests within one process.
        dir_ = fs::path(::testing::TempDir()) /
               ("qelt_pack_" + std::to_string(::getpid()) + "_" +
                std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }

    fs::path dir_;
};

TEST_F(QeltPackTest, HelpListsEveryCommand) {
    test::PackResult result = runPack({"--help"});
    EXPECT_EQ(result.status, 0);
    // The program name is part of the searched text, so that "mask" is not found merely inside the
    // entry for "unmask".
    for (const char* command : {"bundle", "bank", "mask", "unmask", "xor", "package", "crc"})
        EXPECT_NE(result.out.find(std::string("qelt-pack ") + command), std::string::npos) << command;
}

TEST_F(QeltPackTest, MaskedLuaBundleReadsBackAfterUnmasking) {
    writeText(dir_ / "lua/First/FirstLua.lua", "print('first')\n");
    writeText(dir_ / "lua/Common/Util.lua", "return {}\n");
    writeText(dir_ / "lua/readme.txt", "not a script");
    fs::path bundle = dir_ / "lua_first.ab";
    // With --lua the asset name is the path below the folder, with dots for slashes and no
    // extension: First/FirstLua.lua becomes First.FirstLua. The readme.txt has no place in the
    // expected names, so files that are not scripts are left out.
    ASSERT_EQ(runPack({"bundle", bundle.string(), (dir_ / "lua").string(), "--lua", "--mask"}).status, 0);

    Bytes masked = readBytes(bundle);
    // A masked bundle must be refused as it stands; otherwise the successful load further down
    // would not show that unmasking did anything.
    EXPECT_EQ(AssetBundle::loadFromMemory(masked), nullptr);

    Bytes data = masked;
    // Works in place on the copy, which leaves the shipped bytes in masked for the comparison at
    // the end.
    Masking::_MaskData(data);
    std::string error;
    auto loaded = AssetBundle::loadFromMemory(data, &error);
    ASSERT_NE(loaded, nullptr) << error;
    auto names = loaded->assetNames();
    // Sorted so that the check does not depend on the order in which the bundle lists its assets.
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"Common.Util", "First.FirstLua"}));
    auto script = loaded->loadAsset<TextAsset>("First.FirstLua");
    ASSERT_NE(script, nullptr);
    EXPECT_EQ(script->text(), "print('first')\n");

    // The unmask command gives the same plain bundle, and masking it again the shipped bytes.
    fs::path plain = dir_ / "plain.ab";
    ASSERT_EQ(runPack({"unmask", bundle.string(), "-o", plain.string()}).status, 0);
    EXPECT_EQ(readBytes(plain), data);
    // Without -o the mask command rewrites its input file, so plain.ab now holds the masked bytes.
    ASSERT_EQ(runPack({"mask", plain.string()}).status, 0);
    EXPECT_EQ(readBytes(plain), masked);
}

TEST_F(QeltPackTest, PlainBundleNamesAssetsByFileName) {
    writeText(dir_ / "ui/firstloadingview.prefab", R"({"name":"FirstLoadingView"})");
    writeText(dir_ / "ui/notes.txt", "text");
    fs::path bundle = dir_ / "ui.ab";
    ASSERT_EQ(runPack({"bundle", bundle.string(), (dir_ / "ui").string()}).status, 0);
    auto loaded = AssetBundle::loadFromFile(bundle);
    ASSERT_NE(loaded, nullptr);
    // Without --lua the folder and the extension are dropped from the name, and the extension
    // picks the kind: .prefab becomes a Template and .txt a Text. Two files that differ only in
    // extension would therefore ask for the same name.
    EXPECT_EQ(loaded->kindOf("firstloadingview"), AssetKind::Template);
    EXPECT_EQ(loaded->kindOf("notes"), AssetKind::Text);
}

TEST_F(QeltPackTest, PackageHoldsTheAssetsAndManifest) {
    writeText(dir_ / "assets/gameDefine.txt", "id=Android_qelt_cn\n");
    writeText(dir_ / "assets/Android/lib/ttffont/gamefont.ab", "bundle bytes");
    fs::path apk = dir_ / "game.apk";
    ASSERT_EQ(runPack({"package", apk.string(), (dir_ / "assets").string(), "--id", "com.qelt.demo", "--name",
                       "Demo"})
                  .status,
              0);
    std::string error;
    auto archive = PackageArchive::open(apk, &error);
    ASSERT_NE(archive, nullptr) << error;
    EXPECT_EQ(archive->packageId(), "com.qelt.demo");
    EXPECT_EQ(archive->productName(), "Demo");
    // Entries sit under "assets/" followed by their path below the input folder, in the same
    // letter case.
    auto define = archive->read("assets/gameDefine.txt");
    ASSERT_TRUE(define.has_value());
    EXPECT_EQ(toText(*define), "id=Android_qelt_cn\n");
    EXPECT_TRUE(archive->exists("assets/Android/lib/ttffont/gamefont.ab"));
}

TEST_F(QeltPackTest, MaskedPackageMasksRenamesAndMapsTheLauncherFiles) {
    // The key is passed as text and turned into bytes by ParseXorKey; the package also reports the
    // text itself through maskKey().
    const std::string key = "0121807";
    // name in the assets folder -> (bytes, XOR-masked in the package)
    const std::map<std::string, std::pair<std::string, bool>> files = {
        {"firstVersion.txt", {"4ca106b0", true}},
        {"gameDefine.txt", {"id=Android_qelt_cn\n", true}},
        {"Langs/en/FirstLang.txt", {"FIRST_MSG_15=Note\n", true}},
        {"Android/firstui/firstloadingview.ab", {"bundle bytes", true}},
        {"lua_first.ab", {"lua bundle, masked its own way", false}},
        {"Loading/bg_loading.png", {"picture", false}},
    };
    for (const auto& [name, content] : files) writeText(dir_ / "assets" / name, content.first);
    // A file outside the launcher's set: it has to keep both its plain name and its plain bytes,
    // and must not appear in the key file.
    writeText(dir_ / "assets/Android/other.ab", "not the launcher's");
    fs::path apk = dir_ / "masked.apk";
    ASSERT_EQ(runPack({"package", apk.string(), (dir_ / "assets").string(), "--id", "com.qelt.demo", "--name",
                       "Demo", "--xor-key", key})
                  .status,
              0);
    auto archive = PackageArchive::open(apk);
    ASSERT_NE(archive, nullptr);
    EXPECT_EQ(archive->maskKey(), key);
    const Bytes keyBytes = Masking::ParseXorKey(key);

    auto keyFile = archive->read("assets/firstkey.txt");
    ASSERT_TRUE(keyFile.has_value());
    // The key file is itself masked with the same key, so it must be unmasked before its lines can
    // be split. SimpleXor changes the bytes in place.
    Masking::SimpleXor(*keyFile, keyBytes);
    std::map<std::string, std::string> map;
    std::istringstream lines(toText(*keyFile));
    // Each line is the plain name, a tab, and the name used in the package. A line without a tab
    // ends the test, since substr with npos + 1 would give a wrong entry instead of failing.
    for (std::string line; std::getline(lines, line);) {
        std::size_t tab = line.find('\t');
        ASSERT_NE(tab, std::string::npos) << line;
        map[line.substr(0, tab)] = line.substr(tab + 1);
    }
    // Equal sizes, together with the lookup of each name below, mean that the key file lists these
    // six files and nothing else.
    ASSERT_EQ(map.size(), files.size()) << toText(*keyFile);
    for (const auto& [name, content] : files) {
        SCOPED_TRACE(name);
        bool platform = name.starts_with("Android/");
        // The key file leaves out the platform folder, and "Android/" is 8 characters long.
        // Android/firstui/firstloadingview.ab is thus listed as firstui/firstloadingview.ab, while
        // its renamed entry is still stored below assets/Android/.
        std::string mapped = platform ? name.substr(8) : name;
        // Checked before the map[mapped] below, which would silently insert an empty name for a
        // missing key.
        ASSERT_TRUE(map.count(mapped));
        EXPECT_FALSE(archive->exists("assets/" + name)) << "the plain name is gone";
        auto stored = archive->read("assets/" + std::string(platform ? "Android/" : "") + map[mapped]);
        ASSERT_TRUE(stored.has_value());
        if (content.second) {
            // The stored bytes must differ before unmasking; without this a package that skipped
            // the masking of one file could be misread only as a garbled text further down.
            EXPECT_NE(toText(*stored), content.first);
            Masking::SimpleXor(*stored, keyBytes);
        }
        EXPECT_EQ(toText(*stored), content.first);
    }
    auto other = archive->read("assets/Android/other.ab");
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(toText(*other), "not the launcher's");

    // The same input gives the same package, and an unmasked package names no key.
    fs::path again = dir_ / "again.apk";
    ASSERT_EQ(runPack({"package", again.string(), (dir_ / "assets").string(), "--id", "com.qelt.demo",
                       "--name", "Demo", "--xor-key", key})
                  .status,
              0);
    EXPECT_EQ(PackageArchive::open(again)->entries(), archive->entries());
    // Written over the masked again.apk, so the empty key also shows that nothing of the earlier
    // package survives.
    ASSERT_EQ(
        runPack({"package", again.string(), (dir_ / "assets").string(), "--id", "a", "--name", "b"}).status,
        0);
    EXPECT_EQ(PackageArchive::open(again)->maskKey(), "");
}

TEST_F(QeltPackTest, XorMaskedBundleLoadsAfterUnmaskingWithTheKey) {
    writeText(dir_ / "font/notes.txt", "glyphs");
    fs::path bundle = dir_ / "gamefont.ab";
    ASSERT_EQ(runPack({"bundle", bundle.string(), (dir_ / "font").string(), "--xor-key", "200017"}).status,
              0);
    Bytes bytes = readBytes(bundle);
    EXPECT_EQ(AssetBundle::loadFromMemory(bytes), nullptr);
    // Unlike --mask, --xor-key covers the bundle with a key the caller chooses, so the reader
    // needs the same key text. Applying SimpleXor once more with that key restores the original
    // bytes.
    Masking::SimpleXor(bytes, Masking::ParseXorKey("200017"));
    auto loaded = AssetBundle::loadFromMemory(bytes);
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->loadAsset<TextAsset>("notes")->text(), "glyphs");
}

TEST_F(QeltPackTest, CrcPrintsTheTextForm) {
    writeText(dir_ / "digits.txt", "123456789");
    writeText(dir_ / "empty.txt", "");
    // cbf43926 is the well-known CRC-32 check value for the digits 1 to 9, printed in lower-case
    // hex. The second case expects a single 0, so short values are not padded to eight digits.
    EXPECT_EQ(runPack({"crc", (dir_ / "digits.txt").string()}).out, "cbf43926\n");
    EXPECT_EQ(runPack({"crc", (dir_ / "empty.txt").string()}).out, "0\n");
}

TEST_F(QeltPackTest, XorWithAKeyTextIsItsOwnInverse) {
    writeText(dir_ / "gameDefine.txt", "isShowLog=QWPN\n");
    fs::path masked = dir_ / "gameDefine.dat";
    ASSERT_EQ(runPack({"xor", (dir_ / "gameDefine.txt").string(), "--key", "0121800", "-o", masked.string()})
                  .status,
              0);
    Bytes bytes = readBytes(masked);
    EXPECT_NE(toText(bytes), "isShowLog=QWPN\n");
    // The tool applied the key once and the library applies it a second time, so both must derive
    // the same bytes from the key text for the line to come back.
    Masking::SimpleXor(bytes, Masking::ParseXorKey("0121800"));
    EXPECT_EQ(toText(bytes), "isShowLog=QWPN\n");
}

TEST_F(QeltPackTest, BadInputFailsWithoutWriting) {
    writeText(dir_ / "short.ab", "abc");
    writeText(dir_ / "file.txt", "x");
    writeText(dir_ / "assets/version.txt", "1.0.0");
    writeText(dir_ / "keyed/firstkey.txt", "version.txt\tv.dat\n");
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Status 2 marks a command line that is wrong in itself: no command, an unknown command or
    // option, a missing argument, or --mask combined with --xor-key. Status 1 marks a well-formed
    // command whose input cannot be used, such as a missing path, a three-byte bundle or a key
    // text like 999 or 12x.
    const Case cases[] = {
        {{}, 2},
        {{"frobnicate"}, 2},
        {{"crc"}, 2},
        {{"xor", (dir_ / "file.txt").string()}, 2},
        {{"bundle", (dir_ / "x.ab").string(), (dir_ / "file.txt").string(), "--zip"}, 2},
        {{"unmask", (dir_ / "short.ab").string()}, 1},
        {{"xor", (dir_ / "file.txt").string(), "--key", "999"}, 1},
        {{"crc", (dir_ / "missing").string()}, 1},
        {{"bundle", (dir_ / "x.ab").string(), (dir_ / "nowhere").string()}, 1},
        {{"package", (dir_ / "x.apk").string(), (dir_ / "nowhere").string(), "--id", "a", "--name", "b"}, 1},
        {{"package", (dir_ / "x.apk").string(), (dir_ / "assets").string(), "--id", "a", "--name", "b",
          "--xor-key", "12x"},
         1},
        // A masked package writes its own key file.
        {{"package", (dir_ / "x.apk").string(), (dir_ / "keyed").string(), "--id", "a", "--name", "b",
          "--xor-key", "012"},
         1},
        {{"bundle", (dir_ / "x.ab").string(), (dir_ / "assets").string(), "--mask", "--xor-key", "012"}, 2},
    };
    for (const Case& c : cases) {
        // The arguments joined into one line tell which case failed, as the loop goes on after a
        // mismatch.
        std::string joined;
        for (const auto& arg : c.args) joined += arg + " ";
        EXPECT_EQ(runPack(c.args).status, c.status) << joined;
    }
    // Failing commands must leave their input files as they were, which matters because a command
    // such as mask writes over its input when no -o is given.
    EXPECT_EQ(toText(readBytes(dir_ / "short.ab")), "abc");
    EXPECT_EQ(toText(readBytes(dir_ / "file.txt")), "x");
    EXPECT_FALSE(fs::exists(dir_ / "x.ab"));
    EXPECT_FALSE(fs::exists(dir_ / "x.apk"));
}

TEST_F(QeltPackTest, BankCommandBuildsASoundBankFromAFolder) {
    Bytes click = test::sineWav(0.05);
    fs::create_directories(dir_ / "sounds");
    // Written through write() with an explicit size, because the sound is binary and may contain
    // zero bytes.
    std::ofstream(dir_ / "sounds/click.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(click.data()), std::streamsize(click.size()));
    writeText(dir_ / "sounds/events.txt",
              "bus bus:/ui volume=0.5\nevent event:/click sounds=click.wav bus=bus:/ui\n");
    fs::path out = dir_ / "Ui.bank";
    test::PackResult result = runPack({"bank", out.string(), (dir_ / "sounds").string()});
    ASSERT_EQ(result.status, 0);
    EXPECT_NE(result.out.find("1 events, 1 sounds"), std::string::npos) << result.out;
    std::string error;
    auto bank = SoundBank::parse(readBytes(out), &error);
    ASSERT_TRUE(bank) << error;
    // The bank takes its name from the output file, Ui.bank without its extension.
    EXPECT_EQ(bank->name, "Ui");
    ASSERT_NE(bank->findEvent("event:/click"), nullptr);
    EXPECT_EQ(bank->findEvent("event:/click")->bus, "bus:/ui");
    // The sound is stored byte for byte under its file name, with no conversion on the way.
    EXPECT_EQ(bank->sounds.at("click.wav"), click);

    // A sound that is missing, not a sound, or outside the folder fails without writing a bank.
    for (const char* events : {"event event:/a sounds=none.wav", "event event:/a sounds=events.txt",
                               "event event:/a sounds=../x.wav", "event event:/a loop=perhaps"}) {
        writeText(dir_ / "bad.txt", events);
        fs::path badOut = dir_ / "Bad.bank";
        // --events reads the description from another place than the sound folder, so the good
        // events.txt stays untouched and can serve as the file that exists but is not a sound.
        EXPECT_EQ(runPack({"bank", badOut.string(), (dir_ / "sounds").string(), "--events",
                           (dir_ / "bad.txt").string()})
                      .status,
                  1)
            << events;
        EXPECT_FALSE(fs::exists(badOut)) << events;
    }
}

}  // namespace
}  // namespace qelt
