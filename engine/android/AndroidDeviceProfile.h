#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace qelt {

// What the substitute native side tells about the device: the platform SDK's platform and device
// records and how the game's host code answers. Read from a JSON file:
//   {"platformInfo": {"veypid": "7", ...}, "deviceInfo": {"deviceName": "Pixel 7", ...},
//    "supported": ["share"],
//    "host": {"receiver": "UpdateWork", "echo": false, "answers": {"battery": "battery:80"}},
//    "push": {"accessId": 1500000001, "accessKey": "...", "events": [{"Type": "onTextMessage", "Data":
//    {...}}]}}
// Every member is optional; what a file leaves out keeps its default.
struct AndroidDeviceProfile {
    // JSON object texts of the two records.
    std::string platformInfo;
    std::string deviceInfo;
    // API names the SDK offers beyond its built-in ones (acknowledged like the log calls).
    std::map<std::string, bool> supported;
    // The scene object whose "AndroidBackLua" receives the host code's answers.
    std::string hostReceiver = "UpdateWork";
    // Host calls answered by parameter text; with echo, any other parameter is answered with itself.
    std::map<std::string, std::string> hostAnswers;
    bool hostEcho = false;
    // The push plug-in's configuration as the application's manifest would carry it (0 and empty: the
    // scripts must set them before registering), and push events waiting to be delivered.
    std::int64_t pushAccessId = 0;
    std::string pushAccessKey;
    std::vector<std::string> pushEvents;

    // Sensible values taken from the current engine's device description when there is an engine.
    static AndroidDeviceProfile defaults();
    // The defaults overlaid with a profile text; throws std::runtime_error naming what is wrong.
    static AndroidDeviceProfile parse(const std::string& json);
    static AndroidDeviceProfile load(const std::string& path);
};

}  // namespace qelt
