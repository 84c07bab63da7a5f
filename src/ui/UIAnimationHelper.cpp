/*
 * Plays one animation of a list at a time, by elapsed real time rather than summed frame steps. A
 * start records the index, callback and start time and applies begin poses; each update then hands
 * the elapsed time to the bound actions, which wait, blend or end by their own windows. Past the
 * animation's length the bound actions are ended, the state is reset and the callback runs. Each
 * action keeps its progress in last_exec_time, so the begin pass must come before updates.
 */
#include "src/ui/UIAnimationHelper.h"

#include <algorithm>
#include <utility>

#include <fmt/format.h>

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/Time.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

// Null when idle, when the index is outside the list or when the slot is empty.
UIAnimationInfo* UIAnimationHelper::played() const {
    if (_play_order < 0 || _play_order >= static_cast<int>(playable_list.size())) return nullptr;
    return playable_list[static_cast<std::size_t>(_play_order)].get();
}

void UIAnimationHelper::reset() {
    _callback = nullptr;
    _play_order = -1;
    _play_timer = 0.0f;
    _start_timer = 0.0;
}

void UIAnimationHelper::begin(int order, Callback callback) {
    _callback = std::move(callback);
    _play_order = order;
    _play_timer = 0.0f;
    _start_timer = Time::current().realtimeSinceStartup();
    if (UIAnimationInfo* info = played()) CheckAllBegin(*info);
}

void UIAnimationHelper::StartPlay(Callback callback) {
    // A running animation is first forced to its end pose, and its callback is dropped uncalled.
    if (isPlaying()) StopToEnd();
    if (playable_list.empty() || !playable_list[0]) {
        Console::current().error("ui_animation no any action");
        // The callback runs on failure too, so a caller waiting for completion is not left
        // hanging.
        if (callback) callback();
        return;
    }
    begin(0, std::move(callback));
}

void UIAnimationHelper::StartPlayWithName(const std::string& info_name, Callback callback) {
    if (isPlaying()) StopToEnd();
    const int order = GetPlayOrder(info_name);
    if (order < 0) {
        Console::current().error(fmt::format("ui_animation no action: {0}", info_name));
        if (callback) callback();
        return;
    }
    begin(order, std::move(callback));
}

// Empty slots are skipped and the first match wins when names repeat; -1 means not found.
int UIAnimationHelper::GetPlayOrder(const std::string& info_name) const {
    for (std::size_t i = 0; i < playable_list.size(); ++i)
        if (playable_list[i] && playable_list[i]->name == info_name) return static_cast<int>(i);
    return -1;
}

void UIAnimationHelper::StopPlay() {
    reset();
}

void UIAnimationHelper::StopToEnd() {
    if (!isPlaying()) return;
    if (UIAnimationInfo* info = played()) CheckAllEnd(*info);
    reset();
}

// Poses without playing: _play_order stays -1 after the reset, so later updates leave the pose
// alone.
void UIAnimationHelper::PlayToTime(const std::string& info_name, float time) {
    reset();
    const int order = GetPlayOrder(info_name);
    if (order < 0) return;
    UIAnimationInfo& info = *playable_list[static_cast<std::size_t>(order)];
    CheckAllBegin(info);
    const float at = std::min(info.last_time, time);
    for (const auto& action : info.action_list)
        if (action && action->bind_obj) ActionUpdate(*action, at);
}

void UIAnimationHelper::AddPlayable() {
    playable_list.push_back(std::make_shared<UIAnimationInfo>());
}

void UIAnimationHelper::CopyPlayable(int order) {
    if (order < 0 || order >= static_cast<int>(playable_list.size()) ||
        !playable_list[static_cast<std::size_t>(order)])
        return;
    playable_list.push_back(playable_list[static_cast<std::size_t>(order)]->Clone());
}

// Returns the new last index, or -1 for an empty list. Removing an earlier entry shifts the played
// index: playing 2 and removing 0 makes it 1.
int UIAnimationHelper::RemovePlayable(int order) {
    if (order >= 0 && order < static_cast<int>(playable_list.size())) {
        // Removing the played animation stops it where it is.
        if (order == _play_order)
            reset();
        else if (order < _play_order)
            --_play_order;
        playable_list.erase(playable_list.begin() + order);
    }
    return static_cast<int>(playable_list.size()) - 1;
}

void UIAnimationHelper::CheckAllBegin(UIAnimationInfo& info) {
    init_check_set.clear();
    for (const auto& action : info.action_list) {
        if (!action) continue;
        GameObject* go = action->bind_obj.get();
        if (!go) continue;
        // The first action in list order for an object and kind sets its begin values now, e.g.
        // key "12_3" for graphic alpha on object 12. A later one gets -1 and applies its own when
        // its window opens; doing so here would overwrite the first one's starting pose.
        std::string key = fmt::format("{0}_{1}", go->instanceId(), action->action_type);
        if (init_check_set.count(key) != 0) {
            action->last_exec_time = -1.0f;
        } else {
            action->last_exec_time = 0.0f;
            ActionBegin(*action, true);
            init_check_set.insert(std::move(key));
        }
    }
}

void UIAnimationHelper::CheckAllEnd(UIAnimationInfo& info) {
    for (const auto& action : info.action_list)
        if (action && action->bind_obj) ActionEnd(*action);
}

void UIAnimationHelper::ActionBegin(UIAction& action, bool is_init) {
    action.applyBegin();
    // Kinds 5 and 7 go back to -1 in the initial pass, so ActionBegin runs for them again at first
    // execution.
    if ((action.action_type == 5 || action.action_type == 7) && is_init) action.last_exec_time = -1.0f;
}

void UIAnimationHelper::ActionUpdate(UIAction& action, float time) {
    // With start_time 1 and last_time 2, time 0.5 does nothing, time 2 blends at 0.5, and time 3
    // gives t = 2, which ends the action.
    const float t = time - action.start_time;
    if (t < 0.0f) return;
    if (t < action.last_time)
        ActionExecToTime(action, t);
    else
        ActionEnd(action);
}

void UIAnimationHelper::ActionExecToTime(UIAction& action, float t) {
    if (action.last_time == 0.0f) return;
    const float previous = action.last_exec_time;
    action.last_exec_time = t;
    if (previous == -1.0f) ActionBegin(action, false);
    float f = t / action.last_time;
    if (action.curve && action.curve->length() > 0) f = action.curve->evaluate(f);
    action.applyBlend(f);
}

void UIAnimationHelper::ActionEnd(UIAction& action) {
    // ActionEnd leaves last_exec_time 0.1 past last_time, so further updates in the same run do
    // not apply the end values again.
    if (action.last_exec_time > action.last_time) return;
    action.last_exec_time = action.last_time + 0.1f;
    action.applyEnd();
}

void UIAnimationHelper::UpdateImpl() {
    if (!isPlaying()) return;
    UIAnimationInfo* info = played();
    if (!info) {
        reset();
        return;
    }
    // Subtracts in double and narrows afterwards: a float near 100000 s moves in steps of about
    // 0.008 s, too coarse for smooth motion.
    _play_timer = static_cast<float>(Time::current().realtimeSinceStartup() - _start_timer);
    if (_play_timer > info->last_time) {
        // Taken out before reset() clears it and called after, so the callback can start another
        // animation without having it wiped.
        Callback done = std::move(_callback);
        CheckAllEnd(*info);
        reset();
        if (done) done();
        return;
    }
    // The list may be edited by a script an action wakes; walk a copy.
    const std::vector<std::shared_ptr<UIAction>> actions = info->action_list;
    for (const auto& action : actions)
        if (action && action->bind_obj) ActionUpdate(*action, _play_timer);
}

QELT_REFLECT(UIAnimationHelper) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("playable_list", &UIAnimationHelper::playable_list);
    cls.property("isPlaying", &UIAnimationHelper::isPlaying);
    cls.method("StartPlay",
               [](UIAnimationHelper& h, UIAnimationHelper::Callback cb) { h.StartPlay(std::move(cb)); });
    cls.method("StartPlayWithName",
               [](UIAnimationHelper& h, const std::string& name, UIAnimationHelper::Callback cb) {
                   h.StartPlayWithName(name, std::move(cb));
               });
    cls.method("StopPlay", &UIAnimationHelper::StopPlay);
    cls.method("StopToEnd", &UIAnimationHelper::StopToEnd);
    cls.method("PlayToTime", &UIAnimationHelper::PlayToTime);
    cls.method("AddPlayable", &UIAnimationHelper::AddPlayable);
    cls.method("CopyPlayable", &UIAnimationHelper::CopyPlayable);
    cls.method("RemovePlayable", &UIAnimationHelper::RemovePlayable);
    cls.method("EditorUpdate", &UIAnimationHelper::EditorUpdate);
}

}  // namespace qelt
