/*
 * Builds and clears the surroundings of each monitor test: an engine, a Lua environment, a
 * loopback HTTP server and one monitor component that talks to it. SetUp fills the manager's
 * static addresses before Init, and TearDown empties the static state again, so nothing carries
 * over into the next test. Frames are stepped by hand, so work handed to the main thread is
 * applied at a point the test chooses.
 */
#include "tests/src/diagnostics/monitor/MonitorFixture.h"

#include <unistd.h>

#include <chrono>

namespace qelt::test {

LoopbackHosts::LoopbackHosts() {
    server_.http.Get("/probe", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("ok", "text/plain");
    });
    server_.http.Get("/pulse", [this](const httplib::Request& req, httplib::Response& res) {
        // This runs on the server's thread while a test may read the list, hence the lock. The
        // target is kept with its query.
        std::lock_guard lock(mutex_);
        pulses_.push_back(req.target);
        res.set_content("ok", "text/plain");
    });
    server_.start();
}

std::vector<std::string> LoopbackHosts::pulses() const {
    std::lock_guard lock(mutex_);
    return pulses_;
}

void MonitorFixture::SetUp() {
    // The process id keeps parallel test processes apart, the counter the tests within one
    // process.
    static int counter = 0;
    dir_ = std::filesystem::temp_directory_path() /
           ("qelt-monitor-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir_ / "Data");
    engine->application().setDataPath((dir_ / "Data").string());
    engine->application().setPersistentDataPath((dir_ / "persistent").string());
    engine->systemInfo().setDeviceName("Test Phone");
    engine->systemInfo().setDeviceModel("QP/7");
    engine->systemInfo().setDeviceType(DeviceType::Handheld);
    hosts_ = std::make_unique<LoopbackHosts>();
    host_ = GameObject::create("MainLua");
    env_ = std::make_unique<lua::LuaEnv>();
    LuaMonManager::ProbeUrl = hosts_->url("/probe");
    LuaMonManager::GatewayHost = "127.0.0.1:" + std::to_string(hosts_->port());
    LuaMonManager::RegistryUrl = hosts_->url("");
    LuaMonManager::Init(host_, *env_);
    mon_ = LuaMonManager::luamon.get();
    ASSERT_NE(mon_, nullptr);
    configure(*mon_);
    // The component starts in this frame, with the values configure has just set.
    frame();
}

void MonitorFixture::configure(LuaMon& mon) {
    mon.hostName = "127.0.0.1";
    // Two free in a row: a test holds the first to see the server move on to the next.
    port_ = freeLoopbackPort(2);
    mon.port = port_;
    mon.maxPort = port_ + 30;
}

void MonitorFixture::TearDown() {
    if (mon_) mon_->Shutdown();
    hosts_.reset();
    LuaMon::queue.clear();
    LuaMon::logCache.clear();
    LuaMon::clientControllers.clear();
    // Tests install functions that capture the fixture or their own locals, so none may outlive
    // the test.
    LuaMon::LuaMonLogFun.reset();
    LuaMon::LuaMonLogSetting.reset();
    LuaMon::LuaMonRunFun = nullptr;
    LuaMonManager::luamon.reset();
    LuaMonManager::_luaEnv = nullptr;
    LuaMonManager::ProbeUrl.clear();
    LuaMonManager::GatewayHost.clear();
    LuaMonManager::RegistryUrl.clear();
    LuaMonManager::ListenAddress.clear();
    LuaMonManager::AnnounceKey = false;
    stopEngine();
    // Init was given a reference to the environment, so it goes only after the engine has stopped.
    env_.reset();
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

bool MonitorFixture::frameUntil(const std::function<bool()>& done) {
    // With a sleep of 1 ms a round, a condition that never holds gives up after at least 20
    // seconds.
    for (int round = 0; round < 20000; ++round) {
        if (done()) return true;
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

void MonitorFixture::startServer() {
    mon_->StartWebServer();
    ASSERT_TRUE(frameUntil([&] { return !mon_->serverStartRunning(); }));
    frame();  // applies what the start-up thread handed to the main thread
}

std::vector<ConsoleLine> MonitorFixture::consoleLines() const {
    std::vector<ConsoleLine> lines;
    for (auto& [type, text] : logLines()) lines.push_back({type, std::move(text)});
    return lines;
}

// Compares whole lines; a text found inside a longer line does not count.
bool MonitorFixture::consoleHas(const std::string& text) const {
    for (const auto& [type, line] : logLines())
        if (line == text) return true;
    return false;
}

void MonitorFixture::clearConsole() {
    clearLogs();
}

}  // namespace qelt::test
