/*
 * Makes share items for four kinds of content and registers the factory together with three tables
 * of constants. A creator makes a new item, sets its share type and fills only the members that
 * kind uses; the item is returned without being kept. Further members, such as the role or server,
 * are for the caller to set. The tables let code that works through reflection use the same values
 * as C++.
 */
#include "src/platform/sdk/ShareFactory.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/sdk/ImageStateCode.h"
#include "src/platform/sdk/ShareStateCode.h"
#include "src/platform/sdk/ShareType.h"

namespace qelt {

// The text goes into desc, not title; the share type is what tells this item from the others.
std::shared_ptr<ShareItem> ShareFactory::createText(const std::string& text) {
    auto item = std::make_shared<ShareItem>();
    item->shareType(ShareType::text);
    item->desc(text);
    return item;
}

// All four arguments are stored as given, with no check for empty ones, and thumbPath goes into
// its own member, apart from the imagePath used by image items.
std::shared_ptr<ShareItem> ShareFactory::createLink(const std::string& title, const std::string& desc,
                                                    const std::string& link, const std::string& thumbPath) {
    auto item = std::make_shared<ShareItem>();
    item->shareType(ShareType::link);
    item->title(title);
    item->desc(desc);
    item->link(link);
    item->thumbPath(thumbPath);
    return item;
}

std::shared_ptr<ShareItem> ShareFactory::createImage(const std::string& imagePath) {
    auto item = std::make_shared<ShareItem>();
    item->shareType(ShareType::image);
    item->imagePath(imagePath);
    return item;
}

// Combines the members of the image and text kinds: the path in imagePath and the text in desc.
// Only its own share type marks the two as belonging together.
std::shared_ptr<ShareItem> ShareFactory::createImageWithText(const std::string& imagePath,
                                                             const std::string& text) {
    auto item = std::make_shared<ShareItem>();
    item->shareType(ShareType::image_with_text);
    item->imagePath(imagePath);
    item->desc(text);
    return item;
}

QELT_REFLECT(ShareFactory) {
    // The factory is registered under Framework.SDK, while the tables below and the share item use
    // VeySDK, so a lookup must use the right one.
    cls.name("ShareFactory", "Framework.SDK");
    cls.staticMethod("createText", &ShareFactory::createText);
    cls.staticMethod("createLink", &ShareFactory::createLink);
    cls.staticMethod("createImage", &ShareFactory::createImage);
    cls.staticMethod("createImageWithText", &ShareFactory::createImageWithText);
}

// The constant tables have no source file of their own.
QELT_REFLECT(ShareType) {
    cls.name("ShareType", "VeySDK");
    // Converting to std::string registers the constant as a string value of its own.
    cls.constant("text", std::string(ShareType::text));
    cls.constant("link", std::string(ShareType::link));
    cls.constant("image", std::string(ShareType::image));
    cls.constant("image_with_text", std::string(ShareType::image_with_text));
}

// Names are paired with values by hand, so a constant added to the header must be added here as
// well to be visible by name.
QELT_REFLECT(ShareStateCode) {
    cls.name("ShareStateCode", "VeySDK");
    cls.constant("SHARE_SUCC", ShareStateCode::SHARE_SUCC);
    cls.constant("SHARE_FAIL", ShareStateCode::SHARE_FAIL);
    cls.constant("SHARE_CANCEL", ShareStateCode::SHARE_CANCEL);
    cls.constant("SHARE_DIALOG_ON_SHOW_SUCC", ShareStateCode::SHARE_DIALOG_ON_SHOW_SUCC);
    cls.constant("SHARE_DIALOG_ON_SHOW_FAIL", ShareStateCode::SHARE_DIALOG_ON_SHOW_FAIL);
    cls.constant("SHARE_DIALOG_ON_CANCEL_SHARE", ShareStateCode::SHARE_DIALOG_ON_CANCEL_SHARE);
    cls.constant("SHARE_DIALOG_ON_CLICK_SHARE_TO", ShareStateCode::SHARE_DIALOG_ON_CLICK_SHARE_TO);
}

// Only CHECK_PASS is positive: NOT_CHECK is 0 and the rest are negative. Compare with CHECK_PASS,
// since a nonzero test would also accept CHECK_NOT_PASS, which is -1.
QELT_REFLECT(ImageStateCode) {
    cls.name("ImageStateCode", "VeySDK");
    cls.constant("CHECK_PASS", ImageStateCode::CHECK_PASS);
    cls.constant("NOT_CHECK", ImageStateCode::NOT_CHECK);
    cls.constant("CHECK_NOT_PASS", ImageStateCode::CHECK_NOT_PASS);
    cls.constant("PARAM_ERROR", ImageStateCode::PARAM_ERROR);
    cls.constant("TIMEOUT", ImageStateCode::TIMEOUT);
}

}  // namespace qelt
