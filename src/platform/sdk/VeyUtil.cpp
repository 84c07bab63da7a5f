/*
 * Sends toasts through VeySDK and writes tagged lines to the engine's console. VeySDK in turn logs
 * through here when no engine runs, so writing a line must work without one.
 */
#include "src/platform/sdk/VeyUtil.h"

#include <iostream>

#include "engine/core/Engine.h"
#include "engine/core/reflect/Registry.h"
#include "src/platform/sdk/VeyParam.h"
#include "src/platform/sdk/VeySDK.h"

namespace qelt {

namespace {

void write(LogType type, std::string_view str) {
    std::string line(VeyUtil::Tag);
    line.append(str);
    // Without an engine, Log lines go to standard output and other types to standard error.
    if (Engine* engine = Engine::currentOrNull())
        engine->console().write(type, line);
    else
        (type == LogType::Log ? std::cout : std::cerr) << line << '\n';
}

}  // namespace

void VeyUtil::Toast(const Value& msg) {
    auto param = std::make_shared<VeyParam>();
    // Text is sent unchanged, none becomes empty text, and other values, such as a number, go
    // through toString.
    param->putText("content", msg.isText() ? msg.asText() : msg.isNull() ? std::string() : msg.toString());
    VeySDK::invoke("toast", param, nullptr);
}

void VeyUtil::Log(std::string_view str) {
    write(LogType::Log, str);
}

void VeyUtil::LogError(std::string_view str) {
    write(LogType::Error, str);
}

QELT_REFLECT(VeyUtil) {
    cls.name("VeyUtil", "Framework.SDK");
    cls.staticMethod("Toast", &VeyUtil::Toast);
    cls.staticMethod("Log", &VeyUtil::Log);
    cls.staticMethod("LogError", &VeyUtil::LogError);
}

}  // namespace qelt
