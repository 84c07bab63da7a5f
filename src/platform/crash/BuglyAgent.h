#pragma once

#include <string>
#include <string_view>

namespace qelt {

// Client of the crash-reporting service. Handled reports and the user id are kept in files of a
// "bugly" folder in the data folder; fatal signals write a crash record with a backtrace there and
// are then raised again, so the process still ends as it would have.
class BuglyAgent {
public:
    // The application id the launcher starts the service with; a deployment setting.
    static inline std::string AppId = "c3e5d0f1a2";

    // Files of the reports; when empty on InitWithAppId, the engine's data folder joined with "bugly".
    static inline std::string ReportDir;

    static constexpr std::string_view ReportFileName = "reports.jsonl";
    static constexpr std::string_view CrashFileName = "crash.log";
    static constexpr std::string_view UserFileName = "user.txt";

    // Starts crash capture for the rest of the process; a second call only changes the id.
    static void InitWithAppId(const std::string& appId);
    // Records one handled event (appended as a JSON line to the report file).
    static void ReportException(const std::string& name, const std::string& message,
                                const std::string& stack);
    // Later reports and crash records carry this id; it is also kept in the user file.
    static void SetUserId(const std::string& userId);

    static bool IsInitialized();
    static std::string UserId();
    static std::string CurrentAppId();

    // Removes the signal handlers and forgets ids and files, as in a fresh process.
    static void Shutdown();
};

}  // namespace qelt
