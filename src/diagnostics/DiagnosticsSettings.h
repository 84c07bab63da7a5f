#pragma once

#include <optional>
#include <string>

namespace qelt {

// The launcher settings that the log, the diagnostic records and the newcomer events read. This room
// owns them so that it needs nothing of the launcher above it: the launcher writes them while it reads
// its settings files and the check data, and the scripts see them as fields of FirstUtil.
class DiagnosticsSettings {
public:
    // The debug-log switch: on unless the launcher settings switch it off.
    static inline bool IsShowLog = true;
    // Language family of the build ("cn", "en", "us", ...): picks the telemetry path and gates the
    // newcomer events.
    static inline std::string DefaultLang = "cn";
    // Review mode, in which no newcomer event is posted.
    static inline bool IsShenHe = false;
    // Host of the diagnostic-record posts, and the optional name-resolution service for it.
    static inline std::string apmHost;
    static inline std::optional<std::string> apmDnsIp;
    // Address of the newcomer-event posts.
    static inline std::optional<std::string> eventUrl;
};

}  // namespace qelt
