/*
 * Keeps one running offset, passLength, which is the local z of child 0; update derives the other
 * children's places from it by whole intervals and wraps each into the window. A change of
 * children only refreshes the list, and the next update spaces them out again.
 */
#include "src/effects/EffectScroll.h"

#include <cmath>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

void EffectScroll::awake() {
    passLength = 0.0f;
    GetTransforms(true);
}

void EffectScroll::GetTransforms(bool init) {
    Transform* self = transform();
    trans.clear();
    for (std::size_t i = 0; i < self->childCount(); ++i) trans.push_back(self->getChild(i));
    if (init) ResetTransform();
}

void EffectScroll::ResetTransform() {
    const std::size_t count = trans.size();
    for (std::size_t i = 0; i < count; ++i) {
        // Front puts child 0 at z 0; otherwise the last child is there.
        const float slot = Front ? static_cast<float>(i) : static_cast<float>(count - 1 - i);
        v3 = Vector3(0.0f, 0.0f, Interval * slot);
        if (Transform* t = trans[i].get()) t->setLocalPosition(v3);
    }
}

void EffectScroll::onTransformChildrenChanged() {
    GetTransforms(false);
}

void EffectScroll::update() {
    // With Front, a positive Speed moves the children towards negative z.
    passLength += static_cast<float>(Time::current().deltaTime()) * Speed * (Front ? -1.0f : 1.0f);
    const std::size_t n = trans.size();
    const float cycle = Interval * static_cast<float>(n);
    for (std::size_t i = 0; i < n; ++i) {
        float b = passLength;
        if (i > 0) b += Interval * static_cast<float>(Front ? i : n - i);
        b += PassCheck;
        // Interval 2, three children and PassCheck 1 give a cycle of 6: z -1.5 becomes b -0.5,
        // wraps to 5.5 and lands at z 4.5. A cycle of zero or less is not wrapped, which avoids
        // dividing by zero.
        if (cycle > 0.0f) {
            if (b <= 0.0f)
                b += cycle * std::ceil(std::fabs(b) / cycle);
            else if (b >= cycle)
                b -= cycle * std::floor(b / cycle);
        }
        const float z = b - PassCheck;
        if (i == 0) passLength = z;  // keeps the running sum bounded
        v3 = Vector3(0.0f, 0.0f, z);
        if (Transform* t = trans[i].get()) t->setLocalPosition(v3);
    }
}

QELT_REFLECT(EffectScroll) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("Speed", &EffectScroll::Speed);
    cls.field("Interval", &EffectScroll::Interval);
    cls.field("PassCheck", &EffectScroll::PassCheck);
    cls.field("Front", &EffectScroll::Front);
    cls.method("GetTransforms", &EffectScroll::GetTransforms);
    cls.method("ResetTransform", &EffectScroll::ResetTransform);
}

}  // namespace qelt
