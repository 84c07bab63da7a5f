// The device profile file of the substitute native side as any text: it is refused with
// std::runtime_error or gives records that read back as JSON objects.
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/android/AndroidDeviceProfile.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

bool isObject(const std::string& text) {
    const nlohmann::json json = nlohmann::json::parse(text, nullptr, false);
    return !json.is_discarded() && json.is_object();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelt::AndroidDeviceProfile profile;
    try {
        profile = qelt::AndroidDeviceProfile::parse(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    check(isObject(profile.platformInfo));
    check(isObject(profile.deviceInfo));
    return 0;
}
