/*
 * Sends telemetry entries and the telemetry debug switch to the SDK as named calls, with their
 * arguments as text in a parameter object. The short SendLog goes through the full one with an
 * empty value and no callback.
 */
#include "src/platform/sdk/TLog.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/sdk/VeyParam.h"
#include "src/platform/sdk/VeySDK.h"

namespace qelt {

void TLog::SendLog(int code, const std::string& value, VeyBack back) {
    auto param = std::make_shared<VeyParam>();
    // The code travels as decimal text: 404 is sent as the string "404", not as a JSON number.
    param->putText("code", std::to_string(code));
    param->putText("value", value);
    VeySDK::invoke("tlog", param, std::move(back));
}

void TLog::SendLog(int code) {
    SendLog(code, "", nullptr);
}

void TLog::SetDebug(bool isDebug) {
    auto param = std::make_shared<VeyParam>();
    param->putText("debug", isDebug ? "True" : "False");
    VeySDK::invoke("tlogSetDebug", param, nullptr);
}

QELT_REFLECT(TLog) {
    cls.name("TLog", "Framework.SDK");
    // Lambdas name the overload, since a bare pointer to SendLog would be ambiguous.
    cls.staticMethod("SendLog", [](int code) { TLog::SendLog(code); });
    cls.staticMethod("SendLog", [](int code, std::string value) { TLog::SendLog(code, value, nullptr); });
    cls.staticMethod("SendLog", [](int code, std::string value, VeyBack back) {
        TLog::SendLog(code, value, std::move(back));
    });
    cls.staticMethod("SetDebug", &TLog::SetDebug);
}

}  // namespace qelt
