/*
 * Plays sound events and manages sound banks for scripts, on top of AudioSystem. The play
 * functions go through StartEvent, and those given a key store the instance in _instances, where
 * StopEvent and SetVolume find it. An instance started with release set plays out by itself, while
 * one from Play is released by StopEvent.
 */
#include "src/scriptlib/FmodUtil.h"

#include <filesystem>

#include <fmt/format.h>

#include "engine/audio/AudioSystem.h"
#include "engine/core/reflect/Registry.h"
#include "src/launcher/LauncherPaths.h"
#include "src/launcher/LauncherSettings.h"

namespace qelt {

EventInstance FmodUtil::StartEvent(const std::string& path, const Vector3& position, bool release) {
    EventInstance instance = AudioSystem::instance().createInstance(path);
    instance.set3DAttributes(position);
    instance.start();
    if (release) instance.release();
    return instance;
}

void FmodUtil::Play(const std::string& path, std::int32_t key, const Vector3& position) {
    // Storing under a key already in use replaces the earlier handle, after which StopEvent and
    // SetVolume reach only the new instance.
    _instances[key] = StartEvent(path, position, false);
}

void FmodUtil::PlayOneShot(const std::string& path, float volume, const Vector3& position) {
    // The volume is set after start and release, so this relies on a released instance staying
    // usable while it plays.
    StartEvent(path, position, true).setVolume(volume);
}

void FmodUtil::PlayOneShot1(const std::string& path, std::int32_t key, float volume,
                            const Vector3& position) {
    EventInstance instance = StartEvent(path, position, true);
    instance.setVolume(volume);
    _instances[key] = instance;
}

void FmodUtil::StopEvent(std::int32_t key, bool allowFadeout) {
    auto it = _instances.find(key);
    if (it == _instances.end()) return;
    // A one-shot stored by PlayOneShot1 may have ended already, so its handle is tested first; the
    // entry is erased either way.
    if (it->second.isValid()) {
        it->second.stop(allowFadeout);
        it->second.release();
    }
    _instances.erase(it);
}

void FmodUtil::SetVolume(std::int32_t key, float value) {
    auto it = _instances.find(key);
    if (it != _instances.end() && it->second.isValid()) it->second.setVolume(value);
}

std::string FmodUtil::GetBankPath(const std::string& bankName) {
    const std::string relative = "music/" + bankName + ".bank";
    // OutDir and the target path are joined without a separator, so one of them has to supply it.
    // The bank "ui" is looked for under music/ui.bank there.
    std::string downloaded =
        fmt::format("{0}{1}/{2}", LauncherSettings::OutDir, LauncherPaths::GetTargetPath(), relative);
    // With an error code the test does not throw; a failed look-up counts as no file and leads to
    // the packaged bank.
    std::error_code ec;
    if (std::filesystem::is_regular_file(downloaded, ec)) return downloaded;
    // The package's platform folder: the launcher's address of it, which applies its replacement map too.
    return LauncherPaths::GetStreamingAssetsPathReplace(relative);
}

void FmodUtil::LoadBank(const std::string& bankName, bool loadSamples) {
    AudioSystem& audio = AudioSystem::instance();
    // When retainBank reports success the call ends here, so the path is worked out only for a
    // bank that must be read from file.
    if (audio.retainBank(bankName, loadSamples)) return;
    audio.loadBankFile(bankName, GetBankPath(bankName), loadSamples);
}

void FmodUtil::UnloadBank(const std::string& bankName, bool isSure) {
    AudioSystem::instance().unloadBank(bankName, isSure);
}

QELT_REFLECT(FmodUtil) {
    // A function pointer carries no default arguments, so the short form is registered as a lambda
    // that lets the C++ call fill them in. The other pairs below work the same way.
    cls.staticMethod("Play", [](const std::string& path, std::int32_t key) { FmodUtil::Play(path, key); });
    cls.staticMethod("Play", &FmodUtil::Play);
    cls.staticMethod("PlayOneShot",
                     [](const std::string& path, float volume) { FmodUtil::PlayOneShot(path, volume); });
    cls.staticMethod("PlayOneShot", &FmodUtil::PlayOneShot);
    cls.staticMethod("PlayOneShot1", [](const std::string& path, std::int32_t key, float volume) {
        FmodUtil::PlayOneShot1(path, key, volume);
    });
    cls.staticMethod("PlayOneShot1", &FmodUtil::PlayOneShot1);
    cls.staticMethod("StopEvent", [](std::int32_t key) { FmodUtil::StopEvent(key); });
    cls.staticMethod("StopEvent", &FmodUtil::StopEvent);
    cls.staticMethod("SetVolume", &FmodUtil::SetVolume);
    cls.staticMethod("LoadBank", [](const std::string& bankName) { FmodUtil::LoadBank(bankName); });
    cls.staticMethod("LoadBank", &FmodUtil::LoadBank);
    cls.staticMethod("UnloadBank", [](const std::string& bankName) { FmodUtil::UnloadBank(bankName); });
    cls.staticMethod("UnloadBank", &FmodUtil::UnloadBank);
    cls.staticMethod("GetBankPath", &FmodUtil::GetBankPath);
}

}  // namespace qelt
