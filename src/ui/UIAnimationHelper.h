#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "src/ui/UIAnimationInfo.h"

namespace qelt {

// Plays a panel's named timeline animations on the device's real time, so a paused game (time
// scale 0) still animates its interface. Started by index 0 or by name with a completion
// callback; stopped where it is, jumped to its end, or posed at a time.
class UIAnimationHelper final : public Behaviour {
    QELT_OBJECT(UIAnimationHelper)
public:
    using Callback = std::function<void()>;

    UIAnimationHelper() = default;

    std::vector<std::shared_ptr<UIAnimationInfo>> playable_list;

    void StartPlay(Callback callback);
    void StartPlayWithName(const std::string& info_name, Callback callback);
    void StopPlay();
    void StopToEnd();
    void PlayToTime(const std::string& info_name, float time);
    void AddPlayable();
    void CopyPlayable(int order);
    int RemovePlayable(int order);
    void EditorUpdate() {}

    int GetPlayOrder(const std::string& info_name) const;
    bool isPlaying() const noexcept { return _play_order >= 0; }
    float playTimer() const noexcept { return _play_timer; }

    void CheckAllBegin(UIAnimationInfo& info);
    void CheckAllEnd(UIAnimationInfo& info);
    static void ActionBegin(UIAction& action, bool is_init);
    static void ActionUpdate(UIAction& action, float time);
    static void ActionExecToTime(UIAction& action, float delta_time);
    static void ActionEnd(UIAction& action);
    void UpdateImpl();

protected:
    void update() override { UpdateImpl(); }

private:
    void begin(int order, Callback callback);
    void reset();
    UIAnimationInfo* played() const;

    int _play_order = -1;
    float _play_timer = 0.0f;
    double _start_timer = 0.0;
    Callback _callback;
    std::set<std::string> init_check_set;
};

}  // namespace qelt
