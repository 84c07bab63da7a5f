#pragma once

#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"

namespace qelt {

class Button;
class GameObject;
class Image;
class RawImage;
class RectTransform;
class Slider;
class Text;
class Transform;

// The launcher's loading screen: added to an instance of the "FirstLoadingView" template, it
// finds the template's parts by path, shows the launcher texts, the progress bar with its running
// figure, the message box ("FirstAlertBox"), the download-size alert ("go_alertcr") and the
// hidden command buttons, and runs the buttons' handlers.
class FirstLoadingView : public Behaviour {
    QELT_OBJECT(FirstLoadingView)
public:
    using Action = std::function<void()>;

    FirstLoadingView() = default;

    // The launcher driver's version check (UpdateWork.LoadAgain) and internal resource host
    // (UpdateWork.SetCmdUpdateUrl), bound by the driver; the command buttons run them.
    static inline Action UpdateWorkLoadAgain;
    static inline Action UpdateWorkSetCmdUpdateUrl;

    Ref<Transform> cachedTransform;
    Ref<Slider> slider_updatecr;
    Ref<Text> Text_loadingcr;
    Ref<Text> Text_loading1cr;
    Ref<Text> Text_packversioncr;
    Ref<Text> Text_outversioncr;
    Ref<GameObject> go_alertcr;
    Ref<Text> text_allsizecr;
    Ref<Button> btn_confirmcr;
    Ref<Button> btn_cancelcr;
    Ref<Button> btnClearcr;
    Ref<RawImage> bgLoading;
    Ref<Button> btn_forceupdatecr;
    Ref<Button> btn_inrescr;
    Ref<Button> btn_logcr;
    Ref<GameObject> go_runcr;
    Ref<GameObject> go_fillAreacr;
    Ref<Image> tipsBg;
    Ref<GameObject> alertUI;
    std::array<Ref<GameObject>, 6> gays;
    std::array<Ref<GameObject>, 4> pigs;

    void SetUiVisble(bool b);
    void SetCmdBtn();
    void EscAction();
    void ShowNetErrorAlert(const std::string& msg, Action okAction);
    void CloseAlertBox();
    void SetOutVersion(const std::string& version);
    void SetLoadInfo(const std::string& loadingInof);
    void SetLoadPercent(float per);
    void ShowAlert(double size, Action onConfirm, Action onCancel);
    void ShowMsg(const std::string& msg, Action okAction);

    // State, for the presenter and tests.
    bool isMessageBoxOpen() const noexcept { return _isClickClear; }
    float fillWidth() const noexcept { return _width; }
    int gayIndex() const noexcept { return _gayIndex; }
    int pigIndex() const noexcept { return _pigIndex; }

protected:
    void awake() override;
    void update() override;

private:
    void InitUiLang();
    void SliderChanged(float v);
    void OnClear();
    void OnClearOk();
    void OnEscOk();
    void OnCancel();
    void OnForceUpdate();
    void OnResIn();
    void OnLog();
    void OnDrag();
    static void LoadAgain();

    template <class T>
    Ref<T> findComponent(const std::string& path) const;
    Ref<GameObject> findObject(const std::string& path) const;
    void setText(Transform* root, const std::string& path, const std::string& text) const;
    template <std::size_t N>
    static void showFrame(std::array<Ref<GameObject>, N>& frames, int index);

    bool _isClickClear = false;
    float _width = 0.0f;
    float _aniTime = 0.0f;
    int _gayIndex = 1;
    int _pigIndex = 1;
};

}  // namespace qelt
