// Feeds arbitrary texts to the platform SDK's answer handling and record readers, as the native side
// might send them, and traps on any broken promise: answers never throw, a callback runs at most once
// per answer, and every record reads back as JSON.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "fuzz/support/FuzzHost.h"
#include "src/platform/sdk/DeviceInfo.h"
#include "src/platform/sdk/OauthInfo.h"
#include "src/platform/sdk/PlatformInfo.h"
#include "src/platform/sdk/TencentLocationData.h"
#include "src/platform/sdk/VeyInvoker.h"
#include "src/platform/sdk/VeyResult.h"

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

template <class Record>
void readRecord(const std::string& text) {
    Record record;
    record.fromJson(text);
    const std::string json = record.toJson();
    check(!nlohmann::json::parse(json, nullptr, false).is_discarded());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    qelt::FuzzHost::instance();  // its console keeps the SDK's warnings about each answer quiet
    std::string text(reinterpret_cast<const char*>(data), size);

    qelt::VeyResult result(text);
    (void)result.code();
    (void)result.msg();
    (void)result.dataStr();
    (void)result.keep();
    (void)result.data();
    readRecord<qelt::PlatformInfo>(text);
    readRecord<qelt::DeviceInfo>(text);
    readRecord<qelt::OauthInfo>(text);
    readRecord<qelt::TencentLocationData>(text);
    qelt::OauthInfo oauth;
    oauth.fromJson(text);
    (void)oauth.isOauthSucc();
    qelt::TencentLocationData fix;
    fix.fromJson(text);
    (void)fix.poiList();

    // "@ID@" in the input stands for the id of a pending callback, so answers reach it.
    qelt::VeyInvoker invoker(nullptr);
    int calls = 0;
    invoker.invoke("fuzz", nullptr, [&calls](int, std::string, qelt::Value) { ++calls; });
    const std::string id = invoker.pendingIds("fuzz").front();
    for (std::size_t at = text.find("@ID@"); at != std::string::npos; at = text.find("@ID@", at + id.size()))
        text.replace(at, 4, id);
    invoker.onCallbackDefault(text);
    check(calls <= 1);
    return 0;
}
