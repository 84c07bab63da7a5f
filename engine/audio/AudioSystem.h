#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Bytes.h"
#include "engine/audio/EventInstance.h"
#include "engine/audio/SoundBank.h"
#include "engine/core/Object.h"
#include "engine/core/Transform.h"
#include "engine/math/Vector3.h"

namespace qelt {

// The sound-event layer: loaded banks with their reference counts, event instances and the
// listener, mixed and positioned by OpenAL Soft. One per process, used on the main thread; it ticks
// with the current engine's frame (fades, finished one-shots, the listener's scene object).
// Without an audio device it runs silently: instances keep their states and end when their sounds
// would have ended.
class AudioSystem {
public:
    enum class Output { Device, Silent, Loopback };

    static AudioSystem& instance();
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    // Starts over on the given output, dropping every bank and instance. The default output is
    // opened on first use; Loopback renders on request (render()) at `loopbackRate`.
    void open(Output output, int loopbackRate = 48000);
    // Whether sound reaches an output (false when silent).
    bool hasOutput() const noexcept { return context_ != nullptr; }
    // The next `frames` stereo frames, interleaved left/right; empty unless the output is Loopback.
    std::vector<float> render(int frames);

    // Banks by name. loadBank registers a new bank with count 1 (an error is logged and false
    // returned when the bytes are no usable bank, or the name is already loaded).
    bool loadBank(const std::string& name, const Bytes& bytes, bool loadSamples);
    // Reads the bank from a path or a "file://" / "jar:file://" address, then loadBank.
    bool loadBankFile(const std::string& name, const std::string& address, bool loadSamples);
    // One more reference to a loaded bank; false when it is not loaded.
    bool retainBank(const std::string& name, bool loadSamples);
    // One reference less; the bank leaves when its count reaches 0 or `force` is set. Its instances stop.
    void unloadBank(const std::string& name, bool force);
    bool isBankLoaded(std::string_view name) const;
    int bankRefCount(std::string_view name) const;
    // Banks whose sample data was asked for and is not yet loaded.
    const std::vector<std::string>& pendingSampleLoads() const noexcept { return pendingSamples_; }

    bool hasEvent(std::string_view path) const;
    // A new, not yet started instance; throws AudioError (and logs it) for a path no loaded bank has.
    EventInstance createInstance(std::string_view path);
    float busVolume(std::string_view path) const;
    void setBusVolume(const std::string& path, float volume);

    // The listener follows this transform every frame (null: stays where it is).
    void setListener(Transform* target);
    void setListenerPosition(const Vector3& position);
    Vector3 listenerPosition() const noexcept { return listenerPosition_; }

    // Fades, finished sounds, sample loads, the listener; called by the frame.
    void update(float deltaSeconds);
    std::size_t instanceCount() const noexcept { return instances_.size(); }

private:
    friend class EventInstance;
    struct Sound;
    struct Bank;
    struct Instance;

    AudioSystem();
    void ensureReady();
    void closeOutput();
    void logError(const std::string& text) const;
    Instance* find(std::uint64_t id);
    std::shared_ptr<Sound> soundFor(Bank& bank, const std::string& soundName, bool spatial);
    void loadSamples(Bank& bank);
    void startInstance(Instance& instance);
    void stopInstance(Instance& instance, bool allowFadeout);
    void applyGain(Instance& instance);
    void applyPosition(Instance& instance);
    bool finished(Instance& instance);
    void freeInstance(std::uint64_t id);
    void followListener();

    bool ready_ = false;
    Output output_ = Output::Device;
    void* device_ = nullptr;   // ALCdevice
    void* context_ = nullptr;  // ALCcontext
    void* renderSamples_ = nullptr;
    std::map<std::string, std::shared_ptr<Bank>, std::less<>> banks_;
    std::vector<std::string> pendingSamples_;
    std::map<std::string, float, std::less<>> busVolumes_;
    std::map<std::uint64_t, std::unique_ptr<Instance>> instances_;
    std::uint64_t nextId_ = 1;
    Ref<Transform> listener_;
    Vector3 listenerPosition_;
    std::weak_ptr<int> frameHook_;
};

}  // namespace qelt
