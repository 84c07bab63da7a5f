#pragma once

#include <optional>
#include <string>
#include <vector>

namespace qelt {

// The command line of qelt-client, with the defaults a user would expect when options are left out.
struct ClientOptions {
    std::string packagePath;
    std::string dataPath;
    std::optional<int> frames;
    std::optional<double> seconds;
    int frameRate = 30;
    std::optional<std::string> language;
    std::string device = "phone";
    // A JSON device profile for the platform SDK's answers (device and platform records); empty: defaults.
    std::string deviceProfilePath;
    // Push events ({"Type": ..., "Data": {...}}) the push plug-in delivers once the game listens.
    std::vector<std::string> pushEvents;
    // Where the console goes; empty: a file in the data folder on a terminal, standard output otherwise.
    std::string logPath;
    // One plain line per change of the loading screen even on a terminal.
    bool plain = false;
    bool help = false;

    // Drawing: with neither the client stays headless and opens no graphics device.
    // --capture DIR writes every captureEvery-th frame there as PNG; --window shows the game.
    std::string captureDir;
    int captureEvery = 1;
    bool window = false;

    // The remote Lua monitor, switched on for this run: the options write the monitor's settings, and
    // its server starts once the scripts run. Empty texts keep the settings' own values.
    bool monitor = false;
    std::string monitorListen;
    std::string monitorProbe;
    std::string monitorRegistry;
    std::string monitorGateway;
    // --monitor-key, else $QELT_MON_KEY (the variable qelt-mon reads too), else the monitor's default.
    std::string monitorKey;

    // Throws std::invalid_argument with a message for the user on a bad command line.
    static ClientOptions Parse(const std::vector<std::string>& args);
    static std::string Usage();
    static std::string DefaultPackagePath();
    static std::string DefaultDataPath();
    // "HOST:PORT" of a registry address "http://HOST:PORT/...": the host that shows the local address
    // the registry is reached from.
    static std::string RegistryGateway(const std::string& registryUrl);
};

// Screen and device facts the client presents itself with.
struct DeviceProfile {
    std::string name;
    int width;
    int height;
    float dpi;
    std::string model;
    // The operating system's description, as the device reports it.
    std::string operatingSystem;

    // Null when the name is unknown.
    static const DeviceProfile* Find(const std::string& name);
    static std::string Names();
};

}  // namespace qelt
