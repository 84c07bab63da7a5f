/*
 * Gives each test its own temporary directory and start values for the static state of the host,
 * and starts a host from a script text. The statics outlive a test, so they are reset both before
 * and after it.
 */
#include "tests/src/luahost/HostFixture.h"

#include <unistd.h>

#include "engine/assets/TextAsset.h"
#include "src/diagnostics/monitor/LuaMon.h"
#include "src/diagnostics/monitor/LuaMonManager.h"
#include "src/luahost/CommonVar.h"
#include "src/luahost/MiniGameBehaviour.h"
#include "src/net/ClientCmd.h"
#include "src/net/ProtoLayer.h"
#include "src/ui/UIHostHooks.h"

namespace qelt::test {

namespace {

void resetProcessState() {
    CommonVar::IsQuitApp = false;
    MainLua::LuaDic.clear();
    MainLua::UIClickSound = nullptr;
    MiniGameBehaviour::ResetState();
    MiniGameBehaviour::lastGCTime = 0.0f;
    ProtoLayer::Listener = {};
    ClientCmd::SendClientCmd = nullptr;
    UIHostHooks::IsQuitApp = nullptr;
    LuaMon::LuaMonLogFun.reset();
    LuaMon::LuaMonRunFun = nullptr;
    LuaMonManager::luamon.reset();
    LuaMonManager::_luaEnv = nullptr;
}

}  // namespace

void HostFixture::SetUp() {
    // The counter separates tests within a process, the process id separates runs side by side.
    static int counter = 0;
    dir = std::filesystem::temp_directory_path() /
          ("qelt-luahost-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir);
    resetProcessState();
    engine->application().setPersistentDataPath((dir / "persistent").string());
    engine->application().setStreamingAssetsPath((dir / "StreamingAssets").string());
}

void HostFixture::TearDown() {
    // The engine stops first, so whatever its shutdown changes in the statics is undone by the
    // reset.
    stopEngine();
    resetProcessState();
    // With an error code, a failed cleanup does not throw.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

void HostFixture::script(const std::string& module, std::string_view text) {
    MainLua::LuaDic[module] = std::make_shared<TextAsset>(module, Bytes(text.begin(), text.end()));
}

MainLua* HostFixture::startHost(std::string_view firstLua) {
    // Must come before addComponent, which already runs the first script.
    script("First.FirstLua", firstLua);
    return GameObject::create("Launcher")->addComponent<MainLua>();
}

int HostFixture::exceptions() const {
    return logCount(LogType::Exception, "");
}

}  // namespace qelt::test
