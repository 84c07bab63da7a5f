/*
 * Converts sound banks between bytes and memory, and reads a line-based text description of buses
 * and events. The binary form is a fixed header with magic, version and manifest size, then a JSON
 * manifest, then the sounds' data end to end, which the manifest addresses by offset and size.
 * parse() and toBytes() mirror each other, so a change to a key, the header or the data order has
 * to be made in both. parse() returns a bank only if check() finds its names consistent, while the
 * text reader leaves that check to its caller. Failures come back as an empty result with a
 * message, where the caller asked for one.
 */
#include "engine/audio/SoundBank.h"

#include <cstdint>
#include <cstring>
#include <set>
#include <sstream>

#include <nlohmann/json.hpp>

namespace qelt {

namespace {

using Json = nlohmann::json;

// Magic, then the version at byte 4 and the manifest size at byte 8, both little-endian 32-bit
// numbers.
constexpr std::size_t HeaderSize = 12;

// Builds the value byte by byte, so it does not depend on the machine's byte order or on
// alignment: 1, 2, 0, 0 gives 1 + 2 * 256 = 513. The last byte is widened first because shifting
// it by 24 as an int could reach the sign bit.
std::uint32_t le32(const std::uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | std::uint32_t(p[3]) << 24;
}
void putLe32(Bytes& out, std::uint32_t value) {
    // Lowest byte first, the reverse of le32(): 513 is written as 1, 2, 0, 0.
    for (int i = 0; i < 4; ++i) out.push_back(std::uint8_t(value >> (8 * i)));
}

template <class T>
std::optional<T> failed(std::string* error, std::string text) {
    // Callers may pass null when they don't want the message.
    if (error) *error = std::move(text);
    return std::nullopt;
}

// Reads an optional manifest value. A missing key and a value of the wrong type both give the
// fallback, so neither is reported; required fields are read with at() in parse(), which throws.
// The two helpers below work alike.
float number(const Json& object, const char* key, float fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_number() ? it->get<float>() : fallback;
}
bool flag(const Json& object, const char* key, bool fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_boolean() ? it->get<bool>() : fallback;
}
std::string text(const Json& object, const char* key, std::string fallback) {
    auto it = object.find(key);
    return it != object.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// Splits at commas and drops empty items: "a,,b" gives a and b, and "," gives nothing.
std::vector<std::string> splitList(std::string_view list) {
    std::vector<std::string> items;
    std::size_t start = 0;
    while (start <= list.size()) {
        std::size_t end = list.find(',', start);
        if (end == std::string_view::npos) end = list.size();
        if (end > start) items.emplace_back(list.substr(start, end - start));
        // When no comma is left, end is the list's size, so this moves start past it and ends the
        // loop.
        start = end + 1;
    }
    return items;
}

bool parseFloat(const std::string& value, float& out) {
    try {
        std::size_t used = 0;
        out = std::stof(value, &used);
        // The whole text must be a number. In "1.5x" stof uses 3 of 4 characters, so the result is
        // false, though out already holds 1.5. Empty text and values out of range make stof throw.
        return used == value.size();
    } catch (const std::exception&) {
        return false;
    }
}

bool parseBool(const std::string& value, bool& out) {
    // The result says whether the word was understood; the value itself goes to out through the
    // comma expression.
    if (value == "true" || value == "1" || value == "yes") return out = true, true;
    if (value == "false" || value == "0" || value == "no") return out = false, true;
    return false;
}

// One "key=value" setting of an event line; false for an unknown key or a value of the wrong kind.
bool applyEventSetting(SoundBank::Event& event, const std::string& key, const std::string& value) {
    // The settings below are stored first and checked after, so a refused one has already changed
    // the event. That does no harm because parseEventText() then gives up the whole bank.
    if (key == "sounds") return !(event.sounds = splitList(value)).empty();
    if (key == "bus") return !(event.bus = value).empty();
    if (key == "loop") return parseBool(value, event.loop);
    if (key == "3d") return parseBool(value, event.spatial);
    if (key == "volume") return parseFloat(value, event.volume) && event.volume >= 0;
    if (key == "pitch") return parseFloat(value, event.pitch) && event.pitch > 0;
    if (key == "fadeout") return parseFloat(value, event.fadeOut) && event.fadeOut >= 0;
    if (key == "min") return parseFloat(value, event.minDistance) && event.minDistance > 0;
    if (key == "max") return parseFloat(value, event.maxDistance) && event.maxDistance > 0;
    // The name follows the six characters of "param:", so param:speed=2 declares speed with the
    // value 2. The prefix without a name is refused.
    if (key.rfind("param:", 0) == 0 && key.size() > 6)
        return parseFloat(value, event.parameters[key.substr(6)]);
    return false;
}

}  // namespace

// The pointer refers into the events vector and is valid only until that vector changes or the
// bank is destroyed.
const SoundBank::Event* SoundBank::findEvent(std::string_view path) const {
    for (const Event& event : events)
        if (event.path == path) return &event;
    return nullptr;
}

const SoundBank::Bus* SoundBank::findBus(std::string_view path) const {
    for (const Bus& bus : buses)
        if (bus.path == path) return &bus;
    return nullptr;
}

// Returns the first problem found, or an empty string when the names fit together.
std::string SoundBank::check() const {
    // Shared by both loops, so a bus and an event cannot have the same path either.
    std::set<std::string> seen;
    for (const Bus& bus : buses)
        if (!seen.insert(bus.path).second) return "bus " + bus.path + " is declared twice";
    for (const Event& event : events) {
        if (event.path.empty()) return "an event has no path";
        if (!seen.insert(event.path).second) return "event " + event.path + " is declared twice";
        if (event.sounds.empty()) return "event " + event.path + " has no sounds";
        for (const std::string& sound : event.sounds)
            if (!sounds.count(sound)) return "event " + event.path + " names missing sound " + sound;
        // The master bus is built in and need not be declared.
        if (event.bus != MasterBus && !findBus(event.bus))
            return "event " + event.path + " names unknown bus " + event.bus;
    }
    return {};
}

std::optional<SoundBank> SoundBank::parse(const Bytes& bytes, std::string* error) {
    // The size is tested first, which makes the reads at bytes 4 and 8 below stay inside the data.
    if (bytes.size() < HeaderSize || std::memcmp(bytes.data(), Magic.data(), Magic.size()) != 0)
        return failed<SoundBank>(error, "not a sound bank");
    if (le32(&bytes[4]) != Version)
        return failed<SoundBank>(
            error, "sound bank version " + std::to_string(le32(&bytes[4])) + " is not supported");
    std::size_t manifestSize = le32(&bytes[8]);
    // The header is subtracted from the size, which is at least 12 by now, so no sum can wrap. A
    // file of 100 bytes has room for a manifest of at most 88.
    if (manifestSize > bytes.size() - HeaderSize) return failed<SoundBank>(error, "sound bank is truncated");
    // The last argument turns exceptions off: broken JSON gives a discarded value, tested next.
    Json manifest =
        Json::parse(bytes.begin() + HeaderSize, bytes.begin() + HeaderSize + manifestSize, nullptr, false);
    if (manifest.is_discarded() || !manifest.is_object())
        return failed<SoundBank>(error, "sound bank manifest is not JSON");
    // Sound offsets count from here, so they do not depend on how long the manifest is.
    const std::size_t dataStart = HeaderSize + manifestSize;
    const std::size_t dataSize = bytes.size() - dataStart;

    SoundBank bank;
    bank.name = text(manifest, "name", "");
    // at() and get() throw when a required field is missing or has the wrong type; the handler
    // below turns that into an error text.
    try {
        for (const Json& bus : manifest.value("buses", Json::array()))
            bank.buses.push_back({bus.at("path").get<std::string>(), number(bus, "volume", 1.0f)});
        for (const Json& item : manifest.value("events", Json::array())) {
            Event event;
            // Path and sounds are required; the fields after them have defaults.
            event.path = item.at("path").get<std::string>();
            event.sounds = item.at("sounds").get<std::vector<std::string>>();
            event.bus = text(item, "bus", std::string(MasterBus));
            event.volume = number(item, "volume", 1.0f);
            event.pitch = number(item, "pitch", 1.0f);
            event.loop = flag(item, "loop", false);
            event.spatial = flag(item, "spatial", false);
            event.fadeOut = number(item, "fadeOut", 0.5f);
            event.minDistance = number(item, "minDistance", 1.0f);
            event.maxDistance = number(item, "maxDistance", 50.0f);
            if (auto params = item.find("parameters"); params != item.end())
                event.parameters = params->get<std::map<std::string, float>>();
            bank.events.push_back(std::move(event));
        }
        for (const Json& sound : manifest.value("sounds", Json::array())) {
            std::uint64_t offset = sound.at("offset").get<std::uint64_t>();
            std::uint64_t size = sound.at("size").get<std::uint64_t>();
            // Compares with what is left after the offset, so a huge size cannot wrap around. With
            // 100 bytes of data, offset 90 and size 20, only 10 are left and the bank is refused.
            if (offset > dataSize || size > dataSize - offset)
                return failed<SoundBank>(error, "sound bank is truncated");
            auto begin = bytes.begin() + std::ptrdiff_t(dataStart + offset);
            // The bytes are copied, so the bank does not depend on the input. A repeated name
            // replaces the earlier sound.
            bank.sounds[sound.at("name").get<std::string>()] = Bytes(begin, begin + std::ptrdiff_t(size));
        }
    } catch (const Json::exception& e) {
        return failed<SoundBank>(error, std::string("sound bank manifest is damaged: ") + e.what());
    }
    // Later code relies on this: AudioSystem looks up an event's sounds without testing that they
    // exist.
    if (std::string problem = bank.check(); !problem.empty()) return failed<SoundBank>(error, problem);
    return bank;
}

// Reads one entry per line: a kind, a name, then key=value settings separated by blanks, as in
// "event door sounds=open,creak volume=0.5". The first bad line ends the reading with its number.
std::optional<SoundBank> SoundBank::parseEventText(std::string_view source, std::string* error) {
    SoundBank bank;
    std::istringstream lines{std::string(source)};
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // A # starts a comment anywhere in the line, so names and values cannot contain one.
        if (auto hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string kind, path;
        // Blank lines and pure comments are skipped but still counted, so the numbers in messages
        // match the text.
        if (!(words >> kind)) continue;
        auto where = [&] { return "line " + std::to_string(number) + ": "; };
        if (!(words >> path)) return failed<SoundBank>(error, where() + kind + " needs a name");
        if (kind == "bank") {
            // Further words on a bank line are ignored, and a later bank line replaces the name.
            bank.name = path;
            continue;
        }
        if (kind != "bus" && kind != "event")
            return failed<SoundBank>(error, where() + "unknown entry " + kind);
        Bus bus{path};
        Event event;
        event.path = path;
        for (std::string word; words >> word;) {
            auto eq = word.find('=');
            // Splits at the first equals sign. Without one the whole word is the key and the value
            // is empty, which the check below refuses for both kinds.
            std::string key = word.substr(0, eq), value = eq == std::string::npos ? "" : word.substr(eq + 1);
            bool ok = kind == "bus" ? key == "volume" && parseFloat(value, bus.volume) && bus.volume >= 0
                                    : eq != std::string::npos && applyEventSetting(event, key, value);
            if (!ok) return failed<SoundBank>(error, where() + "bad setting " + word);
        }
        if (kind == "bus")
            bank.buses.push_back(bus);
        else
            bank.events.push_back(std::move(event));
    }
    // Not passed through check(), which would refuse the events: they name sounds whose data the
    // text does not carry.
    return bank;
}

Bytes SoundBank::toBytes() const {
    // Each inner pair starts with a string, so the JSON library builds an object from this list
    // and not an array.
    Json manifest{
        {"name", name}, {"buses", Json::array()}, {"events", Json::array()}, {"sounds", Json::array()}};
    for (const Bus& bus : buses) manifest["buses"].push_back({{"path", bus.path}, {"volume", bus.volume}});
    for (const Event& e : events)
        manifest["events"].push_back({{"path", e.path},
                                      {"sounds", e.sounds},
                                      {"bus", e.bus},
                                      {"volume", e.volume},
                                      {"pitch", e.pitch},
                                      {"loop", e.loop},
                                      {"spatial", e.spatial},
                                      {"fadeOut", e.fadeOut},
                                      {"minDistance", e.minDistance},
                                      {"maxDistance", e.maxDistance},
                                      {"parameters", e.parameters}});
    // Offsets are running totals: sounds of 10 and 5 bytes get offsets 0 and 10.
    std::uint64_t offset = 0;
    for (const auto& [soundName, data] : sounds) {
        manifest["sounds"].push_back({{"name", soundName}, {"offset", offset}, {"size", data.size()}});
        offset += data.size();
    }
    std::string json = manifest.dump();
    Bytes out(Magic.begin(), Magic.end());
    putLe32(out, Version);
    // The JSON text has to be finished before this point, since its length is stored ahead of it.
    putLe32(out, std::uint32_t(json.size()));
    out.insert(out.end(), json.begin(), json.end());
    // Must walk the sounds in the same order as the loop that gave out the offsets, with nothing
    // in between, or the manifest would point at the wrong data.
    for (const auto& entry : sounds) out.insert(out.end(), entry.second.begin(), entry.second.end());
    return out;
}

}  // namespace qelt
