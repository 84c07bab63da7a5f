#pragma once

#include <memory>
#include <string>
#include <vector>

#include "src/ui/UIAction.h"

namespace qelt {

// A named panel animation: its length and its actions.
class UIAnimationInfo {
public:
    UIAnimationInfo() = default;

    std::string name = "default";
    float last_time = 10.0f;
    std::vector<std::shared_ptr<UIAction>> action_list;

    void InitDefault();
    std::shared_ptr<UIAnimationInfo> Clone() const;
    int AddAction(int action_type);
    int UpAction(int order);
    int DownAction(int order);
    int RemoveAction(int order);
};

}  // namespace qelt
