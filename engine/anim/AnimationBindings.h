#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector3.h"

namespace qelt {

class AnimationClip;
class AvatarMask;
class GameObject;
class Overload;
class Transform;

// The properties that a set of clips animates on one object tree, each resolved once to where it is
// written: slot i holds one float channel. Transform channels of one transform are gathered and set
// together, so a pose costs one write per animated transform. Built when the clips or the target
// change; applying a pose allocates nothing.
class AnimationBindings {
public:
    AnimationBindings() = default;

    // Forgets every slot and binds to the tree under `root` (nothing when null).
    void reset(GameObject* root);
    // The slot of every curve of the clip, in curve order (-1 for a property that cannot be found);
    // repeated calls for the same clip give the same list.
    const std::vector<int>& slotsOf(const AnimationClip& clip);

    std::size_t slotCount() const noexcept { return slots_.size(); }
    // The value the property had when it was bound: what an unweighted part of the pose returns to.
    float defaultValue(int slot) const { return slots_[slot].defaultValue; }
    // False when the mask leaves out the slot's object (masks list object paths below the root).
    bool allowedBy(int slot, const AvatarMask* mask) const;

    // Writes `values` to every slot whose weight is above zero; the rest of the weight (up to 1)
    // keeps the slot's bound value.
    void apply(const std::vector<float>& values, const std::vector<float>& weights);
    // Writes one value straight to a slot (a clip sampled on its own).
    void write(int slot, float value);
    void flush();

    // The transform channels of the bound slots gathered per transform (-1 for an axis no slot
    // animates), and the other slots, for a pass that blends its pose into one flat array and sets
    // each transform once. Valid until the slots change; false, adding nothing, for more slots than
    // a write can name.
    struct TransformWrite {
        Transform* transform = nullptr;
        const ObjectLifeline* owner = nullptr;
        std::int16_t position[3] = {-1, -1, -1}, rotation[4] = {-1, -1, -1, -1}, euler[3] = {-1, -1, -1},
                     scale[3] = {-1, -1, -1};
        std::uint8_t parts = 0;      // which of the four have a slot
        bool wholePosition = false;  // a position on all three axes and nothing else
    };
    bool plan(std::vector<TransformWrite>& transforms, std::vector<int>& others) const;
    // Sets the planned parts of one transform whose slots have a weight above zero in `has`; the
    // axes left out keep the transform's own values.
    static void store(const TransformWrite& write, const float* values, const float* has);

private:
    enum class Channel : std::uint8_t {
        Position,
        Rotation,
        Euler,
        Scale,
        Active,
        Enabled,
        Float,
        Part,
        Property
    };
    struct Slot {
        Channel channel = Channel::Float;
        int axis = 0;
        int group = -1;  // transform group for the transform channels
        float defaultValue = 0.0f;
        std::shared_ptr<ObjectLifeline> owner;  // the object written to; nothing is written once it is gone
        void* address = nullptr;                // float storage (Float, Part)
        Object* object = nullptr;
        const Overload* getter = nullptr;
        const Overload* setter = nullptr;
        std::string path;
    };
    struct TransformGroup {
        Transform* transform = nullptr;
        std::shared_ptr<ObjectLifeline> owner;
        Vector3 position, euler, scale;
        Quaternion rotation;
        std::uint8_t dirty = 0;
        std::uint8_t loaded = 0;  // the parts read from the transform this pass, each only when animated
    };
    struct ClipSlots {
        const AnimationClip* clip;
        unsigned revision;
        std::vector<int> slots;
    };

    int bind(std::string_view path, std::string_view type, std::string_view property);
    int groupOf(Transform* transform);
    float read(const Slot& slot) const;

    GameObject* root_ = nullptr;
    std::shared_ptr<ObjectLifeline> rootLife_;
    std::vector<Slot> slots_;
    std::vector<std::string> keys_;
    std::vector<TransformGroup> groups_;
    std::vector<ClipSlots> clips_;
};

}  // namespace qelt
