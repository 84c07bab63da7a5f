#pragma once

namespace qelt {

// Kinds of share items.
struct ShareType {
    static constexpr const char* text = "text";
    static constexpr const char* link = "link";
    static constexpr const char* image = "image";
    static constexpr const char* image_with_text = "imageWithText";
};

}  // namespace qelt
