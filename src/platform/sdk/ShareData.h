#pragma once

#include <memory>
#include <string>

#include "src/platform/sdk/VeyParam.h"

namespace qelt {

// What a share produced (addresses, QR data, texts).
// Its fields are members of the JSON object under their own names.
class ShareData : public VeyParam {
public:
    // A record read from JSON text (empty when the text is not a JSON object).
    static std::shared_ptr<ShareData> FromJson(const std::string& text);

    std::string url() const { return getString("url"); }
    void url(const std::string& value) { putText("url", value); }
    std::string title() const { return getString("title"); }
    void title(const std::string& value) { putText("title", value); }
    std::string desc() const { return getString("desc"); }
    void desc(const std::string& value) { putText("desc", value); }
};

}  // namespace qelt
