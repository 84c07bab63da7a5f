/*
 * Builds the device description in layers: fixed literals, then what a running engine reports,
 * then what a JSON text supplies. The two records are kept as JSON text in the profile, so parsing
 * turns them back into objects, lays the file's members over them and dumps them again. A member
 * of the wrong kind ends the parse with a std::runtime_error that names it, and no partly filled
 * profile is returned.
 */
#include "engine/android/AndroidDeviceProfile.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "engine/android/PushPlugin.h"
#include "engine/core/Engine.h"

namespace qelt {

namespace {

using Json = nlohmann::ordered_json;

// The version of the SDK this substitute stands in for.
constexpr const char* SdkVersion = "3.1.7.5";

std::string osVersionOf(const std::string& operatingSystem) {
    // "Android OS 13 / API-33" gives "13"; anything else keeps a recent Android version.
    std::istringstream words(operatingSystem);
    // Words that are not there stay empty, so a text such as "Android 12", with only two words,
    // falls through to the fixed version.
    std::string first, second, third;
    words >> first >> second >> third;
    if (first == "Android" && !third.empty()) return third;
    return "13";
}

// Merges one level deep: a key in the source replaces the target's whole value, a new key is
// added, and the others stay. With {"deviceName": "X"} only the name changes. A missing member
// leaves the target as it was.
void overlay(Json& target, const Json& source, const char* member) {
    if (!source.contains(member)) return;
    const Json& part = source[member];
    if (!part.is_object())
        throw std::runtime_error(std::string("device profile: \"") + member + "\" must be an object");
    for (const auto& [key, value] : part.items()) target[key] = value;
}

void parsePush(const Json& push, AndroidDeviceProfile& profile) {
    if (!push.is_object()) throw std::runtime_error("device profile: \"push\" must be an object");
    if (push.contains("accessId")) {
        // A number written with a fraction is refused even when it is whole, so 1500000001.0 fails
        // here.
        if (!push["accessId"].is_number_integer())
            throw std::runtime_error("device profile: \"push.accessId\" must be a whole number");
        profile.pushAccessId = push["accessId"].get<std::int64_t>();
    }
    if (push.contains("accessKey")) {
        if (!push["accessKey"].is_string())
            throw std::runtime_error("device profile: \"push.accessKey\" must be a text");
        profile.pushAccessKey = push["accessKey"].get<std::string>();
    }
    if (push.contains("events")) {
        if (!push["events"].is_array())
            throw std::runtime_error("device profile: \"push.events\" must be an array of push events");
        for (const Json& event : push["events"]) {
            if (!event.is_object())
                throw std::runtime_error("device profile: \"push.events\" must be an array of push events");
            // The check reports a bad event as std::invalid_argument; it is rethrown as the
            // std::runtime_error that callers of parse are promised.
            try {
                // A scratch plug-in checks the event as the real one will take it.
                PushPlugin(0, "", "").push(event.dump());
            } catch (const std::invalid_argument& e) {
                throw std::runtime_error(std::string("device profile: \"push.events\": ") + e.what());
            }
            // Kept as text in file order, and only after the check has passed.
            profile.pushEvents.push_back(event.dump());
        }
    }
}

}  // namespace

AndroidDeviceProfile AndroidDeviceProfile::defaults() {
    // Each inner pair starts with a string, so the JSON library reads the list as an object and
    // not as an array of arrays. The ordered type keeps the members in this order when dumped.
    Json device = {
        {"deviceId", "0123456789abcdef"}, {"deviceName", "Pixel 7"},  {"deviceType", "Android"},
        {"appVersion", "1.0.0"},          {"sdkVersion", SdkVersion}, {"osVersion", "13"},
        {"networkName", "WIFI"},          {"operatorName", ""},       {"packageName", "com.qelt.client"}};
    // Without an engine the literals above stand, so a profile can be made before one exists.
    if (Engine* engine = Engine::currentOrNull()) {
        const SystemInfo& info = engine->systemInfo();
        const Application& app = engine->application();
        // An empty id or model keeps its literal. The members set after these two are taken from
        // the engine unconditionally, even when empty.
        if (!info.deviceUniqueIdentifier().empty()) device["deviceId"] = info.deviceUniqueIdentifier();
        if (!info.deviceModel().empty()) device["deviceName"] = info.deviceModel();
        device["appVersion"] = app.version();
        device["osVersion"] = osVersionOf(info.operatingSystem());
        // Only a carrier connection is told apart; every other state reads as WIFI.
        device["networkName"] =
            app.internetReachability() == NetworkReachability::ReachableViaCarrierDataNetwork ? "CarrierData"
                                                                                              : "WIFI";
        device["packageName"] = app.identifier();
    }
    Json platform = {{"veygid", "1001"},       {"veypid", "1"},        {"veypidraw", "1"},
                     {"veyptag", "qelt"},      {"veyptagraw", "qelt"}, {"channelVey", "vey"},
                     {"channelSY", "official"}};
    AndroidDeviceProfile profile;
    profile.platformInfo = platform.dump();
    profile.deviceInfo = device.dump();
    return profile;
}

AndroidDeviceProfile AndroidDeviceProfile::parse(const std::string& json) {
    // With exceptions turned off, malformed text comes back as a discarded value, so it gets the
    // same error as valid JSON that is not an object.
    Json root = Json::parse(json, nullptr, false);
    if (root.is_discarded() || !root.is_object())
        throw std::runtime_error("device profile: not a JSON object");

    // The defaults are taken at this moment, so an engine that is running now shows in whatever
    // the file leaves out.
    AndroidDeviceProfile profile = defaults();
    Json platform = Json::parse(profile.platformInfo);
    Json device = Json::parse(profile.deviceInfo);
    overlay(platform, root, "platformInfo");
    overlay(device, root, "deviceInfo");
    profile.platformInfo = platform.dump();
    profile.deviceInfo = device.dump();

    if (root.contains("supported")) {
        const Json& list = root["supported"];
        if (!list.is_array())
            throw std::runtime_error("device profile: \"supported\" must be an array of API names");
        for (const Json& name : list) {
            if (!name.is_string())
                throw std::runtime_error("device profile: \"supported\" must be an array of API names");
            // The names act as a set: a repeated name changes nothing, and a file can add names
            // but not take any away.
            profile.supported[name.get<std::string>()] = true;
        }
    }
    // Each member is looked for on its own, so a host object with only "echo" keeps the default
    // receiver and has no answers.
    if (root.contains("host")) {
        const Json& host = root["host"];
        if (!host.is_object()) throw std::runtime_error("device profile: \"host\" must be an object");
        if (host.contains("receiver")) {
            if (!host["receiver"].is_string())
                throw std::runtime_error("device profile: \"host.receiver\" must be a text");
            profile.hostReceiver = host["receiver"].get<std::string>();
        }
        if (host.contains("echo")) {
            if (!host["echo"].is_boolean())
                throw std::runtime_error("device profile: \"host.echo\" must be true or false");
            profile.hostEcho = host["echo"].get<bool>();
        }
        if (host.contains("answers")) {
            const Json& answers = host["answers"];
            if (!answers.is_object())
                throw std::runtime_error("device profile: \"host.answers\" must be an object of texts");
            for (const auto& [param, answer] : answers.items()) {
                if (!answer.is_string())
                    throw std::runtime_error("device profile: \"host.answers\" must be an object of texts");
                // The key is the parameter text a host call must carry to get this answer.
                profile.hostAnswers[param] = answer.get<std::string>();
            }
        }
    }
    if (root.contains("push")) parsePush(root["push"], profile);
    return profile;
}

AndroidDeviceProfile AndroidDeviceProfile::load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("device profile: cannot read " + path);
    std::ostringstream text;
    // An empty file leaves the text empty, which parse then refuses as not being a JSON object.
    text << in.rdbuf();
    return parse(text.str());
}

}  // namespace qelt
