/*
 * Tests how log lines reach a client. A line starts with its type, such as 10@ for an error, 11@
 * for a warning or 12@ for information, and the mode a client has set decides which types it gets.
 * The clients are child processes on loopback, and a test holds frames back until their modes are
 * set, so that no line is sent too early. The cache file, its path and the Base64 decoder are
 * covered as well.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "tests/src/diagnostics/monitor/MonitorClients.h"
#include "tests/src/diagnostics/monitor/MonitorFixture.h"

using namespace qelt;
using namespace qelt::test;
using nlohmann::json;

namespace {

const std::string D = "@@@\n\r@@@";

bool saw(const std::string& out, const std::string& what) {
    return out.find(what) != std::string::npos;
}

std::string readAll(const std::filesystem::path& path) {
    // Binary mode keeps the line feed and carriage return of the delimiter byte for byte.
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

class MonitorLogTest : public MonitorFixture {
protected:
    Console& console() { return engine->console(); }
};

}  // namespace

// A line of type 1x passes when the mode contains the digit x: 11@ passes mode 12 but not mode 0.
// System lines, --@, pass even an empty mode, while 03@ fails although mode 01234 contains a 3.
TEST(LuaMonFilter, PassesLinesByTypeAndMode) {
    struct Case {
        const char* type;
        const char* mode;
        bool passes;
    } cases[] = {
        {"--@", "", true},       {"10@", "", false},  {"12@", "", false},  {"10@", "0", true},
        {"11@", "0", false},     {"11@", "12", true}, {"12@", "12", true}, {"12@", "01234", true},
        {"03@", "01234", false}, {"--@", "9", true},  {"10@", "9", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LuaMon::PassesFilter(c.type, c.mode), c.passes)
            << c.type << " with mode '" << c.mode << "'";
}

// Lines of the first 8 seconds wait for the first client and then pass through its filter;
// later lines with nobody connected are lost.
TEST_F(MonitorLogTest, StartUpLinesWaitForTheFirstClientAndPassItsFilter) {
    startServer();
    console().log("early info");
    console().warning("early warn");
    console().error("early error");
    // The text already ends with the delimiter and the log function adds its own, so the client
    // receives it twice.
    LuaMon::LuaMonLogFun.get()("--@", "system" + D);
    // 7.9 seconds is just inside the 8-second window; the next 0.2 seconds make it 8.1 and close
    // it.
    clock->advance(7.9);
    console().error("still early");
    clock->advance(0.2);
    console().error("too late");

    ChildProcess client(
        pythonArgs(mon_->port, std::string("mutrefa"),
                   json::array({sendStep("s", "setting", "", "--log=0"), expectStep("10@trigger")})));
    // No frame runs until the client has set its filter, so the cache is still whole then.
    ASSERT_TRUE(client.runUntil([] {}, [](const std::string& out) { return saw(out, "90@"); }))
        << client.err();
    // The client's plan ends with this line. It must come after the cached ones, which shows that
    // the cache is sent first.
    console().error("trigger");
    client.runToEnd([this] { frame(); });
    PythonRun run = parsePython(client);
    // Mode 0 admits errors and system lines, so the early information and warning are missing
    // here.
    EXPECT_EQ(withoutFlowControl(run.received),
              (std::vector<std::string>{"10@early error" + D, "--@system" + D + D, "10@still early" + D,
                                        "10@trigger" + D}));
    EXPECT_TRUE(LuaMon::logCache.empty());
}

TEST_F(MonitorLogTest, ForwardsEngineMessagesToEachClientByItsMode) {
    startServer();
    ChildProcess errors(
        pythonArgs(mon_->port, std::string("mutrefa"),
                   json::array({sendStep("s", "setting", "", "--log=0"), expectStep("10@last")})));
    ChildProcess warnings(
        pythonArgs(mon_->port, std::string("mutrefa"),
                   json::array({sendStep("s", "setting", "", "--log=12"), expectStep("11@last")})));
    ChildProcess silent(
        pythonArgs(mon_->port, std::string("mutrefa"),
                   json::array({sendStep("s", "setting", "", "--log=9"), expectStep("--@last")})));
    // The 90@ reply answers the setting step. Waiting for it in all three clients makes sure that
    // no line is logged before the modes are in place.
    for (ChildProcess* c : {&errors, &warnings, &silent})
        ASSERT_TRUE(c->runUntil([] {}, [](const std::string& out) { return saw(out, "90@"); })) << c->err();
    console().log("an info");
    console().warning("a warning");
    console().error("an error");
    engine->console().exception(std::runtime_error("boom"));
    // Each client waits for a last line its own mode admits: 10@ for mode 0, 11@ for mode 12, and
    // --@ for mode 9, which lets no console type through.
    console().error("last");
    console().warning("last");
    LuaMon::LuaMonLogFun.get()("--@", "last" + D);
    // Changing the log types makes the monitor write console lines of its own, which may be
    // forwarded too. They contain its name and are left out of the comparison.
    auto onlyOurs = [](const std::vector<std::string>& messages) {
        std::vector<std::string> out;
        for (const auto& m : withoutFlowControl(messages))
            if (m.find("LuaMon") == std::string::npos) out.push_back(m);
        return out;
    };
    errors.runToEnd([this] { frame(); });
    warnings.runToEnd([this] { frame(); });
    silent.runToEnd([this] { frame(); });
    EXPECT_EQ(onlyOurs(parsePython(errors).received),
              (std::vector<std::string>{"10@an error" + D, "10@runtime_error: boom" + D, "10@last" + D}));
    EXPECT_EQ(onlyOurs(parsePython(warnings).received),
              (std::vector<std::string>{"12@an info" + D, "11@a warning" + D, "11@last" + D}));
    EXPECT_EQ(onlyOurs(parsePython(silent).received), (std::vector<std::string>{"--@last" + D + D}));
}

TEST_F(MonitorLogTest, CacheFileIsSentEntryByEntryThroughTheFilter) {
    startServer();
    mon_->isCacheLog = true;
    console().log("info one");
    console().warning("warn one");
    console().warning("warn two");
    // No frame has run since the lines were logged, so they are written to the file at once. The
    // filter plays no part yet: the information line is there as well.
    EXPECT_EQ(readAll(mon_->cacheLogPath), "12@info one" + D + "11@warn one" + D + "11@warn two" + D);

    ChildProcess client(pythonArgs(mon_->port, std::string("mutrefa"),
                                   json::array({sendStep("s", "setting", "", "--log=1"),
                                                expectStep("11@warn two"), expectStep("--@")})));
    ASSERT_TRUE(client.runUntil([] {}, [](const std::string& out) { return saw(out, "90@"); }))
        << client.err();
    LuaMon::ShowCacheLog();
    // Without the file, the second call sends a --@ line saying that no log file was found. It
    // passes mode 1 and completes the client's plan.
    std::filesystem::remove(mon_->cacheLogPath);
    LuaMon::ShowCacheLog();
    client.runToEnd([this] { frame(); });
    std::vector<std::string> received;
    for (const auto& m : withoutFlowControl(parsePython(client).received))
        if (m.find("LuaMon") == std::string::npos) received.push_back(m);
    EXPECT_EQ(received,
              (std::vector<std::string>{"11@warn one" + D, "11@warn two" + D, "--@找不到日志文件" + D}));
}

TEST_F(MonitorLogTest, StartWritesTheCacheFileHeaderWhenCaching) {
    std::filesystem::create_directories(engine->application().dataPath());
    std::ofstream(LuaMon::GetLogPath()) << "old content";
    // The fixture's own monitor has already had its first frame, so a second component is needed
    // to watch a start with caching on.
    auto* mon = GameObject::create("Second")->addComponent<LuaMon>();
    mon->isEnable = true;
    mon->key = "k";
    mon->isCacheLog = true;
    frame();
    EXPECT_EQ(mon->cacheLogPath, engine->application().dataPath() + "/LuaMon.log");
    std::string text = readAll(mon->cacheLogPath);
    std::string stamp = "日志记录时间：";
    ASSERT_EQ(text.rfind("--@" + stamp, 0), 0u) << text;
    // The header is two lines with the same stamp text, first as --@ and then as 12@. The second
    // begins right after the first delimiter, and the 3 below is the length of its 12@.
    std::size_t second = text.find(D) + D.size();
    EXPECT_EQ(text.compare(second, 3 + stamp.size(), "12@" + stamp), 0) << text;
    // The last delimiter must be the end of the file, with nothing after it.
    EXPECT_EQ(text.size() - text.rfind(D), D.size());
    EXPECT_EQ(text.find("old content"), std::string::npos);
}

TEST(LuaMonText, DecodesBase64) {
    EXPECT_EQ(LuaMon::decodeBase64("aHR0cDovLzEyNy4wLjAuMTo4MC9wcm9iZQ=="), "http://127.0.0.1:80/probe");
    EXPECT_EQ(LuaMon::decodeBase64("5pel5b+X"), "日志");
    EXPECT_EQ(LuaMon::decodeBase64(""), "");
    // Three characters are not a whole group of four; the next case has the right length but a
    // character outside the alphabet.
    EXPECT_THROW(LuaMon::decodeBase64("abc"), std::invalid_argument);
    EXPECT_THROW(LuaMon::decodeBase64("ab!d"), std::invalid_argument);
}

TEST_F(MonitorLogTest, LogFileLivesInTheFolderOfItsPlatform) {
    auto& app = engine->application();
    struct Case {
        RuntimePlatform platform;
        bool persistent;
    } cases[] = {{RuntimePlatform::Android, true},
                 {RuntimePlatform::IPhonePlayer, true},
                 {RuntimePlatform::WindowsPlayer, true},
                 {RuntimePlatform::LinuxPlayer, false},
                 {RuntimePlatform::WindowsEditor, false}};
    // All cases share one application object, so the path must follow the current platform and not
    // be remembered from the first call.
    for (const auto& c : cases) {
        app.setPlatform(c.platform);
        EXPECT_EQ(LuaMon::GetLogPath(),
                  (c.persistent ? app.persistentDataPath() : app.dataPath()) + "/LuaMon.log");
    }
}
