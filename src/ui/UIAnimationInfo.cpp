/*
 * Builds, copies and reorders the action list of one animation, with actions addressed by index.
 * List order matters in playback, because the first action for an object and kind supplies the
 * begin pose, so moving an entry can change how an animation starts.
 */
#include "src/ui/UIAnimationInfo.h"

#include <utility>

#include "engine/core/reflect/Registry.h"

namespace qelt {

void UIAnimationInfo::InitDefault() {
    name = "default";
    last_time = 10.0f;
    action_list.clear();
}

// Null slots are copied as null, which keeps the indices equal in both lists. Cloning "default"
// twice yields two entries named "default_clone", of which a lookup by name finds the first.
std::shared_ptr<UIAnimationInfo> UIAnimationInfo::Clone() const {
    auto copy = std::make_shared<UIAnimationInfo>();
    copy->name = name + "_clone";
    copy->last_time = last_time;
    for (const auto& a : action_list) copy->action_list.push_back(a ? a->Clone() : nullptr);
    return copy;
}

int UIAnimationInfo::AddAction(int action_type) {
    auto a = std::make_shared<UIAction>();
    a->Init(action_type);
    a->last_exec_time = -1.0f;
    action_list.push_back(std::move(a));
    return static_cast<int>(action_list.size()) - 1;
}

int UIAnimationInfo::UpAction(int order) {
    if (order <= 0 || order >= static_cast<int>(action_list.size())) return 0;
    std::swap(action_list[static_cast<std::size_t>(order)], action_list[static_cast<std::size_t>(order - 1)]);
    return order - 1;
}

int UIAnimationInfo::DownAction(int order) {
    // The size becomes an int before the subtraction, so an empty list gives -1 and not a huge
    // unsigned value. With 3 actions, orders 0 and 1 can move down.
    if (order < 0 || order >= static_cast<int>(action_list.size()) - 1) return 0;
    std::swap(action_list[static_cast<std::size_t>(order)], action_list[static_cast<std::size_t>(order + 1)]);
    return order + 1;
}

// Returns the last index left, or -1 once the list is empty.
int UIAnimationInfo::RemoveAction(int order) {
    if (order >= 0 && order < static_cast<int>(action_list.size()))
        action_list.erase(action_list.begin() + order);
    return static_cast<int>(action_list.size()) - 1;
}

QELT_REFLECT(UIAnimationInfo) {
    cls.constructor<>();
    cls.field("name", &UIAnimationInfo::name);
    cls.field("last_time", &UIAnimationInfo::last_time);
    cls.field("action_list", &UIAnimationInfo::action_list);
    cls.method("InitDefault", &UIAnimationInfo::InitDefault);
    cls.method("Clone", &UIAnimationInfo::Clone);
    cls.method("AddAction", &UIAnimationInfo::AddAction);
    cls.method("UpAction", &UIAnimationInfo::UpAction);
    cls.method("DownAction", &UIAnimationInfo::DownAction);
    cls.method("RemoveAction", &UIAnimationInfo::RemoveAction);
}

}  // namespace qelt
