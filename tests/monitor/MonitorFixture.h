#pragma once

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "lua/LuaEnv.h"
#include "src/diagnostics/monitor/LuaMon.h"
#include "src/diagnostics/monitor/LuaMonManager.h"

namespace qelt::test {

struct ConsoleLine {
    LogType type;
    std::string text;
};

// A port on 127.0.0.1 that nothing listens on right now (and, with `run`, that many in a row).
int freeLoopbackPort(int run = 1);

// A loopback HTTP server standing in for the studio's hosts: the probe and the registry's /pulse.
class LoopbackHosts {
public:
    LoopbackHosts();
    ~LoopbackHosts();
    int port() const { return port_; }
    std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }
    std::vector<std::string> pulses() const;

private:
    httplib::Server server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::vector<std::string> pulses_;
};

// An engine on a manual clock with the monitor on a host scene object, bound to loopback.
class MonitorFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    void frame() { engine_->frameLoop().step(); }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    // Starts the server and runs frames until the start-up thread is done and its results applied.
    void startServer();
    // Frames until `done` holds (bounded, so a broken case fails instead of hanging).
    bool frameUntil(const std::function<bool()>& done);

    std::vector<ConsoleLine> consoleLines() const;
    bool consoleHas(const std::string& text) const;
    void clearConsole();

    // Configures the component before its first frame; tests may change it before startServer().
    virtual void configure(LuaMon& mon);

    std::filesystem::path dir_;
    ManualClock* clock_ = nullptr;
    std::unique_ptr<Engine> engine_;
    std::unique_ptr<lua::LuaEnv> env_;
    std::unique_ptr<LoopbackHosts> hosts_;
    GameObject* host_ = nullptr;
    LuaMon* mon_ = nullptr;
    int port_ = 0;

private:
    mutable std::mutex consoleMutex_;
    std::vector<ConsoleLine> console_;
};

} // namespace qelt::test
