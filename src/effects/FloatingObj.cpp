/*
 * Awake stores the centre and the turning speed and starts the motion; each fixed update advances
 * the angle `tick` and places the object from the centre, so errors do not add up in the position.
 * Play and Stop both put it back at the centre but leave the angle alone.
 */
#include "src/effects/FloatingObj.h"

#include <cmath>
#include <random>

#include "engine/core/Time.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Mathf.h"

namespace qelt {

void FloatingObj::awake() {
    // A zero period would divide by zero below.
    if (Mathf::approximately(frequency, 0.0f)) frequency = 1.0f;
    originPosition = transform()->localPosition();
    static std::mt19937 engine{std::random_device{}()};
    tick = std::uniform_real_distribution<float>(0.0f, 2.0f * Mathf::PI)(engine);
    // Holds radians per second: a frequency of 4 gives about 1.57, a quarter turn each second.
    amplitude = 2.0f * Mathf::PI / frequency;
    Play();
}

void FloatingObj::Play() {
    transform()->setLocalPosition(originPosition);
    animate = true;
}

void FloatingObj::Stop() {
    transform()->setLocalPosition(originPosition);
    animate = false;
}

void FloatingObj::fixedUpdate() {
    if (!animate) return;
    tick += static_cast<float>(Time::current().fixedDeltaTime()) * amplitude;
    // Keeps the angle small so that long sessions do not lose float precision.
    tick = std::fmod(tick, 2.0f * Mathf::PI);
    transform()->setLocalPosition(originPosition +
                                  Vector3(std::cos(tick) * offset.x, std::sin(tick) * offset.y, 0.0f));
}

QELT_REFLECT(FloatingObj) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("offset", &FloatingObj::offset);
    cls.field("frequency", &FloatingObj::frequency);
    cls.field("playAwake", &FloatingObj::playAwake);
    cls.method("Play", &FloatingObj::Play);
    cls.method("Stop", &FloatingObj::Stop);
}

}  // namespace qelt
