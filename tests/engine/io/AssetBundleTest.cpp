/*
 * Builds asset bundles in memory or on disk and loads them back to check lookup, object lifetime
 * and the handling of bad data. Well-formed bundles come from AssetBundleWriter; ones with a wrong
 * index are assembled directly with libzip. Failures are expected as null results with a text,
 * given through an error argument while opening and through lastError() once a bundle is open.
 */
#include "engine/assets/Font.h"
#include "engine/assets/GameObjectTemplate.h"
#include "engine/assets/TextAsset.h"
#include "engine/assets/Texture2D.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/AssetBundleWriter.h"

#include "tests/engine/io/TestFiles.h"

#include <gtest/gtest.h>
#include <zip.h>

namespace qelt {
namespace {

// Sets two of the four pixels, with different colours and alpha, so swapped channels or flipped
// rows would show in a comparison.
std::shared_ptr<Texture2D> checker() {
    auto texture = std::make_shared<Texture2D>(2, 2);
    texture->setPixel(0, 0, {255, 0, 0, 255});
    texture->setPixel(1, 1, {0, 0, 255, 128});
    return texture;
}

// Holds five assets, although six are added, because "blob" is added twice: first as bytes, then
// as text.
Bytes sampleBundle() {
    AssetBundleWriter writer;
    writer.addText("First.FirstLua", "return { name = '首页' }");
    writer.addBytes("blob", Bytes{0, 1, 2, 255});
    writer.addTexture("bg_loading", *checker());
    writer.addFont("gamefont", Bytes{'t', 't', 'f'});
    writer.addTemplate("FirstLoadingView", R"({"name":"FirstLoadingView","children":[]})");
    writer.addText("blob", "replaced");  // same name again replaces
    return writer.writeToMemory();
}

// A zip in the bundle layout with the given index text and one data entry.
Bytes handMadeZip(const std::string& index) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* buffer = zip_source_buffer_create(nullptr, 0, 0, &error);
    zip_t* archive = zip_open_from_source(buffer, ZIP_TRUNCATE, &error);
    // Takes an extra reference, because closing the archive drops its own, and the buffer has to
    // survive to be read afterwards.
    zip_source_keep(buffer);
    // libzip does not copy this text and reads it only during zip_close, so index must stay alive
    // until then.
    zip_file_add(archive, "index.json", zip_source_buffer(archive, index.data(), index.size(), 0), 0);
    zip_file_add(archive, "assets/0", zip_source_buffer(archive, "hi", 2, 0), 0);
    // The archive is written into the buffer here; before this call there is nothing to read back.
    zip_close(archive);
    zip_source_open(buffer);
    // Seeking to the end and asking for the position gives the size, and the seek back to the
    // start lets the read begin at byte 0.
    zip_source_seek(buffer, 0, SEEK_END);
    Bytes out(static_cast<std::size_t>(zip_source_tell(buffer)));
    zip_source_seek(buffer, 0, SEEK_SET);
    zip_source_read(buffer, out.data(), out.size());
    zip_source_close(buffer);
    // Releases the reference kept above, which frees the buffer.
    zip_source_free(buffer);
    zip_error_fini(&error);
    return out;
}

TEST(AssetBundleTest, RoundTripKeepsEveryKindOfAsset) {
    std::string error;
    auto bundle = AssetBundle::loadFromMemory(sampleBundle(), &error);
    ASSERT_TRUE(bundle) << error;
    // The replaced "blob" keeps its second place and does not move to the end.
    EXPECT_EQ(bundle->assetNames(), (std::vector<std::string>{"First.FirstLua", "blob", "bg_loading",
                                                              "gamefont", "FirstLoadingView"}));

    auto lua = bundle->loadAsset<TextAsset>("First.FirstLua");
    ASSERT_TRUE(lua);
    EXPECT_EQ(lua->name(), "First.FirstLua");
    EXPECT_EQ(lua->text(), "return { name = '首页' }");
    EXPECT_EQ(bundle->loadAsset<TextAsset>("blob")->text(), "replaced");

    auto texture = bundle->loadAsset<Texture2D>("bg_loading");
    ASSERT_TRUE(texture) << bundle->lastError();
    EXPECT_EQ(texture->width(), 2);
    // Each checker() call builds a new texture, so this compares pixel content and not identity.
    EXPECT_EQ(texture->pixels(), checker()->pixels());

    EXPECT_EQ(bundle->loadAsset<Font>("gamefont")->bytes(), (Bytes{'t', 't', 'f'}));
    auto view = bundle->loadAsset<GameObjectTemplate>("FirstLoadingView");
    ASSERT_TRUE(view);
    EXPECT_NE(view->json().find("FirstLoadingView"), std::string::npos);
    EXPECT_EQ(bundle->kindOf("FirstLoadingView"), AssetKind::Template);
}

TEST(AssetBundleTest, LookupByNameTypeAndKind) {
    auto bundle = AssetBundle::loadFromMemory(sampleBundle());
    ASSERT_TRUE(bundle);
    auto first = bundle->loadAsset("First.FirstLua");
    EXPECT_EQ(bundle->loadAsset("first.firstlua"), first);  // name case is not significant
    EXPECT_EQ(bundle->loadAsset("First.FirstLua"), first);  // the same object while it lives
    // The name exists but belongs to a text, so asking for a texture gives null.
    EXPECT_FALSE(bundle->loadAsset<Texture2D>("First.FirstLua"));
    EXPECT_FALSE(bundle->loadAsset("nope"));
    EXPECT_NE(bundle->lastError().find("nope"), std::string::npos);

    auto texts = bundle->loadAllAssets<TextAsset>();
    // The second text is "blob", which counts as text since its replacement.
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0]->name(), "First.FirstLua");
    EXPECT_EQ(texts[1]->name(), "blob");
    EXPECT_EQ(bundle->loadAllAssets<Texture2D>().size(), 1u);
    EXPECT_EQ(bundle->loadAllAssets().size(), 5u);
}

TEST(AssetBundleTest, UnloadKeepsOrDestroysTakenObjects) {
    for (bool destroyObjects : {false, true}) {
        auto bundle = AssetBundle::loadFromMemory(sampleBundle());
        ASSERT_TRUE(bundle);
        auto lua = bundle->loadAsset<TextAsset>("First.FirstLua");
        // The shared pointer keeps the memory alive, while Ref reads as null once the object is
        // destroyed, so the two together tell destroyed from freed.
        Ref<TextAsset> ref(lua.get());
        Ref<AssetBundle> bundleRef(bundle.get());
        bundle->unload(destroyObjects);

        EXPECT_TRUE(bundle->isUnloaded());
        // The bundle itself counts as destroyed in both rounds; the flag only decides what happens
        // to the assets already taken from it.
        EXPECT_TRUE(bundleRef.isNull());
        EXPECT_FALSE(bundle->loadAsset("blob"));
        EXPECT_EQ(lua->isDestroyed(), destroyObjects);
        EXPECT_EQ(ref.isNull(), destroyObjects);
        if (!destroyObjects) {
            EXPECT_EQ(lua->text(), "return { name = '首页' }");
        }
    }
}

TEST(AssetBundleTest, CorruptOrTruncatedInputFailsCleanly) {
    Bytes good = sampleBundle();
    // The cases go from input that is no zip at all, through a zip whose index is wrong, to a good
    // index that names an entry the archive lacks.
    std::vector<std::pair<std::string, Bytes>> cases = {
        {"empty", {}},
        {"random", test::randomBytes(4096, 7)},
        {"not a bundle zip", handMadeZip("{}")},
        {"index not JSON", handMadeZip("{assets:")},
        {"newer format", handMadeZip(R"({"format":"qelt-bundle","version":99,"assets":[]})")},
        {"record without entry",
         handMadeZip(R"({"format":"qelt-bundle","version":1,"assets":[{"name":"a"}]})")},
        {"missing data",
         handMadeZip(
             R"({"format":"qelt-bundle","version":1,"assets":[{"name":"a","kind":"text","entry":"assets/9"}]})")},
    };
    // Cuts run from a single byte to all but the last one. Even that smallest loss must fail, as a
    // zip keeps its directory at the end of the file.
    for (std::size_t keep : {std::size_t(1), std::size_t(30), good.size() / 2, good.size() - 1})
        cases.emplace_back("truncated to " + std::to_string(keep), Bytes(good.begin(), good.begin() + keep));
    for (auto& [label, data] : cases) {
        std::string error;
        EXPECT_FALSE(AssetBundle::loadFromMemory(data, &error)) << label;
        EXPECT_FALSE(error.empty()) << label;
    }
    std::string error;
    EXPECT_FALSE(AssetBundle::loadFromFile("/nonexistent/bundle.ab", &error));
    EXPECT_FALSE(error.empty());

    // Both records point at the same data entry, so only the kind can explain why one of them is
    // dropped.
    auto ok = AssetBundle::loadFromMemory(handMadeZip(
        R"({"format":"qelt-bundle","version":1,"assets":[{"name":"a","kind":"text","entry":"assets/0"},{"name":"n","kind":"sound","entry":"assets/0"}]})"));
    ASSERT_TRUE(ok);  // a kind this reader does not know is skipped
    EXPECT_EQ(ok->assetNames(), std::vector<std::string>{"a"});
}

TEST(AssetBundleTest, DamagedAssetDataGivesNullAndText) {
    AssetBundleWriter writer;
    Bytes payload = test::randomBytes(3000, 3);
    writer.addPicture("picture", payload);  // pictures are stored uncompressed
    writer.addText("fine", "ok");
    Bytes data = writer.writeToMemory();
    // Finds the payload inside the bundle by its first 32 bytes, which works only because it is
    // stored as is.
    auto at = std::search(data.begin(), data.end(), payload.begin(), payload.begin() + 32);
    ASSERT_NE(at, data.end());
    // Changes one byte well inside the picture data and leaves the index alone, so the bundle
    // still opens and the fault appears only when that asset is loaded.
    at[1000] ^= 0x55;

    std::string error;
    auto bundle = AssetBundle::loadFromMemory(data, &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_FALSE(bundle->loadAsset("picture"));
    EXPECT_NE(bundle->lastError().find("picture"), std::string::npos);
    // Loading everything skips the unreadable asset and still returns the rest.
    auto all = bundle->loadAllAssets();
    ASSERT_EQ(all.size(), 1u);
    EXPECT_EQ(all[0]->name(), "fine");
}

TEST(AssetBundleTest, FileRoundTrip) {
    test::TempFolder temp;
    AssetBundleWriter writer;
    // Text number i is i characters long, so m0 covers the empty text and each asset has a
    // different size.
    for (int i = 0; i < 50; ++i) writer.addText("m" + std::to_string(i), std::string(i, 'x'));
    std::string error;
    ASSERT_TRUE(writer.writeToFile(temp / "lua_first.ab", &error)) << error;
    auto bundle = AssetBundle::loadFromFile(temp / "lua_first.ab", &error);
    ASSERT_TRUE(bundle) << error;
    EXPECT_EQ(bundle->name(), "lua_first.ab");
    auto texts = bundle->loadAllAssets<TextAsset>();
    ASSERT_EQ(texts.size(), 50u);
    EXPECT_EQ(texts[49]->text(), std::string(49, 'x'));
    // The writer reports failure for a folder that does not exist instead of creating it.
    EXPECT_FALSE(writer.writeToFile(temp / "no-such-folder" / "x.ab", &error));
}

}  // namespace
}  // namespace qelt
