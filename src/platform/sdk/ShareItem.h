#pragma once

#include <memory>
#include <string>

#include "src/platform/sdk/VeyParam.h"

namespace qelt {

// One item for the SDK's share API; ShareFactory builds the usual kinds.
// Its fields are members of the JSON object under their own names.
class ShareItem : public VeyParam {
public:
    // A record read from JSON text (empty when the text is not a JSON object).
    static std::shared_ptr<ShareItem> FromJson(const std::string& text);

    std::string shareType() const { return getString("shareType"); }
    void shareType(const std::string& value) { putText("shareType", value); }
    std::string title() const { return getString("title"); }
    void title(const std::string& value) { putText("title", value); }
    std::string desc() const { return getString("desc"); }
    void desc(const std::string& value) { putText("desc", value); }
    std::string link() const { return getString("link"); }
    void link(const std::string& value) { putText("link", value); }
    std::string imagePath() const { return getString("imagePath"); }
    void imagePath(const std::string& value) { putText("imagePath", value); }
    std::string thumbPath() const { return getString("thumbPath"); }
    void thumbPath(const std::string& value) { putText("thumbPath", value); }
    std::string uid() const { return getString("uid"); }
    void uid(const std::string& value) { putText("uid", value); }
    std::string roleId() const { return getString("roleId"); }
    void roleId(const std::string& value) { putText("roleId", value); }
    std::string roleName() const { return getString("roleName"); }
    void roleName(const std::string& value) { putText("roleName", value); }
    std::string serverId() const { return getString("serverId"); }
    void serverId(const std::string& value) { putText("serverId", value); }
};

}  // namespace qelt
