// qelt-client as a user runs it: exit statuses, the device the step records know, and the remote
// monitor switched on from the command line, all through the executable against loopback servers.
#include <gtest/gtest.h>
#include <algorithm>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

#include "engine/assets/Texture2D.h"
#include "engine/io/SettingsStore.h"
#include "tests/app/NginxHost.h"
#include "tests/support/LoopbackServer.h"

namespace qelt::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The build passes these paths in as definitions, so the tests run the executables of their own
// build tree.
const std::string kSource = QELT_SOURCE_DIR;
const std::string kBinary = QELT_BINARY_DIR;
const std::string kClient = QELT_CLIENT_EXE;
const std::string kMon = QELT_MON_EXE;

// Scripts end the run through the engine's quit, as the demo's do.
const std::string kQuit =
    "local function quit(code)\n"
    "  if not pcall(function() Application.Quit(code) end) then LuaCallHostUtil.Quit(code) end\n"
    "end\n";

// A game that quits with `code` after `frames` frames of its own.
std::string gameQuittingAfter(int frames, int code, const std::string& start = {}) {
    // The start text runs once, when the script loads, and may itself call quit because that is
    // defined ahead of it. Update counts its own calls: gameQuittingAfter(20, 7) quits with status
    // 7 in the 20th. Tests that must not reach the quit pass a count far beyond their time or
    // frame limit.
    return kQuit + start +
           "\nprint('[test] game scripts running')\nlocal frames = 0\n"
           "function Update()\n  frames = frames + 1\n  if frames == " +
           std::to_string(frames) + " then quit(" + std::to_string(code) + ") end\nend\n";
}

// Reads the whole file again every 20 ms until the text shows up, and gives false once the limit
// has passed. Tests use it to wait for a running process to reach a known point instead of
// sleeping for a guessed time.
bool waitForText(const fs::path& file, const std::string& text, std::chrono::seconds limit = 30s) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (readText(file.string()).find(text) != std::string::npos) return true;
        std::this_thread::sleep_for(20ms);
    }
    return false;
}

// Works on a copy of the demo, because pack rewrites its first script and its settings. The
// launcher, the content host and the client's data all stay inside the test's folder, and runs
// within one test share the data.
class ClientRun : public ::testing::Test {
protected:
    void SetUp() override {
        work_ = fs::temp_directory_path() / ("qelt-run-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A folder left by an earlier process with the same id would otherwise mix into this test.
        fs::remove_all(work_);
        fs::create_directories(work_ / "host");
        fs::copy(kSource + "/samples/demo", work_ / "demo", fs::copy_options::recursive);
    }
    void TearDown() override {
        nginx_.reset();
        fs::remove_all(work_);
    }

    // Packs the demo with `firstLua` as its first script and `settings` added to its launcher settings,
    // against a content host (nginx on loopback) or, with `reachableHost` false, a port nothing serves.
    void pack(const std::string& firstLua, const std::string& settings = {}, bool reachableHost = true) {
        // Opening without append replaces the demo's own script, so the game does just what the
        // test wrote.
        std::ofstream(work_ / "demo/lua/First/FirstLua.lua") << firstLua;
        // The leading line break keeps the added settings off the last line of the file, should
        // that line not end in one.
        std::ofstream(work_ / "demo/package/gameDefine.txt", std::ios::app) << '\n' << settings << '\n';
        // This address stands when no server is started: the port was free a moment ago, so
        // connections to it are refused. With a reachable host it is replaced below.
        std::string url = "http://127.0.0.1:" + std::to_string(freeLoopbackPort()) + "/";
        // A test may pack twice; the server of the first round goes before the next one starts on
        // the same folder.
        nginx_.reset();
        if (reachableHost) {
            nginx_ = std::make_unique<NginxHost>(work_.string(), (work_ / "host").string());
            url = nginx_->url();
        }
        ASSERT_EQ(ChildProcess::run({"/bin/bash", (work_ / "demo/build-demo.sh").string(), kBinary,
                                     work_.string(), "--update-url", url},
                                    (work_ / "pack.log").string()),
                  0)
            << readText((work_ / "pack.log").string());
    }

    std::vector<std::string> client(std::vector<std::string> extra) const {
        std::vector<std::string> args{kClient,
                                      "--package",
                                      (work_ / "demo.apk").string(),
                                      "--data",
                                      (work_ / "data").string(),
                                      "--lang",
                                      "en",
                                      "--plain"};
        // The test's own options come last, after the ones that every run shares.
        args.insert(args.end(), extra.begin(), extra.end());
        return args;
    }
    int runClient(const std::string& log, std::vector<std::string> extra) {
        return ChildProcess::run(client(std::move(extra)), (work_ / log).string());
    }
    std::string log(const std::string& name) const { return readText((work_ / name).string()); }

    fs::path work_;
    std::unique_ptr<NginxHost> nginx_;
};

// Expected in the log together with status 4, and absent once the game's scripts have taken over.
constexpr const char* kBeforeHandOver =
    "qelt-client: the run ended before the launcher handed over to the game's scripts";

// Three ways to end a run while the launcher is still waiting, by time limit, by frame limit and
// by signal, must all give status 4. The game would run for 10000 frames, so its own quit plays no
// part.
TEST_F(ClientRun, EndBeforeTheHandOverIsReportedWithItsOwnStatus) {
    pack(gameQuittingAfter(10000, 0), {}, false);
    // The content host is unreachable: the launcher waits at its network alert.
    EXPECT_EQ(runClient("seconds.log", {"--seconds", "4"}), 4) << log("seconds.log");
    // For the time limit the report also names the waiting alert, and the log shows which file
    // could not be fetched.
    EXPECT_NE(log("seconds.log").find(std::string(kBeforeHandOver) + ": an alert is waiting: "),
              std::string::npos)
        << log("seconds.log");
    EXPECT_NE(log("seconds.log").find("check.txt"), std::string::npos);

    EXPECT_EQ(runClient("frames.log", {"--frames", "2"}), 4) << log("frames.log");
    EXPECT_NE(log("frames.log").find(kBeforeHandOver), std::string::npos) << log("frames.log");

    ChildProcess stopped(client({"--seconds", "60"}), (work_ / "signal.log").string());
    // The signal is sent after the launcher has got as far as check.txt. Sent earlier, it could
    // hit a process that has not set up its signal handling.
    ASSERT_TRUE(waitForText(work_ / "signal.log", "check.txt")) << log("signal.log");
    stopped.signal(SIGTERM);
    // Status 4 and not 128 plus the signal number: before the hand-over, the early end counts for
    // more than what caused it.
    EXPECT_EQ(stopped.wait(), 4) << log("signal.log");
    EXPECT_NE(log("signal.log").find(kBeforeHandOver), std::string::npos);

    ChildProcess help({kClient, "--help"}, (work_ / "help.log").string());
    EXPECT_EQ(help.wait(), 0);
    EXPECT_NE(log("help.log").find("4 when the run ended"), std::string::npos) << log("help.log");
}

TEST_F(ClientRun, CaptureWritesEveryNthFrameAsPngAndNamesThem) {
    pack(gameQuittingAfter(10000, 0), {}, false);
    const fs::path frames = work_ / "frames";
    // Six frames with every second one captured give frames 2, 4 and 6, hence three files. The
    // host is unreachable, so the run ends before the hand-over with status 4 even though
    // capturing worked.
    EXPECT_EQ(
        runClient("capture.log", {"--frames", "6", "--capture", frames.string(), "--capture-every", "2"}), 4)
        << log("capture.log");
    for (const char* name : {"frame_00002.png", "frame_00004.png", "frame_00006.png"})
        EXPECT_TRUE(fs::exists(frames / name)) << name << "\n" << log("capture.log");
    EXPECT_FALSE(fs::exists(frames / "frame_00001.png"));
    EXPECT_NE(log("capture.log").find("3 frames written"), std::string::npos) << log("capture.log");
    // The frames show the loading screen: its background covers the middle of the screen.
    std::ifstream in(frames / "frame_00006.png", std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto picture = Texture2D::decode(png);
    ASSERT_TRUE(picture);
    // The three colour channels add up to at most 765, so a sum above 20 rules out a black frame
    // without tying the test to the exact background.
    const auto middle = picture->pixel(picture->width() / 2, picture->height() / 2);
    EXPECT_GT(int(middle[0]) + int(middle[1]) + int(middle[2]), 20) << "the middle of the frame is black";

    // An interval of zero is refused as a usage error, with status 2.
    EXPECT_EQ(runClient("bad.log", {"--capture-every", "0"}), 2) << log("bad.log");
}

TEST_F(ClientRun, TheDemosLitSceneBuiltByScriptsShowsInTheCapturedFrames) {
    // The scene is built while the script loads, and the game quits with 0 in its third Update, so
    // the last captured frames show the scene.
    pack(gameQuittingAfter(3, 0,
                           "local DemoScene = require 'First.DemoScene'\n"
                           "DemoScene.show(function(t) print('[scene] ' .. t) end)\n"));
    const fs::path frames = work_ / "scene-frames";
    EXPECT_EQ(
        runClient("scene.log", {"--seconds", "30", "--capture", frames.string(), "--capture-every", "1"}), 0)
        << log("scene.log");
    EXPECT_NE(log("scene.log").find("[scene] scene: floor, cube, sphere and column"), std::string::npos)
        << log("scene.log");
    std::vector<fs::path> written;
    for (const auto& entry : fs::directory_iterator(frames)) written.push_back(entry.path());
    ASSERT_FALSE(written.empty()) << log("scene.log");
    // Directory entries come in no fixed order. The frame numbers are padded with zeros, so
    // sorting by name is sorting by time, and the last entry is the latest frame.
    std::sort(written.begin(), written.end());
    std::ifstream in(written.back(), std::ios::binary);
    const Bytes png((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto picture = Texture2D::decode(png);
    ASSERT_TRUE(picture);
    // The lamp's blue light on the floor right of the sphere, and the sun on the red cube at the left.
    const int w = picture->width(), h = picture->height();
    // Positions are percentages, so they follow the size of the picture: in one of 1000 by 500
    // this is pixel (850, 285).
    const auto floor = picture->pixel(w * 85 / 100, h * 57 / 100);
    // Comparing channels with each other, not with fixed colours, leaves room for small
    // differences in rendering. Blue must lead red by more than 10 here.
    EXPECT_GT(int(floor[2]), int(floor[0]) + 10) << "no blue lamp light on the floor";
    const auto cube = picture->pixel(w * 30 / 100, h * 47 / 100);
    // Red must be more than twice green, which a grey or white surface cannot meet however bright
    // it is; the next check asks for enough light as well.
    EXPECT_GT(int(cube[0]), 2 * int(cube[1])) << "no lit red cube";
    EXPECT_GT(int(cube[0]), 100);
}

TEST_F(ClientRun, AfterTheHandOverTheGameKeepsItsOwnExitCode) {
    // Status 7 is used by none of the client's own endings seen in these tests, so it can be told
    // apart as the game's.
    pack(gameQuittingAfter(20, 7));
    EXPECT_EQ(runClient("quit.log", {"--seconds", "30"}), 7) << log("quit.log");
    EXPECT_NE(log("quit.log").find("[test] game scripts running"), std::string::npos);
    EXPECT_EQ(log("quit.log").find(kBeforeHandOver), std::string::npos);

    // Past the hand-over, the run's own limit is a normal end.
    pack(gameQuittingAfter(100000, 7));
    // The game cannot reach 100000 frames in four seconds, so the time limit ends the run. That
    // gives 0, where the same limit before the hand-over gives 4.
    EXPECT_EQ(runClient("limit.log", {"--seconds", "4"}), 0) << log("limit.log");
    EXPECT_NE(log("limit.log").find("[test] game scripts running"), std::string::npos) << log("limit.log");
    EXPECT_EQ(log("limit.log").find(kBeforeHandOver), std::string::npos);
}

TEST_F(ClientRun, APushEventFromTheCommandLineReachesTheDemosReceiver) {
    // The receiver starts as the script loads, and 90 frames leave time for registering, binding
    // the account and delivering both events before the quit.
    pack(gameQuittingAfter(
        90, 0, "local Push = require 'First.Push'\nPush.start(function(t) print('[push] ' .. t) end)\n"));
    // The option may be repeated. The two events differ in type, so that both ways through the
    // receiver are taken: a message, and a notification that was shown.
    EXPECT_EQ(
        runClient(
            "push.log",
            {"--seconds", "30", "--push-event",
             R"({"Type": "onTextMessage", "Data": {"Title": "Hello", "Content": "from the service"}})",
             "--push-event",
             R"({"Type": "onNotificationShowedResult", "Data": {"Title": "News", "Content": "a new map"}})"}),
        0)
        << log("push.log");
    const std::string out = log("push.log");
    EXPECT_NE(out.find("[push] push registered, token qelt1500000001"), std::string::npos) << out;
    EXPECT_NE(out.find("[push] push account bound: demo-player"), std::string::npos) << out;
    EXPECT_NE(out.find("[push] push message: Hello - from the service"), std::string::npos) << out;
    // A shown notification leaves two traces, one from the native side and one from the script's
    // receiver; the message above is checked in the script's output.
    EXPECT_NE(out.find("[TPNS native] notification #1 News: a new map"), std::string::npos) << out;
    EXPECT_NE(out.find("[push] push notification shown: News - a new map"), std::string::npos) << out;
    // The access key never shows in the run's output.
    EXPECT_EQ(out.find("QELTDEMOPUSH"), std::string::npos);

    // An event type that is not known fails the run with status 1, and the error quotes the type.
    EXPECT_EQ(runClient("bad-push.log", {"--frames", "1", "--push-event", R"({"Type": "onMystery"})"}), 1);
    EXPECT_NE(log("bad-push.log").find("--push-event: unknown push event type \"onMystery\""),
              std::string::npos)
        << log("bad-push.log");
}

TEST_F(ClientRun, SecondStartIsNoNewDeviceAndRecordsKnowTheDevice) {
    // The request handler runs on a thread of the server while the test reads the records on its
    // own, so both take this lock.
    std::mutex mutex;
    std::vector<httplib::Params> records;
    // Lives through both runs, so records adds up across them and the counts below are totals.
    testing::LoopbackServer telemetry;
    telemetry.http.Post("/api/apm/c2e4a6b8d0f3c5e72",
                        [&](const httplib::Request& req, httplib::Response& res) {
                            std::lock_guard lock(mutex);
                            records.push_back(req.params);
                            res.set_content("ok", "text/plain");
                        });
    telemetry.start();
    // Both calls are made at every start of the game. The difference between them shows in what
    // arrives: Record is expected once per device and Error once per run.
    pack(gameQuittingAfter(90, 0,
                           "FirstRecordMsg.Record(7002, 'first start of this device')\n"
                           "FirstRecordMsg.Error('device check', 7002, true)\n"),
         "apmHost=127.0.0.1:" + std::to_string(telemetry.port));
    // Copies the matching records while holding the lock, so the caller can examine them while
    // more are coming in. A record without code_msg is passed over.
    auto recordsWith = [&](const std::string& text) {
        std::lock_guard lock(mutex);
        std::vector<httplib::Params> found;
        for (const auto& record : records) {
            auto msg = record.find("code_msg");
            if (msg != record.end() && msg->second.find(text) != std::string::npos) found.push_back(record);
        }
        return found;
    };
    auto field = [](const httplib::Params& record, const std::string& name) {
        auto it = record.find(name);
        return it == record.end() ? std::string("<none>") : it->second;
    };

    ASSERT_EQ(runClient("run1.log", {"--seconds", "30"}), 0) << log("run1.log");
    auto first = recordsWith("first start of this device");
    ASSERT_EQ(first.size(), 1u) << log("run1.log");
    EXPECT_EQ(field(first[0], "code"), "7002");
    EXPECT_EQ(field(first[0], "os"), "Android");
    EXPECT_EQ(field(first[0], "os_version"), "13");
    EXPECT_EQ(field(first[0], "device_name"), "qelt phone");
    EXPECT_EQ(field(first[0], "Nm"), "WIFI");
    {
        // The store has a block of its own, so it is closed before the second client opens the
        // same data folder.
        SettingsStore stored(work_ / "data" / std::string(SettingsStore::FileName));
        EXPECT_EQ(stored.getInt("NewDeviceTag"), 1);
    }

    ASSERT_EQ(runClient("run2.log", {"--seconds", "30"}), 0) << log("run2.log");
    // The second run called Record again, yet the total stays at one: the stored tag told it that
    // the device is known.
    EXPECT_EQ(recordsWith("first start of this device").size(), 1u);
    auto checks = recordsWith("device check");
    // One from each run, so index 1 is the second run's. It must carry the device fields too,
    // although no new-device record was sent.
    ASSERT_EQ(checks.size(), 2u) << log("run2.log");
    EXPECT_EQ(field(checks[1], "os"), "Android");
    EXPECT_EQ(field(checks[1], "device_name"), "qelt phone");
}

// Three programs work together: the registry, the game with its monitor switched on, and qelt-mon
// as the caller. Each has to be up before the next step, so the test waits for its line in the log
// and reads the chosen port from there.
TEST_F(ClientRun, MonitorSwitchedOnFromTheCommandLineAnswersQeltMon) {
    // Port 0 lets the system choose a free one, which the registry then prints.
    ChildProcess registry({kMon, "registry", "--listen", "127.0.0.1:0"}, (work_ / "registry.log").string());
    ASSERT_TRUE(waitForText(work_ / "registry.log", "registry listening on 127.0.0.1:"))
        << log("registry.log");
    std::string listening = log("registry.log");
    std::string registryAddress = listening.substr(listening.find("127.0.0.1:"));
    registryAddress = registryAddress.substr(0, registryAddress.find('\n'));
    const std::string registryUrl = "http://" + registryAddress;

    // The script sets a global, so that the monitor has a value to read that exists inside this
    // game and nowhere else.
    pack(gameQuittingAfter(100000, 0, "answer = 6 * 7\n"));
    ChildProcess game(client({"--seconds", "60", "--monitor-probe", registryUrl + "/probe",
                              "--monitor-registry", registryUrl, "--monitor-key", "a-key-for-this-run"}),
                      (work_ / "game.log").string());
    // The text the monitor prints when it has started, up to the colon before its port.
    const std::string started = "LuaMon：服务启动成功！-> 127.0.0.1:";
    ASSERT_TRUE(waitForText(work_ / "game.log", started)) << log("game.log");
    std::string text = log("game.log");
    std::string port = text.substr(text.find(started) + started.size());
    // Keeps the leading digits and drops whatever follows the port in the log.
    port = port.substr(0, port.find_first_not_of("0123456789"));
    // Loopback with a key of its own: nothing to warn about.
    EXPECT_EQ(text.find("LuaMon：警告"), std::string::npos) << text;

    // The key from qelt-mon's environment, as the README shows it.
    EXPECT_EQ(ChildProcess::run({"/usr/bin/env", "QELT_MON_KEY=a-key-for-this-run", kMon, "--port", port,
                                 "exec", "return answer"},
                                (work_ / "exec.log").string()),
              0)
        << log("exec.log") << log("game.log");
    // The 42 is the game's 6 * 7, so the code was run in the game's script environment and its
    // result came back.
    EXPECT_NE(log("exec.log").find("03@ 42 "), std::string::npos) << log("exec.log");
    // The same request with another key must fail with status 3 and not return the value.
    EXPECT_EQ(ChildProcess::run({kMon, "--port", port, "--key", "mutrefa", "exec", "return answer"},
                                (work_ / "wrong.log").string()),
              3)
        << log("wrong.log");

    // The registry must list the game under the same port that the monitor printed.
    ASSERT_TRUE(waitForText(work_ / "registry.log", "device\t127.0.0.1:" + port)) << log("registry.log");
    game.signal(SIGTERM);
    // Past the hand-over, a signal ends the run with the customary 128 plus its number, 143 for
    // SIGTERM, where it would have been 4 before.
    EXPECT_EQ(game.wait(), 128 + SIGTERM) << log("game.log");
    registry.signal(SIGTERM);
    registry.wait();
}

}  // namespace
}  // namespace qelt::e2e
