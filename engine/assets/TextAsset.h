#pragma once

#include "engine/assets/Asset.h"
#include "engine/assets/Bytes.h"

#include <string>
#include <string_view>

namespace qelt {

// A text or binary asset: raw bytes, readable as UTF-8 text.
class TextAsset : public Asset {
    QELT_OBJECT(TextAsset)
public:
    TextAsset(std::string name, Bytes bytes) : Asset(std::move(name)), bytes_(std::move(bytes)) {}

    const Bytes& bytes() const noexcept { return bytes_; }
    std::string_view text() const noexcept {
        return {reinterpret_cast<const char*>(bytes_.data()), bytes_.size()};
    }

protected:
    void releaseContent() noexcept override { Bytes().swap(bytes_); }

private:
    Bytes bytes_;
};

}  // namespace qelt
