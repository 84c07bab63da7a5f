/*
 * Plays sound events from loaded banks through OpenAL and keeps the same bookkeeping going when
 * there is no output. A bank's sounds are decoded as it loads, their OpenAL buffers are made when
 * first needed, and sources are made when an instance first starts. Callers hold an id that is
 * looked up in the instance map on each use, so a handle to a freed instance finds nothing. The
 * first use opens the default device and hooks the per-frame tick, which loads waiting samples,
 * moves the listener, runs fades and frees finished instances. A null context marks the silent
 * state, in which a clock of played seconds decides when a sound ends.
 */
#include "engine/audio/AudioSystem.h"

#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <fstream>

#include "engine/audio/AudioError.h"
#include "engine/audio/AudioLibraryLog.h"
#include "engine/audio/SoundDecoder.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/Time.h"
#include "engine/io/WebRequest.h"

namespace qelt {

// One decoded sound, shared by its bank and the instances that play it. A buffer of 0 means not
// made yet; the samples stay in memory because playing lengths, and buffers made later, come from
// them.
struct AudioSystem::Sound {
    DecodedSound pcm;
    ALuint buffer = 0;
    ALuint monoBuffer = 0;  // OpenAL positions only mono sources, so 3D events play a downmix
};

// Held by shared pointer because instances keep a pointer into its event list, which must not
// outlive the bank.
struct AudioSystem::Bank {
    std::string name;
    SoundBank data;
    int refCount = 1;
    std::map<std::string, std::shared_ptr<Sound>> sounds;  // decoded at load, buffers made on demand
};

// State behind one handle. Sources stay empty until the first start with an output, so code that
// touches OpenAL checks them first.
struct AudioSystem::Instance {
    std::shared_ptr<Bank> bank;
    // Points into bank->data, so it is valid as long as the bank member above holds the bank.
    const SoundBank::Event* event = nullptr;
    std::vector<std::shared_ptr<Sound>> sounds;
    std::vector<ALuint> sources;
    EventInstance::State state = EventInstance::State::Stopped;
    bool released = false;
    // The caller's own factor; applyGain multiplies it with the event, bus and fade factors.
    float volume = 1.0f;
    // Length of the running fade and the seconds left of it; their quotient is the fade's share of
    // the gain.
    float fadeTotal = 0.0f;
    float fadeLeft = 0.0f;
    Vector3 position;
    double played = 0.0;  // seconds of playback, the clock of a silent output
    // The longest of the sounds at the event's pitch, in seconds; compared with the played time
    // when there is no output.
    double length = 0.0;
    std::map<std::string, float> parameters;
};

namespace {

using RenderSamples = void(ALC_APIENTRY*)(ALCdevice*, ALCvoid*, ALCsizei);

// OpenAL looks down -z with +x to the right; the engine looks down +z.
void toAl(const Vector3& v, ALfloat out[3]) {
    // Negating z alone converts between the two systems: (1, 2, 3) becomes (1, 2, -3). Positions
    // and directions must both pass through here, or left and right would no longer match.
    out[0] = v.x;
    out[1] = v.y;
    out[2] = -v.z;
}

// Reads a whole file into memory. The two URL forms go through WebRequest, which blocks here until
// it is done; other text is opened as a plain path. On failure the result is empty and error says
// why.
std::optional<Bytes> readAddress(const std::string& address, std::string& error) {
    if (address.rfind("file://", 0) == 0 || address.rfind("jar:file://", 0) == 0) {
        auto request = WebRequest::get(address);
        request->sendAndWait();
        if (request->result() != WebRequestResult::Success) {
            error = request->error();
            return std::nullopt;
        }
        return request->data();
    }
    std::ifstream in(address, std::ios::binary);
    if (!in) {
        error = "cannot open the file";
        return std::nullopt;
    }
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace

AudioSystem& AudioSystem::instance() {
    static AudioSystem system;
    return system;
}

AudioSystem::AudioSystem() = default;

AudioSystem::~AudioSystem() {
    closeOutput();
}

void AudioSystem::logError(const std::string& text) const {
    // Without a current engine there is no console, and the text is dropped.
    if (Engine* engine = Engine::currentOrNull()) engine->console().error(text);
}

// Returns to the state before open(). Sources go before buffers, because OpenAL refuses to delete
// a buffer that a source still uses, and both go while the context is still current. Ids are not
// reset, so handles from before stay invalid.
void AudioSystem::closeOutput() {
    for (auto& [id, instance] : instances_)
        if (!instance->sources.empty())
            alDeleteSources(ALsizei(instance->sources.size()), instance->sources.data());
    instances_.clear();
    for (auto& [name, bank] : banks_)
        for (auto& [soundName, sound] : bank->sounds) {
            if (sound->buffer) alDeleteBuffers(1, &sound->buffer);
            if (sound->monoBuffer) alDeleteBuffers(1, &sound->monoBuffer);
        }
    banks_.clear();
    pendingSamples_.clear();
    // The context has to stop being current before it is destroyed, and the device can close only
    // once its context is gone.
    if (context_) {
        alcMakeContextCurrent(nullptr);
        alcDestroyContext(static_cast<ALCcontext*>(context_));
    }
    if (device_) alcCloseDevice(static_cast<ALCdevice*>(device_));
    context_ = device_ = renderSamples_ = nullptr;
}

// Drops the old output first, then tries the new one. A failure leaves context_ null, which is the
// silent mode, and not an error to the caller.
void AudioSystem::open(Output output, int loopbackRate) {
    AudioLibraryLog::install();
    closeOutput();
    busVolumes_.clear();
    output_ = output;
    // Set before the attempt and kept when it fails, so ensureReady() does not try the device
    // again on every call.
    ready_ = true;
    ALCdevice* device = nullptr;
    std::vector<ALCint> attributes;
    if (output == Output::Device) {
        device = alcOpenDevice(nullptr);
        if (!device && Engine::currentOrNull())
            Engine::currentOrNull()->console().log("No audio device: sound runs silently");
    } else if (output == Output::Loopback && alcIsExtensionPresent(nullptr, "ALC_SOFT_loopback")) {
        // Loopback is an extension, so its functions are fetched by name at run time. The render
        // function is kept for render().
        auto openLoopback = reinterpret_cast<LPALCLOOPBACKOPENDEVICESOFT>(
            alcGetProcAddress(nullptr, "alcLoopbackOpenDeviceSOFT"));
        device = openLoopback ? openLoopback(nullptr) : nullptr;
        renderSamples_ = device ? alcGetProcAddress(device, "alcRenderSamplesSOFT") : nullptr;
        // Key and value pairs. Stereo floats are what render() sizes its vector for, and HRTF is
        // off so the mix is plain panning.
        attributes = {ALC_FORMAT_CHANNELS_SOFT,
                      ALC_STEREO_SOFT,
                      ALC_FORMAT_TYPE_SOFT,
                      ALC_FLOAT_SOFT,
                      ALC_FREQUENCY,
                      loopbackRate,
                      ALC_HRTF_SOFT,
                      ALC_FALSE};
    }
    // Reached with no device for Silent, for a failed open and when loopback is not supported.
    if (!device) return;
    // OpenAL expects the attribute list to end in a zero; for a real device the list is just that
    // zero.
    attributes.push_back(0);
    ALCcontext* context = alcCreateContext(device, attributes.data());
    if (!context || !alcMakeContextCurrent(context)) {
        if (context) alcDestroyContext(context);
        alcCloseDevice(device);
        // render() tests this pointer alone, so it must not stay set once the device is closed.
        renderSamples_ = nullptr;
        logError("Audio output could not start: sound runs silently");
        return;
    }
    device_ = device;
    context_ = context;
    // With this model an event's minimum distance is where its sound starts to fade and its
    // maximum is where it stops getting quieter. With a minimum of 1, a source 4 units away plays
    // at a quarter of its gain.
    alDistanceModel(AL_INVERSE_DISTANCE_CLAMPED);
    // A new context has its listener at the origin, so the remembered position is sent again.
    setListenerPosition(listenerPosition_);
}

// Called first by the entry points that need an output or a frame tick. It opens the default
// device unless open() has already run, then hooks update() into the current engine's frame.
void AudioSystem::ensureReady() {
    if (!ready_) open(Output::Device);
    Engine* engine = Engine::currentOrNull();
    // A live token means the hook is already in place; without this check each call would add
    // another update per frame.
    if (!engine || !frameHook_.expired()) return;
    // The hook's token dies with the engine's frame loop, which tells the next engine to hook again.
    auto token = std::make_shared<int>(0);
    // Kept as a weak pointer: the stage's callback owns the token, so it expires together with the
    // callback.
    frameHook_ = token;
    engine->frameLoop().stage(FrameStage::PreRender).add([token] {
        // Unscaled time keeps fades and the silent clock at real speed when the game's time scale
        // changes.
        if (Engine* current = Engine::currentOrNull())
            AudioSystem::instance().update(float(current->time().unscaledDeltaTime()));
    });
}

std::vector<float> AudioSystem::render(int frames) {
    std::vector<float> out;
    if (!renderSamples_ || frames <= 0) return out;
    // Two floats per frame, left then right: 512 frames give 1024 values.
    out.resize(std::size_t(frames) * 2);
    reinterpret_cast<RenderSamples>(renderSamples_)(static_cast<ALCdevice*>(device_), out.data(), frames);
    return out;
}

// ---- Banks --------------------------------------------------------------------------------------

bool AudioSystem::loadBank(const std::string& name, const Bytes& bytes, bool loadSampleData) {
    ensureReady();
    // Loading a name twice is an error and adds no reference; retainBank() is the call for that.
    if (banks_.count(name)) {
        logError("Sound bank " + name + " is already loaded");
        return false;
    }
    std::string error;
    auto parsed = SoundBank::parse(bytes, &error);
    if (!parsed) {
        logError("Sound bank " + name + " is broken: " + error);
        return false;
    }
    auto bank = std::make_shared<Bank>();
    bank->name = name;
    bank->data = std::move(*parsed);
    // Sounds are decoded before the bank is registered, so one that fails to decode leaves no
    // half-loaded bank behind.
    for (const auto& [soundName, encoded] : bank->data.sounds) {
        auto sound = std::make_shared<Sound>();
        if (!SoundDecoder::decode(encoded, sound->pcm, &error)) {
            logError("Sound bank " + name + " is broken: sound " + soundName + ": " + error);
            return false;
        }
        bank->sounds[soundName] = std::move(sound);
    }
    // A bus that already has a volume keeps it, whether from an earlier bank or from
    // setBusVolume().
    for (const auto& bus : bank->data.buses) busVolumes_.try_emplace(bus.path, bus.volume);
    banks_[name] = bank;
    // Only queued here; the next update() makes the buffers. An event created before that makes
    // its own.
    if (loadSampleData) pendingSamples_.push_back(name);
    return true;
}

bool AudioSystem::loadBankFile(const std::string& name, const std::string& address, bool loadSampleData) {
    std::string error;
    auto bytes = readAddress(address, error);
    if (!bytes) {
        // loadBank() does this itself, but this path returns before reaching it.
        ensureReady();
        logError("Sound bank " + name + " cannot be read from " + address + ": " + error);
        return false;
    }
    return loadBank(name, *bytes, loadSampleData);
}

bool AudioSystem::retainBank(const std::string& name, bool loadSampleData) {
    auto it = banks_.find(name);
    if (it == banks_.end()) return false;
    ++it->second->refCount;
    // A name waits in the queue once at most. Asking again after the samples are loaded costs
    // little, since soundFor() returns existing buffers.
    if (loadSampleData &&
        std::find(pendingSamples_.begin(), pendingSamples_.end(), name) == pendingSamples_.end())
        pendingSamples_.push_back(name);
    return true;
}

// Gives back one reference: after a load and one retain the count is 2, so the first call keeps
// the bank and the second removes it. With force it goes whatever the count.
void AudioSystem::unloadBank(const std::string& name, bool force) {
    auto it = banks_.find(name);
    if (it == banks_.end()) return;
    Bank& bank = *it->second;
    if (--bank.refCount > 0 && !force) return;
    // Ids are collected first, because freeInstance() erases from the map this loop walks.
    std::vector<std::uint64_t> orphans;
    for (auto& [id, instance] : instances_)
        if (instance->bank.get() == &bank) orphans.push_back(id);
    // Instances have to go before the buffers below, which their sources may still hold.
    for (std::uint64_t id : orphans) freeInstance(id);
    for (auto& [soundName, sound] : bank.sounds) {
        if (sound->buffer) alDeleteBuffers(1, &sound->buffer);
        if (sound->monoBuffer) alDeleteBuffers(1, &sound->monoBuffer);
    }
    std::erase(pendingSamples_, name);
    // Comes last: the bank reference used above is kept alive by this entry.
    banks_.erase(it);
}

bool AudioSystem::isBankLoaded(std::string_view name) const {
    return banks_.find(name) != banks_.end();
}

int AudioSystem::bankRefCount(std::string_view name) const {
    auto it = banks_.find(name);
    return it == banks_.end() ? 0 : it->second->refCount;
}

// Returns the sound with the buffer that this kind of event needs, making it on first use. The
// name must exist in the bank, since at() throws otherwise; SoundBank::parse has checked that for
// the names in events.
std::shared_ptr<AudioSystem::Sound> AudioSystem::soundFor(Bank& bank, const std::string& soundName,
                                                          bool spatial) {
    std::shared_ptr<Sound> sound = bank.sounds.at(soundName);
    // Silent mode needs just the decoded samples, for their length.
    if (!context_) return sound;
    const DecodedSound& pcm = sound->pcm;
    // A stereo sound in a 3D event uses the downmix; a mono sound uses the same buffer for both
    // kinds. Being a reference, it stores the new name back into the sound.
    ALuint& buffer = spatial && pcm.channels == 2 ? sound->monoBuffer : sound->buffer;
    if (buffer) return sound;
    alGenBuffers(1, &buffer);
    if (&buffer == &sound->monoBuffer) {
        std::vector<std::int16_t> mono(pcm.frames());
        // Averages left and right of each frame. The sum is made in int, so 30000 and 20000 give
        // 25000 without overflowing 16 bits.
        for (std::size_t i = 0; i < mono.size(); ++i)
            mono[i] = std::int16_t((pcm.samples[2 * i] + pcm.samples[2 * i + 1]) / 2);
        // OpenAL takes the size in bytes, two for each 16-bit sample.
        alBufferData(buffer, AL_FORMAT_MONO16, mono.data(), ALsizei(mono.size() * 2), pcm.sampleRate);
    } else {
        alBufferData(buffer, pcm.channels == 2 ? AL_FORMAT_STEREO16 : AL_FORMAT_MONO16, pcm.samples.data(),
                     ALsizei(pcm.samples.size() * 2), pcm.sampleRate);
    }
    return sound;
}

// Goes by events and not by sounds, so a stereo sound gets the plain buffer, the downmix or both,
// depending on the events that name it.
void AudioSystem::loadSamples(Bank& bank) {
    for (const auto& event : bank.data.events)
        for (const auto& soundName : event.sounds) soundFor(bank, soundName, event.spatial);
}

// ---- Events and instances -----------------------------------------------------------------------

bool AudioSystem::hasEvent(std::string_view path) const {
    // Banks are searched in name order, as in createInstance(), where the first bank that has the
    // path wins.
    for (const auto& [name, bank] : banks_)
        if (bank->data.findEvent(path)) return true;
    return false;
}

// Prepares an instance without starting it. Buffers are made here if the bank's samples were not
// loaded yet, so the first use of an event can cost more than later ones.
EventInstance AudioSystem::createInstance(std::string_view path) {
    ensureReady();
    for (const auto& [name, bank] : banks_) {
        const SoundBank::Event* event = bank->data.findEvent(path);
        if (!event) continue;
        auto instance = std::make_unique<Instance>();
        instance->bank = bank;
        instance->event = event;
        // Each instance gets its own copy of the declared values, and setParameter() changes that
        // copy.
        instance->parameters = event->parameters;
        for (const std::string& soundName : event->sounds) {
            instance->sounds.push_back(soundFor(*bank, soundName, event->spatial));
            // The sounds play together, so the longest one sets the length, and pitch shortens it:
            // 3 seconds at pitch 1.5 last 2.
            instance->length =
                std::max(instance->length, instance->sounds.back()->pcm.seconds() / event->pitch);
        }
        // Ids start at 1 and are not reused. A default handle's id 0 therefore matches nothing,
        // and an old handle cannot reach a newer instance.
        std::uint64_t id = nextId_++;
        instances_[id] = std::move(instance);
        return EventInstance(this, id);
    }
    std::string text = "Event not found: " + std::string(path);
    logError(text);
    throw AudioError(text);
}

float AudioSystem::busVolume(std::string_view path) const {
    auto it = busVolumes_.find(path);
    // A bus without a stored volume plays at full level.
    return it == busVolumes_.end() ? 1.0f : it->second;
}

void AudioSystem::setBusVolume(const std::string& path, float volume) {
    // May be called before a bank declares the bus; loadBank() then leaves this value alone.
    busVolumes_[path] = std::max(0.0f, volume);
    for (auto& [id, instance] : instances_) applyGain(*instance);
}

AudioSystem::Instance* AudioSystem::find(std::uint64_t id) {
    auto it = instances_.find(id);
    return it == instances_.end() ? nullptr : it->second.get();
}

// Starts from the beginning, also when the instance is playing or fading out.
void AudioSystem::startInstance(Instance& instance) {
    instance.state = EventInstance::State::Playing;
    instance.played = 0.0;
    instance.fadeLeft = instance.fadeTotal = 0.0f;
    if (!context_) return;
    // One source per sound, made at the first start and reused by later ones.
    if (instance.sources.empty()) {
        instance.sources.resize(instance.sounds.size());
        alGenSources(ALsizei(instance.sources.size()), instance.sources.data());
        for (std::size_t i = 0; i < instance.sources.size(); ++i) {
            ALuint source = instance.sources[i];
            const Sound& sound = *instance.sounds[i];
            // Must be the same choice as in soundFor(), which made just that buffer for this
            // event; the other one may still be 0.
            bool mono = instance.event->spatial && sound.pcm.channels == 2;
            alSourcei(source, AL_BUFFER, ALint(mono ? sound.monoBuffer : sound.buffer));
            alSourcei(source, AL_LOOPING, instance.event->loop ? AL_TRUE : AL_FALSE);
            alSourcef(source, AL_PITCH, instance.event->pitch);
            // A source that is not 3D is placed relative to the listener and stays at its default
            // origin, so it is heard the same wherever the listener goes.
            alSourcei(source, AL_SOURCE_RELATIVE, instance.event->spatial ? AL_FALSE : AL_TRUE);
            alSourcef(source, AL_REFERENCE_DISTANCE, instance.event->minDistance);
            alSourcef(source, AL_MAX_DISTANCE, instance.event->maxDistance);
        }
    }
    // Position and volume may have been set before the sources existed, so the stored values are
    // sent now. The gain also returns to full after an earlier fade.
    applyPosition(instance);
    applyGain(instance);
    // Rewinding puts the sources back to their start, and the call on the whole list then starts
    // the layers together.
    alSourceRewindv(ALsizei(instance.sources.size()), instance.sources.data());
    alSourcePlayv(ALsizei(instance.sources.size()), instance.sources.data());
}

void AudioSystem::stopInstance(Instance& instance, bool allowFadeout) {
    if (instance.state == EventInstance::State::Stopped) return;
    // Only marks the fade; update() counts it down and makes the final stop. An event with a fade
    // time of 0 stops at once.
    if (allowFadeout && instance.event->fadeOut > 0.0f) {
        // Asking again must not restart the fade. A call without fadeout still cuts a running one
        // short.
        if (instance.state == EventInstance::State::Stopping) return;
        instance.state = EventInstance::State::Stopping;
        instance.fadeTotal = instance.fadeLeft = instance.event->fadeOut;
        return;
    }
    instance.state = EventInstance::State::Stopped;
    if (!instance.sources.empty()) alSourceStopv(ALsizei(instance.sources.size()), instance.sources.data());
}

// Recomputes the full product each time, so callers just change their factor and call this. Volume
// 0.5, event volume 0.8, bus 0.5 and a fade of 0.5 seconds with 0.25 left give 0.5 * 0.8 * 0.5 *
// 0.5 = 0.1.
void AudioSystem::applyGain(Instance& instance) {
    if (instance.sources.empty()) return;
    float fade = instance.state == EventInstance::State::Stopping && instance.fadeTotal > 0
                     ? std::max(0.0f, instance.fadeLeft / instance.fadeTotal)
                     : 1.0f;
    float gain = instance.volume * instance.event->volume * busVolume(instance.event->bus) * fade;
    for (ALuint source : instance.sources) alSourcef(source, AL_GAIN, gain);
}

void AudioSystem::applyPosition(Instance& instance) {
    // Sources that are not 3D are relative to the listener, so a position would shift them away
    // from it.
    if (instance.sources.empty() || !instance.event->spatial) return;
    ALfloat position[3];
    toAl(instance.position, position);
    for (ALuint source : instance.sources) alSourcefv(source, AL_POSITION, position);
}

// Tells whether the sound has run out by itself. With an output the sources are asked, and the
// instance is done when none is playing or about to; without one, the played time is compared with
// the length, and a loop does not end.
bool AudioSystem::finished(Instance& instance) {
    if (instance.state == EventInstance::State::Stopped) return true;
    if (!context_) return !instance.event->loop && instance.played >= instance.length;
    for (ALuint source : instance.sources) {
        ALint state = AL_STOPPED;
        alGetSourcei(source, AL_SOURCE_STATE, &state);
        if (state == AL_PLAYING || state == AL_INITIAL) return false;
    }
    return true;
}

// Removes the instance together with its sources. It erases from instances_, so it must not be
// called while looping over that map. An unknown id is ignored.
void AudioSystem::freeInstance(std::uint64_t id) {
    auto it = instances_.find(id);
    if (it == instances_.end()) return;
    auto& sources = it->second->sources;
    if (!sources.empty()) {
        alSourceStopv(ALsizei(sources.size()), sources.data());
        alDeleteSources(ALsizei(sources.size()), sources.data());
    }
    instances_.erase(it);
}

// ---- Listener and frame -------------------------------------------------------------------------

void AudioSystem::setListener(Transform* target) {
    ensureReady();
    listener_ = target;
    // Moves the listener now and not at the next frame, so a sound started right after is placed
    // correctly.
    followListener();
}

void AudioSystem::setListenerPosition(const Vector3& position) {
    // Stored even when silent, so open() can pass it to a later output.
    listenerPosition_ = position;
    if (!context_) return;
    ALfloat at[3];
    toAl(position, at);
    alListenerfv(AL_POSITION, at);
}

void AudioSystem::followListener() {
    Transform* target = listener_.get();
    if (!target) return;
    setListenerPosition(target->position());
    if (!context_) return;
    ALfloat forward[3], up[3];
    toAl(target->forward(), forward);
    toAl(target->up(), up);
    // OpenAL takes both directions in one array, forward first and then up.
    ALfloat orientation[6] = {forward[0], forward[1], forward[2], up[0], up[1], up[2]};
    alListenerfv(AL_ORIENTATION, orientation);
}

// One tick. Samples and listener come first, then each instance advances its clock and fade, is
// checked for its end and, if released, is marked for removal.
void AudioSystem::update(float deltaSeconds) {
    ensureReady();
    for (const std::string& name : pendingSamples_)
        if (auto it = banks_.find(name); it != banks_.end()) loadSamples(*it->second);
    // Cleared as a whole, so a name whose bank is no longer loaded does not wait forever.
    pendingSamples_.clear();
    followListener();
    std::vector<std::uint64_t> done;
    for (auto& [id, instance] : instances_) {
        if (instance->state != EventInstance::State::Stopped) instance->played += deltaSeconds;
        if (instance->state == EventInstance::State::Stopping) {
            // With a fade of 0.5 seconds and ticks of 0.2, 0.3 and then 0.1 seconds are left,
            // giving fade factors of 0.6 and 0.2; the third tick goes below zero and stops the
            // sound.
            instance->fadeLeft -= deltaSeconds;
            if (instance->fadeLeft <= 0.0f)
                stopInstance(*instance, false);
            else
                applyGain(*instance);
        }
        // Also ends a fade early when the sound itself runs out first.
        if (instance->state != EventInstance::State::Stopped && finished(*instance))
            instance->state = EventInstance::State::Stopped;
        // A stopped instance that was not released stays, so its handle can start it again.
        if (instance->released && instance->state == EventInstance::State::Stopped) done.push_back(id);
    }
    // Freed after the loop, since erasing inside it would break the iteration.
    for (std::uint64_t id : done) freeInstance(id);
}

// ---- EventInstance ------------------------------------------------------------------------------

bool EventInstance::isValid() const {
    // The id is looked up again each time, so this turns false as soon as the system frees the
    // instance.
    return system_ && system_->find(id_);
}

void EventInstance::start() {
    if (auto* instance = system_ ? system_->find(id_) : nullptr) system_->startInstance(*instance);
}

void EventInstance::stop(bool allowFadeout) {
    if (auto* instance = system_ ? system_->find(id_) : nullptr)
        system_->stopInstance(*instance, allowFadeout);
}

void EventInstance::release() {
    auto* instance = system_ ? system_->find(id_) : nullptr;
    if (!instance) return;
    instance->released = true;
    // An instance that is not playing, or was never started, goes right away; a playing one is
    // left to update(), which frees it at its end.
    if (instance->state == State::Stopped) system_->freeInstance(id_);
}

void EventInstance::setVolume(float volume) {
    auto* instance = system_ ? system_->find(id_) : nullptr;
    if (!instance) return;
    // Negative values count as silence. The value is kept even without sources and applied at the
    // next start.
    instance->volume = std::max(0.0f, volume);
    system_->applyGain(*instance);
}

float EventInstance::getVolume() const {
    auto* instance = system_ ? system_->find(id_) : nullptr;
    return instance ? instance->volume : 0.0f;
}

void EventInstance::set3DAttributes(const Vector3& position) {
    auto* instance = system_ ? system_->find(id_) : nullptr;
    if (!instance) return;
    // Stored first, so a position set before start() is used when the sources are made.
    instance->position = position;
    system_->applyPosition(*instance);
}

bool EventInstance::setParameter(std::string_view name, float value) {
    auto* instance = system_ ? system_->find(id_) : nullptr;
    if (!instance) return false;
    // Only names copied from the event's declaration exist here, so an unknown name is refused and
    // not added.
    auto it = instance->parameters.find(std::string(name));
    if (it == instance->parameters.end()) return false;
    it->second = value;
    return true;
}

float EventInstance::getParameter(std::string_view name) const {
    auto* instance = system_ ? system_->find(id_) : nullptr;
    if (!instance) return 0.0f;
    auto it = instance->parameters.find(std::string(name));
    return it == instance->parameters.end() ? 0.0f : it->second;
}

EventInstance::State EventInstance::playbackState() const {
    auto* instance = system_ ? system_->find(id_) : nullptr;
    // A handle whose instance is gone reads as stopped, so code that waits for the end of a sound
    // also finishes when it was freed.
    return instance ? instance->state : State::Stopped;
}

}  // namespace qelt
