// Script exposure of the keyframed curve and its keys: clips are built from them, and scripts make
// and read curves of their own (easings, clip curves set at run time).
#include "engine/core/reflect/Registry.h"
#include "engine/math/AnimationCurve.h"
#include "engine/math/Keyframe.h"

namespace qelt {

QELT_REFLECT(Keyframe) {
    cls.valueConstructor<>();
    cls.valueConstructor<float, float>();
    cls.valueConstructor<float, float, float, float>();
    cls.field("time", &Keyframe::time);
    cls.field("value", &Keyframe::value);
    cls.field("inTangent", &Keyframe::inTangent);
    cls.field("outTangent", &Keyframe::outTangent);
}

QELT_REFLECT(AnimationCurve) {
    cls.valueConstructor<>();
    cls.valueConstructor<std::vector<Keyframe>>();
    cls.staticMethod("Linear", &AnimationCurve::linear);
    cls.staticMethod("EaseInOut", &AnimationCurve::easeInOut);
    cls.staticMethod("Constant", &AnimationCurve::constant);
    cls.method("Evaluate", static_cast<float (AnimationCurve::*)(float) const>(&AnimationCurve::evaluate));
    cls.method("AddKey", static_cast<int (AnimationCurve::*)(const Keyframe&)>(&AnimationCurve::addKey));
    cls.method("AddKey", static_cast<int (AnimationCurve::*)(float, float)>(&AnimationCurve::addKey));
    cls.method("MoveKey", &AnimationCurve::moveKey);
    cls.method("RemoveKey", &AnimationCurve::removeKey);
    cls.method("SmoothTangents", &AnimationCurve::smoothTangents);
    cls.property(
        "keys", [](const AnimationCurve& c) { return c.keys(); },
        [](AnimationCurve& c, std::vector<Keyframe> keys) { c.setKeys(std::move(keys)); });
    cls.property("length", &AnimationCurve::length);
}

}  // namespace qelt
