// The monitor end to end on loopback: a 12 MiB push (throughput) and the round trip of a
// one-line test file, with the client's main thread running frames at a given interval.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <chrono>
#include <future>
#include <memory>
#include <string>
#include <thread>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "lua/LuaEnv.h"
#include "src/diagnostics/monitor/LuaMon.h"
#include "src/diagnostics/monitor/LuaMonFrame.h"
#include "src/diagnostics/monitor/LuaMonManager.h"
#include "tools/qelt-mon/MonClient.h"

using namespace qelt;

namespace {

constexpr int Port = 51736;

// One running client (engine, Lua host, monitor) shared by every benchmark of the run.
struct Client {
    Client() {
        engine = std::make_unique<Engine>();
        engine->console().setSink({});
        probe.Get("/probe", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("ok", "text/plain");
        });
        int probePort = probe.bind_to_any_port("127.0.0.1");
        probeThread = std::thread([this] { probe.listen_after_bind(); });
        env = std::make_unique<lua::LuaEnv>();
        LuaMonManager::ProbeUrl = "http://127.0.0.1:" + std::to_string(probePort) + "/probe";
        GameObject* host = GameObject::create("MainLua");
        LuaMonManager::Init(host, *env);
        mon = LuaMonManager::luamon.get();
        mon->hostName = "127.0.0.1";
        mon->port = Port;
        mon->maxPort = Port + 30;
        mon->isStealth = true;
        engine->frameLoop().step();
        mon->StartWebServer();
        while (mon->serverStartRunning()) engine->frameLoop().step();
        engine->frameLoop().step();
        if (!mon->ws()) throw std::runtime_error("the monitor did not start");
    }
    ~Client() {
        mon->Shutdown();
        probe.stop();
        probeThread.join();
    }

    // Runs frames `interval` apart until the tool's work is done.
    template <class Work>
    void whileFraming(std::chrono::microseconds interval, Work work) {
        auto done = std::async(std::launch::async, work);
        do {
            engine->frameLoop().step();
        } while (done.wait_for(interval) != std::future_status::ready);
        done.get();
    }

    std::unique_ptr<Engine> engine;
    std::unique_ptr<lua::LuaEnv> env;
    httplib::Server probe;
    std::thread probeThread;
    LuaMon* mon = nullptr;
};

Client& client() {
    static Client c;
    return c;
}

// Sends a content frame by frame, each after its flow-control reply, then waits for the result.
std::string push(MonClient& tool, const std::string& path, const std::string& content) {
    static int task = 0;
    auto isResult = [](const std::string& m) { return m.rfind("03@", 0) == 0 || m.rfind("00@", 0) == 0; };
    std::string result;
    for (const auto& frame :
         LuaMonFrame::split("bench-" + std::to_string(++task), "sendFile", path, content)) {
        tool.sendFrame(frame);
        while (true) {
            std::string m = tool.receive(std::chrono::seconds(30)).value_or("timeout");
            if (m == "timeout") return m;
            if (isResult(m)) result = m;
            if (m.rfind("90@", 0) == 0) break;
        }
    }
    while (result.empty()) {
        std::string m = tool.receive(std::chrono::seconds(30)).value_or("timeout");
        if (isResult(m) || m == "timeout") result = m;
    }
    return result;
}

void BM_Push12MiB(benchmark::State& state) {
    Client& c = client();
    MonClient tool;
    tool.connect("127.0.0.1", c.mon->port, "mutrefa", std::chrono::seconds(5));
    // Not a test file and no hot load: the whole content is reassembled and the run replies "03@".
    const std::string content(LuaMonFrame::MaxContentSize, 'x');
    for (auto _ : state) {
        std::string reply;
        c.whileFraming(std::chrono::microseconds(0), [&] { reply = push(tool, "Data/big.lua", content); });
        if (reply != "03@") state.SkipWithError(reply.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(content.size()));
    tool.close();
}
BENCHMARK(BM_Push12MiB)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(8);

void BM_RoundTripOneLineTestFile(benchmark::State& state) {
    Client& c = client();
    MonClient tool;
    tool.connect("127.0.0.1", c.mon->port, "mutrefa", std::chrono::seconds(5));
    const auto interval = std::chrono::microseconds(state.range(0));
    for (auto _ : state) {
        std::string reply;
        c.whileFraming(interval, [&] { reply = push(tool, "bench@test.lua", "return 1"); });
        if (reply != "03@ 1 ") state.SkipWithError(reply.c_str());
    }
    state.counters["frame_interval_ms"] = static_cast<double>(interval.count()) / 1000.0;
    tool.close();
}
BENCHMARK(BM_RoundTripOneLineTestFile)
    ->Arg(0)
    ->Arg(16667)
    ->ArgName("frame_us")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MinTime(1.0);

}  // namespace

BENCHMARK_MAIN();
