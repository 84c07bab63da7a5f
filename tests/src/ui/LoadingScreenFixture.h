/*
 * Builds the demo's loading view on a scaled canvas and lets tests look up, read and tap its parts
 * by path. SetUp puts the version strings, language table and hooks in place before build(),
 * because the view takes its first texts from them when it is created. TearDown puts the saved
 * static settings back, so that one test does not affect the next. A test may replace view with a
 * fresh build(); the helpers then work on the new one.
 */
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <tuple>

#include "tests/engine/ui/UITestSupport.h"

#include "engine/assets/GameObjectTemplate.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasScaler.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/launcher/FirstLang.h"
#include "src/launcher/FirstLoadingView.h"
#include "src/launcher/LauncherLog.h"
#include "src/launcher/LauncherSettings.h"
#include "src/platform/crash/BuglyAgent.h"

namespace qelt::testing {
namespace fs = std::filesystem;

// The demo's "FirstLoadingView" template under a 720-unit-wide canvas, as the launcher builds it.
class FirstLoadingViewTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        // The process id keeps test processes that run side by side out of each other's directory.
        dataDir = fs::temp_directory_path() / ("qelt-ui-view-" + std::to_string(::getpid()));
        fs::create_directories(dataDir);
        engine->application().setPersistentDataPath(dataDir.string());
        savedReportDir = BuglyAgent::ReportDir;
        BuglyAgent::ReportDir = (dataDir / "bugly").string();
        // The order must match the std::tie in TearDown: two neighbouring values of the same type
        // could be swapped without a compile error.
        saved = {LauncherSettings::PackVersion, LauncherSettings::OutVersion, DiagnosticsSettings::IsShowLog,
                 LauncherSettings::IsTestMode,  LauncherSettings::UseIn,      LauncherSettings::NoCheck,
                 LauncherSettings::XorKey,      LauncherLog::StepLogList};
        LauncherSettings::PackVersion = "1.0.0";
        LauncherSettings::OutVersion = "1.0.7";
        // One key and value per line; the tests compare the shown texts with these values.
        FirstLang::Load(
            "FIRST_MSG_15=提示\nFIRST_MSG_17=取消\nFIRST_MSG_18=确定\nFIRST_MSG_24=需要下载：\n"
            "FIRST_MSG_25=清除本地资源？\nFIRST_MSG_27=下载\nFIRST_MSG_29=退出游戏？\n"
            "FIRST_MSG_30=正在检查更新\nFIRST_MSG_31=首次进入需要较长时间\nFIRST_MSG_32=修复\n"
            "FIRST_MSG_33=发现新版本\nFIRST_MSG_34=建议在无线网络下载\n");
        FirstLoadingView::UpdateWorkLoadAgain = [this] { calls.push_back("LoadAgain"); };
        FirstLoadingView::UpdateWorkSetCmdUpdateUrl = [this] { calls.push_back("SetCmdUpdateUrl"); };

        auto* scaler = canvas->gameObject()->addComponent<CanvasScaler>();
        scaler->setUiScaleMode(CanvasScaler::ScaleMode::ScaleWithScreenSize);
        scaler->setReferenceResolution({720, 1440});
        // Applies the scaler now, so that the view is built against the 720-unit width.
        Canvas::forceUpdateCanvases();
        view = build();
    }
    void TearDown() override {
        // Destroys the scene while the test's settings and hooks are still in place; they are
        // reset only afterwards.
        UITest::TearDown();
        std::tie(LauncherSettings::PackVersion, LauncherSettings::OutVersion, DiagnosticsSettings::IsShowLog,
                 LauncherSettings::IsTestMode, LauncherSettings::UseIn, LauncherSettings::NoCheck,
                 LauncherSettings::XorKey, LauncherLog::StepLogList) = saved;
        FirstLang::Clear();
        FirstLoadingView::UpdateWorkLoadAgain = nullptr;
        FirstLoadingView::UpdateWorkSetCmdUpdateUrl = nullptr;
        BuglyAgent::ReportDir = savedReportDir;
        // With an error code, a failed removal does not throw out of TearDown.
        std::error_code ec;
        fs::remove_all(dataDir, ec);
    }

    FirstLoadingView* build() {
        std::ifstream in(std::string(QELT_SOURCE_DIR) +
                         "/samples/demo/ui/firstloadingview/FirstLoadingView.prefab");
        std::stringstream json;
        json << in.rdbuf();
        // The texts name their font, so it is supplied here under that name.
        templ = std::make_shared<GameObjectTemplate>(
            "FirstLoadingView", json.str(), GameObjectTemplate::Assets{{"DejaVuSans", loadDejaVu()}});
        GameObject* screen = templ->instantiate(canvas->transform());
        EXPECT_TRUE(screen) << templ->lastError();
        EXPECT_EQ(templ->lastError(), "");
        auto* rt = dynamic_cast<RectTransform*>(screen->transform());
        // Anchors in opposite corners with zero offsets make the screen cover the whole canvas.
        rt->setAnchorMin({0, 0});
        rt->setAnchorMax({1, 1});
        rt->setOffsetMin({0, 0});
        rt->setOffsetMax({0, 0});
        // Added last, so that the view starts with its root already at full size.
        return screen->addComponent<FirstLoadingView>();
    }

    // Returns null for an unknown path; textAt and tapOn use the result unchecked and need a part
    // that exists.
    GameObject* part(const std::string& path) const {
        Transform* t = view->transform()->find(path);
        return t ? t->gameObject() : nullptr;
    }
    std::string textAt(const std::string& path) const { return part(path)->getComponent<Text>()->text(); }
    // Taps the centre of an element (world units of the canvas are screen pixels).
    void tapOn(const std::string& path) {
        // Corners 0 and 2 lie diagonally opposite, so their average is the centre.
        const auto corners = dynamic_cast<RectTransform*>(part(path)->transform())->getWorldCorners();
        tap(Vector2((corners[0].x + corners[2].x) / 2, (corners[0].y + corners[2].y) / 2));
    }
    std::vector<std::string> take() { return std::exchange(calls, {}); }

    std::vector<std::string> calls;
    fs::path dataDir;
    std::string savedReportDir;
    std::tuple<std::string, std::string, bool, bool, int, int, int, std::vector<std::string>> saved;
    std::shared_ptr<GameObjectTemplate> templ;
    FirstLoadingView* view = nullptr;
};

}  // namespace qelt::testing
