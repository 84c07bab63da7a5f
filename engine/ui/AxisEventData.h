#pragma once

#include "engine/math/Vector2.h"
#include "engine/ui/BaseEventData.h"

namespace qelt {

enum class MoveDirection : int { Left = 0, Up = 1, Right = 2, Down = 3, None = 4 };

// A navigation move (arrow keys): the raw vector and the direction it stands for.
class AxisEventData : public BaseEventData {
public:
    explicit AxisEventData(EventSystem* eventSystem = nullptr);

    Vector2 moveVector{};
    MoveDirection moveDir = MoveDirection::None;
};

}  // namespace qelt
