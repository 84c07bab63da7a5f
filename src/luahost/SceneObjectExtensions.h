#pragma once

namespace qelt {

class Object;

// Tests scripts use on engine references, whose script side stays non-nil after destruction.
class SceneObjectExtensions {
public:
    // True when the reference is empty or the object behind it has been destroyed.
    static bool IsNull(const Object* object) noexcept;
};

}  // namespace qelt
