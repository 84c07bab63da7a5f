/*
 * Follows the Lua host from its start out of the script dictionary, through frames, messages and
 * low-memory warnings, to its single quit call and destruction. Tests hand a first script to
 * startHost, which runs it at once, then advance frames or raise engine events and read the
 * results back from Lua globals. The rules they pin down concern timing: frame and quit handlers
 * are fetched right after the first script, message and low-memory listeners when first needed.
 * Further tests cover the access scripts have to the host and how their errors are logged.
 */
#include <gtest/gtest.h>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "src/diagnostics/monitor/LuaMon.h"
#include "src/luahost/CommonVar.h"
#include "src/luahost/MainLua.h"
#include "src/net/ClientCmd.h"
#include "src/net/ProtoLayer.h"
#include "src/ui/UIHostHooks.h"
#include "tests/src/luahost/HostFixture.h"

namespace qelt::test {
namespace {

using MainLuaTest = HostFixture;

constexpr std::string_view kRecorder = R"(
    calls = {}
    function note(text) calls[#calls + 1] = text end
)";

TEST_F(MainLuaTest, StartsFromTheDictionaryAndForwardsEngineEvents) {
    // The chunk's body runs on `require`, so `util` appears in the list before any frame does.
    script("Game.Util", "note('util') return {}");
    MainLua* host = startHost(std::string(kRecorder) + R"(
        require 'Game.Util'
        function Update(t, r, d) note('update') time, realtime, delta = t, r, d end
        function LateUpdate() note('late') end
        function OnApplicationPause(paused) note('pause ' .. tostring(paused)) end
        function AndroidCallBack(param) note('android ' .. param) end
    )");
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(MainLua::Instance(), host);
    EXPECT_TRUE(MainLua::LuaDic.empty());  // each script leaves the dictionary once loaded
    EXPECT_NE(host->getComponent<LuaMon>(), nullptr);

    // At half speed the two clocks drift apart, so swapping the first two arguments of Update
    // would be noticed below.
    engine->time().setTimeScale(0.5);  // game time and real time part ways
    frames(2, 0.25);
    engine->application().setPaused(true);
    engine->application().setPaused(false);
    host->AndroidCallBack("login:ok");
    EXPECT_EQ(env().evaluate<std::string>("return table.concat(calls, '|')"),
              "util|update|late|update|late|pause true|pause false|android login:ok");
    const Time& time = engine->time();
    EXPECT_GT(time.time(), 0.0);
    EXPECT_NE(time.time(), time.realtimeSinceStartup());
    // The globals hold the arguments of the last Update. Both sides are compared as float, since a
    // double would differ in its last digits.
    EXPECT_EQ(env().get<float>("time"), static_cast<float>(time.time()));
    EXPECT_EQ(env().get<float>("realtime"), static_cast<float>(time.realtimeSinceStartup()));
    EXPECT_EQ(env().get<float>("delta"), static_cast<float>(time.deltaTime()));
    EXPECT_EQ(exceptions(), 0);
}

TEST_F(MainLuaTest, HandlersAreFetchedOnceAfterTheFirstScript) {
    startHost(std::string(kRecorder) + R"(
        function defineLater()
            function Update() note('update') end
            function OnApplicationQuit() note('quit') end
        end
    )");
    // Both handlers exist as globals from here on, but the host looked for them before this and
    // found none. Neither the three frames nor the quit may call them.
    env().doString("defineLater()");
    frames(3);
    engine->application().quit();
    frame();
    EXPECT_EQ(env().evaluate<int>("return #calls"), 0);
}

TEST_F(MainLuaTest, TicksOnEveryHundredthFrame) {
    MainLua* host = startHost("-- defines no Update");
    // The returned function handle is discarded at once, which queues its Lua reference for
    // release instead of freeing it on the spot.
    auto dropReference = [&] { (void)host->GetEnv()->function("print"); };
    // The second round shows that the count starts again after a tick instead of ticking on each
    // later frame.
    for (int cycle = 0; cycle < 2; ++cycle) {
        dropReference();
        frames(99);
        // At least one rather than exactly one, as other references may be waiting too.
        EXPECT_GE(host->GetEnv()->pendingReleases(), 1u) << "cycle " << cycle << ", frame 99";
        frame();
        EXPECT_EQ(host->GetEnv()->pendingReleases(), 0u) << "cycle " << cycle << ", frame 100";
    }
}

TEST_F(MainLuaTest, LoaderServesEachEntryOnce) {
    // `...` holds the module name that `require` passes to the chunk; `loads` counts how often the
    // body runs.
    script("Game.Counter", "loads = (loads or 0) + 1 return {name = ...}");
    startHost(R"(
        local a = require 'Game.Counter'
        local b = require 'Game.Counter'
        sameModule = a == b and a.name == 'Game.Counter'
    )");
    EXPECT_EQ(env().get<int>("loads"), 1);
    EXPECT_EQ(env().get<bool>("sameModule"), true);
    EXPECT_TRUE(MainLua::LuaDic.empty());
    // Makes Lua forget the module, so `require` has to ask the loader again. The dictionary entry
    // was used up by the first load, hence the error.
    env().doString("package.loaded['Game.Counter'] = nil");
    EXPECT_THROW(env().doString("require 'Game.Counter'"), lua::LuaError);
    EXPECT_THROW(env().doString("require 'Game.Missing'"), lua::LuaError);

    std::string name = "Game.Late";
    script(name, "return 1");
    EXPECT_EQ(MainLua::Instance()->LuaLoader(name), "return 1");
    // The name is passed as a variable so the test can see that the loader leaves it unchanged.
    EXPECT_EQ(name, "Game.Late");
    EXPECT_EQ(MainLua::Instance()->LuaLoader(name), std::nullopt);
}

TEST_F(MainLuaTest, MessageListenersAreFetchedLazily) {
    MainLua* host = startHost(kRecorder);
    // The zero in the middle would cut the text short if it were treated as a C string, and 255
    // would turn negative as a signed byte. The script checks both through the length 3 and the
    // third byte.
    const std::vector<std::uint8_t> frameBody{7, 0, 255};
    // Delivered through the protocol layer's seam, as received frames are.
    auto deliver = [&](bool all, std::uint8_t socket) {
        const FrameCallback& listener =
            all ? ProtoLayer::Listener.ListenerAllToc : ProtoLayer::Listener.ListenerToc;
        // A failed assertion here leaves only the lambda, not the test.
        ASSERT_TRUE(listener);
        listener(frameBody, socket);
    };
    // No listener is defined yet, so these two frames are dropped; the final check shows that this
    // logs nothing.
    deliver(false, 1);
    deliver(true, 2);
    env().doString(R"(
        function ListenerToc(bytes, socket) note('toc ' .. #bytes .. ' ' .. bytes:byte(3) .. ' ' .. socket) end
        function ListenerAllToc(bytes, socket) note('all ' .. bytes:byte(1) .. ' ' .. socket) end
    )");
    deliver(false, 3);
    deliver(true, 4);
    // Once found, the listener is kept: redefining the global does not rebind it.
    env().doString("function ListenerToc() note('redefined') end");
    // 255 is the largest socket number the parameter can hold and must reach the script unchanged.
    host->ListenerToc(frameBody, 255);
    EXPECT_EQ(env().evaluate<std::string>("return table.concat(calls, '|')"),
              "toc 3 255 3|all 7 4|toc 3 255 255");
    EXPECT_EQ(logCount(LogType::Error, "") + exceptions(), 0);
}

TEST_F(MainLuaTest, LowMemoryListenerFollowsItsSubscription) {
    MainLua* host = startHost(kRecorder);
    Application& app = engine->application();
    host->ChangeLowMemoryListener(true);
    app.raiseLowMemory();  // no handler yet: dropped
    // Defined after the subscription and after a dropped warning, yet the next warning finds it.
    // Of the three warnings only this middle one is counted.
    env().doString("function LowMemoryWarning() note('low') end");
    app.raiseLowMemory();
    host->ChangeLowMemoryListener(false);
    app.raiseLowMemory();
    EXPECT_EQ(env().evaluate<int>("return #calls"), 1);
}

struct QuitCase {
    const char* name;
    // True sends an application quit before the host is destroyed; false leaves destruction as the
    // only trigger for the handler.
    bool quitFirst;
    const char* handler;
    // Exceptions expected in the log by the end of the case.
    int errors;
};

class QuitTest : public HostFixture, public ::testing::WithParamInterface<QuitCase> {
protected:
    // The counting function captures nothing, so the count has to be static. That also keeps it
    // readable once the host is gone.
    static inline int quitCalls_ = 0;
};

TEST_P(QuitTest, QuitHandlerRunsExactlyOnce) {
    const QuitCase& c = GetParam();
    // The static count carries over from one case to the next.
    quitCalls_ = 0;
    MainLua* host = startHost(c.handler);
    lua::LuaEnv* luaEnv = host->GetEnv();
    // Possible only once the host has an environment. The handler looks the name up when it runs,
    // so registering it after the first script is early enough.
    luaEnv->registerFunction("countQuit", [](lua_State*) -> int {
        ++quitCalls_;
        return 0;
    });
    frame();
    if (c.quitFirst) {
        engine->application().quit();
        frame();
        EXPECT_TRUE(CommonVar::IsQuitApp);
        EXPECT_EQ(quitCalls_, 1);
        host->AndroidCallBack("late");  // the hooks are gone after the quit
        // The environment still answers here: quitting drops the hooks, but the Lua state remains
        // until the host is destroyed.
        EXPECT_EQ(luaEnv->get<int>("androids"), 0);
    }
    GameObject* go = host->gameObject();
    destroyImmediate(go);
    // After a quit, destruction must not call the handler a second time; without one, this is
    // where the single call comes from.
    EXPECT_EQ(quitCalls_, 1);
    EXPECT_TRUE(CommonVar::IsQuitApp);
    EXPECT_EQ(MainLua::Instance(), nullptr);
    EXPECT_FALSE(MainLua::Exists());
    EXPECT_EQ(exceptions(), c.errors);
}

// FailingHandler counts before it raises its error, so it still expects one call, plus one logged
// exception. The case names become part of the test names, where GoogleTest accepts only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, QuitTest,
    ::testing::Values(QuitCase{"QuitThenDestroy", true,
                               "androids = 0 function AndroidCallBack() androids = androids + 1 end "
                               "function OnApplicationQuit() countQuit() end",
                               0},
                      QuitCase{"DestroyWithoutQuit", false, "function OnApplicationQuit() countQuit() end",
                               0},
                      QuitCase{"FailingHandler", true,
                               "androids = 0 function AndroidCallBack() androids = androids + 1 end "
                               "function OnApplicationQuit() countQuit() error('boom') end",
                               1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MainLuaTest, SecondHostIsRefused) {
    MainLua* first = startHost("updates = 0 function Update() updates = updates + 1 end");
    MainLua* second = GameObject::create("Other")->addComponent<MainLua>();
    // The engine still adds the component; refusal shows in the logged exception and in the
    // missing environment.
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(logCount(LogType::Exception, "Cannot have two instances of a SingletonBehaviour : MainLua."),
              1);
    EXPECT_EQ(second->GetEnv(), nullptr);
    EXPECT_EQ(MainLua::Instance(), first);
    // The refused host's end does not stop the running one.
    destroyImmediate(second->gameObject());
    EXPECT_FALSE(CommonVar::IsQuitApp);
    frames(2);
    // Exactly one update per frame, so the first host is still running after the other was
    // destroyed.
    EXPECT_EQ(env().get<int>("updates"), 2);
}

TEST_F(MainLuaTest, ActiveFollowsTheHostObject) {
    MainLua* host = startHost("");
    GameObject* go = host->gameObject();
    GameObject* child = GameObject::create("Panel", go->transform());
    GameObject::create("Button", child->transform());
    EXPECT_EQ(host->CachedTransform(), go->transform());
    // The path is relative to the host's own object, and a missing step gives nullptr.
    EXPECT_EQ(host->GetComponent<Transform>("Panel/Button"), child->transform()->find("Button"));
    EXPECT_EQ(host->GetComponent<Transform>("Panel/Nothing"), nullptr);
    LuaMon* mon = host->AddComponent<LuaMon>();
    EXPECT_EQ(mon, go->getComponent<LuaMon>());  // already there: not added twice
    EXPECT_EQ(go->getComponents<LuaMon>().size(), 1u);

    EXPECT_TRUE(MainLua::Active());
    // Deactivating the object keeps the instance: Exists stays true while Active turns false until
    // the object is switched on again.
    go->setActive(false);
    EXPECT_TRUE(MainLua::Exists());
    EXPECT_FALSE(MainLua::Active());
    go->setActive(true);
    EXPECT_TRUE(MainLua::Active());
    host->DestroyImmediate();
    EXPECT_FALSE(MainLua::Exists());
    EXPECT_FALSE(MainLua::Active());
}

TEST_F(MainLuaTest, ScriptsReachTheHost) {
    MainLua* host = startHost(kRecorder);
    ClientCmd* cmd = GameObject::create("Cmd")->addComponent<ClientCmd>();
    script("Game.Kept", "return 1");
    script("Game.Dropped", "return 2");
    // Exercises the binding from the script side. The dictionary gives nil for an unknown name and
    // drops an entry set to nil, DoString writes into the same globals, and a plain Lua string
    // serves as message bytes.
    env().doString(R"(
        kept = MainLua.LuaDic['Game.Kept'] ~= nil and MainLua.LuaDic['Game.Nothing'] == nil
        MainLua.LuaDic['Game.Dropped'] = nil
        h = MainLua.Instance
        exists, active, tick = MainLua.Exists, MainLua.Active, MainLua.TickCount
        h:GetEnv():DoString("viaEnv = 42")
        MainLua.UIClickSound = function(sound, objectName) note('sound ' .. sound .. ' ' .. objectName) end
        function ListenerToc(bytes, socket) note('toc ' .. bytes .. ' ' .. socket) end
        h:ListenerToc('abc', 9)
        quitting = CommonVar.IsQuitApp
        go = GameObject('Doomed')
    )");
    // The hook ends up in the function the script assigned to MainLua.UIClickSound.
    UIHostHooks::playClickSound("ui_click", "OkButton");
    ASSERT_TRUE(ClientCmd::SendClientCmd);
    cmd->Send();  // reaches the host, whose command hook no script binds: nothing happens
    GameObject* doomed = GameObject::find("Doomed");
    ASSERT_NE(doomed, nullptr);
    // The Lua variable `go` outlives the object it refers to, so the script must ask IsNull: true
    // for `go`, false for the living host `h`.
    destroyImmediate(doomed);
    EXPECT_EQ(env().evaluate<std::string>(R"(
        return table.concat({tostring(exists), tostring(active), tick, viaEnv, tostring(quitting),
            tostring(SceneObjectExtensions.IsNull(go)), tostring(SceneObjectExtensions.IsNull(h)),
            table.concat(calls, '|')}, ',')
    )"),
              "true,true,100,42,false,true,false,toc abc 9|sound ui_click OkButton");
    EXPECT_EQ(env().get<bool>("kept"), true);
    EXPECT_EQ(MainLua::LuaDic.size(), 1u);
    EXPECT_TRUE(MainLua::LuaDic.contains("Game.Kept"));
    // The hook reads the flag when asked rather than keeping a copy, so the change on the next
    // line shows at once.
    EXPECT_FALSE(UIHostHooks::quitting());
    CommonVar::IsQuitApp = true;
    EXPECT_TRUE(UIHostHooks::quitting());
    (void)host;
}

// The game's frame handler drives its work as coroutines resumed frame by frame; whatever the
// binding hands them, and the listeners the host calls from inside them, stay on their stack.
TEST_F(MainLuaTest, UpdateDrivesCoroutinesAcrossFrames) {
    // Created before the host so that the coroutine's first step can find it by name.
    GameObject::create("Mover");
    startHost(std::string(kRecorder) + R"(
        local function onCoroutine() local _, main = coroutine.running(); return not main end
        function ListenerToc(bytes, socket) assert(onCoroutine(), 'onCoroutine()'); note('toc ' .. bytes .. ' ' .. socket) end
        local step
        function Update()
            step = step or coroutine.wrap(function()
                local go = GameObject.Find('Mover')
                local target = Vector3(1, 2, 3)
                go.transform.position = target
                coroutine.yield()
                assert(go.transform.position == target and go.name == 'Mover', [=[go.transform.position == target and go.name == 'Mover']=])
                MainLua.Instance:ListenerToc('ab', 3)
                coroutine.yield()
                note('ready')
                coroutine.yield()
                error('late failure')
            end)
            step()
        end
    )");
    // One step per frame: the first sets the position, the second checks it and calls the
    // listener, the third notes `ready`, the fourth raises the error. A failed assert in the
    // second would end the coroutine and `ready` would be missing.
    frames(4);
    EXPECT_EQ(env().evaluate<std::string>("return table.concat(calls, '|')"), "toc ab 3|ready");
    EXPECT_EQ(logCount(LogType::Exception, "late failure"), 1);
    EXPECT_EQ(GameObject::find("Mover")->transform()->position(), Vector3(1, 2, 3));
}

TEST_F(MainLuaTest, ScriptErrorsReachTheExceptionChannel) {
    startHost(R"(
        updates = 0
        function Update() updates = updates + 1 error('update failed') end
    )");
    frames(2);
    EXPECT_EQ(logCount(LogType::Exception, "update failed"), 2);
    // Counts the same two log entries again, this time by their prefix.
    EXPECT_EQ(logCount(LogType::Exception, "LuaError: "), 2);
    EXPECT_EQ(env().get<int>("updates"), 2);  // the host stays and the next frame calls again
}

TEST_F(MainLuaTest, FailingFirstScriptIsReported) {
    startHost("error('cannot start')");
    EXPECT_EQ(logCount(LogType::Exception, "cannot start"), 1);
    frames(2);
    // Still the one exception from the start: frames after a failed first script add no further
    // errors.
    EXPECT_EQ(exceptions(), 1);
}

}  // namespace
}  // namespace qelt::test
