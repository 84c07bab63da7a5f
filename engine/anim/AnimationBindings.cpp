/*
 * Resolves the curves of clips to places in one object tree and writes animated values there. Each
 * curve becomes a slot with its own bound value, and curves of different clips that name the same
 * property share one. Single values and weighted poses go through write(), where transform
 * channels only collect in a per-transform group until flush() sets them, while other channels are
 * written at once. The second route hands the layout out through plan() and writes each transform
 * with store(), bypassing the groups. reset() must name a live root before anything can bind, and
 * it invalidates slot indices handed out earlier.
 */
#include "engine/anim/AnimationBindings.h"

#include <cmath>
#include <limits>

#include "engine/anim/AnimationClip.h"
#include "engine/anim/AvatarMask.h"
#include "engine/core/Behaviour.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Color.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector4.h"

namespace qelt {

namespace {

// One bit per transform part, combined with | in the dirty and loaded masks of a group and in
// TransformWrite::parts, so the values must stay distinct powers of two.
constexpr std::uint8_t kPosition = 1, kRotation = 2, kEuler = 4, kScale = 8;

// Colour letters map to the same indices as vector letters, so "g" and "y" both give 1. Any other
// suffix gives -1, which bind() takes as no axis.
int axisOf(std::string_view suffix) {
    if (suffix == "x" || suffix == "r") return 0;
    if (suffix == "y" || suffix == "g") return 1;
    if (suffix == "z" || suffix == "b") return 2;
    if (suffix == "w" || suffix == "a") return 3;
    return -1;
}

// How many float channels a registered value type has, so "field.x" can address one of them.
int channelCount(const TypeInfo* type) {
    // Zero for any other type makes the axis < channelCount() test in bind() fail, so fields of
    // those types cannot be addressed by part.
    if (type == typeOf<Vector2>()) return 2;
    if (type == typeOf<Vector3>()) return 3;
    if (type == typeOf<Vector4>() || type == typeOf<Color>() || type == typeOf<Quaternion>()) return 4;
    return 0;
}

// Any axis other than 0 and 1 lands on z, so callers must rule out 3 beforehand; bind() does so
// with axis < 3.
float& axisRef(Vector3& v, int axis) {
    return axis == 0 ? v.x : axis == 1 ? v.y : v.z;
}
float& axisRef(Quaternion& q, int axis) {
    return axis == 0 ? q.x : axis == 1 ? q.y : axis == 2 ? q.z : q.w;
}

}  // namespace

// Slots hold group indices and the clip lists hold slot indices, so all four containers are
// cleared together. The lifeline is held beside the raw pointer so that bind() can tell when the
// root has been destroyed.
void AnimationBindings::reset(GameObject* root) {
    root_ = root;
    rootLife_ = root ? root->lifeline() : nullptr;
    slots_.clear();
    keys_.clear();
    groups_.clear();
    clips_.clear();
}

// Lists are cached by clip address and revision, failed curves included, so a property that was
// not found is not looked up again until the clip's curves change or reset() runs. The returned
// reference points into clips_, and a call for a new clip may move it.
const std::vector<int>& AnimationBindings::slotsOf(const AnimationClip& clip) {
    for (auto& entry : clips_)
        if (entry.clip == &clip && entry.revision == clip.revision()) return entry.slots;
    std::vector<int> slots;
    slots.reserve(clip.curves().size());
    for (const ClipCurve& c : clip.curves()) slots.push_back(bind(c.path, c.type, c.property));
    for (auto& entry : clips_)
        if (entry.clip == &clip) {
            // Rebinding after a change reuses the slots of curves already known, because bind()
            // finds their keys. Slots of curves the clip no longer has remain until reset().
            entry.revision = clip.revision();
            entry.slots = std::move(slots);
            return entry.slots;
        }
    clips_.push_back(ClipSlots{&clip, clip.revision(), std::move(slots)});
    return clips_.back().slots;
}

// Returns an index and not a pointer because groups_ may reallocate as it grows. Having one group
// per transform lets position, rotation and scale slots of the same object end in a single pass
// over it.
int AnimationBindings::groupOf(Transform* transform) {
    for (std::size_t i = 0; i < groups_.size(); ++i)
        if (groups_[i].transform == transform) return static_cast<int>(i);
    TransformGroup group;
    group.transform = transform;
    group.owner = transform->lifeline();
    groups_.push_back(group);
    return static_cast<int>(groups_.size() - 1);
}

// Returns the existing slot for a known property, a new one otherwise, or -1. keys_ and slots_
// grow only together at the end, so a key's position is its slot index and a failed lookup leaves
// neither changed.
int AnimationBindings::bind(std::string_view path, std::string_view type, std::string_view property) {
    if (!root_ || !rootLife_ || rootLife_->destroyed) return -1;
    std::string key;
    key.reserve(path.size() + type.size() + property.size() + 2);
    // The separators keep different splits apart: path "ab" with type "c" and path "a" with type
    // "bc" would otherwise give the same key.
    key.append(path).append(1, '\n').append(type).append(1, '\n').append(property);
    for (std::size_t i = 0; i < keys_.size(); ++i)
        if (keys_[i] == key) return static_cast<int>(i);

    // An empty path means the root itself; other paths are searched from the root's transform.
    Transform* transform = path.empty() ? root_->transform() : root_->transform()->find(path);
    if (!transform) return -1;
    GameObject* go = transform->gameObject();
    Slot slot;
    slot.path = std::string(path);
    // The split is at the last dot, so "m_LocalPosition.x" gives the head "m_LocalPosition" and
    // axis 0. Without a dot the head is the whole property and the axis is -1.
    const auto dot = property.rfind('.');
    const std::string_view head = dot == std::string_view::npos ? property : property.substr(0, dot);
    const int axis = dot == std::string_view::npos ? -1 : axisOf(property.substr(dot + 1));

    if (type == "Transform" || type == "RectTransform") {
        // Vector parts refuse axis 3, while rotation needs no upper limit because axisOf() never
        // returns more than 3.
        if (head == "m_LocalPosition" && axis >= 0 && axis < 3)
            slot.channel = Channel::Position;
        else if (head == "m_LocalRotation" && axis >= 0)
            slot.channel = Channel::Rotation;
        else if ((head == "localEulerAnglesRaw" || head == "localEulerAngles") && axis >= 0 && axis < 3)
            slot.channel = Channel::Euler;
        else if (head == "m_LocalScale" && axis >= 0 && axis < 3)
            slot.channel = Channel::Scale;
        else
            return -1;
        slot.axis = axis;
        // The group is requested only once the channel is accepted, so a rejected property leaves
        // no empty group behind.
        slot.group = groupOf(transform);
        slot.owner = transform->lifeline();
    } else if (type == "GameObject") {
        if (property != "m_IsActive") return -1;
        slot.channel = Channel::Active;
        slot.object = go;
        slot.owner = go->lifeline();
    } else {
        Component* component = findComponentByType(*go, type);
        if (!component) return -1;
        const ClassInfo* info = Registry::instance().classOf(*component);
        if (!info) return -1;
        slot.object = component;
        slot.owner = component->lifeline();
        void* self = ClassInfo::self(static_cast<Object*>(component));
        if (property == "m_Enabled") {
            // write() and read() cast the object to Behaviour without checking, so this test has
            // to come before the channel is set.
            if (!dynamic_cast<Behaviour*>(component)) return -1;
            slot.channel = Channel::Enabled;
        } else if (const FieldInfo* field = info->findField(property);
                   field && field->type() == typeOf<float>() && !field->isReadOnly()) {
            slot.channel = Channel::Float;
            // The field may belong to a base class, so the object pointer is converted to the
            // field's owner before the address is taken.
            slot.address = field->address(info->toBase(self, field->owner()));
        } else if (const FieldInfo* part = info->findField(head);
                   part && axis >= 0 && axis < channelCount(part->type()) && !part->isReadOnly()) {
            slot.channel = Channel::Part;
            // For "tint.g" on a Color field named tint, the head is "tint" and the axis 1, so the
            // address is one float past the field's start. This relies on the channels lying next
            // to each other in axis order.
            slot.address = static_cast<float*>(part->address(info->toBase(self, part->owner()))) + axis;
        } else if (const PropertyInfo* prop = info->findProperty(property);
                   prop && prop->type() == typeOf<float>() && prop->canRead() && prop->canWrite()) {
            // Accessors are tried last, after plain fields. Here the address is the object that
            // the getter and setter are invoked on, not float storage.
            slot.channel = Channel::Property;
            slot.getter = prop->getter();
            slot.setter = prop->setter();
            slot.address = info->toBase(self, prop->owner());
        } else {
            return -1;
        }
    }
    // Must come after the group or address is set, since read() uses them, and before the slot's
    // first write, so that the default is the value from before this slot animated anything.
    slot.defaultValue = read(slot);
    slots_.push_back(std::move(slot));
    keys_.push_back(std::move(key));
    return static_cast<int>(slots_.size() - 1);
}

// Does not check that the owner is alive; bind() calls it right after finding the object. Switches
// read as 1 or 0, the scale on which write() applies its threshold of 0.5.
float AnimationBindings::read(const Slot& slot) const {
    switch (slot.channel) {
        case Channel::Position: {
            Vector3 v = groups_[slot.group].transform->localPosition();
            return axisRef(v, slot.axis);
        }
        case Channel::Rotation: {
            Quaternion q = groups_[slot.group].transform->localRotation();
            return axisRef(q, slot.axis);
        }
        case Channel::Euler: {
            Vector3 v = groups_[slot.group].transform->localEulerAngles();
            return axisRef(v, slot.axis);
        }
        case Channel::Scale: {
            Vector3 v = groups_[slot.group].transform->localScale();
            return axisRef(v, slot.axis);
        }
        case Channel::Active:
            return static_cast<GameObject*>(slot.object)->activeSelf() ? 1.0f : 0.0f;
        case Channel::Enabled:
            return static_cast<Behaviour*>(slot.object)->enabled() ? 1.0f : 0.0f;
        case Channel::Float:
        case Channel::Part:
            return *static_cast<float*>(slot.address);
        case Channel::Property: {
            float out = 0.0f;
            slot.getter->invoke(slot.address, nullptr, &out);
            return out;
        }
    }
    return 0.0f;
}

bool AnimationBindings::allowedBy(int slot, const AvatarMask* mask) const {
    return !mask || mask->allows(slots_[slot].path);
}

// The index must be a real slot, so callers filter out the -1 entries of slotsOf() first.
// Transform values stay in the group and have no effect until flush().
void AnimationBindings::write(int index, float value) {
    Slot& slot = slots_[index];
    const bool transformChannel = slot.channel == Channel::Position || slot.channel == Channel::Rotation ||
                                  slot.channel == Channel::Euler || slot.channel == Channel::Scale;
    // Transform channels are gathered in their group, which checks its transform once in flush().
    if (!transformChannel && (!slot.owner || slot.owner->destroyed)) return;
    switch (slot.channel) {
        case Channel::Position:
        case Channel::Rotation:
        case Channel::Euler:
        case Channel::Scale: {
            TransformGroup& g = groups_[slot.group];
            if (!g.owner || g.owner->destroyed) return;
            // A part animated on some axes keeps the others, so it is read once before its first write.
            if (slot.channel == Channel::Position) {
                // With a position of (1, 2, 3) and only y animated to 5, the first write loads all
                // three, y is replaced, and flush() sets (1, 5, 3). A further axis in the same
                // pass finds the loaded bit and does not read again, which would discard the y
                // just written.
                if (!(g.loaded & kPosition)) g.position = g.transform->localPosition(), g.loaded |= kPosition;
                axisRef(g.position, slot.axis) = value, g.dirty |= kPosition;
            } else if (slot.channel == Channel::Rotation) {
                if (!(g.loaded & kRotation)) g.rotation = g.transform->localRotation(), g.loaded |= kRotation;
                axisRef(g.rotation, slot.axis) = value, g.dirty |= kRotation;
            } else if (slot.channel == Channel::Euler) {
                // Euler angles cost a conversion, so only groups that animate them read them.
                if (!(g.dirty & kEuler)) g.euler = g.transform->localEulerAngles();
                axisRef(g.euler, slot.axis) = value, g.dirty |= kEuler;
            } else {
                if (!(g.loaded & kScale)) g.scale = g.transform->localScale(), g.loaded |= kScale;
                axisRef(g.scale, slot.axis) = value, g.dirty |= kScale;
            }
            return;
        }
        case Channel::Active: {
            auto* go = static_cast<GameObject*>(slot.object);
            // A blended value counts as on above 0.5, so 0.5 itself is off. Comparing first means
            // setActive() is called only when the state changes, not on each animated frame.
            if (go->activeSelf() != (value > 0.5f)) go->setActive(value > 0.5f);
            return;
        }
        case Channel::Enabled: {
            auto* b = static_cast<Behaviour*>(slot.object);
            if (b->enabled() != (value > 0.5f)) b->setEnabled(value > 0.5f);
            return;
        }
        case Channel::Float:
        case Channel::Part:
            *static_cast<float*>(slot.address) = value;
            return;
        case Channel::Property: {
            // invoke() takes an array of pointers to arguments; this one points at the local
            // parameter, which lives until the call returns.
            void* args[1] = {&value};
            slot.setter->invoke(slot.address, args, nullptr);
            return;
        }
    }
}

namespace {

// A rotation set by its parts is normalised first; when it is set, Euler angles of the same pass are not.
void setParts(Transform& t, std::uint8_t dirty, const Vector3& position, const Quaternion& rotation,
              const Vector3& euler, const Vector3& scale) {
    if (dirty & kPosition) t.setLocalPosition(position);
    if (dirty & kRotation) {
        Quaternion q = rotation;
        // Parts blended separately rarely keep unit length: (0, 0, 0.5, 0.5) has length 0.707 and
        // becomes (0, 0, 0.707, 0.707). The threshold avoids dividing by a length close to zero.
        const float n = std::sqrt(q.x * q.x + q.y * q.y + q.z * q.z + q.w * q.w);
        if (n > 1e-6f) q = Quaternion(q.x / n, q.y / n, q.z / n, q.w / n);
        t.setLocalRotation(q);
    } else if (dirty & kEuler) {
        t.setLocalEulerAngles(euler);
    }
    if (dirty & kScale) t.setLocalScale(scale);
}

}  // namespace

// Both masks are cleared even for a destroyed transform. Clearing loaded makes the next pass read
// the transform afresh, so changes made to it between passes are kept on the axes that are not
// animated.
void AnimationBindings::flush() {
    for (TransformGroup& g : groups_) {
        if (g.dirty && g.owner && !g.owner->destroyed)
            setParts(*g.transform, g.dirty, g.position, g.rotation, g.euler, g.scale);
        g.dirty = 0;
        g.loaded = 0;
    }
}

bool AnimationBindings::plan(std::vector<TransformWrite>& transforms, std::vector<int>& others) const {
    // Slot indices are stored as 16-bit values, which allows at most 32767 slots. The test comes
    // before either output is touched.
    if (slots_.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) return false;
    // Entries are appended, so one vector can collect several bindings; the indices inside an
    // entry still count from this object's first slot.
    const std::size_t first = transforms.size();
    transforms.resize(first + groups_.size());
    for (std::size_t g = 0; g < groups_.size(); ++g) {
        transforms[first + g].transform = groups_[g].transform;
        // The raw pointer stays valid because the group holds a shared reference to the lifeline,
        // which reset() gives up.
        transforms[first + g].owner = groups_[g].owner.get();
    }
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        const auto index = static_cast<std::int16_t>(i);
        // Null for channels without a group; those reach only the default case, which does not use
        // it. The pointer is stable because the vector was resized before this loop.
        TransformWrite* w = slot.group >= 0 ? &transforms[first + slot.group] : nullptr;
        switch (slot.channel) {
            case Channel::Position:
                w->position[slot.axis] = index;
                w->parts |= kPosition;
                break;
            case Channel::Rotation:
                w->rotation[slot.axis] = index;
                w->parts |= kRotation;
                break;
            case Channel::Euler:
                w->euler[slot.axis] = index;
                w->parts |= kEuler;
                break;
            case Channel::Scale:
                w->scale[slot.axis] = index;
                w->parts |= kScale;
                break;
            default:
                others.push_back(index);
        }
    }
    for (std::size_t g = first; g < transforms.size(); ++g) {
        TransformWrite& w = transforms[g];
        // Comparing parts for equality, not testing a bit, excludes transforms that also animate
        // rotation or scale, since store() returns right after setting such a position.
        w.wholePosition =
            w.parts == kPosition && w.position[0] >= 0 && w.position[1] >= 0 && w.position[2] >= 0;
    }
    return true;
}

// Both arrays are indexed by slot. has only decides whether an axis is written; its size does not
// scale anything, so values must already be the final blend.
void AnimationBindings::store(const TransformWrite& w, const float* values, const float* has) {
    if (!w.owner || w.owner->destroyed) return;
    Transform& t = *w.transform;
    // The usual animated transform: a position with all three axes weighted is set without
    // reading the old one.
    if (w.wholePosition && has[w.position[0]] > 0.0f && has[w.position[1]] > 0.0f &&
        has[w.position[2]] > 0.0f) {
        t.setLocalPosition(Vector3(values[w.position[0]], values[w.position[1]], values[w.position[2]]));
        return;
    }
    std::uint8_t dirty = 0;
    Vector3 position, euler, scale;
    Quaternion rotation;
    // Reads the current part only if at least one of its axes has weight, then overwrites just
    // those axes. A part without weight leaves its dirty bit clear and is not set at all.
    auto gather = [&](const std::int16_t* slots, int count, std::uint8_t part, auto read, auto& into) {
        bool any = false;
        for (int a = 0; a < count; ++a) any = any || (slots[a] >= 0 && has[slots[a]] > 0.0f);
        if (!any) return;
        into = read();
        for (int a = 0; a < count; ++a)
            if (slots[a] >= 0 && has[slots[a]] > 0.0f) axisRef(into, a) = values[slots[a]];
        dirty |= part;
    };
    if (w.parts & kPosition)
        gather(
            w.position, 3, kPosition, [&] { return t.localPosition(); }, position);
    if (w.parts & kRotation)
        gather(
            w.rotation, 4, kRotation, [&] { return t.localRotation(); }, rotation);
    // Runs after rotation because it depends on the bit gathered there: setParts() ignores Euler
    // angles once a rotation is set, so reading them would be wasted. If no rotation axis had
    // weight, the Euler angles still apply.
    if ((w.parts & kEuler) && !(dirty & kRotation))
        gather(
            w.euler, 3, kEuler, [&] { return t.localEulerAngles(); }, euler);
    if (w.parts & kScale)
        gather(
            w.scale, 3, kScale, [&] { return t.localScale(); }, scale);
    if (dirty) setParts(t, dirty, position, rotation, euler, scale);
}

// weights must be at least as long as the part of values that is used. A slot without weight is
// skipped and keeps whatever it holds now, not its bound value.
void AnimationBindings::apply(const std::vector<float>& values, const std::vector<float>& weights) {
    const std::size_t n = slots_.size() < values.size() ? slots_.size() : values.size();
    for (std::size_t i = 0; i < n; ++i) {
        // A weight of 2 with a sum of 10 writes 5. A weight of 0.25 on the value 4 arrives as a
        // sum of 1; with a bound value of 8 it writes 1 + 0.75 * 8 = 7.
        const float w = weights[i];
        if (w <= 0.0f) continue;
        // Values arrive as weighted sums: a full weight is averaged, a partial one is topped up with the
        // bound value.
        const float v = w >= 1.0f ? values[i] / w : values[i] + (1.0f - w) * slots_[i].defaultValue;
        write(static_cast<int>(i), v);
    }
    flush();
}

}  // namespace qelt
