/*
 * Tests the network side of the monitor: how frames are joined into one content, who may connect,
 * which address and port the server takes, how it is announced and how it stops. The run function
 * is replaced by one that only records its arguments, so a test sees what reached the main thread
 * without running Lua. Received files wait in a queue and are taken from it in a frame, which is
 * why the helpers step frames while a client process runs. Some cases open plain sockets to use up
 * the descriptors or the connections.
 */
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "src/diagnostics/monitor/WebSocketServer.h"
#include "tests/src/diagnostics/monitor/MonitorClients.h"
#include "tests/src/diagnostics/monitor/MonitorFixture.h"

using namespace qelt;
using namespace qelt::test;
using nlohmann::json;

namespace {

const std::string D = "@@@\n\r@@@";
// The flow-control reply that tells a client to send its next frame. It answers each frame the
// server accepts, even one with an unknown command.
const std::string NextTask = "90@{\"command\":\"nextTask\"}" + D;

// The network side with the runs recorded in C++: what reached the main thread, in order.
class MonitorServerTest : public MonitorFixture {
protected:
    struct Run {
        std::string eventType, path, code;
    };

    void SetUp() override {
        MonitorFixture::SetUp();
        // Takes the place of the function the base SetUp left installed, so it has to come after
        // that call.
        LuaMon::LuaMonRunFun = [this](const std::string& eventType, const std::string& path,
                                      const std::string& code, const std::shared_ptr<ClientController>&) {
            runs_.push_back({eventType, path, code});
            return "03@ ran ";
        };
    }

    // Runs one client from start to end. An error in the client fails the test here, but a refused
    // connection is no such error: it is read from opened and refusedStatus.
    PythonRun python(const json& plan, std::optional<std::string> key = std::string("mutrefa"),
                     bool header = false) {
        ChildProcess child(pythonArgs(mon_->port, key, plan, header));
        child.runToEnd([this] { frame(); });
        PythonRun run = parsePython(child);
        EXPECT_TRUE(run.error.empty()) << run.error << run.rawErr;
        return run;
    }

    std::vector<Run> runs_;
};

}  // namespace

TEST_F(MonitorServerTest, ContentInThreeFramesRunsOnceAfterTheThird) {
    startServer();
    std::string code = "local a = 1\nlocal b = 2\nreturn a + b\n";
    PythonRun run =
        python(json::array({sendStep("task-3", "sendFile", "x@test.lua", code, 3), expectStep("03@")}));
    // Each of the three frames is answered on its own, and the result of the run follows only
    // after the last.
    EXPECT_EQ(run.received, (std::vector<std::string>{NextTask, NextTask, NextTask, "03@ ran " + D}));
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].eventType, "change");
    EXPECT_EQ(runs_[0].path, "x@test.lua");
    // The pieces must be joined in order with nothing added or lost, line breaks included.
    EXPECT_EQ(runs_[0].code, code);
}

TEST_F(MonitorServerTest, NewTaskIdDiscardsTheUnfinishedContent) {
    startServer();
    // The total is 10 and each frame of A carries 5 bytes, so A would be complete only if both
    // halves were kept. The frame of B between them has another task id and discards the first
    // half.
    json plan = json::array({
        {{"op", "frame"},
         {"task", "A"},
         {"cmd", "sendFile"},
         {"total", 10},
         {"payload", "AAAAA"},
         {"path", "a@test.lua"}},
        sendStep("B", "removeFile", "b@test.lua", "BBB"),
        expectStep("03@"),
        // Back to A: its first half is gone, so this half starts a new content that never completes.
        {{"op", "frame"},
         {"task", "A"},
         {"cmd", "sendFile"},
         {"total", 10},
         {"payload", "AAAAA"},
         {"path", "a@test.lua"}},
    });
    PythonRun run = python(plan);
    // Both halves of A get their flow-control reply although neither leads to a run.
    EXPECT_EQ(countFlowControl(run.received), 3);
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].eventType, "remove");
    EXPECT_EQ(runs_[0].code, "BBB");
}

TEST_F(MonitorServerTest, EmptyFilesUnknownCommandsAndSettingsGetOnlyTheFlowControlReply) {
    startServer();
    json plan = json::array({
        sendStep("e1", "sendFile", "empty@test.lua", ""),
        sendStep("e2", "bogus", "x@test.lua", "return 1"),
        sendStep("e3", "setting", "", "--foo=1"),
    });
    PythonRun run = python(plan);
    EXPECT_EQ(run.received, (std::vector<std::string>{NextTask, NextTask, NextTask}));
    // The client has already left. Two more frames give anything that was queued the chance to
    // run, and so to be noticed by the check below.
    frames(2);
    EXPECT_TRUE(runs_.empty());
    EXPECT_TRUE(consoleHas("LuaMon：未知的指令类型 -> bogus"));
    EXPECT_TRUE(consoleHas("LuaMon：未处理的设置指令 -> --foo=1"));
}

TEST_F(MonitorServerTest, OversizedAndMalformedFramesAreDroppedWithoutAReply) {
    startServer();
    // Messages on one connection arrive in order, so a reply to a dropped frame would come first.
    json plan = json::array({{{"op", "oversized"}},
                             {{"op", "malformed"}},
                             sendStep("ok", "sendFile", "ok@test.lua", "return 1"),
                             expectStep("03@")});
    PythonRun run = python(plan);
    // The last step is still answered, so neither dropped frame closes the connection or leaves a
    // part behind that would spoil the next content.
    EXPECT_EQ(run.received, (std::vector<std::string>{NextTask, "03@ ran " + D}));
    ASSERT_EQ(runs_.size(), 1u);
    EXPECT_EQ(runs_[0].path, "ok@test.lua");
}

TEST_F(MonitorServerTest, ConnectionWithoutTheRightKeyIsRefusedBeforeAnyFrame) {
    startServer();
    struct Case {
        const char* what;
        std::optional<std::string> key;
        bool header;
        bool opens;
    } cases[] = {
        {"no key", std::nullopt, false, false},
        {"wrong key", std::string("guess"), false, false},
        {"key in the address", std::string("mutrefa"), false, true},
        {"key in the header", std::string("mutrefa"), true, true},
    };
    for (const auto& c : cases) {
        PythonRun run =
            python(json::array({sendStep("t", "sendFile", "k@test.lua", "return 1")}), c.key, c.header);
        EXPECT_EQ(run.opened, c.opens) << c.what;
        if (!c.opens) {
            // The refusal comes as an HTTP status in the handshake, before a WebSocket exists.
            EXPECT_EQ(run.refusedStatus, 403) << c.what;
        }
    }
    // The plan does not wait for a reply, so the last file may still be in the queue when its
    // client ends. Two cases open and each sends one file, which makes two runs.
    frames(2);
    EXPECT_EQ(runs_.size(), 2u);

    ChildProcess mon(qeltMonArgs(mon_->port, {"exec", "return 1"}, "guess"));
    mon.runToEnd([this] { frame(); });
    // The tool ends with 3 when it gets no connection; the message tells a refused key from a port
    // where nothing listens.
    EXPECT_EQ(mon.exitCode(), 3);
    EXPECT_NE(mon.err().find("wrong key"), std::string::npos) << mon.err();
}

TEST_F(MonitorServerTest, TakesTheNextPortWhenTheFirstIsBusy) {
    // Takes the first port the component will try, before the server starts. The fixture picked
    // two free ports in a row, so the second is expected to be available.
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopbackAddress(port_);
    ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(fd, 1), 0);
    startServer();
    close(fd);
    // The component's port is changed to the one actually taken, and later clients read it from
    // there.
    EXPECT_EQ(mon_->port, port_ + 1);
    // The failed attempt is logged before the server moves on to the next port.
    EXPECT_TRUE(consoleHas("LuaMon：出错了！ -> Address already in use"));
    EXPECT_TRUE(consoleHas("LuaMon：服务启动成功！-> 127.0.0.1:" + std::to_string(port_ + 1)));
    PythonRun run =
        python(json::array({sendStep("p", "sendFile", "p@test.lua", "return 1"), expectStep("03@")}));
    EXPECT_EQ(runs_.size(), 1u);
}

TEST_F(MonitorServerTest, NothingListeningIsAClearError) {
    // startServer() is not called here, so the port the fixture found is still unused.
    ChildProcess mon(qeltMonArgs(port_, {"exec", "return 1"}));
    mon.runToEnd([this] { frame(); });
    EXPECT_EQ(mon.exitCode(), 3);
    EXPECT_NE(mon.err().find("nothing is listening at 127.0.0.1:" + std::to_string(port_)), std::string::npos)
        << mon.err();
}

TEST_F(MonitorServerTest, FailedProbeSwitchesTheMonitorOff) {
    // An empty address and a page the hosts answer with 404 must both count as a failed probe.
    for (std::string probe : {std::string(), hosts_->url("/missing")}) {
        mon_->probeUrl = probe;
        clearConsole();
        // Puts a line in the cache first, to show that a failed probe also empties it and does not
        // leave lines waiting for a client that cannot come.
        LuaMon::logCache.push({"12@", "early" + D});
        startServer();
        EXPECT_FALSE(mon_->isInternalNetwork) << probe;
        EXPECT_EQ(mon_->ws(), nullptr);
        EXPECT_FALSE(LuaMon::LuaMonLogFun.get());
        EXPECT_TRUE(LuaMon::logCache.empty());
        auto lines = consoleLines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.front().type, LogType::Error);
    }
    // A later probe that succeeds starts the server, but log forwarding stays off.
    mon_->probeUrl = hosts_->url("/probe");
    startServer();
    EXPECT_TRUE(mon_->isInternalNetwork);
    EXPECT_NE(mon_->ws(), nullptr);
    EXPECT_FALSE(LuaMon::LuaMonLogFun.get());
}

TEST_F(MonitorServerTest, AnnouncesTheDeviceUnlessStealthy) {
    startServer();
    // The key stays out of the plain-http query unless a setting asks for it.
    std::string query = "/pulse?ip=127.0.0.1&port=" + std::to_string(port_) +
                        "&type=Handheld&name=Test%20Phone&model=QP%2F7&project=qelt&platform=LinuxPlayer";
    // The values are percent-encoded: the space in Test Phone becomes %20 and the slash in QP/7
    // becomes %2F. The hosts must have seen the same query that the component keeps.
    EXPECT_EQ(mon_->pulseUrl, hosts_->url(query));
    EXPECT_EQ(hosts_->pulses(), std::vector<std::string>{query});
    EXPECT_EQ(mon_->localIp, "127.0.0.1");

    mon_->Shutdown();
    mon_->isAnnounceKey = true;
    // port_ is changed along with the component's port because the expected query below is built
    // from it.
    port_ = mon_->port = freeLoopbackPort();
    startServer();
    ASSERT_EQ(hosts_->pulses().size(), 2u);
    EXPECT_EQ(hosts_->pulses()[1],
              "/pulse?ip=127.0.0.1&port=" + std::to_string(port_) +
                  "&type=Handheld&name=Test%20Phone&model=QP%2F7&project=qelt&key=mutrefa"
                  "&platform=LinuxPlayer");

    mon_->Shutdown();
    mon_->isStealth = true;
    mon_->port = freeLoopbackPort();
    startServer();
    EXPECT_NE(mon_->ws(), nullptr);
    // Still the two from before: the server runs, but a stealthy monitor does not announce itself.
    EXPECT_EQ(hosts_->pulses().size(), 2u);
}

TEST_F(MonitorServerTest, ListensOnLoopbackUnlessToldAndWarnsWhenExposedWithTheDocumentedKey) {
    EXPECT_EQ(GameObject::create("Fresh")->addComponent<LuaMon>()->hostName, "127.0.0.1");
    // Read by Init when it sets up a component, so it has to be filled before the call.
    LuaMonManager::ListenAddress = "127.0.0.2";
    LuaMonManager::Init(GameObject::create("Configured"), *env_);
    EXPECT_EQ(LuaMonManager::luamon->hostName, "127.0.0.2");
    LuaMonManager::ListenAddress.clear();
    // Init on the second host pointed the manager at a new component; this points it back to the
    // fixture's.
    LuaMonManager::luamon = Ref<LuaMon>(mon_);

    struct Case {
        const char* host;
        const char* key;
        bool warns;
    } cases[] = {
        {"127.0.0.1", "mutrefa", false},   {"127.9.8.7", "mutrefa", false},
        {"localhost", "mutrefa", false},   {"::1", "mutrefa", false},
        {"0.0.0.0", "mutrefa", true},      {"::", "mutrefa", true},
        {"192.168.1.20", "mutrefa", true}, {"0.0.0.0", "a-key-of-our-own", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(!LuaMon::ExposureWarning(c.host, c.key).empty(), c.warns) << c.host << " " << c.key;

    startServer();
    ASSERT_NE(mon_->ws(), nullptr);
    // The fixture listens on loopback, so its start must not write an error line, even with the
    // documented key.
    for (const auto& line : consoleLines()) EXPECT_NE(line.type, LogType::Error) << line.text;
}

TEST_F(MonitorServerTest, KeepsAcceptingAfterTheDescriptorsRanOut) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // The sanitizer runtimes probe memory through pipes of their own: without a free descriptor
    // they report every checked call as a fault, so this case runs only in the plain build.
    GTEST_SKIP() << "needs a process whose runtime opens no descriptors";
#endif
    startServer();
    auto server = mon_->ws();
    ASSERT_NE(server, nullptr);
    sockaddr_in address = loopbackAddress(mon_->port);

    // A connection waits in the listen queue while this process, the server's, has no descriptor left.
    int pending = socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(pending, 0);
    // The limit holds for the whole process, so the old value is kept and put back before the
    // python client is started.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    std::vector<int> filler;
    {
        rlimit tight = saved;
        tight.rlim_cur = 0;
        // Counts the open descriptors and then allows 16 more, which keeps the loop below short.
        // With 30 entries listed, the limit becomes 46.
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
            (void)entry, ++tight.rlim_cur;
        tight.rlim_cur += 16;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        // Copies the socket until dup fails, which means that no descriptor is left.
        for (int fd; (fd = dup(pending)) >= 0;) filler.push_back(fd);
        // The system completes the connection in the listen queue by itself. The server's accept,
        // however, needs a new descriptor and fails.
        ASSERT_EQ(connect(pending, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        // Waits up to 2 seconds for the server's thread to count a failed accept.
        for (int i = 0; i < 400 && server->failedAcceptCount() == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        for (int fd : filler) close(fd);
        setrlimit(RLIMIT_NOFILE, &saved);
    }
    EXPECT_GT(server->failedAcceptCount(), 0u);
    // With descriptors free again, a normal client must get through, which shows that the accept
    // loop went on after its failures.
    PythonRun run =
        python(json::array({sendStep("fd", "sendFile", "fd@test.lua", "return 1"), expectStep("03@")}));
    EXPECT_TRUE(run.opened);
    EXPECT_EQ(runs_.size(), 1u);
    close(pending);
}

TEST_F(MonitorServerTest, CapsConnectionsAndDropsHandshakesThatTakeTooLong) {
    mon_->maxConnections = 3;
    mon_->handshakeTimeout = 300;
    startServer();
    auto server = mon_->ws();
    ASSERT_NE(server, nullptr);
    sockaddr_in address = loopbackAddress(mon_->port);
    std::vector<int> idle;
    // None of these sockets sends a handshake, so the first three hold all the places. The rest
    // must arrive before the handshake time frees a place, or fewer than 37 would be refused.
    for (int i = 0; i < 40; ++i) {
        int fd = socket(AF_INET, SOCK_STREAM, 0);
        ASSERT_EQ(connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        idle.push_back(fd);
    }
    for (int i = 0; i < 1000 && server->refusedCount() < 37; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // 40 connections less the 3 allowed leaves 37.
    EXPECT_EQ(server->refusedCount(), 37u);

    // Every idle socket is closed by the server: at once past the cap, after the handshake time within it.
    for (int fd : idle) {
        timeval wait{5, 0};
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &wait, sizeof wait);
        char byte;
        EXPECT_LE(recv(fd, &byte, 1, 0), 0) << "socket " << fd << " still open";
        close(fd);
    }
    // The places of the three idle sockets have been given back by now, so a client that does
    // shake hands is let in.
    PythonRun run =
        python(json::array({sendStep("cap", "sendFile", "cap@test.lua", "return 1"), expectStep("03@")}));
    EXPECT_TRUE(run.opened);
    EXPECT_EQ(runs_.size(), 1u);
}

TEST_F(MonitorServerTest, QeltMonIsTheRegistryAndListsTheDevices) {
    // Port 0 lets the system choose a free port. The registry prints its address on the first
    // line, and the port is what follows the last colon.
    ChildProcess registry({QELT_MON_PATH, "registry", "--listen", "127.0.0.1:0"});
    ASSERT_TRUE(
        registry.runUntil([] {}, [](const std::string& out) { return out.find('\n') != std::string::npos; }))
        << registry.err();
    std::string first = registry.out().substr(0, registry.out().find('\n'));
    std::string registryPort = first.substr(first.rfind(':') + 1);
    // Has to be set before the start, because the device is announced while the server starts up.
    mon_->registryUrl = "http://127.0.0.1:" + registryPort;
    startServer();

    std::string device =
        "127.0.0.1:" + std::to_string(port_) + "\tTest Phone\tQP/7\tHandheld\tLinuxPlayer\tqelt\t";
    ChildProcess list({QELT_MON_PATH, "devices", "--registry", "127.0.0.1:" + registryPort});
    list.runToEnd([] {});
    EXPECT_EQ(list.exitCode(), 0) << list.err();
    // Only the beginning is compared; what follows the last tab is left open.
    EXPECT_EQ(list.out().rfind(device, 0), 0u) << list.out();
    registry.terminate();
    // The registry itself prints the same fields with "device" and a tab in front when a device
    // announces itself.
    EXPECT_NE(registry.out().find("device\t" + device), std::string::npos) << registry.out();
}

TEST_F(MonitorServerTest, RunsAtMostOneQueuedFileEachFrame) {
    auto client = std::make_shared<ClientController>("c", std::weak_ptr<WebSocketServer>());
    // Fills the queue directly, so the test needs no server and no client process.
    for (const char* name : {"a@test.lua", "b@test.lua", "c@test.lua"})
        LuaMon::queue.push(Session{"change", name, "return 1", client});
    // Three files need three frames: after the first there is one run, after the second two. They
    // are taken in the order they were queued.
    for (std::size_t expected = 1; expected <= 3; ++expected) {
        frame();
        ASSERT_EQ(runs_.size(), expected);
    }
    EXPECT_EQ(runs_[0].path, "a@test.lua");
    EXPECT_EQ(runs_[2].path, "c@test.lua");
}

TEST_F(MonitorServerTest, QuitStopsTheServer) {
    startServer();
    ASSERT_NE(mon_->ws(), nullptr);
    engine->application().quit();
    // The effect of quit is checked after one more frame.
    frame();
    EXPECT_EQ(mon_->ws(), nullptr);
    EXPECT_TRUE(consoleHas("LuaMon：销毁线程"));
    ChildProcess mon(qeltMonArgs(mon_->port, {"exec", "return 1"}));
    mon.runToEnd([] {});
    // The tool finds nothing to connect to, so the port has really been given up and not just the
    // pointer cleared.
    EXPECT_EQ(mon.exitCode(), 3);
}

TEST_F(MonitorServerTest, ComponentWithoutKeyOrSwitchDoesNothingAtStart) {
    // One component is left switched off, the other is switched on but has no key; only the second
    // has a reason to complain.
    auto* silent = GameObject::create("Silent")->addComponent<LuaMon>();
    auto* keyless = GameObject::create("Keyless")->addComponent<LuaMon>();
    keyless->isEnable = true;
    // The fixture's monitor has already started, so its log function is removed to see whether
    // either of these two installs one.
    LuaMon::LuaMonLogFun.reset();
    frame();
    EXPECT_FALSE(LuaMon::LuaMonLogFun.get());
    EXPECT_TRUE(consoleHas("LuaMon：密钥不能为空"));
    EXPECT_EQ(silent->startTime, 0);
}
