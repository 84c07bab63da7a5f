/*
 * Declares static creators for share items, so no factory object is needed; a call returns a new
 * item that the caller may go on filling.
 */
#pragma once

#include <memory>
#include <string>

#include "src/platform/sdk/ShareItem.h"

namespace qelt {

// Builds the usual share items for the SDK's share API.
class ShareFactory {
public:
    static std::shared_ptr<ShareItem> createText(const std::string& text);
    static std::shared_ptr<ShareItem> createLink(const std::string& title, const std::string& desc,
                                                 const std::string& link, const std::string& thumbPath);
    static std::shared_ptr<ShareItem> createImage(const std::string& imagePath);
    // The text is stored as the item's desc, the same member createText uses.
    static std::shared_ptr<ShareItem> createImageWithText(const std::string& imagePath,
                                                          const std::string& text);
};

}  // namespace qelt
