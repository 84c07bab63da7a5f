#include "src/diagnostics/NewerEventMgr.h"
#include "engine/core/Text.h"

#include <ctime>

#include <openssl/evp.h>

#include "engine/core/reflect/Registry.h"
#include "engine/io/WebForm.h"
#include "engine/io/WebRequest.h"
#include "src/diagnostics/DiagnosticsSettings.h"

namespace qelt {

namespace {

std::string md5UpperHex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static constexpr char Hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(length * 2);
    for (unsigned int i = 0; i < length; ++i) {
        out.push_back(Hex[digest[i] >> 4]);
        out.push_back(Hex[digest[i] & 0x0f]);
    }
    return out;
}

}  // namespace

std::string NewerEventMgr::Flag(long long time) {
    return md5UpperHex(std::to_string(time) + version + key);
}

void NewerEventMgr::AddField(WebForm& form, const std::string& fieldName, const std::string& value) {
    form.addField(fieldName, value);
}

void NewerEventMgr::FindRegionName(const std::string& serverlist) {
    if (serverlist.empty()) return;
    std::string name = serverlist;
    if (std::size_t slash = name.find_last_of("/\\"); slash != std::string::npos) name.erase(0, slash + 1);
    if (std::size_t dot = name.rfind('.'); dot != std::string::npos) name.erase(dot);
    name = text::replaceAll(name, "qelt_", "");
    platform = name;
}

void NewerEventMgr::Send(int eventId) {
    const std::string url = DiagnosticsSettings::eventUrl.value_or("");
    if (DiagnosticsSettings::DefaultLang == "en" || url.empty() || DiagnosticsSettings::IsShenHe) return;
    const long long t = static_cast<long long>(std::time(nullptr));
    const std::string time = std::to_string(t);

    WebForm form;
    AddField(form, "game", game);
    AddField(form, "platform", platform);
    AddField(form, "server", server);
    AddField(form, "time", time);
    AddField(form, "happend_time", time);
    AddField(form, "version", version);
    AddField(form, "flag", Flag(t));
    AddField(form, "channel", channel);
    AddField(form, "device", device);
    AddField(form, "role_id", role_id);
    AddField(form, "account_name", account_name);
    AddField(form, "user_ip", user_ip);
    AddField(form, "event_id", std::to_string(eventId));
    AddField(form, "did", did);
    AddField(form, "game_version", game_version);
    AddField(form, "os", os);
    AddField(form, "os_version", os_version);
    AddField(form, "device_name", device_name);
    AddField(form, "screen", screen);
    AddField(form, "mno", mno);
    AddField(form, "nm", nm);

    if (WebPost) {
        WebPost(url, form);
        return;
    }
    // Nobody waits for the reply, but a request dropped before it ends is cancelled: keep each one
    // until a later event finds it done.
    static std::vector<std::shared_ptr<WebRequest>> inFlight;
    std::erase_if(inFlight, [](const std::shared_ptr<WebRequest>& request) {
        if (!request->isDone()) return false;
        request->dispose();
        return true;
    });
    inFlight.push_back(WebRequest::post(url, form));
    inFlight.back()->send();
}

QELT_REFLECT(NewerEventMgr) {
    cls.staticField("key", &NewerEventMgr::key);
    cls.staticField("game", &NewerEventMgr::game);
    cls.staticField("platform", &NewerEventMgr::platform);
    cls.staticField("server", &NewerEventMgr::server);
    cls.staticField("version", &NewerEventMgr::version);
    cls.staticField("channel", &NewerEventMgr::channel);
    cls.staticField("device", &NewerEventMgr::device);
    cls.staticField("role_id", &NewerEventMgr::role_id);
    cls.staticField("account_name", &NewerEventMgr::account_name);
    cls.staticField("user_ip", &NewerEventMgr::user_ip);
    cls.staticField("did", &NewerEventMgr::did);
    cls.staticField("game_version", &NewerEventMgr::game_version);
    cls.staticField("os", &NewerEventMgr::os);
    cls.staticField("os_version", &NewerEventMgr::os_version);
    cls.staticField("device_name", &NewerEventMgr::device_name);
    cls.staticField("screen", &NewerEventMgr::screen);
    cls.staticField("mno", &NewerEventMgr::mno);
    cls.staticField("nm", &NewerEventMgr::nm);
    cls.staticMethod("Send", &NewerEventMgr::Send);
    cls.staticMethod("FindRegionName", &NewerEventMgr::FindRegionName);
}

}  // namespace qelt
