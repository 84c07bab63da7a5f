#pragma once

#include "engine/assets/Asset.h"
#include "engine/assets/Bytes.h"

#include <string>

namespace qelt {

// A font as shipped in a bundle: the font file's bytes (TrueType/OpenType), read by the text layout.
class Font : public Asset {
    QELT_OBJECT(Font)
public:
    Font(std::string name, Bytes bytes) : Asset(std::move(name)), bytes_(std::move(bytes)) {}

    const Bytes& bytes() const noexcept { return bytes_; }

protected:
    void releaseContent() noexcept override { Bytes().swap(bytes_); }

private:
    Bytes bytes_;
};

}  // namespace qelt
