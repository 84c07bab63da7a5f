#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "engine/core/CompositeFormat.h"
#include "src/diagnostics/DiagnosticsSettings.h"

namespace qelt {

// The launcher's own console lines, shown while the debug-log switch is on, and its step log: the
// time-stamped steps of a start-up, sent to telemetry on request.
class LauncherLog {
public:
    static void WriteLog(std::string_view msg);
    // msg is a composite format filled from args; it is formatted only while the switch is on.
    template <class... A>
    requires(sizeof...(A) > 0) static void WriteLog(std::string_view msg, const A&... args) {
        if (DiagnosticsSettings::IsShowLog) WriteDebugConsole(CompositeFormat::Format(msg, args...));
    }
    // A console line whatever the switch.
    static void WriteDebugConsole(std::string_view line);

    // Appends log, "===" and the seconds since start-up.
    static void AddStepLog(std::string_view log);
    // Sends the step log as an error record and to the crash-reporting service, and empties it.
    static void SendStepLogList();

    static inline std::vector<std::string> StepLogList;
};

}  // namespace qelt
