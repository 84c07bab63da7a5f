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
#include "tests/support/LoopbackPorts.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestEngine.h"

namespace qelt::test {

struct ConsoleLine {
    LogType type;
    std::string text;
};

using testing::freeLoopbackPort;
using testing::loopbackAddress;

// A loopback HTTP server standing in for the studio's hosts: the probe and the registry's /pulse.
class LoopbackHosts {
public:
    LoopbackHosts();
    int port() const { return server_.port; }
    std::string url(const std::string& path) const { return server_.url(path); }
    std::vector<std::string> pulses() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> pulses_;
    // Last: its thread stops before the pulses it writes are gone.
    testing::LoopbackServer server_;
};

// An engine on a manual clock with the monitor on a host scene object, bound to loopback.
class MonitorFixture : public ::testing::Test, public testing::TestEngine {
protected:
    void SetUp() override;
    void TearDown() override;

    // A frame without moving the clock: the monitor works in real time on its own threads.
    void frame() { engine->frameLoop().step(); }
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
    std::unique_ptr<lua::LuaEnv> env_;
    std::unique_ptr<LoopbackHosts> hosts_;
    GameObject* host_ = nullptr;
    LuaMon* mon_ = nullptr;
    int port_ = 0;
};

}  // namespace qelt::test
