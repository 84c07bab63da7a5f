#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "lua/LuaError.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/Log.h"
#include "src/launcher/LauncherLog.h"
#include "src/luahost/MainLua.h"
#include "tests/src/luahost/HostFixture.h"

namespace qelt::test {
namespace {

using ScriptFormatTest = HostFixture;

// Scripts format log lines from inside their coroutines, with as many arguments as they like, and a
// format that does not fit is written as it is instead of raising into the script.
TEST_F(ScriptFormatTest, LogLinesTakeAnyNumberOfArgumentsAndNeverRaise) {
    DiagnosticsSettings::IsShowLog = true;
    // Linked as the client links them: both classes are in use before the scripts start.
    Log::Debug("start");
    LauncherLog::WriteLog("start");
    startHost(R"(
        local co
        local function body()
            Log.Debug("{0:F2}|{1:0.00}|{2,5}|{3,-4}|{4:X}|{5:N0}|{6}|{7}|{8}|{9:D3}|{10:P0}|{11:#,##0.0}",
                      3.14159, 2.5, 'ab', 7, 255, 1234567, true, nil, 'x', 10, 0.25, 9876.54)
            coroutine.yield()
            Log.Debug("{0:F2} and {1}", 1.5)
            Log.Debug("{0:F2", 1.5)
            Log.Debug("{0:Q}", 1.5)
            Log.Debug("{0:D2}", 1.5)
            Log.Debug("plain {braces}")
            Log.Debug(12.5)
            FirstUtil.WriteLog("{0}-{1}-{2}-{3}-{4}-{5:0.0}", 1, 2, 3, 4, 5, 6)
            FirstUtil.WriteLog("{bad}", 1)
            finished = true
        end
        function Update()
            co = co or coroutine.wrap(body)
            if not finished then co() end
        end
    )");
    frames(3);
    ASSERT_TRUE(env().get<bool>("finished"));
    EXPECT_EQ(exceptions(), 0);
    EXPECT_EQ(logCount(LogType::Log, "\t#3.14|2.50|   ab|7   |FF|1,234,567|True||x|010|25 %|9,876.5"), 1);
    EXPECT_EQ(logCount(LogType::Log, "\t#{0:F2} and {1}"), 1);
    EXPECT_EQ(logCount(LogType::Log, "\t#{0:F2"), 2);  // also the prefix of the line above
    EXPECT_EQ(logCount(LogType::Log, "\t#{0:Q}"), 1);
    EXPECT_EQ(logCount(LogType::Log, "\t#{0:D2}"), 1);
    EXPECT_EQ(logCount(LogType::Log, "\t#plain {braces}"), 1);
    EXPECT_EQ(logCount(LogType::Log, "\t#12.5"), 1);
    EXPECT_EQ(logCount(LogType::Log, "1-2-3-4-5-6.0"), 1);
    EXPECT_EQ(logCount(LogType::Log, "{bad}"), 1);
}

// A module that is not in the script dictionary is never looked for in the working directory, as a
// Lua file or as a native library.
TEST_F(ScriptFormatTest, RequireNeverLoadsFromTheWorkingDirectory) {
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    std::ofstream(dir / "Planted.lua") << "planted = true os.execute('touch ran-planted') return {}";
    std::ofstream(dir / "Native.so") << "not a library";
    std::filesystem::create_directories(dir / "Game");
    std::ofstream(dir / "Game" / "Planted.lua") << "planted = true return {}";

    startHost(R"(
        searchPath, searchCPath, loadlib = package.path, package.cpath, package.loadlib
        searcherCount = #package.searchers
        okLua, errLua = pcall(require, 'Planted')
        okNested, errNested = pcall(require, 'Game.Planted')
        okNative, errNative = pcall(require, 'Native')
    )");
    std::filesystem::current_path(cwd);

    EXPECT_EQ(env().get<std::string>("searchPath"), "");
    EXPECT_EQ(env().get<std::string>("searchCPath"), "");
    EXPECT_TRUE(env().evaluate<bool>("return loadlib == nil"));
    EXPECT_EQ(env().get<int>("searcherCount"), 2);  // the preload table and the script dictionary
    for (const char* name : {"okLua", "okNested", "okNative"})
        EXPECT_EQ(env().get<bool>(name), false) << name;
    EXPECT_TRUE(env().evaluate<bool>("return planted == nil"));
    EXPECT_FALSE(std::filesystem::exists(dir / "ran-planted"));
    // A plain failed lookup: no file name was ever tried.
    EXPECT_EQ(env().evaluate<std::string>("return errLua").find("Planted.lua"), std::string::npos);
    EXPECT_EQ(env().evaluate<std::string>("return errNative").find(".so"), std::string::npos);

    // The dictionary still serves modules, also ones added after start.
    script("Game.Late", "return 'late'");
    EXPECT_EQ(env().evaluate<std::string>("return require 'Game.Late'"), "late");
}

}  // namespace
}  // namespace qelt::test
