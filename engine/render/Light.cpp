/*
 * Keeps the list of enabled lights and registers the component's properties for reflection. A
 * light joins the end of the list when enabled and leaves it when disabled or destroyed, so
 * switching a light off and on moves it to the back.
 */
#include "engine/render/Light.h"

#include <algorithm>

#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

std::vector<Light*>& enabledLights() {
    static std::vector<Light*> list;
    return list;
}

}  // namespace

// Covers a light destroyed while still listed, which would leave a dangling pointer; erasing an
// absent one does nothing.
Light::~Light() {
    std::erase(enabledLights(), this);
}

const std::vector<Light*>& Light::all() {
    return enabledLights();
}

void Light::onEnable() {
    enabledLights().push_back(this);
}

void Light::onDisable() {
    std::erase(enabledLights(), this);
}

QELT_REFLECT(Light) {
    cls.base<Behaviour>();
    cls.component();
    cls.enumeration<Light::Type>("LightType",
                                 {{"Directional", Light::Type::Directional}, {"Point", Light::Type::Point}});
    cls.property("type", &Light::type, &Light::setType);
    cls.property("color", &Light::color, &Light::setColor);
    cls.property("intensity", &Light::intensity, &Light::setIntensity);
    cls.property("range", &Light::range, &Light::setRange);
    cls.property("cullingMask", &Light::cullingMask, &Light::setCullingMask);
}

}  // namespace qelt
