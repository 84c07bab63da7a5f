/*
 * Sets up what a monitor test needs: a temporary data directory, an engine on a manual clock, a
 * captured console, a loopback HTTP server and the monitor component itself. SetUp points the
 * manager's static addresses at the loopback server before Init, and TearDown resets the statics
 * by hand because they outlive the fixture. Tests then drive the monitor by running frames, mostly
 * through startServer and frameUntil. The recorded pulses and console lines are each read and
 * written under their own mutex.
 */
#include "tests/monitor/MonitorFixture.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace qelt::test {

namespace {

// Binds and closes at once, so the answer holds for that moment only and does not reserve the
// port.
bool canBind(int port) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    bool ok = bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return ok;
}

} // namespace

// The starting port depends on the process id, in steps of 40, so that test processes running side
// by side usually begin apart: a pid ending in 003 starts at 20120. The search goes on until a
// whole run is free.
int freeLoopbackPort(int run) {
    // Ports from the middle of the range, away from the ephemeral ports the system hands out.
    static std::atomic<int> next{20000 + static_cast<int>(getpid() % 500) * 40};
    while (true) {
        // Each call draws its own block of run + 1 ports. With run 1 and the counter at 20000, two
        // calls get 20000 and 20002.
        int first = next.fetch_add(run + 1);
        if (first + run >= 32000) next = 20000;
        bool all = true;
        for (int p = first; p < first + run && all; ++p) all = canBind(p);
        if (all) return first;
    }
}

LoopbackHosts::LoopbackHosts() {
    server_.Get("/probe", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    // Runs on a server thread, hence the lock. The target is stored with its query string, so
    // tests can check the parameters sent.
    server_.Get("/pulse", [this](const httplib::Request& req, httplib::Response& res) {
        std::lock_guard lock(mutex_);
        pulses_.push_back(req.target);
        res.set_content("ok", "text/plain");
    });
    // Binding before the thread starts means that port_ is known and url() is usable as soon as
    // the constructor returns.
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

LoopbackHosts::~LoopbackHosts() {
    // Makes listen_after_bind return; without it the join would wait forever.
    server_.stop();
    thread_.join();
}

std::vector<std::string> LoopbackHosts::pulses() const {
    std::lock_guard lock(mutex_);
    return pulses_;
}

void MonitorFixture::SetUp() {
    static int counter = 0;
    // The process id and the counter together keep parallel processes and successive tests in
    // separate directories.
    dir_ = std::filesystem::temp_directory_path() /
           ("qelt-monitor-" + std::to_string(getpid()) + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir_ / "Data");
    auto clock = std::make_unique<ManualClock>();
    // The engine takes ownership of the clock, so this pointer is good only until engine_ is
    // reset.
    clock_ = clock.get();
    engine_ = std::make_unique<Engine>(std::move(clock));
    engine_->application().setDataPath((dir_ / "Data").string());
    engine_->application().setPersistentDataPath((dir_ / "persistent").string());
    engine_->systemInfo().setDeviceName("Test Phone");
    engine_->systemInfo().setDeviceModel("QP/7");
    engine_->systemInfo().setDeviceType(DeviceType::Handheld);
    engine_->console().setSink([this](LogType type, std::string_view message, std::string_view) {
        std::lock_guard lock(consoleMutex_);
        console_.push_back({type, std::string(message)});
    });
    hosts_ = std::make_unique<LoopbackHosts>();
    host_ = GameObject::create("MainLua");
    env_ = std::make_unique<lua::LuaEnv>();
    // The addresses have to be in place before Init and the first frame, so that the monitor finds
    // the loopback server.
    LuaMonManager::ProbeUrl = hosts_->url("/probe");
    LuaMonManager::GatewayHost = "127.0.0.1:" + std::to_string(hosts_->port());
    LuaMonManager::RegistryUrl = hosts_->url("");
    LuaMonManager::Init(host_, *env_);
    mon_ = LuaMonManager::luamon.get();
    ASSERT_NE(mon_, nullptr);
    configure(*mon_);
    frame();
}

void MonitorFixture::configure(LuaMon& mon) {
    mon.hostName = "127.0.0.1";
    port_ = freeLoopbackPort();
    mon.port = port_;
    // Leaves room for other ports: with port_ at 20000 the upper limit is 20030. Only the first
    // one was checked to be free.
    mon.maxPort = port_ + 30;
}

void MonitorFixture::TearDown() {
    // mon_ can be null here, as TearDown still runs after a failed assertion in SetUp. The
    // shutdown comes first, while the loopback server, the engine and the Lua environment still
    // exist.
    if (mon_) mon_->Shutdown();
    hosts_.reset();
    LuaMon::queue.clear();
    LuaMon::logCache.clear();
    LuaMon::clientControllers.clear();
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
    // The engine goes before env_, which was handed to the monitor by reference in Init.
    engine_.reset();
    env_.reset();
    std::error_code ignored;
    // The error_code overload does not throw, so a leftover file cannot fail the test.
    std::filesystem::remove_all(dir_, ignored);
}

bool MonitorFixture::frameUntil(const std::function<bool()>& done) {
    for (int round = 0; round < 20000; ++round) {
        if (done()) return true;
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Checks once more, because the last frame may have met the condition.
    return done();
}

void MonitorFixture::startServer() {
    mon_->StartWebServer();
    // A failed assertion leaves only this helper; the calling test carries on unless it checks for
    // the failure.
    ASSERT_TRUE(frameUntil([&] { return !mon_->serverStartRunning(); }));
    frame(); // applies what the start-up thread handed to the main thread
}

std::vector<ConsoleLine> MonitorFixture::consoleLines() const {
    std::lock_guard lock(consoleMutex_);
    return console_;
}

// Compares whole messages; part of a line does not match.
bool MonitorFixture::consoleHas(const std::string& text) const {
    std::lock_guard lock(consoleMutex_);
    for (const auto& line : console_)
        if (line.text == text) return true;
    return false;
}

void MonitorFixture::clearConsole() {
    std::lock_guard lock(consoleMutex_);
    console_.clear();
}

} // namespace qelt::test
