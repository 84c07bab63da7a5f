#pragma once

#include <memory>
#include <string>

#include "engine/core/Object.h"
#include "engine/math/AnimationCurve.h"

namespace qelt {

class GameObject;

// One step of a panel animation: drives one property of one bound object over
// [start_time, start_time + last_time] of the animation, from the begin values to the end values.
// Kinds: 0 anchored position, 1 local scale, 2 active flag, 3 graphic alpha, 4 group alpha,
// 6 local Euler angles; 5, 7 and other numbers drive nothing.
class UIAction {
public:
    UIAction() = default;

    // Eases the normalised time when it has at least one key.
    std::shared_ptr<AnimationCurve> curve;
    Ref<GameObject> bind_obj;
    float start_time = 0.0f;
    float last_time = 1.0f;
    int action_type = 0;
    float f_arg1 = 0, f_arg2 = 0, f_arg3 = 0, f_arg4 = 0, f_arg5 = 0, f_arg6 = 0;
    std::string s_arg11, s_arg12, s_arg13, s_arg14;
    // -1: the begin values are not applied yet; above last_time: ended.
    float last_exec_time = -1.0f;

    void Init(int type);
    std::shared_ptr<UIAction> Clone() const;
    float GetFArg(int arg_index) const;
    void SetFArg(int arg_index, float arg_value);
    std::string GetSArg(int arg_index) const;
    void SetSArg(int arg_index, const std::string& arg_value);

    // Applies the kind's begin values, the in-between pose for an eased factor, or the end values.
    void applyBegin() const;
    void applyBlend(float factor) const;
    void applyEnd() const;
};

}  // namespace qelt
