/*
 * Writes packages into a temporary folder and reads them back through PackageArchive, checking
 * content, entry names and damaged files. Good packages come from PackageWriter; one with an entry
 * name the writer would refuse is made directly with libzip. Opening and reading are checked
 * separately, since a package can open well and still have one entry that cannot be read.
 */
#include "engine/io/PackageArchive.h"
#include "engine/io/PackageWriter.h"

#include "tests/engine/io/TestFiles.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace qelt {
namespace {

using test::TempFolder;

class PackageArchiveTest : public ::testing::Test {
protected:
    // Uses EXPECT and not ASSERT because ASSERT needs a function that returns void. A failed write
    // is therefore recorded, but the path is still returned.
    std::filesystem::path writePackage() {
        test::writeFile(temp / "assets/gameDefine.txt", std::string("id=pc_qelt_in\n"));
        // The second argument is a seed: the same size and seed give the same bytes, so tests can
        // rebuild the expected content without keeping a copy.
        test::writeFile(temp / "assets/Android/lib/ttffont/gamefont.ab", test::randomBytes(5000, 1));
        test::writeFile(temp / "assets/Langs/cn/FirstLang.txt", std::string("FIRST_MSG_1=网络异常，请重试"));
        PackageWriter writer("com.qelt.demo", "Qelt Demo");
        std::string error;
        EXPECT_TRUE(writer.addAssetsFolder(temp / "assets", &error)) << error;
        auto path = temp / "demo.apk";
        EXPECT_TRUE(writer.write(path, &error)) << error;
        return path;
    }

    // googletest builds a new fixture for each test, so every test starts with its own folder.
    TempFolder temp;
};

TEST_F(PackageArchiveTest, WrittenPackageReadsBackWithManifestAndEntries) {
    auto path = writePackage();
    std::string error;
    auto package = PackageArchive::open(path, &error);
    ASSERT_TRUE(package) << error;
    EXPECT_EQ(package->packageId(), "com.qelt.demo");
    EXPECT_EQ(package->productName(), "Qelt Demo");
    // The manifest comes first, then the assets in byte order, where capitals sort before small
    // letters: Android, Langs, gameDefine.
    EXPECT_EQ(package->entries(),
              (std::vector<std::string>{"manifest.json", "assets/Android/lib/ttffont/gamefont.ab",
                                        "assets/Langs/cn/FirstLang.txt", "assets/gameDefine.txt"}));
    EXPECT_TRUE(package->exists("assets/gameDefine.txt"));
    EXPECT_FALSE(package->exists("assets/missing.txt"));
    EXPECT_EQ(toText(*package->read("assets/gameDefine.txt")), "id=pc_qelt_in\n");
    EXPECT_EQ(*package->read("assets/Android/lib/ttffont/gamefont.ab"), test::randomBytes(5000, 1));
    EXPECT_EQ(toText(*package->read("assets/Langs/cn/FirstLang.txt")), "FIRST_MSG_1=网络异常，请重试");
    EXPECT_FALSE(package->read("assets/missing.txt", &error));
    EXPECT_NE(error.find("assets/missing.txt"), std::string::npos);
}

TEST_F(PackageArchiveTest, EntryNamesThatLeaveTheArchiveAreRefused) {
    // Only a whole ".." segment makes a name unsafe, so "a..b/c" passes. Absolute paths, drive
    // letters, backslash forms of the same step and the empty name are refused too.
    struct Case {
        const char* name;
        bool safe;
    } cases[] = {
        {"assets/a.txt", true},        {"a/b/c", true},      {"a..b/c", true},       {"../a.txt", false},
        {"assets/../../a", false},     {"assets/..", false}, {"/etc/passwd", false}, {"assets\\..\\a", false},
        {"C:/Windows/win.ini", false}, {"", false},
    };
    for (const auto& c : cases) EXPECT_EQ(PackageArchive::isSafeEntryName(c.name), c.safe) << c.name;

    auto package = PackageArchive::open(writePackage());
    ASSERT_TRUE(package);
    std::string error;
    // This path would resolve to manifest.json, which does exist, so the text "refused" shows that
    // the name was rejected before any lookup.
    EXPECT_FALSE(package->read("assets/../manifest.json", &error));
    EXPECT_NE(error.find("refused"), std::string::npos);
    EXPECT_FALSE(PackageWriter("x", "y").addAsset("../outside.txt", {}));
}

TEST_F(PackageArchiveTest, HostileEntryInAnArchiveIsNeitherListedNorRead) {
    auto path = temp / "hostile.apk";
    int code = 0;
    zip_t* archive = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    ASSERT_TRUE(archive);
    // libzip keeps only the pointer and reads the bytes in zip_close, so the payload must live at
    // least that long.
    static const char payload[] = "evil";
    for (const char* name : {"../../evil.sh", "assets/fine.txt"})
        zip_file_add(archive, name, zip_source_buffer(archive, payload, 4, 0), 0);
    ASSERT_EQ(zip_close(archive), 0);

    auto package = PackageArchive::open(path);
    ASSERT_TRUE(package);
    // One bad name does not make the whole package fail; that entry is hidden and the others stay
    // usable.
    EXPECT_EQ(package->entries(), std::vector<std::string>{"assets/fine.txt"});
    EXPECT_FALSE(package->exists("../../evil.sh"));
    EXPECT_FALSE(package->read("../../evil.sh"));
    // A missing manifest is not an error when opening; the package id is just empty.
    EXPECT_TRUE(package->packageId().empty());  // no manifest
}

TEST_F(PackageArchiveTest, CorruptOrTruncatedArchivesFailWithText) {
    auto path = writePackage();
    Bytes good = test::readFile(path);
    auto damaged = temp / "damaged.apk";
    // The cuts cover an empty file, a few header bytes, half the file and the loss of only the
    // last byte.
    for (std::size_t keep : {std::size_t(0), std::size_t(10), good.size() / 2, good.size() - 1}) {
        test::writeFile(damaged, Bytes(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(keep)));
        std::string error;
        EXPECT_FALSE(PackageArchive::open(damaged, &error)) << keep;
        EXPECT_FALSE(error.empty()) << keep;
    }
    std::string error;
    EXPECT_FALSE(PackageArchive::open(temp / "absent.apk", &error));
    EXPECT_FALSE(error.empty());
}

TEST_F(PackageArchiveTest, DamagedEntryDataIsReportedNotReturned) {
    auto path = writePackage();
    Bytes bytes = test::readFile(path);
    // The font bundle is stored uncompressed: find its data and flip one byte in the middle.
    Bytes font = test::randomBytes(5000, 1);
    // The first 64 bytes are enough to find where the stored font data starts.
    auto at = std::search(bytes.begin(), bytes.end(), font.begin(), font.begin() + 64);
    ASSERT_NE(at, bytes.end());
    // Inverts one byte without changing any length, so the zip directory still matches and opening
    // succeeds. The stored checksum no longer fits the data, which is noticed when the entry is
    // read.
    at[2500] ^= 0xFF;
    test::writeFile(path, bytes);

    std::string error;
    auto package = PackageArchive::open(path, &error);
    ASSERT_TRUE(package) << error;
    EXPECT_FALSE(package->read("assets/Android/lib/ttffont/gamefont.ab", &error));
    EXPECT_NE(error.find("damaged"), std::string::npos) << error;
    // Damage in one entry does not affect reading the others.
    EXPECT_TRUE(package->read("assets/gameDefine.txt"));
}

}  // namespace
}  // namespace qelt
