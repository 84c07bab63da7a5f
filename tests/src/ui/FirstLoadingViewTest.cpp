/*
 * Drives the launcher's loading view through its setters, simulated taps and touches, and checks
 * the texts, active states, layout and static settings that result. The fixture builds a fresh
 * view before each test and records the two update hooks in a call list that take() empties. Parts
 * are looked up by their path in the template, so renaming or moving a node there breaks the tests
 * that name it. Time passes only through frame(), and the animation test depends on the exact
 * frame lengths it passes.
 */
#include "tests/src/ui/LoadingScreenFixture.h"

#include "engine/io/AssetBundle.h"
#include "engine/io/AssetBundleWriter.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/launcher/LauncherLog.h"
#include "src/launcher/LauncherSettings.h"

namespace qelt::testing {
namespace {

TEST_F(FirstLoadingViewTest, CreationPlacesTheTextsAndHidesTheInterface) {
    EXPECT_EQ(textAt("GameObject/Text_loadingcr"), "正在检查更新");
    EXPECT_EQ(textAt("GameObject/Text_loading1cr"), "首次进入需要较长时间");
    EXPECT_EQ(textAt("GameObject/Text_packversioncr"), "1.0.0");
    EXPECT_EQ(textAt("GameObject/Text_outversioncr"), "1.0.7");
    EXPECT_EQ(textAt("TopRight/btn_clearcr/Text"), "修复");
    // These parts are checked twice: off after creation, on after SetUiVisble(true).
    const char* shownByUi[] = {"GameObject/Text_loadingcr",
                               "GameObject/Text_loading1cr",
                               "GameObject/Text_packversioncr",
                               "GameObject/Text_outversioncr",
                               "TopRight/btn_clearcr",
                               "GameObject/slider_updatecr",
                               "GameObject/Image"};
    // activeSelf looks at the part's own switch, so a part is not taken for hidden merely because
    // a parent is off.
    for (const char* path : shownByUi) EXPECT_FALSE(part(path)->activeSelf()) << path;
    for (const char* path :
         {"GameObject/btn_forceupdatecr", "GameObject/btn_inrescr", "GameObject/btn_logcr"})
        EXPECT_FALSE(part(path)->activeSelf()) << path;
    EXPECT_TRUE(view->go_runcr->activeSelf());
    EXPECT_FLOAT_EQ(view->slider_updatecr->value(), 0.0f);
    EXPECT_NEAR(view->fillWidth(), 592.0f, 1e-3f) << "the template's fill area is the 600-unit bar less 8";

    view->SetUiVisble(true);
    // activeInHierarchy is the stricter question here: the part and all its parents must be on.
    for (const char* path : shownByUi) EXPECT_TRUE(part(path)->activeInHierarchy()) << path;
    view->SetCmdBtn();
    EXPECT_TRUE(part("GameObject/btn_logcr")->activeInHierarchy());
    view->SetLoadInfo("下载中");
    view->SetOutVersion("1.0.8");
    EXPECT_EQ(textAt("GameObject/Text_loadingcr"), "下载中");
    EXPECT_EQ(textAt("GameObject/Text_outversioncr"), "1.0.8");
}

// The setter takes 0 to 100 while the slider runs from 0 to 1. With a fill width of 592, 50 gives
// a slider value of 0.5 and puts the figure at x = 296, and 100 puts it at x = 592. Only x may
// change.
TEST_F(FirstLoadingViewTest, LoadPercentMovesTheBarAndTheRunningFigure) {
    auto* figure = dynamic_cast<RectTransform*>(view->go_runcr->transform());
    const float y = figure->anchoredPosition().y;
    view->SetLoadPercent(50);
    EXPECT_FLOAT_EQ(view->slider_updatecr->value(), 0.5f);
    EXPECT_NEAR(figure->anchoredPosition().x, view->fillWidth() / 2, 1e-3f);
    EXPECT_FLOAT_EQ(figure->anchoredPosition().y, y);
    view->SetLoadPercent(100);
    EXPECT_NEAR(figure->anchoredPosition().x, view->fillWidth(), 1e-3f);
}

TEST_F(FirstLoadingViewTest, TheRunningFigureStepsAtMostOncePerFrame) {
    // Joins the numbers of the images that are on: "2" means image 2 and no other, and an empty
    // string means none. A destroyed image counts as off, because part() returns null for it.
    auto shown = [this](const char* prefix, int count) {
        std::string frames;
        for (int i = 1; i <= count; ++i) {
            GameObject* f = part(std::string("GameObject/slider_updatecr/go_fillAreacr/go_runcr/") + prefix +
                                 std::to_string(i));
            frames += f && f->activeSelf() ? std::to_string(i) : "";
        }
        return frames;
    };
    EXPECT_EQ(shown("image_gay", 6), "1");
    frame(0.06);
    frame(0.04);  // 0.1 s in all: not more than 0.1 yet
    EXPECT_EQ(view->gayIndex(), 1);
    // The total is now 0.11 s, which passes the 0.1 s limit and gives the first step.
    frame(0.01);
    EXPECT_EQ(shown("image_gay", 6), "2") << "the first step shows frame 2";
    EXPECT_EQ(shown("image_pig", 4), "2");
    frame(0.3);
    EXPECT_EQ(view->gayIndex(), 3) << "a long frame is still one step";
    // Image 4 is the one the next step would show, since the index stands at 3.
    destroyImmediate(part("GameObject/slider_updatecr/go_fillAreacr/go_runcr/image_gay4"));
    frame(0.2);
    EXPECT_EQ(shown("image_gay", 6), "") << "a missing frame leaves none shown for its step";
    // Each 0.2 s frame is one step. The six-image cycle goes from 4 through 5, 6 and 1 to 2; the
    // four-image cycle also stands at 4 and goes through 1, 2 and 3 back to 4.
    for (int i = 0; i < 4; ++i) frame(0.2);
    EXPECT_EQ(view->gayIndex(), 2);
    EXPECT_EQ(view->pigIndex(), 4);
    EXPECT_EQ(shown("image_gay", 6), "2");
    EXPECT_EQ(shown("image_pig", 4), "4");
}

TEST_F(FirstLoadingViewTest, NetworkAlertShownTwiceRunsItsActionOnceOnConfirm) {
    int confirmed = 0;
    view->ShowNetErrorAlert("网络错误", [&] { ++confirmed; });
    // The second call must replace the first action and not add to it, or one confirm would count
    // 2.
    view->ShowNetErrorAlert("网络错误", [&] { ++confirmed; });
    EXPECT_TRUE(view->isMessageBoxOpen());
    EXPECT_EQ(textAt("FirstAlertBox/title/Text_titlecr"), "提示");
    EXPECT_EQ(textAt("FirstAlertBox/Text_msgcr"), "网络错误");
    EXPECT_EQ(textAt("FirstAlertBox/btn_rightcr/Text_okcr"), "确定");
    EXPECT_EQ(textAt("FirstAlertBox/btn_leftcr/text_cancelcr"), "取消");
    tapOn("FirstAlertBox/btn_rightcr");
    EXPECT_EQ(confirmed, 1);
    // Cancel must leave the count alone: it is still 1 at the end.
    tapOn("FirstAlertBox/btn_leftcr");
    EXPECT_FALSE(part("FirstAlertBox")->activeSelf());
    EXPECT_FALSE(view->isMessageBoxOpen());
    EXPECT_EQ(confirmed, 1);
}

TEST_F(FirstLoadingViewTest, ClearWhileTheExitQuestionIsOpenOnlySendsTheStepLog) {
    view->CloseAlertBox();  // never shown yet: nothing happens
    view->SetUiVisble(true);
    view->EscAction();
    EXPECT_EQ(textAt("FirstAlertBox/Text_msgcr"), "退出游戏？");
    view->EscAction();
    // Filled only as a marker: an empty list after the tap tells that the log went out.
    LauncherLog::StepLogList = {"InitInfos", "WorkerUI"};
    tapOn("TopRight/btn_clearcr");
    EXPECT_TRUE(LauncherLog::StepLogList.empty()) << "the step log was sent";
    EXPECT_EQ(textAt("FirstAlertBox/Text_msgcr"), "退出游戏？") << "no second box";
    tapOn("FirstAlertBox/btn_leftcr");
    EXPECT_FALSE(view->isMessageBoxOpen());
    // The same button now asks its own question, because no box is open any more.
    tapOn("TopRight/btn_clearcr");
    EXPECT_EQ(textAt("FirstAlertBox/Text_msgcr"), "清除本地资源？");
    EXPECT_TRUE(part("FirstAlertBox")->activeSelf());
}

// All three cases keep the background at a width to height ratio of 1 to 2. The canvas is 1440,
// 1280 and 1600 units high in turn. The first matches 720 by 1440 exactly; the second stretches to
// the canvas width, so a sizeDelta x of 0 means 720 wide, with a height of 1440; the third
// stretches to the height of 1600 and is 800 wide.
TEST_F(FirstLoadingViewTest, BackgroundFitsTheScreensShape) {
    struct Case {
        int w, h;
        Vector2 anchorMin, anchorMax, sizeDelta;
    };
    // The canvas (the interface parent) is 720 units wide; its height follows the screen.
    const Case cases[] = {
        {1080, 2160, {0.5f, 0.5f}, {0.5f, 0.5f}, {720, 1440}},
        {1080, 1920, {0, 0.5f}, {1, 0.5f}, {0, 2 * 720}},
        {1080, 2400, {0.5f, 0}, {0.5f, 1}, {0.5f * 1600, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.h);
        engine->screen().setResolution(c.w, c.h);
        // The canvas has to take the new size before build(), so that the new view is laid out
        // against it.
        Canvas::forceUpdateCanvases();
        destroyImmediate(view->gameObject());
        // The old view is gone, and part() searches through this pointer, so it must be replaced
        // at once.
        view = build();
        RectTransform* bg = view->bgLoading->rectTransform();
        EXPECT_EQ(bg->anchorMin(), c.anchorMin);
        EXPECT_EQ(bg->anchorMax(), c.anchorMax);
        EXPECT_EQ(bg->sizeDelta(), c.sizeDelta);
    }
}

// The size is shown with one decimal, 12.34 as 12.3. Confirm closes the alert by itself, while
// cancel only runs its action, which is why the test can tap cancel first and still find the alert
// open.
TEST_F(FirstLoadingViewTest, SizeAlertShowsTheSizeAndItsButtonsRunTheirActions) {
    std::vector<std::string> ran;
    view->ShowAlert(
        12.34, [&] { ran.push_back("confirm"); }, [&] { ran.push_back("cancel"); });
    EXPECT_EQ(textAt("go_alertcr/text_allsizecr"), "需要下载：12.3MB");
    EXPECT_EQ(textAt("go_alertcr/Text"), "发现新版本");
    EXPECT_EQ(textAt("go_alertcr/Text1"), "建议在无线网络下载");
    EXPECT_EQ(textAt("go_alertcr/Text2"), "提示");
    EXPECT_EQ(textAt("go_alertcr/btn_confirmcr/Text"), "下载");
    EXPECT_EQ(textAt("go_alertcr/btn_cancelcr/Text"), "取消");
    tapOn("go_alertcr/btn_cancelcr");
    EXPECT_TRUE(part("go_alertcr")->activeSelf()) << "cancel leaves closing to its action";
    tapOn("go_alertcr/btn_confirmcr");
    EXPECT_FALSE(part("go_alertcr")->activeSelf());
    EXPECT_EQ(ran, (std::vector<std::string>{"cancel", "confirm"}));
    EXPECT_FALSE(view->isMessageBoxOpen());
}

TEST_F(FirstLoadingViewTest, CommandButtonsSetTheModesAndCheckAgain) {
    // The command buttons are hidden at creation, so this has to come before the taps.
    view->SetCmdBtn();
    struct Case {
        const char* button;
        int xorKey;
        std::vector<std::string> calls;
        int useIn, noCheck;
    };
    // btn_inrescr appears twice because the key changes its path: with 0 it sets the update
    // address before loading again and turns NoCheck on, with 7 it does neither. UseIn becomes 1
    // both times.
    const Case cases[] = {
        {"GameObject/btn_forceupdatecr", 0, {"LoadAgain"}, 0, 0},
        {"GameObject/btn_inrescr", 0, {"SetCmdUpdateUrl", "LoadAgain"}, 1, 1},
        {"GameObject/btn_inrescr", 7, {"LoadAgain"}, 1, 0},
        {"GameObject/btn_logcr", 0, {"LoadAgain"}, 5, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        LauncherSettings::XorKey = c.xorKey;
        // 5 is a value that neither btn_forceupdatecr nor btn_inrescr sets, so a 5 afterwards
        // means UseIn was left untouched.
        LauncherSettings::UseIn = 5;
        LauncherSettings::NoCheck = 0;
        DiagnosticsSettings::IsShowLog = false;
        tapOn(c.button);
        // take() also empties the list, so each case sees only its own calls.
        EXPECT_EQ(take(), c.calls);
        EXPECT_EQ(LauncherSettings::UseIn, c.useIn);
        EXPECT_EQ(LauncherSettings::NoCheck, c.noCheck);
        EXPECT_EQ(DiagnosticsSettings::IsShowLog, std::string(c.button) != "GameObject/btn_forceupdatecr");
    }
}

TEST_F(FirstLoadingViewTest, DraggingWithFiveFingersTurnsOnTestMode) {
    LauncherSettings::IsTestMode = false;
    for (int finger = 0; finger < 4; ++finger)
        engine->inputDriver().touchBegin(finger, {100.0f + 50 * finger, 300});
    frame();
    engine->inputDriver().touchMove(0, {100, 400});
    frame();
    EXPECT_FALSE(LauncherSettings::IsTestMode) << "four fingers";
    engine->inputDriver().touchBegin(4, {600, 300});
    frame();
    // A finger other than the newest one moves, so what counts is how many are down and not which
    // one drags.
    engine->inputDriver().touchMove(1, {150, 420});
    frame();
    EXPECT_TRUE(LauncherSettings::IsTestMode);
}

TEST_F(FirstLoadingViewTest, TheBundledTemplateBringsItsFont) {
    // The bundle as build-bundle.sh makes it: the template and the font file its texts name.
    std::ifstream prefab(std::string(QELT_SOURCE_DIR) +
                         "/samples/demo/ui/firstloadingview/FirstLoadingView.prefab");
    std::stringstream json;
    json << prefab.rdbuf();
    AssetBundleWriter writer;
    writer.addTemplate("FirstLoadingView", json.str());
    // The font travels inside the bundle here, whereas the fixture's build() passes it to the
    // template directly.
    writer.addFont("DejaVuSans", loadDejaVu()->bytes());
    std::string error;
    std::shared_ptr<AssetBundle> bundle = AssetBundle::loadFromMemory(writer.writeToMemory(), &error);
    ASSERT_TRUE(bundle) << error;
    auto bundled = bundle->loadAsset<GameObjectTemplate>("FirstLoadingView");
    ASSERT_TRUE(bundled) << bundle->lastError();
    // Drops the bundle but keeps what was loaded from it, so the template must still find its font
    // when instantiated afterwards.
    bundle->unload(false);
    GameObject* screen = bundled->instantiate(canvas->transform());
    ASSERT_TRUE(screen) << bundled->lastError();
    EXPECT_EQ(bundled->lastError(), "");
    // Searches from screen because part() would find the text of the fixture's own view.
    Text* info = screen->transform()->find("GameObject/Text_loadingcr")->gameObject()->getComponent<Text>();
    ASSERT_TRUE(info->font());
    EXPECT_EQ(info->font()->name(), "DejaVuSans");
}

}  // namespace
}  // namespace qelt::testing
