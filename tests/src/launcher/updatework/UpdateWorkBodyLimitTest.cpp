#include "tests/src/launcher/updatework/UpdateWorkFixture.h"

#include "engine/assets/TextAsset.h"
#include "engine/io/WebRequest.h"
#include "src/content/CrcText.h"
#include "src/diagnostics/MsgType.h"
#include "src/luahost/MainLua.h"

namespace qelt::test {
namespace {

// A main content host that answers its files without end or with a length no client takes, beside a
// sound backup host: the launcher's retries and backup-host fallback carry the start-up through.
class HostileHostTest : public UpdateWorkFixture {
protected:
    void SetUp() override {
        UpdateWorkFixture::SetUp();
        server_.answerEndlessly("/cdnres/check.txt", &endlessSent_);
        server_.answerWithDeclaredLength("/cdnres/1.0.1/lua_first.ab", DeclaredLength);
        startContentHost();
    }

    std::vector<std::string> failureTexts(int code) {
        std::vector<std::string> texts;
        for (const SentRecord& record : recordsWith(code)) texts.push_back(record.text);
        return texts;
    }

    static constexpr std::uint64_t DeclaredLength = std::uint64_t{1} << 40;

    std::atomic<std::uint64_t> endlessSent_{0};
};

TEST_F(HostileHostTest, EndlessCheckDataAndAnOversizedFirstBundleFallBackToTheBackupHost) {
    writePackage(packageFiles(updateUrl_));
    Bytes served = luaFirstBundle("First.FirstLua", "return 'from the backup host'");
    std::string crc = CrcText::CRC32string(served);
    serve("/cdnres-bak/check.txt", "nothing for this package\n");
    serve("/cdnres/version.txt", "version=1.0.1\nfirstVersion=" + crc + "\n");
    serve("/cdnres-bak/1.0.1/lua_first.ab", toText(served));

    startLauncher();
    ASSERT_TRUE(runUntil([] { return MainLua::LuaDic.count("First.FirstLua") > 0; }, 20000));
    EXPECT_EQ(MainLua::LuaDic.at("First.FirstLua")->text(), "return 'from the backup host'");
    EXPECT_EQ(readText(data_ / "out/lua_first.ab"), toText(served));
    EXPECT_EQ(readText(data_ / "out/firstVersion.txt"), crc);

    // Both main-host answers of the check data stopped at the text limit, each a failure of its own.
    const std::uint64_t limit = WebRequest::defaultBodyLimit(WebBodyKind::Text);
    std::vector<std::string> mainHost = failureTexts(MsgType::MainHostKeyFile);
    ASSERT_EQ(mainHost.size(), 2u);
    for (const std::string& text : mainHost)
        EXPECT_NE(text.find("errorInfo:Body too large: more than " + std::to_string(limit) + " bytes\n"),
                  std::string::npos)
            << text;
    EXPECT_TRUE(failureTexts(MsgType::BakHostKeyFile).empty());
    // The host kept sending past the limit only by what the connection buffers held.
    EXPECT_LT(endlessSent_.load(), 2 * limit + (16u << 20));

    // The first bundle's declared length was refused twice on the main host; the backup host gave it.
    std::vector<std::string> bundle;
    for (const SentRecord& record : records())
        if (record.text.find("lua_first.ab download error:") != std::string::npos)
            bundle.push_back(record.text);
    ASSERT_EQ(bundle.size(), 2u);
    for (const std::string& text : bundle)
        EXPECT_NE(text.find("Body too large: " + std::to_string(DeclaredLength) +
                            " bytes declared, more than " + std::to_string(limit) + " bytes"),
                  std::string::npos)
            << text;
}

}  // namespace
}  // namespace qelt::test
