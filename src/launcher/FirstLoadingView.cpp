/*
 * Drives the launcher's loading screen: progress bar, status texts, two frame animations and two
 * dialogs. awake resolves the template's objects by path, wires the handlers and hides the
 * interface; after that callers push progress and texts in, and update plays the animations.
 * Clicks change LauncherSettings and then go out through the callbacks UpdateWorkLoadAgain and
 * UpdateWorkSetCmdUpdateUrl, or end the launcher through LauncherExit. The message box is guarded
 * by _isClickClear, which ShowMsg sets and CloseAlertBox clears; the size alert of ShowAlert
 * stands apart from it.
 */
#include "src/launcher/FirstLoadingView.h"

#include <fmt/format.h>

#include "engine/assets/Texture2D.h"
#include "engine/core/CompositeFormat.h"
#include "engine/core/Engine.h"
#include "engine/core/RectTransform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Image.h"
#include "engine/ui/RawImage.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/launcher/FirstLang.h"
#include "src/launcher/LauncherExit.h"
#include "src/launcher/LauncherLog.h"
#include "src/launcher/LauncherSettings.h"
#include "src/launcher/LoadingBackground.h"
#include "src/ui/UIEventListener.h"

namespace qelt {

namespace {
// Time that must pass, in the unit of deltaTime(), before both animations move on by one frame.
constexpr float kAnimationStep = 0.1f;
// Ends in a slash because awake appends the image names to it. The frames lie below go_runcr, so
// they travel with it when SliderChanged moves it.
constexpr const char* kFramePath = "GameObject/slider_updatecr/go_fillAreacr/go_runcr/";
}  // namespace

// The path is relative to this view. A missing object gives an empty Ref instead of an exception,
// so a gap in the template shows up only where the Ref is used.
template <class T>
Ref<T> FirstLoadingView::findComponent(const std::string& path) const {
    Transform* t = transform()->find(path);
    return Ref<T>(t ? t->gameObject()->getComponent<T>() : nullptr);
}

Ref<GameObject> FirstLoadingView::findObject(const std::string& path) const {
    Transform* t = transform()->find(path);
    return Ref<GameObject>(t ? t->gameObject() : nullptr);
}

// Unlike findComponent this throws when the label is missing, and the path starts at the given
// root, which lets both dialogs use it for their own labels.
void FirstLoadingView::setText(Transform* root, const std::string& path, const std::string& text) const {
    Transform* t = root->find(path);
    Text* label = t ? t->gameObject()->getComponent<Text>() : nullptr;
    if (!label) throw DestroyedObjectError(Text::StaticTypeName);
    label->setText(text);
}

// Finds everything first, since the wiring below uses the found objects. The two dialogs are not
// looked up here but each time they are shown.
void FirstLoadingView::awake() {
    cachedTransform = transform();
    slider_updatecr = findComponent<Slider>("GameObject/slider_updatecr");
    Text_loadingcr = findComponent<Text>("GameObject/Text_loadingcr");
    Text_loading1cr = findComponent<Text>("GameObject/Text_loading1cr");
    Text_packversioncr = findComponent<Text>("GameObject/Text_packversioncr");
    Text_outversioncr = findComponent<Text>("GameObject/Text_outversioncr");
    btnClearcr = findComponent<Button>("TopRight/btn_clearcr");
    bgLoading = findComponent<RawImage>("go_centercr/RawI_topcr");
    btn_forceupdatecr = findComponent<Button>("GameObject/btn_forceupdatecr");
    btn_inrescr = findComponent<Button>("GameObject/btn_inrescr");
    btn_logcr = findComponent<Button>("GameObject/btn_logcr");
    go_runcr = findObject("GameObject/slider_updatecr/go_fillAreacr/go_runcr");
    go_fillAreacr = findObject("GameObject/slider_updatecr/go_fillAreacr");
    tipsBg = findComponent<Image>("GameObject/Image");
    // The template numbers its images from 1, so gays[0] is "image_gay1". An image that is not
    // found leaves an empty Ref, which showFrame skips.
    for (std::size_t i = 0; i < gays.size(); ++i)
        gays[i] = findObject(fmt::format("{0}image_gay{1}", kFramePath, i + 1));
    for (std::size_t i = 0; i < pigs.size(); ++i)
        pigs[i] = findObject(fmt::format("{0}image_pig{1}", kFramePath, i + 1));

    go_runcr->setActive(true);
    // Reset before SliderChanged is attached below, so that handler does not run while _width is
    // still unread.
    slider_updatecr->setValue(0.0f);
    UIEventListener::Get(btnClearcr->gameObject())
        ->AddClickEvent([this](const std::shared_ptr<PointerEventData>&) { OnClear(); });
    UIEventListener::Get(btn_forceupdatecr->gameObject())
        ->AddClickEvent([this](const std::shared_ptr<PointerEventData>&) { OnForceUpdate(); });
    UIEventListener::Get(btn_inrescr->gameObject())
        ->AddClickEvent([this](const std::shared_ptr<PointerEventData>&) { OnResIn(); });
    UIEventListener::Get(btn_logcr->gameObject())
        ->AddClickEvent([this](const std::shared_ptr<PointerEventData>&) { OnLog(); });
    UIEventListener::Get(bgLoading->gameObject())
        ->onDrag.addListener([this](std::int32_t, const std::shared_ptr<PointerEventData>&) { OnDrag(); });
    slider_updatecr->onValueChanged.addListener([this](float v) { SliderChanged(v); });
    // Measured once. SliderChanged scales by this value, so a later change in the bar's width is
    // not followed.
    _width = dynamic_cast<RectTransform*>(go_fillAreacr->transform())->rect().width;
    // Without a configured background the template's own texture stays.
    if (LauncherSettings::BgLoading) bgLoading->setTexture(LauncherSettings::BgLoading);
    LoadingBackground::SetLoadingBgSize(bgLoading.get());
    InitUiLang();
    // Starts hidden; a caller has to ask for the interface with SetUiVisble(true).
    SetUiVisble(false);
}

// Takes the texts as they are at this moment, so FirstLang has to be loaded before; texts loaded
// later need another call to appear.
void FirstLoadingView::InitUiLang() {
    Text_loadingcr->setText(FirstLang::FIRST_MSG_30);
    Text_loading1cr->setText(FirstLang::FIRST_MSG_31);
    Text_packversioncr->setText(LauncherSettings::PackVersion);
    Text_outversioncr->setText(LauncherSettings::OutVersion);
    Text* clearLabel = btnClearcr->gameObject()->getComponentInChildren<Text>(true);
    if (!clearLabel) throw DestroyedObjectError(Text::StaticTypeName);
    clearLabel->setText(FirstLang::FIRST_MSG_32);
}

// index counts from 1 to N, as the image names do, and is not checked: 0 would reach outside the
// array. All frames are hidden before one is shown, so no more than one is active afterwards.
template <std::size_t N>
void FirstLoadingView::showFrame(std::array<Ref<GameObject>, N>& frames, int index) {
    // A frame the template lacks is skipped; the others still play.
    for (Ref<GameObject>& frame : frames)
        if (GameObject* go = frame.get()) go->setActive(false);
    if (GameObject* shown = frames[static_cast<std::size_t>(index - 1)].get()) shown->setActive(true);
}

void FirstLoadingView::update() {
    _aniTime += static_cast<float>(gameObject()->engine().time().deltaTime());
    if (_aniTime <= kAnimationStep) return;
    // The surplus is dropped, not carried over: a slow frame of 0.35 moves the animation one step,
    // not three.
    _aniTime = 0.0f;
    // Steps through 1 to N and wraps: with three frames, 1, 2, 3 become 2, 3, 1. Each array wraps
    // at its own length, so the two animations need not have equally many frames.
    _gayIndex = _gayIndex % static_cast<int>(gays.size()) + 1;
    showFrame(gays, _gayIndex);
    _pigIndex = _pigIndex % static_cast<int>(pigs.size()) + 1;
    showFrame(pigs, _pigIndex);
}

void FirstLoadingView::SliderChanged(float v) {
    auto* figure = dynamic_cast<RectTransform*>(go_runcr->transform());
    figure->setAnchoredPosition(Vector2(_width * v, figure->anchoredPosition().y));
}

// Leaves the background, the dialogs and the three command buttons alone. SetCmdBtn shows those
// buttons, and nothing in this class hides them again.
void FirstLoadingView::SetUiVisble(bool b) {
    Text_loadingcr->gameObject()->setActive(b);
    Text_packversioncr->gameObject()->setActive(b);
    Text_outversioncr->gameObject()->setActive(b);
    Text_loading1cr->gameObject()->setActive(b);
    btnClearcr->gameObject()->setActive(b);
    slider_updatecr->gameObject()->setActive(b);
    tipsBg->gameObject()->setActive(b);
}

void FirstLoadingView::SetCmdBtn() {
    btn_forceupdatecr->gameObject()->setActive(true);
    btn_inrescr->gameObject()->setActive(true);
    btn_logcr->gameObject()->setActive(true);
}

void FirstLoadingView::EscAction() {
    // While the message box is open the flag is set, so pressing again does not replace its
    // question or its action.
    if (!_isClickClear) ShowMsg(FirstLang::FIRST_MSG_29, [this] { OnEscOk(); });
}

// Does not look at _isClickClear: a network error takes over the box even when another question is
// open.
void FirstLoadingView::ShowNetErrorAlert(const std::string& msg, Action okAction) {
    CloseAlertBox();
    ShowMsg(msg, std::move(okAction));
}

void FirstLoadingView::CloseAlertBox() {
    // Without a box there is nothing to close and the flag keeps its value.
    if (GameObject* box = alertUI.get()) {
        box->setActive(false);
        _isClickClear = false;
    }
}

void FirstLoadingView::SetOutVersion(const std::string& version) {
    Text_outversioncr->setText(version);
}

void FirstLoadingView::SetLoadInfo(const std::string& loadingInof) {
    Text_loadingcr->setText(loadingInof);
}

// Takes 0 to 100, where the slider is given 0 to 1: 42 becomes 0.42. The slider's change event
// then moves the figure through SliderChanged.
void FirstLoadingView::SetLoadPercent(float per) {
    slider_updatecr->setValue(per / 100.0f);
}

// Opens the one shared box with a new message. Confirming runs okAction and nothing else, so an
// action that wants the box gone has to call CloseAlertBox itself, as OnClearOk and OnEscOk do.
void FirstLoadingView::ShowMsg(const std::string& msg, Action okAction) {
    _isClickClear = true;
    alertUI = findObject("FirstAlertBox");
    alertUI->setActive(true);
    Transform* box = alertUI->transform();
    // Throws when a button is missing, so the box never goes on with a button that has no handler.
    auto buttonAt = [box](const char* path) {
        Transform* t = box->find(path);
        Button* b = t ? t->gameObject()->getComponent<Button>() : nullptr;
        if (!b) throw DestroyedObjectError(Button::StaticTypeName);
        return b;
    };
    Button* confirm = buttonAt("btn_rightcr");
    // The box is reused, so old listeners have to go first; otherwise confirming one question
    // would also run the actions of earlier ones.
    confirm->onClick.removeAllListeners();
    confirm->onClick.addListener(std::move(okAction));
    Button* cancel = buttonAt("btn_leftcr");
    cancel->onClick.removeAllListeners();
    cancel->onClick.addListener([this] { OnCancel(); });
    setText(box, "title/Text_titlecr", FirstLang::FIRST_MSG_15);
    setText(box, "Text_msgcr", msg);
    setText(box, "btn_rightcr/Text_okcr", FirstLang::FIRST_MSG_18);
    setText(box, "btn_leftcr/text_cancelcr", FirstLang::FIRST_MSG_17);
}

// size is in megabytes and shown with one decimal, so 12.34 reads "12.3MB". This alert does not
// touch _isClickClear, so the message box can still open while it is showing.
void FirstLoadingView::ShowAlert(double size, Action onConfirm, Action onCancel) {
    go_alertcr = findObject("go_alertcr");
    go_alertcr->setActive(true);
    text_allsizecr = findComponent<Text>("go_alertcr/text_allsizecr");
    btn_confirmcr = findComponent<Button>("go_alertcr/btn_confirmcr");
    btn_cancelcr = findComponent<Button>("go_alertcr/btn_cancelcr");
    text_allsizecr->setText(FirstLang::FIRST_MSG_24 + CompositeFormat::Format("{0:F1}MB", size));
    btn_confirmcr->onClick.removeAllListeners();
    // The handler keeps its own reference to the alert and hides it before calling onConfirm, so
    // onConfirm may show it again. An empty onConfirm just closes it.
    btn_confirmcr->onClick.addListener([alert = go_alertcr, onConfirm = std::move(onConfirm)] {
        alert->setActive(false);
        if (onConfirm) onConfirm();
    });
    btn_cancelcr->onClick.removeAllListeners();
    // Bound directly, with no hiding step of its own: what happens to the alert on cancel is up to
    // onCancel.
    btn_cancelcr->onClick.addListener(std::move(onCancel));
    Transform* alert = go_alertcr->transform();
    setText(alert, "Text", FirstLang::FIRST_MSG_33);
    setText(alert, "Text1", FirstLang::FIRST_MSG_34);
    setText(alert, "Text2", FirstLang::FIRST_MSG_15);
    setText(alert, "btn_confirmcr/Text", FirstLang::FIRST_MSG_27);
    setText(alert, "btn_cancelcr/Text", FirstLang::FIRST_MSG_17);
}

void FirstLoadingView::OnClear() {
    // Sent on every click, even when the box is already open and no question follows.
    LauncherLog::SendStepLogList();
    if (!_isClickClear) ShowMsg(FirstLang::FIRST_MSG_25, [this] { OnClearOk(); });
}

void FirstLoadingView::OnClearOk() {
    CloseAlertBox();
    LauncherExit::ReleaseAndExit(true);
}

// Differs from OnClearOk only in the flag handed to ReleaseAndExit. The box is closed first in
// both, which also resets _isClickClear.
void FirstLoadingView::OnEscOk() {
    CloseAlertBox();
    LauncherExit::ReleaseAndExit(false);
}

void FirstLoadingView::OnCancel() {
    CloseAlertBox();
}

// Does nothing until a callback has been assigned.
void FirstLoadingView::LoadAgain() {
    if (UpdateWorkLoadAgain) UpdateWorkLoadAgain();
}

void FirstLoadingView::OnForceUpdate() {
    // Set before LoadAgain, so that the callback already finds the new value; the handlers below
    // keep the same order.
    LauncherSettings::UseIn = 0;
    LoadAgain();
}

void FirstLoadingView::OnResIn() {
    DiagnosticsSettings::IsShowLog = true;
    LauncherSettings::UseIn = 1;
    // Only a zero XorKey turns on NoCheck and asks for the other update address, and both happen
    // before the reload starts.
    if (LauncherSettings::XorKey == 0) {
        LauncherSettings::NoCheck = 1;
        if (UpdateWorkSetCmdUpdateUrl) UpdateWorkSetCmdUpdateUrl();
    }
    LoadAgain();
}

void FirstLoadingView::OnLog() {
    DiagnosticsSettings::IsShowLog = true;
    LoadAgain();
}

// Dragging the background with five or more fingers turns on test mode. It runs for each drag
// event, so one gesture can log several lines, and nothing in this class turns the mode off again.
void FirstLoadingView::OnDrag() {
    const int touches = gameObject()->engine().input().touchCount();
    if (touches >= 5) {
        LauncherSettings::IsTestMode = true;
        LauncherLog::WriteLog("Input.touchCount:" + std::to_string(touches));
    }
}

// Registers the view's fields and the methods meant to be called by name. The click handlers,
// InitUiLang and LoadAgain are left out and can be reached only from C++.
QELT_REFLECT(FirstLoadingView) {
    cls.base<Behaviour>();
    cls.field("cachedTransform", &FirstLoadingView::cachedTransform);
    cls.field("slider_updatecr", &FirstLoadingView::slider_updatecr);
    cls.field("Text_loadingcr", &FirstLoadingView::Text_loadingcr);
    cls.field("Text_loading1cr", &FirstLoadingView::Text_loading1cr);
    cls.field("Text_packversioncr", &FirstLoadingView::Text_packversioncr);
    cls.field("Text_outversioncr", &FirstLoadingView::Text_outversioncr);
    cls.field("go_alertcr", &FirstLoadingView::go_alertcr);
    cls.field("text_allsizecr", &FirstLoadingView::text_allsizecr);
    cls.field("btn_confirmcr", &FirstLoadingView::btn_confirmcr);
    cls.field("btn_cancelcr", &FirstLoadingView::btn_cancelcr);
    cls.field("btnClearcr", &FirstLoadingView::btnClearcr);
    cls.field("bgLoading", &FirstLoadingView::bgLoading);
    cls.field("btn_forceupdatecr", &FirstLoadingView::btn_forceupdatecr);
    cls.field("btn_inrescr", &FirstLoadingView::btn_inrescr);
    cls.field("btn_logcr", &FirstLoadingView::btn_logcr);
    cls.field("go_runcr", &FirstLoadingView::go_runcr);
    cls.field("go_fillAreacr", &FirstLoadingView::go_fillAreacr);
    cls.field("tipsBg", &FirstLoadingView::tipsBg);
    cls.field("alertUI", &FirstLoadingView::alertUI);
    cls.field("gays", &FirstLoadingView::gays);
    cls.field("pigs", &FirstLoadingView::pigs);
    cls.method("SetUiVisble", &FirstLoadingView::SetUiVisble);
    cls.method("SetCmdBtn", &FirstLoadingView::SetCmdBtn);
    cls.method("EscAction", &FirstLoadingView::EscAction);
    cls.method("ShowNetErrorAlert", &FirstLoadingView::ShowNetErrorAlert);
    cls.method("CloseAlertBox", &FirstLoadingView::CloseAlertBox);
    cls.method("SetOutVersion", &FirstLoadingView::SetOutVersion);
    cls.method("SetLoadInfo", &FirstLoadingView::SetLoadInfo);
    cls.method("SetLoadPercent", &FirstLoadingView::SetLoadPercent);
    cls.method("ShowAlert", &FirstLoadingView::ShowAlert);
    cls.method("ShowMsg", &FirstLoadingView::ShowMsg);
}

}  // namespace qelt
