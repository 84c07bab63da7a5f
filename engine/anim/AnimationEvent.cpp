/*
 * Registers AnimationEvent with the reflection registry: a default constructor and its fields,
 * each under its member's name, so reflective code can create an event and reach its data.
 */
#include "engine/anim/AnimationEvent.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(AnimationEvent) {
    cls.constructor<>();
    cls.field("functionName", &AnimationEvent::functionName);
    cls.field("stringParameter", &AnimationEvent::stringParameter);
    cls.field("floatParameter", &AnimationEvent::floatParameter);
    cls.field("intParameter", &AnimationEvent::intParameter);
    cls.field("objectReferenceParameter", &AnimationEvent::objectReferenceParameter);
    cls.field("time", &AnimationEvent::time);
}

}  // namespace qelt
