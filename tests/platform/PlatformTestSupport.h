#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/android/AndroidNativeSide.h"
#include "engine/core/Engine.h"
#include "src/diagnostics/Log.h"
#include "src/platform/AndroidFunc.h"
#include "src/platform/sdk/SpecialApiUtil.h"
#include "src/platform/sdk/VeyInvoker.h"
#include "src/platform/sdk/VeySDK.h"
#include "src/platform/sdk/VeySDKApi.h"

namespace qelt::test {

// A fresh engine on a manual clock with the console captured, a native side answering the SDK, and
// the SDK client as at process start.
class PlatformTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        engine = std::make_unique<Engine>(std::move(manual));
        engine->console().setSink([this](LogType type, std::string_view message, std::string_view) {
            logs.emplace_back(type, std::string(message));
        });
        // Debug lines reach the console but no day file.
        Log::LOG_FILE_COUNT = 0;
        resetSdk();
        native = &AndroidNativeSide::install();
    }
    void TearDown() override {
        resetSdk();
        AndroidNativeSide::uninstall();
        engine.reset();
        Log::LOG_FILE_COUNT = 7;
    }
    static void resetSdk() {
        VeySDKApi::Reset();
        VeySDK::ResetState();
        SpecialApiUtil::ResetCache();
        AndroidFunc::platformAndroidObject = AndroidJavaObject();
    }

    void frame() {
        clock->advance(0.02);
        engine->frameLoop().step();
    }

    bool logged(LogType type, std::string_view part) const {
        for (const auto& [t, m] : logs)
            if (t == type && m.find(part) != std::string::npos) return true;
        return false;
    }

    // The last request the native SDK received: (API name, parameters).
    std::pair<std::string, nlohmann::json> lastRequest() const {
        const auto& requests = native->sdk().requests();
        if (requests.empty()) return {};
        return {requests.back().first, nlohmann::json::parse(requests.back().second)};
    }

    std::vector<std::pair<LogType, std::string>> logs;
    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
    AndroidNativeSide* native = nullptr;
};

}  // namespace qelt::test
