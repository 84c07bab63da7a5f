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
#include "tests/support/TestEngine.h"

namespace qelt::test {

// A fresh engine on a manual clock with the console captured, a native side answering the SDK, and
// the SDK client as at process start.
class PlatformTest : public ::testing::Test, public qelt::testing::TestEngine {
protected:
    void SetUp() override {
        // Debug lines reach the console but no day file.
        Log::LOG_FILE_COUNT = 0;
        resetSdk();
        native = &AndroidNativeSide::install();
    }
    void TearDown() override {
        resetSdk();
        AndroidNativeSide::uninstall();
        stopEngine();
        Log::LOG_FILE_COUNT = 7;
    }
    static void resetSdk() {
        VeySDKApi::Reset();
        VeySDK::ResetState();
        SpecialApiUtil::ResetCache();
        AndroidFunc::platformAndroidObject = AndroidJavaObject();
    }

    // The last request the native SDK received: (API name, parameters).
    std::pair<std::string, nlohmann::json> lastRequest() const {
        const auto& requests = native->sdk().requests();
        if (requests.empty()) return {};
        return {requests.back().first, nlohmann::json::parse(requests.back().second)};
    }

    AndroidNativeSide* native = nullptr;
};

}  // namespace qelt::test
