/*
 * Writes console lines through LauncherHost and gathers start-up steps in StepLogList until
 * SendStepLogList joins them into one report.
 */
#include "src/launcher/LauncherLog.h"

#include <fmt/format.h>

#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/MsgType.h"
#include "src/launcher/LauncherHost.h"
#include "src/platform/crash/BuglyAgent.h"

namespace qelt {

void LauncherLog::WriteLog(std::string_view msg) {
    if (DiagnosticsSettings::IsShowLog) WriteDebugConsole(msg);
}

void LauncherLog::WriteDebugConsole(std::string_view line) {
    LauncherHost::ConsoleLog(line);
}

void LauncherLog::AddStepLog(std::string_view log) {
    // The narrowing to float keeps the printed seconds short: "load===1.5".
    StepLogList.push_back(
        fmt::format("{0}==={1}", log, static_cast<float>(LauncherHost::RealtimeSinceStartup())));
}

void LauncherLog::SendStepLogList() {
    std::string text;
    for (const std::string& entry : StepLogList) {
        text += entry;
        text += '\n';
    }
    // Added even when no step was logged, so a report is never empty.
    text += fmt::format("Send==={0}\n", static_cast<float>(LauncherHost::RealtimeSinceStartup()));
    // Emptied before the two calls below, so a step logged during them would stay for the next
    // report.
    StepLogList.clear();
    FirstRecordMsg::Error(text, MsgType::EnterGameLog, true);
    BuglyAgent::ReportException("EnterGameLog", "EnterGameLog", text);
}

}  // namespace qelt
