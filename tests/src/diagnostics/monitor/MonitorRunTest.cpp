/*
 * Tests what the monitor does with received code and settings on the main thread: run a chunk,
 * turn a source path into a module name for hot reload, or write a log line. Many cases call the
 * manager's functions directly with a client that has no server behind it. The others start the
 * server and reach it through the command-line tool or the python client, stepping frames
 * meanwhile so that queued code gets its turn. A reply starts with 03@ on success and with 00@ on
 * an error.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "src/diagnostics/monitor/WebSocketServer.h"
#include "tests/src/diagnostics/monitor/MonitorClients.h"
#include "tests/src/diagnostics/monitor/MonitorFixture.h"

using namespace qelt;
using namespace qelt::test;
using nlohmann::json;

namespace {

const std::string D = "@@@\n\r@@@";

class MonitorRunTest : public MonitorFixture {
protected:
    void SetUp() override {
        MonitorFixture::SetUp();
        // Chunks count themselves in runs, while hotReload only notes the module name, so a test
        // can tell a run from a reload.
        env_->doString("runs = 0\nfunction hotReload(m) reloaded = m end");
        // The weak pointer is empty, so nothing can be sent through this client; tests read the
        // reply from the return value instead.
        client_ = std::make_shared<ClientController>("local", std::weak_ptr<WebSocketServer>());
    }

    std::string run(const std::string& path, const std::string& code) {
        return LuaMonManager::LuaMonRunFun("change", path, code, client_);
    }
    // A global that is nil reads as <nil>, which is how a test sees that hotReload was not called.
    std::string global(const std::string& name) { return env_->get<std::string>(name).value_or("<nil>"); }

    ChildProcess& qeltMon(std::vector<std::string> args) {
        // Each child has its own heap object, so a reference returned earlier stays valid when the
        // vector grows.
        children_.push_back(std::make_unique<ChildProcess>(qeltMonArgs(mon_->port, std::move(args))));
        // Frames must go on while the tool waits, because the code it sends is run from a frame.
        children_.back()->runToEnd([this] { frame(); });
        return *children_.back();
    }

    std::shared_ptr<ClientController> client_;
    std::vector<std::unique_ptr<ChildProcess>> children_;
};

}  // namespace

// Each value is written with a space on both sides, so 1 and two give " 1  two ", and a trailing
// nil is kept. Names ending in @test.lua run in any letter case; other Lua files are answered with
// a bare 03@.
TEST_F(MonitorRunTest, TestFilesRunAndTheirValuesAreFormatted) {
    struct Case {
        const char* path;
        const char* code;
        const char* reply;
    } cases[] = {
        {"a@test.lua", "return 1, 'two'", "03@ 1  two "},
        {"a@test.lua", "runs = runs + 1", "03@"},
        {"a@test.lua", "return 2.5, true, nil", "03@ 2.5  true  nil "},
        {"dir\\Tool@TEST.LUA", "return 'caps'", "03@ caps "},
        {"dir/x.lua", "runs = runs + 100 return 1", "03@"},
    };
    for (const auto& c : cases) EXPECT_EQ(run(c.path, c.code), c.reply) << c.path << ": " << c.code;
    // Only the second case counts. If dir/x.lua had run as well, this would be 101.
    EXPECT_EQ(env_->get<int>("runs"), 1);
}

TEST_F(MonitorRunTest, ErrorsReplyWithTheirFullText) {
    std::string failed = run("e@test.lua", "local x = 1\nerror('boom')");
    EXPECT_EQ(failed.rfind("00@[string \"chunk\"]:2: boom\nstack traceback:", 0), 0u) << failed;
    std::string syntax = run("s@test.lua", "return +");
    EXPECT_EQ(syntax.rfind("00@[string \"chunk\"]:1:", 0), 0u) << syntax;
    // The path has 5 characters, fewer than the 9 of "@test.lua", and is answered with an error
    // instead of being passed over.
    std::string shortPath = run("a.lua", "return 1");
    EXPECT_EQ(shortPath.rfind("00@", 0), 0u) << shortPath;
    EXPECT_NE(shortPath.find("shorter than 9 characters"), std::string::npos);
}

TEST_F(MonitorRunTest, PrecompiledChunksAreRefused) {
    env_->doString("dumped = string.dump(function() runs = runs + 1 return 'ran' end)");
    std::string binary = global("dumped");
    // Makes sure the chunk really is bytecode, which starts with these four bytes; otherwise the
    // refusal below would prove nothing.
    ASSERT_EQ(binary.rfind("\x1bLua", 0), 0u);
    std::string reply = run("bin@test.lua", binary);
    EXPECT_EQ(reply.rfind("00@", 0), 0u) << reply;
    EXPECT_NE(reply.find("attempt to load a binary chunk"), std::string::npos) << reply;
    // The dumped function adds to runs, so 0 shows that it was refused before it ran.
    EXPECT_EQ(env_->get<int>("runs"), 0);
}

TEST_F(MonitorRunTest, HotLoadPathBecomesAModuleNameForHotReload) {
    const std::string root = LuaMonManager::SourceRoot();
    ASSERT_EQ(root, engine->application().dataPath() + "../../GameLua/");
    std::string backslashed = root + "UI/Login/LoginView.lua";
    for (auto& ch : backslashed)
        if (ch == '/') ch = '\\';
    // The source root and the ending are cut off and the separators become dots. Backslashes count
    // as separators, and the double slash in Battle//Unit.lua gives a single dot. The last name
    // has quotes and brackets that must reach hotReload as text and not be read as Lua.
    struct Case {
        std::string path;
        const char* module;
    } cases[] = {
        {root + "UI/Login/LoginView.lua", "UI.Login.LoginView"},
        {backslashed, "UI.Login.LoginView"},
        {root + "Battle//Unit.lua", "Battle.Unit"},
        {root + "it's')os.exit(('.lua", "it's')os.exit(('"},
    };
    client_->hotload = true;
    for (const auto& c : cases) {
        // The first two cases expect the same module, so without clearing it the second could pass
        // on the first one's result.
        env_->setNil("reloaded");
        EXPECT_EQ(run(c.path, "runs = runs + 1"), "03@") << c.path;
        EXPECT_EQ(global("reloaded"), c.module) << c.path;
    }
    // A test file under the source folder runs itself, not a reload.
    env_->setNil("reloaded");
    EXPECT_EQ(run(root + "Tools/Check@test.lua", "return 'direct'"), "03@ direct ");
    EXPECT_EQ(global("reloaded"), "<nil>");
    // Still 0: a hot reload passes on the module name and does not run the code that came with it.
    EXPECT_EQ(env_->get<int>("runs"), 0);
}

TEST_F(MonitorRunTest, SourceFileWithoutHotLoadRepliesAndRunsNothing) {
    // hotload is left as the client was created, unlike in the test above, so the same path leads
    // to neither a reload nor a run.
    EXPECT_EQ(run(LuaMonManager::SourceRoot() + "UI/Login/LoginView.lua", "runs = runs + 1"), "03@");
    EXPECT_EQ(global("reloaded"), "<nil>");
    EXPECT_EQ(env_->get<int>("runs"), 0);
}

TEST_F(MonitorRunTest, LogSettingWritesWhichTypesWereChosen) {
    const std::string head = "LuaMon：日志类型\u00A0->\u00A0";
    struct Case {
        const char* type;
        const char* content;
        const char* kinds;
    } cases[] = {
        {"--log", "01234", "全部"},    {"--log", "10", "错误、警告"}, {"--log", "02", "错误、信息"},
        {"--log", "21", "警告、信息"}, {"--log", "0", "错误"},        {"--log", "2", "信息"},
        {"--log", "1", "警告"},        {"--log", "39", nullptr},      {"--hotload", "012", nullptr},
    };
    // The kinds are named from the digits in the content, and all five digits together give one
    // word for everything. Content 39 names no known kind and --hotload is another setting, so
    // neither writes a line.
    for (const auto& c : cases) {
        clearConsole();
        LuaMonManager::LuaMonLogSetting(c.type, c.content);
        auto lines = consoleLines();
        if (c.kinds) {
            ASSERT_EQ(lines.size(), 1u) << c.content;
            EXPECT_EQ(lines[0].text, head + c.kinds);
        } else {
            EXPECT_TRUE(lines.empty()) << c.type << " " << c.content;
        }
    }
}

TEST_F(MonitorRunTest, EngineMessagesBecomeTypedLogLines) {
    std::vector<std::string> lines;
    LuaMon::LuaMonLogFun = [&](const std::string& type, const std::string& content) {
        lines.push_back(type + content);
    };
    // Exceptions are reported as errors and asserts as information. The stack is not part of the
    // line.
    struct Case {
        LogType type;
        const char* line;
    } cases[] = {{LogType::Error, "10@m"},
                 {LogType::Exception, "10@m"},
                 {LogType::Warning, "11@m"},
                 {LogType::Log, "12@m"},
                 {LogType::Assert, "12@m"}};
    for (const auto& c : cases) {
        lines.clear();
        LuaMonManager::ProcessExceptionReport("m", "stack", c.type);
        EXPECT_EQ(lines, std::vector<std::string>{c.line});
    }
    // Without a log function the report must simply be dropped; getting past the call is the whole
    // check.
    LuaMon::LuaMonLogFun.reset();
    LuaMonManager::ProcessExceptionReport("m", "", LogType::Error);
}

TEST_F(MonitorRunTest, InitConfiguresTheComponentOnce) {
    EXPECT_EQ(mon_->projectName, LuaMonManager::GameTitle);
    EXPECT_EQ(mon_->key, "mutrefa");
    EXPECT_TRUE(mon_->isEnable);
    EXPECT_FALSE(mon_->isCacheLog);
    // The host already has its component, so a second Init must keep it and not add another.
    LuaMonManager::Init(host_, *env_);
    EXPECT_EQ(host_->getComponents<LuaMon>().size(), 1u);
    EXPECT_EQ(LuaMonManager::luamon.get(), mon_);
}

TEST_F(MonitorRunTest, QeltMonRunsSnippetsAndFilesAndPrintsTheReplies) {
    startServer();
    ChildProcess& ok = qeltMon({"exec", "return 1 + 1, 'x'"});
    EXPECT_EQ(ok.exitCode(), 0) << ok.err();
    // The tool prints the reply without its delimiter and ends it with a line break.
    EXPECT_EQ(ok.out(), "03@ 2  x \n");

    ChildProcess& bad = qeltMon({"exec", "error('bad thing')"});
    // Exit code 1 marks code that was delivered but failed, as opposed to 2 and 3 in other tests,
    // where nothing was run.
    EXPECT_EQ(bad.exitCode(), 1) << bad.err();
    EXPECT_EQ(bad.out().rfind("00@[string \"chunk\"]:1: bad thing", 0), 0u) << bad.out();

    std::filesystem::path file = dir_ / "probe.lua";
    std::ofstream(file) << "runs = runs + 1\nreturn 'from file', runs";
    ChildProcess& ran = qeltMon({"--chunk", "7", "run", file.string()});
    EXPECT_EQ(ran.exitCode(), 0) << ran.err();
    EXPECT_EQ(ran.out(), "03@ from file  1 \n");
}

TEST_F(MonitorRunTest, QeltMonPushesAModuleForHotReload) {
    startServer();
    std::filesystem::create_directories(dir_ / "GameLua" / "UI");
    std::filesystem::path file = dir_ / "GameLua" / "UI" / "Bag.lua";
    std::ofstream(file) << "return {}";
    // The path below --src is carried over to --root: UI/Bag.lua under the local GameLua becomes
    // UI/Bag.lua under the source root, which the monitor then turns into UI.Bag.
    ChildProcess& push = qeltMon(
        {"--root", LuaMonManager::SourceRoot(), "--src", (dir_ / "GameLua").string(), "push", file.string()});
    EXPECT_EQ(push.exitCode(), 0) << push.err();
    EXPECT_EQ(push.out(), "03@\n");
    EXPECT_EQ(global("reloaded"), "UI.Bag");

    std::ofstream(dir_ / "outside.lua") << "return 1";
    ChildProcess& outside =
        qeltMon({"--root", LuaMonManager::SourceRoot(), "--src", (dir_ / "GameLua" / "UI").string(), "push",
                 (dir_ / "outside.lua").string()});
    // A file that does not lie under --src has no place under the root, so the tool stops with its
    // own exit code.
    EXPECT_EQ(outside.exitCode(), 2);
    EXPECT_NE(outside.err().find("is not inside"), std::string::npos) << outside.err();
}

TEST_F(MonitorRunTest, QeltMonLogWithoutTypesFollowsEverything) {
    startServer();
    ChildProcess follower(qeltMonArgs(mon_->port, {"log"}));
    // The line that announces the chosen types is itself information, so with everything selected
    // it comes back to the follower.
    const std::string line = "12@LuaMon：日志类型\u00A0->\u00A0全部";
    EXPECT_TRUE(follower.runUntil(
        [this] { frame(); }, [&](const std::string& out) { return out.find(line) != std::string::npos; }))
        << follower.out() << follower.err();
    // Following the log has no end of its own, so the test stops the tool.
    follower.terminate();
    EXPECT_TRUE(consoleHas("LuaMon：日志类型\u00A0->\u00A0全部"));
}

TEST_F(MonitorRunTest, CapitalisedTestFileRunsOverTheNetwork) {
    startServer();
    ChildProcess client(
        pythonArgs(mon_->port, std::string("mutrefa"),
                   json::array({sendStep("c", "sendFile", "Tools\\Check@TEST.LUA", "return 'caps'"),
                                expectStep("03@")})));
    client.runToEnd([this] { frame(); });
    // The reply is the one run() would return, followed by the delimiter that is added when it is
    // sent.
    EXPECT_EQ(withoutFlowControl(parsePython(client).received), std::vector<std::string>{"03@ caps " + D});
}

TEST_F(MonitorRunTest, ScriptsReachTheMonitorThroughTheManager) {
    // The port is compared inside Lua, so the expected reply stays the same whichever port was
    // free.
    EXPECT_EQ(run("s@test.lua", "return LuaMonManager.luamon.key, LuaMonManager.luamon.port == " +
                                    std::to_string(mon_->port)),
              "03@ mutrefa  true ");
    EXPECT_EQ(
        run("s@test.lua", "LuaMonManager.luamon.isStealth = true return LuaMon.delimiter == '@@@\\n\\r@@@'"),
        "03@ true ");
    EXPECT_TRUE(mon_->isStealth);
    EXPECT_EQ(run("s@test.lua", "LuaMonManager.StartWebServer()"), "03@");
    // The call from Lua returns before the server is up; frames go on until the start-up thread
    // has finished and the server exists.
    ASSERT_TRUE(frameUntil([&] { return !mon_->serverStartRunning() && mon_->ws() != nullptr; }));
}
