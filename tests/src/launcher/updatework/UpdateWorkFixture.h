#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/assets/Bytes.h"
#include "engine/core/Engine.h"
#include "src/launcher/UpdateWork.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestEngine.h"

namespace qelt::test {

struct SentRecord {
    int code = 0;
    std::string text;
};

// Puts the launcher's static settings, check maps and records back to their start values.
void resetLauncherState();

// A fresh engine, data folder and installed package per test, a loopback content host, and the
// records the launcher sends.
class UpdateWorkFixture : public ::testing::Test, public testing::TestEngine {
protected:
    void SetUp() override;
    void TearDown() override;

    // The built-in files of the package; the update root points at the loopback host.
    std::map<std::string, Bytes> packageFiles(const std::string& updateUrl);
    void writePackage(const std::map<std::string, Bytes>& files);
    // Adds the demo's loading screen to the package files, so that the info line and the alert
    // can be read (infoLine, alertText).
    static void addLoadingScreen(std::map<std::string, Bytes>& files);
    std::string infoLine() const;
    // The message of the open alert, empty while none is open.
    std::string alertText() const;
    // Adds a scene object with an UpdateWork (which starts the launcher at once).
    UpdateWork* startLauncher();
    // Steps frames until `done` holds, giving loopback I/O a moment between frames.
    bool runUntil(const std::function<bool()>& done, int maxFrames = 3000);
    std::vector<int> recordCodes();
    std::vector<SentRecord> records();
    std::vector<SentRecord> recordsWith(int code);

    // Turns the loopback host into a content host whose files the test sets (serve, unserve): every
    // other path answers 404, and every request is remembered (hits). Routes added before stay first.
    // Starts the host and points updateUrl_ at its "/cdnres/".
    void startContentHost();
    void serve(const std::string& path, std::string body);
    void unserve(const std::string& path);
    std::vector<std::string> hits();

    // A masked "lua_first.ab" holding one script module.
    static Bytes luaFirstBundle(const std::string& module, const std::string& source);
    static std::string readText(const std::filesystem::path& path);

    std::filesystem::path root_;
    std::filesystem::path data_;
    std::filesystem::path package_;
    UpdateWork* work_ = nullptr;
    testing::LoopbackServer server_;
    std::mutex mutex_;
    std::vector<SentRecord> sent_;
    std::mutex hostMutex_;
    std::map<std::string, std::string> files_;
    std::vector<std::string> hits_;
    std::string updateUrl_;
};

}  // namespace qelt::test
