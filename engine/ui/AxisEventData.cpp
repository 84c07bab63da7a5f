#include "engine/ui/AxisEventData.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

// Out of line, so that every program that moves a selection links this description.
AxisEventData::AxisEventData(EventSystem* eventSystem) : BaseEventData(eventSystem) {}

QELT_REFLECT_ENUM(MoveDirection, "MoveDirection") {
    e.value("Left", MoveDirection::Left)
        .value("Up", MoveDirection::Up)
        .value("Right", MoveDirection::Right)
        .value("Down", MoveDirection::Down)
        .value("None", MoveDirection::None);
}

QELT_REFLECT(AxisEventData) {
    cls.base<BaseEventData>();
    cls.field("moveVector", &AxisEventData::moveVector);
    cls.field("moveDir", &AxisEventData::moveDir);
}

}  // namespace qelt
