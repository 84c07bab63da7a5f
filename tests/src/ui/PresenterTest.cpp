/*
 * Drives a loading screen view and checks what a presenter makes of it as text. The tests change
 * the view, call present and read the output written since the last read, in plain line mode or
 * terminal mode. Keys go the other way, through handleKey to the view's buttons.
 */
#include "tests/src/ui/LoadingScreenFixture.h"

#include <sstream>

#include "app/presenter/LoadingScreenPresenter.h"

namespace qelt::testing {
namespace {

class PresenterTest : public FirstLoadingViewTest {
protected:
    // The base SetUp has to run first, because it provides the view handed to the presenter.
    void SetUp() override {
        FirstLoadingViewTest::SetUp();
        presenter.setScreen(view->gameObject());
    }
    // Returns the collected output and leaves an empty stream, so each check sees only what was
    // written since the previous one.
    std::string lines() { return std::exchange(out, std::ostringstream()).str(); }

    // Declared before the presenter, which is constructed with it and writes to it.
    std::ostringstream out;
    LoadingScreenPresenter presenter{out, false};
};

TEST_F(PresenterTest, WritesOnePlainLineForEachChangeItReads) {
    presenter.present();
    EXPECT_EQ(lines(), "") << "a hidden screen with nothing open shows nothing";
    view->SetUiVisble(true);
    presenter.present();
    EXPECT_EQ(lines(),
              "screen: shown\ninfo: 正在检查更新\nsecond: 首次进入需要较长时间\n"
              "package version: 1.0.0\nout version: 1.0.7\n");
    presenter.present();
    EXPECT_EQ(lines(), "") << "nothing changed";
    view->SetLoadPercent(42.4f);
    view->SetLoadInfo("下载中");
    presenter.present();
    EXPECT_EQ(lines(), "info: 下载中\nprogress: 42%\n");
    view->ShowAlert(12.34, nullptr, nullptr);
    presenter.present();
    EXPECT_EQ(lines(),
              "size alert: 提示 | 发现新版本 需要下载：12.3MB 建议在无线网络下载 | [1] 下载   [2] 取消\n");
}

TEST_F(PresenterTest, KeysClickTheButtonsOfWhatIsOpen) {
    int confirmed = 0, cancelled = 0;
    EXPECT_FALSE(presenter.handleKey('1')) << "nothing to click yet";
    view->ShowNetErrorAlert("网络错误", [&] { ++confirmed; });
    presenter.present();
    EXPECT_EQ(lines(), "message box: 提示 | 网络错误 | [1] 确定   [2] 取消\n");
    EXPECT_TRUE(presenter.handleKey(LoadingScreenPresenter::kEnter));
    EXPECT_EQ(confirmed, 1);
    // Still accepted after Enter, so confirming does not close this box; key 2 does.
    EXPECT_TRUE(presenter.handleKey('2'));
    presenter.present();
    EXPECT_EQ(lines(), "message box: closed\n");

    view->ShowAlert(
        3, [&] { ++confirmed; }, [&] { ++cancelled; });
    // The size alert also takes letters, n for cancel and y for confirm. It still answers y after
    // the cancel, and is hidden only by the check that follows.
    EXPECT_TRUE(presenter.handleKey('n'));
    EXPECT_EQ(cancelled, 1);
    EXPECT_TRUE(presenter.handleKey('y'));
    EXPECT_EQ(confirmed, 2);
    EXPECT_FALSE(part("go_alertcr")->activeSelf());

    view->SetCmdBtn();
    EXPECT_TRUE(presenter.handleKey('3'));
    EXPECT_EQ(take(), std::vector<std::string>{"LoadAgain"}) << "the third command button is the log button";
    EXPECT_FALSE(presenter.handleKey('c')) << "the clear button is hidden";
}

TEST_F(PresenterTest, OnATerminalItRedrawsTheScreen) {
    LoadingScreenPresenter terminal(out, true);
    terminal.setScreen(view->gameObject());
    view->SetUiVisble(true);
    view->SetLoadPercent(50);
    terminal.present();
    const std::string screen = lines();
    // The search is limited to position 0, so the output must begin with the cursor-home and
    // clear-screen sequences.
    EXPECT_EQ(screen.rfind("\x1b[H\x1b[2J", 0), 0u);
    EXPECT_NE(screen.find("正在检查更新"), std::string::npos);
    EXPECT_NE(screen.find("[###############...............]  50%"), std::string::npos);
    EXPECT_NE(screen.find("package 1.0.0   out 1.0.7"), std::string::npos);
    EXPECT_NE(screen.find("[c] 修复"), std::string::npos);
    terminal.present();
    EXPECT_EQ(lines(), "") << "no redraw without a change";
}

}  // namespace
}  // namespace qelt::testing
