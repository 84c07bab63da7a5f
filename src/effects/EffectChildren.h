#pragma once

namespace qelt {

class Transform;

// Showing and hiding the direct children of an effect object, shared by the timed effect components.
class EffectChildren {
public:
    static void setActive(Transform* parent, bool active);
};

}  // namespace qelt
