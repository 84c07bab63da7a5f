#pragma once

#include <cstdint>
#include <string_view>

#include "engine/math/Vector3.h"

namespace qelt {

class AudioSystem;

// A handle to one playing (or ready) sound event. Copies name the same instance; every call on an
// invalid handle (never created, released and finished, or its bank unloaded) does nothing.
class EventInstance {
public:
    enum class State { Stopped, Playing, Stopping };

    EventInstance() = default;
    EventInstance(AudioSystem* system, std::uint64_t id) : system_(system), id_(id) {}

    bool isValid() const;
    void start();
    // With allowFadeout the sound fades to silence over its event's fade time; otherwise it stops at once.
    void stop(bool allowFadeout);
    // The instance frees itself once it has stopped (at once when it is not playing).
    void release();
    void setVolume(float volume);
    float getVolume() const;
    // Position only; facing and velocity keep their defaults.
    void set3DAttributes(const Vector3& position);
    // False for a parameter the event does not declare.
    bool setParameter(std::string_view name, float value);
    float getParameter(std::string_view name) const;
    State playbackState() const;

    std::uint64_t id() const noexcept { return id_; }

private:
    AudioSystem* system_ = nullptr;
    std::uint64_t id_ = 0;
};

}  // namespace qelt
