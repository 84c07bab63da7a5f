#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/assets/Bytes.h"

namespace qelt {

// A sound bank in our own file format: its events by path (with their sounds and parameters), its
// buses and the encoded sounds (WAV or Ogg Vorbis). The file is the magic "QSBK", a little-endian
// 32-bit version and manifest length, the manifest as JSON, then the sounds' bytes at the offsets
// the manifest gives.
class SoundBank {
public:
    static constexpr std::string_view Magic = "QSBK";
    static constexpr int Version = 1;
    static constexpr std::string_view MasterBus = "bus:/";

    struct Bus {
        std::string path;
        float volume = 1.0f;
    };
    struct Event {
        std::string path;
        std::vector<std::string> sounds;  // played together, as layers
        std::string bus{MasterBus};
        float volume = 1.0f;
        float pitch = 1.0f;
        bool loop = false;
        bool spatial = false;  // positioned in 3D; otherwise heard at the listener
        float fadeOut = 0.5f;  // seconds a stop that allows fading takes
        float minDistance = 1.0f;
        float maxDistance = 50.0f;
        std::map<std::string, float> parameters;  // names and default values
    };

    std::string name;
    std::vector<Bus> buses;
    std::vector<Event> events;
    std::map<std::string, Bytes> sounds;

    // A whole bank file; nullopt with `error` filled when it is damaged or inconsistent.
    static std::optional<SoundBank> parse(const Bytes& bytes, std::string* error = nullptr);
    // The bank's description from an event text, sounds still to be added. One entry a line,
    // "#" starts a comment:
    //   bank Demo
    //   bus bus:/music volume=0.8
    //   event event:/music sounds=music.ogg,drums.wav bus=bus:/music loop=true fadeout=1.5
    //   event event:/click sounds=click.wav 3d=true min=1 max=30 volume=0.9 pitch=1 param:intensity=0.5
    static std::optional<SoundBank> parseEventText(std::string_view text, std::string* error = nullptr);
    Bytes toBytes() const;

    const Event* findEvent(std::string_view path) const;
    const Bus* findBus(std::string_view path) const;
    // Empty when every event names present sounds and known buses and no path repeats.
    std::string check() const;
};

}  // namespace qelt
