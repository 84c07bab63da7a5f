#pragma once

#include <optional>
#include <string>

namespace qelt {

// Conversions the native SDK's raw interfaces need.
class SpecialApiUtil {
public:
    // The native SDK's raw code of a result code: -2 gives 2, -1 gives 1, 0 and 1 give 0, others stay.
    static int GetRawSpecialCode(int code);
    // Whether veypid is this installation's raw channel id (fetched once, then compared exactly).
    static bool IsVeyPidRaw(const std::string& veypid);

    // Forgets the fetched channel id.
    static void ResetCache();

private:
    static inline std::optional<std::string> veypidraw_;
};

}  // namespace qelt
