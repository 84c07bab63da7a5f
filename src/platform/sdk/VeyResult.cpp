/*
 * Parses an SDK answer once, in the constructor, and keeps the outcome for ok(). The other methods
 * read the stored JSON anew on each call, so they hold no state of their own. The data member can
 * be taken either as a parameter object or as text.
 */
#include "src/platform/sdk/VeyResult.h"

#include <nlohmann/json.hpp>

#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

// Only text is folded, so word must already be lower case: "TRUE" matches "true", but a word
// "True" could never match. Just the ASCII letters A to Z are folded.
bool equalsNoCase(const std::string& text, std::string_view word) {
    if (text.size() != word.size()) return false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != word[i]) return false;
    }
    return true;
}

}  // namespace

VeyResult::VeyResult(const std::string& jsonText) {
    ok_ = fromJson(jsonText);
}

std::shared_ptr<VeyParam> VeyResult::data() const {
    std::string object = getObjectJson("data");
    if (object.empty()) return nullptr;
    return VeyParam::FromJson(object);
}

Value VeyResult::dataStr() const {
    auto found = json().find("data");
    if (found == json().end() || found->is_null()) return {};
    if (found->is_string()) return found->get<std::string>();
    // With replace, invalid UTF-8 becomes a replacement character, where the default handler would
    // throw.
    return found->dump(-1, ' ', false, Json::error_handler_t::replace);
}

bool VeyResult::keep() const {
    return equalsNoCase(getString(VeyParam::KeepKey), "true");
}

QELT_REFLECT(VeyResult) {
    cls.name("VeyResult", "VeySDK");
    cls.base<VeyEntity>();
    cls.constructor<>();
    cls.constructor<std::string>();
    cls.property("code", [](const VeyResult& r) { return r.code(); });
    cls.property("msg", [](const VeyResult& r) { return r.msg(); });
    cls.property("data", [](const VeyResult& r) { return r.data(); });
}

}  // namespace qelt
