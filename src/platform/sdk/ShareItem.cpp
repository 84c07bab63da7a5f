#include "src/platform/sdk/ShareItem.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

std::shared_ptr<ShareItem> ShareItem::FromJson(const std::string& text) {
    auto record = std::make_shared<ShareItem>();
    record->fromJson(text);
    return record;
}

QELT_REFLECT(ShareItem) {
    cls.name("ShareItem", "VeySDK");
    cls.base<VeyParam>();
    cls.constructor<>();
    cls.staticMethod("FromJson", &ShareItem::FromJson);
    cls.property(
        "shareType", [](const ShareItem& r) { return r.shareType(); },
        [](ShareItem& r, std::string v) { r.shareType(v); });
    cls.property(
        "title", [](const ShareItem& r) { return r.title(); },
        [](ShareItem& r, std::string v) { r.title(v); });
    cls.property(
        "desc", [](const ShareItem& r) { return r.desc(); }, [](ShareItem& r, std::string v) { r.desc(v); });
    cls.property(
        "link", [](const ShareItem& r) { return r.link(); }, [](ShareItem& r, std::string v) { r.link(v); });
    cls.property(
        "imagePath", [](const ShareItem& r) { return r.imagePath(); },
        [](ShareItem& r, std::string v) { r.imagePath(v); });
    cls.property(
        "imageUrl", [](const ShareItem& r) { return r.imageUrl(); },
        [](ShareItem& r, std::string v) { r.imageUrl(v); });
    cls.property(
        "thumbPath", [](const ShareItem& r) { return r.thumbPath(); },
        [](ShareItem& r, std::string v) { r.thumbPath(v); });
    cls.property(
        "uid", [](const ShareItem& r) { return r.uid(); }, [](ShareItem& r, std::string v) { r.uid(v); });
    cls.property(
        "roleId", [](const ShareItem& r) { return r.roleId(); },
        [](ShareItem& r, std::string v) { r.roleId(v); });
    cls.property(
        "roleName", [](const ShareItem& r) { return r.roleName(); },
        [](ShareItem& r, std::string v) { r.roleName(v); });
    cls.property(
        "serverId", [](const ShareItem& r) { return r.serverId(); },
        [](ShareItem& r, std::string v) { r.serverId(v); });
}

}  // namespace qelt
