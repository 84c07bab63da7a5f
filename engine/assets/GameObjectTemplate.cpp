#include "engine/assets/GameObjectTemplate.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

using Json = nlohmann::ordered_json;

void collectAssetNames(const Json& node, std::vector<std::string>& out) {
    if (node.is_object()) {
        if (auto it = node.find("$asset"); it != node.end() && it->is_string()) {
            std::string name = *it;
            if (std::find(out.begin(), out.end(), name) == out.end()) out.push_back(std::move(name));
        }
        for (const auto& [key, value] : node.items()) collectAssetNames(value, out);
    } else if (node.is_array()) {
        for (const auto& value : node) collectAssetNames(value, out);
    }
}

}  // namespace

GameObjectTemplate::GameObjectTemplate(std::string name, std::string json, Assets assets)
    : Asset(std::move(name)), json_(std::move(json)), assets_(std::move(assets)) {}

void GameObjectTemplate::releaseContent() noexcept {
    std::string().swap(json_);
    assets_.clear();
}

std::optional<std::vector<std::string>> GameObjectTemplate::referencedAssets(std::string_view json) {
    auto parsed = Json::parse(json, nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    std::vector<std::string> names;
    collectAssetNames(parsed, names);
    return names;
}

// Scripts instantiate templates as game teams do: as a root, under a parent keeping the template's
// local placement, or under a parent keeping the world placement the template gives as a root.
// A failed instance is nil, with the reason in lastError.
QELT_REFLECT(GameObjectTemplate) {
    cls.base<Asset>();
    cls.property("lastError", [](const GameObjectTemplate& t) { return t.lastError(); });
    cls.method("Instantiate", [](GameObjectTemplate& t) { return t.instantiate(); });
    cls.method("Instantiate", [](GameObjectTemplate& t, Transform* parent) { return t.instantiate(parent); });
    cls.method("Instantiate", [](GameObjectTemplate& t, GameObject* parent) {
        return t.instantiate(parent ? parent->transform() : nullptr);
    });
    cls.method("Instantiate", [](GameObjectTemplate& t, Transform* parent, bool worldPositionStays) {
        if (!worldPositionStays || !parent) return t.instantiate(parent);
        GameObject* made = t.instantiate();
        if (made) made->transform()->setParent(parent, true);
        return made;
    });
}

}  // namespace qelt
