#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "engine/audio/EventInstance.h"
#include "engine/math/Vector3.h"

namespace qelt {

// The scripts' entry to sound: play events, stop them, change their volume, load and unload banks.
// Beside forwarding to the sound-event layer it keeps instances under keys of the scripts' choosing
// and locates bank files (the downloaded copy first, the packaged copy otherwise). Main thread only.
class FmodUtil {
public:
    // Starts the event and keeps the instance (not released) under key; a used key is replaced
    // without stopping the earlier sound. An unknown path raises an error and stores nothing.
    static void Play(const std::string& path, std::int32_t key, const Vector3& position = Vector3::zero);
    // Starts the event, releases it at once (it frees itself when it ends) and sets its volume.
    static void PlayOneShot(const std::string& path, float volume, const Vector3& position = Vector3::zero);
    // As PlayOneShot, and also stores the instance under key.
    static void PlayOneShot1(const std::string& path, std::int32_t key, float volume,
                             const Vector3& position = Vector3::zero);
    // Stops (fading when allowed), releases and forgets the key's instance; an unknown key or an
    // ended instance only drops the key.
    static void StopEvent(std::int32_t key, bool allowFadeout = false);
    static void SetVolume(std::int32_t key, float value);
    static void LoadBank(const std::string& bankName, bool loadSamples = false);
    static void UnloadBank(const std::string& bankName, bool isSure = false);

    // "music/" + bankName + ".bank" in the out folder's platform folder when that file exists,
    // otherwise in the package's (or the package's replacement for that name).
    static std::string GetBankPath(const std::string& bankName);

    // The keyed instances; entries leave only through StopEvent.
    static inline std::map<std::int32_t, EventInstance> _instances;

private:
    static EventInstance StartEvent(const std::string& path, const Vector3& position, bool release);
};

}  // namespace qelt
