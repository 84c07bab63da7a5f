#include "src/platform/sdk/ShareData.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<ShareData> ShareData::FromJson(const std::string& text) {
    auto record = std::make_shared<ShareData>();
    record->fromJson(text);
    return record;
}

QELT_REFLECT(ShareData) {
    cls.name("ShareData", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &ShareData::FromJson);
    cls.property(
        "url", [](const ShareData& r) { return r.url(); }, [](ShareData& r, std::string v) { r.url(v); });
    cls.property(
        "qrdata", [](const ShareData& r) { return r.qrdata(); },
        [](ShareData& r, std::string v) { r.qrdata(v); });
    cls.property(
        "qrcode", [](const ShareData& r) { return r.qrcode(); },
        [](ShareData& r, std::string v) { r.qrcode(v); });
    cls.property(
        "fullurl", [](const ShareData& r) { return r.fullurl(); },
        [](ShareData& r, std::string v) { r.fullurl(v); });
    cls.property(
        "iconurl", [](const ShareData& r) { return r.iconurl(); },
        [](ShareData& r, std::string v) { r.iconurl(v); });
    cls.property(
        "title", [](const ShareData& r) { return r.title(); },
        [](ShareData& r, std::string v) { r.title(v); });
    cls.property(
        "desc", [](const ShareData& r) { return r.desc(); }, [](ShareData& r, std::string v) { r.desc(v); });
}

}  // namespace qelt
