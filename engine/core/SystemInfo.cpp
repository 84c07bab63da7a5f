/*
 * Gathers a description of the host once, in the constructor, and publishes it to reflection. The
 * helpers return an empty string for anything they cannot read; the constructor then keeps a
 * default, keeps the value of an earlier source or stores the "n/a" marker, so an absent file does
 * not stop construction. The reflected getters hold no copy: each read goes to the current
 * engine's object, so a value changed through a setter shows at the next read.
 */
#include "engine/core/SystemInfo.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>

#include "engine/core/Engine.h"

namespace qelt {

namespace {

// A file that cannot be opened and one with an empty first line both give an empty string.
std::string readFirstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

// The value after "key<spaces>:" of the first matching line of a /proc file.
std::string procField(const char* path, const std::string& key) {
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        // A prefix test, not a whole-name match; a line shorter than the key compares unequal and
        // is skipped.
        if (line.compare(0, key.size(), key) != 0) continue;
        const auto colon = line.find(':');
        if (colon == std::string::npos) continue;
        // From "MemTotal:   16384000 kB" this makes "16384000 kB": the unit stays in the value for
        // the caller to deal with.
        std::string value = line.substr(colon + 1);
        const auto first = value.find_first_not_of(" \t");
        return first == std::string::npos ? std::string{} : value.substr(first);
    }
    return {};
}

// Two independent 64-bit FNV-1a hashes as 32 hex digits: stable, and the id cannot be read back.
std::string hashId(const std::string& text) {
    // Both lanes multiply by the same prime; the other start value and the 0x5b added to each byte
    // set b apart. Changing any constant here changes the identifier every machine reports.
    std::uint64_t a = 14695981039346656037ull, b = 1099511628211ull ^ 0x9e3779b97f4a7c15ull;
    for (unsigned char c : text) {
        a = (a ^ c) * 1099511628211ull;
        b = (b ^ (c + 0x5bu)) * 0x100000001b3ull;
    }
    char buf[33];
    std::snprintf(buf, sizeof buf, "%016llx%016llx", static_cast<unsigned long long>(a),
                  static_cast<unsigned long long>(b));
    return buf;
}

}  // namespace

SystemInfo::SystemInfo() {
    utsname uts{};
    if (uname(&uts) == 0) {
        operatingSystem_ = std::string(uts.sysname) + " " + uts.release;
        deviceName_ = uts.nodename;
        processorType_ = uts.machine;
    }
    const std::string model = procField("/proc/cpuinfo", "model name");
    // The model name wins over the bare architecture from uname, which stays where /proc/cpuinfo
    // has no such line.
    if (!model.empty()) processorType_ = model;
    const std::string mhz = procField("/proc/cpuinfo", "cpu MHz");
    if (!mhz.empty()) processorFrequency_ = static_cast<int>(std::strtod(mhz.c_str(), nullptr));
    const std::string mem = procField("/proc/meminfo", "MemTotal");
    // The file counts in kB and strtoll stops at the space, so "16384000 kB" becomes 16384000 /
    // 1024 = 16000 MB.
    if (!mem.empty()) systemMemorySize_ = static_cast<int>(std::strtoll(mem.c_str(), nullptr, 10) / 1024);
    // hardware_concurrency() may return 0 when the count is not known; the floor keeps at least
    // one processor.
    processorCount_ = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    deviceModel_ = readFirstLine("/sys/devices/virtual/dmi/id/product_name");
    if (deviceModel_.empty()) deviceModel_ = unsupportedIdentifier;
    if (deviceName_.empty()) deviceName_ = unsupportedIdentifier;
    const std::string machineId = readFirstLine("/etc/machine-id");
    deviceUniqueIdentifier_ = machineId.empty() ? std::string(unsupportedIdentifier) : hashId(machineId);
}

SystemInfo& SystemInfo::current() {
    return Engine::current().systemInfo();
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT_ENUM(DeviceType, "DeviceType") {
    e.values({{"Unknown", DeviceType::Unknown},
              {"Handheld", DeviceType::Handheld},
              {"Console", DeviceType::Console},
              {"Desktop", DeviceType::Desktop}});
}

QELT_REFLECT_ENUM(OperatingSystemFamily, "OperatingSystemFamily") {
    e.values({{"Other", OperatingSystemFamily::Other},
              {"MacOSX", OperatingSystemFamily::MacOSX},
              {"Windows", OperatingSystemFamily::Windows},
              {"Linux", OperatingSystemFamily::Linux}});
}

QELT_REFLECT(SystemInfo) {
    // Called at each read and not at registration, so the getters follow whichever engine is
    // current.
    auto i = []() -> SystemInfo& { return SystemInfo::current(); };
    cls.constant("unsupportedIdentifier", std::string(SystemInfo::unsupportedIdentifier));
    cls.staticProperty("deviceModel", [i] { return i().deviceModel(); });
    cls.staticProperty("deviceName", [i] { return i().deviceName(); });
    cls.staticProperty("deviceType", [i] { return i().deviceType(); });
    cls.staticProperty("deviceUniqueIdentifier", [i] { return i().deviceUniqueIdentifier(); });
    cls.staticProperty("operatingSystem", [i] { return i().operatingSystem(); });
    cls.staticProperty("operatingSystemFamily", [i] { return i().operatingSystemFamily(); });
    cls.staticProperty("systemMemorySize", [i] { return i().systemMemorySize(); });
    cls.staticProperty("processorType", [i] { return i().processorType(); });
    cls.staticProperty("processorCount", [i] { return i().processorCount(); });
    cls.staticProperty("processorFrequency", [i] { return i().processorFrequency(); });
    cls.staticProperty("graphicsDeviceName", [i] { return i().graphicsDeviceName(); });
    cls.staticProperty("graphicsDeviceVendor", [i] { return i().graphicsDeviceVendor(); });
    cls.staticProperty("graphicsMemorySize", [i] { return i().graphicsMemorySize(); });
    cls.staticProperty("supportsInstancing", [i] { return i().supportsInstancing(); });
    cls.staticProperty("batteryLevel", [i] { return i().batteryLevel(); });
}

}  // namespace qelt
