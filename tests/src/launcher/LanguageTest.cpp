/*
 * Exercises how the launcher picks its language and puts texts into it. A language code comes from
 * the command line, the stored setting or the system language, and ends up in
 * LauncherSettings::CurrLang. FirstLang holds the launcher's own messages, while LangUtil holds a
 * dictionary that translates Lua source, prefab texts and dropdown options and swaps pictures by
 * name. These classes keep their state in statics shared by the whole process, so the tests put
 * values back when they finish. The prefab tests at the end need a running engine and an assets
 * folder, and there Init has to run after the files are written and before HandlerPrefab.
 */
#include <gtest/gtest.h>
#include <unistd.h>
#include <string>

#include "engine/io/SettingsStore.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/launcher/FirstLang.h"
#include "src/launcher/LangUtil.h"
#include "src/launcher/LauncherHost.h"
#include "src/launcher/LauncherLanguage.h"
#include "src/launcher/LauncherSettings.h"

namespace qelt {
namespace {

// Clear comes first because Load changes just the fields its lines name, so a value from earlier
// would otherwise remain.
TEST(FirstLangTest, LanguageFileLines) {
    FirstLang::Clear();
    FirstLang::Load(
        "FIRST_MSG_15=提示\r\n"
        "FIRST_MSG_17=a=b\n"         // one "=" inside the value stays
        "FIRST_MSG_18=x==y\n"        // "==" inside a value becomes one "="
        "FIRST_MSG_1\n"              // no "=": ignored
        "FIRST_MSG_2 =spaced key\n"  // nothing is trimmed, so this key matches no text
        "FIRST_MSG_4= kept spaces \n"
        "UNKNOWN_KEY=whatever\n"
        "\n"
        "FIRST_MSG_30=first\n"
        "FIRST_MSG_30=second\n");  // a later line overwrites
    EXPECT_EQ(FirstLang::FIRST_MSG_15, "提示");
    EXPECT_EQ(FirstLang::FIRST_MSG_17, "a=b");
    EXPECT_EQ(FirstLang::FIRST_MSG_18, "x=y");
    EXPECT_EQ(FirstLang::FIRST_MSG_1, "");
    EXPECT_EQ(FirstLang::FIRST_MSG_2, "");
    EXPECT_EQ(FirstLang::FIRST_MSG_4, " kept spaces ");
    EXPECT_EQ(FirstLang::FIRST_MSG_30, "second");

    // Loading an empty text wipes nothing: FIRST_MSG_15 still has the value of the first Load.
    FirstLang::Load("");
    EXPECT_EQ(FirstLang::FIRST_MSG_15, "提示");
    // Find wants the whole name: FIRST_MSG_3 gives null although FIRST_MSG_30 exists. A hit
    // returns the address of the static field itself, not of a copy.
    EXPECT_EQ(FirstLang::Find("FIRST_MSG_3"), nullptr);
    EXPECT_EQ(FirstLang::Find("FIRST_MSG_34"), &FirstLang::FIRST_MSG_34);
    FirstLang::Clear();
}

TEST(FirstUtilLanguageTest, CheckLangAcceptsOnlyItsCodes) {
    // Codes outside the accepted set become "en". The match is case-sensitive, so "CN" is refused
    // while "cn" passes. "kr" and "tw" are refused here although SetPcLang can choose both.
    const std::pair<std::string, std::string> cases[] = {
        {"th", "th"}, {"vn", "vn"}, {"cn", "cn"}, {"de", "de"}, {"id", "id"}, {"fr", "fr"}, {"pt", "pt"},
        {"es", "es"}, {"tr", "tr"}, {"kr", "en"}, {"tw", "en"}, {"", "en"},   {"CN", "en"},
    };
    for (const auto& [stored, chosen] : cases) {
        // CheckLang reports through CurrLang. The last case leaves it at "en", the value the other
        // tests go back to.
        LauncherLanguage::CheckLang(stored);
        EXPECT_EQ(LauncherSettings::CurrLang, chosen) << stored;
    }
}

// Puts back the three statics these tests change, so that the order of tests does not matter. The
// command line and the stored code are not among them; a test that sets those cleans up itself.
class SystemLanguageTest : public ::testing::Test {
protected:
    void TearDown() override {
        DiagnosticsSettings::DefaultLang = "cn";
        LauncherSettings::CurrLang = "en";
        LauncherHost::SystemLanguageOverride.reset();
    }
};

// DefaultLang selects which system languages are recognised, and the rest give "en". For example
// "th" is kept under "en" but becomes "en" under "us", while "fr" behaves the other way round. The
// system code "vi" turns into the launcher's code "vn".
TEST_F(SystemLanguageTest, SetLangMapsBySystemLanguageAndFamily) {
    struct Case {
        std::string defaultLang, system, expected;
    };
    const Case cases[] = {
        {"en", "zh", "cn"}, {"en", "id", "id"}, {"en", "th", "th"}, {"en", "vi", "vn"}, {"en", "fr", "en"},
        {"us", "zh", "cn"}, {"us", "fr", "fr"}, {"us", "de", "de"}, {"us", "pt", "pt"}, {"us", "es", "es"},
        {"us", "tr", "tr"}, {"us", "th", "en"}, {"us", "", "en"},   {"cn", "zh", "en"}, {"cn", "th", "en"},
    };
    for (const Case& c : cases) {
        DiagnosticsSettings::DefaultLang = c.defaultLang;
        LauncherHost::SystemLanguageOverride = c.system;
        LauncherLanguage::SetLang();
        EXPECT_EQ(LauncherSettings::CurrLang, c.expected) << c.defaultLang << "/" << c.system;
    }
}

TEST_F(SystemLanguageTest, SetPcLangReadsTheSecondArgument) {
    struct Case {
        std::string argument, expected;
    };
    // The language is read from the JSON in front of the "}&" separator and mapped to a launcher
    // code: "zh_cn" to "cn", "zh_tw" to "tw", "ko" to "kr". In the last case the first "}&" comes
    // right after a lone quote, so what precedes it is not readable JSON either.
    const Case cases[] = {
        {R"({"language":"zh_cn","x":"1"}&more)", "cn"},
        {R"({"language":"zh_tw"}&z=1)", "tw"},
        {R"({"language":"ko"}&)", "kr"},
        {R"({"language":"vn"}&)", "vn"},
        {R"({"language":"vn"})", "cn"},  // no separator: the closing text is doubled and unreadable
        {R"({"language":""}&)", "cn"},   // empty: chosen from the system language
        {R"(not json at all)", "cn"},    // unreadable: treated as no language
        {R"("}&"}&)", "cn"},
    };
    // With "us" and "zh" the system language yields "cn", which is why the cases without a usable
    // language expect "cn".
    DiagnosticsSettings::DefaultLang = "us";
    LauncherHost::SystemLanguageOverride = "zh";
    for (const Case& c : cases) {
        LauncherHost::CommandLine = std::vector<std::string>{"qelt-client", c.argument};
        // Starting each round from "en", a value no case expects, keeps a result left by the
        // previous round from passing as a new one.
        LauncherSettings::CurrLang = "en";
        LauncherLanguage::SetPcLang();
        EXPECT_EQ(LauncherSettings::CurrLang, c.expected) << c.argument;
        // A choice made from the argument is stored as well, so a later start without an argument
        // finds it.
        EXPECT_EQ(SettingsStore::current().getString(LauncherSettings::LangKey), c.expected);
    }
    // TearDown does not reset the command line, so it is done here.
    LauncherHost::CommandLine.reset();
}

// Without a second argument the stored code is used, after passing through CheckLang. If none is
// stored, the system language decides.
TEST_F(SystemLanguageTest, SetPcLangWithoutArgumentUsesTheStoredCode) {
    LauncherHost::CommandLine = std::vector<std::string>{"qelt-client"};
    SettingsStore& store = SettingsStore::current();

    store.setString(LauncherSettings::LangKey, "kr");  // a stored code CheckLang does not accept
    LauncherLanguage::SetPcLang();
    EXPECT_EQ(LauncherSettings::CurrLang, "en");
    EXPECT_EQ(store.getString(LauncherSettings::LangKey), "kr");  // nothing is stored on this path

    // With the key gone the choice is made as in SetLang: "en" with "th" gives "th". Unlike the
    // path above, this one stores its result.
    store.deleteKey(LauncherSettings::LangKey);
    DiagnosticsSettings::DefaultLang = "en";
    LauncherHost::SystemLanguageOverride = "th";
    LauncherLanguage::SetPcLang();
    EXPECT_EQ(LauncherSettings::CurrLang, "th");
    EXPECT_EQ(store.getString(LauncherSettings::LangKey), "th");
    LauncherHost::CommandLine.reset();
    // Removes the "th" just stored, so that later tests do not start from it.
    store.deleteKey(LauncherSettings::LangKey);
}

// The path gets a language folder when IsMultLang is on and the language is not "cn".
TEST(FirstUtilLanguageTest, FirstLangPath) {
    LauncherSettings::IsMultLang = false;
    LauncherSettings::CurrLang = "th";
    EXPECT_EQ(LauncherLanguage::GetFirstLangPath(), "FirstLang.txt");
    LauncherSettings::IsMultLang = true;
    EXPECT_EQ(LauncherLanguage::GetFirstLangPath(), "Langs/th/FirstLang.txt");
    // "cn" uses the file at the top level even with IsMultLang on.
    LauncherSettings::CurrLang = "cn";
    EXPECT_EQ(LauncherLanguage::GetFirstLangPath(), "FirstLang.txt");
    LauncherSettings::IsMultLang = false;
    LauncherSettings::CurrLang = "en";

    // The file name becomes a key of CurrLangDic with the value 1.
    LauncherLanguage::SetCurrLangFile("lua_first.ab");
    EXPECT_EQ(LauncherSettings::CurrLangDic.at("lua_first.ab"), 1);
    LauncherSettings::CurrLangDic.clear();
}

// The translation is the last field of a line, or the one before it when the last is empty.
TEST(LangUtilTest, DictionaryFields) {
    auto dictionary = LangUtil::ParseDictionary(
        "你好\thello\n"
        "三段\tmiddle\tlast\n"
        "尾空\tkept\t\n"                 // last field empty: the one before it
        "单独\n"                         // one field: empty translation
        "换行\\n键\tline\\nbreak  \r\n"  // \n in both; value loses trailing space
        "\tno key\n"
        "你好\tagain\n");
    // The first line for a key wins: the later "again" does not replace "hello".
    EXPECT_EQ(dictionary.at("你好"), "hello");
    EXPECT_EQ(dictionary.at("三段"), "last");
    EXPECT_EQ(dictionary.at("尾空"), "kept");
    EXPECT_EQ(dictionary.at("单独"), "");
    // The input holds a backslash and an n as two characters; after parsing, key and value both
    // contain a real line break.
    EXPECT_EQ(dictionary.at("换行\n键"), "line\nbreak");
    // Seven lines leave five entries, because the line with an empty key is dropped and the
    // repeated key adds nothing.
    EXPECT_EQ(dictionary.size(), 5u);
}

// Fills the dictionary directly instead of through Init, so no files or engine are needed. The arr
// cache is emptied too, since it answers before the dictionary and would carry replacements from
// one test into the next.
class HandlerLuaTest : public ::testing::Test {
protected:
    void SetUp() override {
        LangUtil::_tranlateMap = LangUtil::ParseDictionary(
            "确定\tOK\n"
            "你好，世界\tHello, world\n"
            "两行\\n文字\tTwo\\nlines\n"
            "空格\tSpace\n");
        LangUtil::arr.clear();
    }
    void TearDown() override {
        LangUtil::_tranlateMap.clear();
        LangUtil::arr.clear();
    }
};

// Only the content of a quoted literal is exchanged; the quote marks and the code around it stay
// as they were. A literal whose content has no translation is left unchanged.
TEST_F(HandlerLuaTest, ReplacesTranslatableLiterals) {
    struct Case {
        std::string source, expected;
    };
    // In the escaped-quote case the first literal's content is 确定 followed by \", which is no key,
    // so just the second literal changes. In the last case the unclosed quote must not pair with
    // the one on the next line, or the second 确定 would fall outside a literal and stay
    // untranslated.
    const Case cases[] = {
        {R"(local a = "确定")", R"(local a = "OK")"},
        {R"(local a = '确定')", R"(local a = 'OK')"},
        {R"(t = "你好,世界")", R"(t = "Hello, world")"},   // the plain comma finds the full-width key
        {R"(t = "两行\n文字")", R"(t = "Two\nlines")"},    // \n kept as the two characters
        {R"(t = " 空格 ")", R"(t = "Space")"},             // found after trimming
        {R"(t = "未知")", R"(t = "未知")"},                // not in the dictionary
        {R"(t = "plain")", R"(t = "plain")"},              // no CJK character
        {R"(Log.Debug("确定"))", R"(Log.Debug("确定"))"},  // a "Log." earlier on the line
        {"Log.Debug(x)\nb = \"确定\"", "Log.Debug(x)\nb = \"OK\""},  // the rule ends with the line
        {R"(a = "确定" Log.x("确定"))", R"(a = "OK" Log.x("确定"))"},
        {R"(a = "确定\"" .. "确定")", R"(a = "确定\"" .. "OK")"},  // an escaped quote does not close
        {R"(a = "确定' .. '确定")", R"(a = "确定' .. '确定")"},    // one double-quoted literal holds both
        {R"(a = '"' .. "确定")", R"(a = '"' .. "OK")"},            // quotes pair with their own kind
        {R"(a = "" .. "确定")", R"(a = "" .. "OK")"},
        {"a = \"确定\nb = \"确定\"", "a = \"确定\nb = \"OK\""},  // a literal never spans lines
    };
    for (const Case& c : cases) EXPECT_EQ(LangUtil::HandlerLuaText(c.source), c.expected) << c.source;
}

TEST_F(HandlerLuaTest, CachesReplacementsByContent) {
    EXPECT_EQ(LangUtil::HandlerLuaText(R"(x = "确定")"), R"(x = "OK")");
    EXPECT_EQ(LangUtil::arr.at("确定"), "OK");
    // With the dictionary empty, the next calls can succeed only through arr. Its key is the
    // content without quote marks, so a single-quoted literal finds what a double-quoted one
    // stored.
    LangUtil::_tranlateMap.clear();
    EXPECT_EQ(LangUtil::HandlerLuaText(R"(y = '确定')"), R"(y = 'OK')");
    EXPECT_EQ(toText(LangUtil::HandlerLua(R"(y = '确定')")), R"(y = 'OK')");
}

// The result points to the translation, or is null when neither the text nor its form with the
// full-width comma is a key.
TEST_F(HandlerLuaTest, TextLookupTriesTheFullWidthComma) {
    ASSERT_NE(LangUtil::LookUpText("你好,世界"), nullptr);
    EXPECT_EQ(*LangUtil::LookUpText("你好,世界"), "Hello, world");
    EXPECT_EQ(LangUtil::LookUpText("不在"), nullptr);
}

}  // namespace
}  // namespace qelt

#include <filesystem>
#include <fstream>

#include "engine/assets/Texture2D.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Sprite.h"
#include "engine/ui/Text.h"
#include "tests/support/TestEngine.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;

// Gives each test its own assets folder, named by process id so that parallel runs do not share
// it, and points the engine's streaming assets path there. The replacePic folder always exists, so
// Init turns picture replacement on in these tests.
class HandlerPrefabTest : public ::testing::Test, public testing::TestEngine {
protected:
    void SetUp() override {
        assets_ = fs::path(::testing::TempDir()) / ("langutil_assets_" + std::to_string(::getpid()));
        // Removes what an aborted run with the same process id may have left.
        fs::remove_all(assets_);
        fs::create_directories(assets_ / "replacePic");
        engine->application().setStreamingAssetsPath(assets_.string());
        LangUtil::IsHandler = false;
        LangUtil::IsHandlerPic = false;
    }
    void TearDown() override {
        LangUtil::IsHandler = false;
        LangUtil::IsHandlerPic = false;
        LangUtil::_tranlateMap.clear();
        LangUtil::arr.clear();
        fs::remove_all(assets_);
    }

    // Folders are not created here, so the parent of the relative path must exist. The temporary
    // stream closes at the end of the statement, which makes the file complete before Init reads
    // it.
    void writeAsset(const std::string& relative, const Bytes& bytes) {
        std::ofstream(assets_ / relative, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    fs::path assets_;
};

// The two switches are independent: dict.dict turns on IsHandler, the replacePic folder turns on
// IsHandlerPic. Calling Init again picks up a dictionary added since.
TEST_F(HandlerPrefabTest, InitFindsTheDictionaryAndPictureFolder) {
    LangUtil::Init();
    EXPECT_FALSE(LangUtil::IsHandler);
    EXPECT_TRUE(LangUtil::IsHandlerPic);
    writeAsset("dict.dict", toBytes("确定\tOK\n"));
    LangUtil::Init();
    EXPECT_TRUE(LangUtil::IsHandler);
    EXPECT_EQ(LangUtil::_tranlateMap.at("确定"), "OK");
}

// One pass over the root covers texts, images and raw images, including those under inactive
// children.
TEST_F(HandlerPrefabTest, TranslatesTextsAndReplacesPictures) {
    writeAsset("dict.dict", toBytes("你好，世界\tHello, world\n确定\tOK\n空\t\n"));
    Texture2D replacement(8, 4, "btn");
    writeAsset("replacePic/btn.png", replacement.encodeToPNG());
    Texture2D rawReplacement(2, 2, "bg");
    writeAsset("replacePic/bg.png", rawReplacement.encodeToPNG());
    LangUtil::Init();

    GameObject* root = GameObject::createWithRectTransform("Panel");
    GameObject* hidden = GameObject::createWithRectTransform("Hidden", root->transform());
    hidden->setActive(false);
    Text* greeting = root->addComponent<Text>();
    greeting->setText("你好,\r世界");  // carriage return removed, plain comma found as full-width
    Text* inactive = hidden->addComponent<Text>();
    inactive->setText("确定");
    Text* empty = GameObject::createWithRectTransform("E", root->transform())->addComponent<Text>();
    empty->setText("空");  // an empty translation leaves the text
    Text* latin = GameObject::createWithRectTransform("L", root->transform())->addComponent<Text>();
    latin->setText("OK,fine");

    Image* image = GameObject::createWithRectTransform("Button", root->transform())->addComponent<Image>();
    // The texture is named "atlas" and the sprite "btn", so a match on btn.png shows that an Image
    // is looked up by its sprite's name.
    auto oldTexture = std::make_shared<Texture2D>(1, 1, "atlas");
    auto oldSprite = Sprite::create(oldTexture, Rect(0, 0, 1, 1));
    oldSprite->setName("btn");
    image->setSprite(oldSprite);
    RawImage* raw = GameObject::createWithRectTransform("Bg", root->transform())->addComponent<RawImage>();
    raw->setTexture(std::make_shared<Texture2D>(1, 1, "bg"));

    LangUtil::HandlerPrefab(root);

    EXPECT_EQ(greeting->text(), "Hello, world");
    EXPECT_EQ(inactive->text(), "OK");
    EXPECT_EQ(empty->text(), "空");
    // The full-width comma serves the lookup only; a text that is not found keeps its plain comma.
    EXPECT_EQ(latin->text(), "OK,fine");
    ASSERT_NE(image->sprite(), oldSprite);
    EXPECT_EQ(image->sprite()->name(), "btn");
    EXPECT_EQ(image->sprite()->texture()->width(), 8);
    // The element takes the size of the new picture, 8 by 4, and not that of the old 1 by 1
    // sprite.
    EXPECT_EQ(image->rectTransform()->sizeDelta(), Vector2(8, 4));
    // A RawImage has no sprite, so its texture's name selects bg.png, and the new texture carries
    // the same name.
    EXPECT_EQ(raw->texture()->width(), 2);
    EXPECT_EQ(raw->texture()->name(), "bg");
}

// Options lose carriage returns like other texts, but a plain comma is not tried as a full-width
// one: 困难,极限 stays, while the exact key 困难，极限 becomes "Hard, extreme".
TEST_F(HandlerPrefabTest, TranslatesDropdownOptionsWithoutTheCommaVariant) {
    writeAsset("dict.dict", toBytes("简单\tEasy\n困难，极限\tHard, extreme\n空\t\n"));
    LangUtil::Init();
    GameObject* root = GameObject::createWithRectTransform("Panel");
    GameObject* hidden = GameObject::createWithRectTransform("Hidden", root->transform());
    hidden->setActive(false);
    Text* caption = GameObject::createWithRectTransform("Label", hidden->transform())->addComponent<Text>();
    auto* dropdown = hidden->addComponent<Dropdown>();
    dropdown->setCaptionText(caption);
    dropdown->addOptions(std::vector<std::string>{"简\r单", "困难,极限", "困难，极限", "空", "Normal"});

    LangUtil::HandlerPrefab(root);

    std::vector<std::string> texts;
    for (const auto& o : dropdown->options) texts.push_back(o.text);
    EXPECT_EQ(texts, (std::vector<std::string>{"Easy", "困难,极限", "Hard, extreme", "空", "Normal"}));
    EXPECT_EQ(caption->text(), "Easy") << "the caption shows the translated choice";
}

}  // namespace
}  // namespace qelt
