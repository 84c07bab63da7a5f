/*
 * Translates between layer numbers and names through one table shared by the whole process.
 * Lookups and renames work on the same 32 slots, so a new name is found by the next lookup, and
 * Reset puts back the built-in set.
 */
#include "src/effects/LayerNames.h"

#include <array>

#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

std::array<std::string, 32> builtins() {
    std::array<std::string, 32> names;
    names[0] = "Default";
    names[1] = "TransparentFX";
    names[2] = "Ignore Raycast";
    names[4] = "Water";
    names[5] = "UI";
    return names;
}

std::array<std::string, 32>& table() {
    static std::array<std::string, 32> names = builtins();
    return names;
}

}  // namespace

int LayerNames::NameToLayer(std::string_view name) {
    // Free layers hold empty strings, so without this check an empty name would match one of them,
    // layer 3 in the built-in table.
    if (name.empty()) return -1;
    const auto& names = table();
    // If two layers share a name, the lower number wins.
    for (int i = 0; i < 32; ++i)
        if (names[static_cast<std::size_t>(i)] == name) return i;
    return -1;
}

std::string LayerNames::LayerToName(int layer) {
    if (layer < 0 || layer >= 32) return {};
    return table()[static_cast<std::size_t>(layer)];
}

bool LayerNames::SetLayerName(int layer, std::string_view name) {
    if (layer < 0 || layer >= 32) return false;
    table()[static_cast<std::size_t>(layer)] = std::string(name);
    return true;
}

void LayerNames::Reset() { table() = builtins(); }

QELT_REFLECT(LayerNames) {
    cls.staticMethod("NameToLayer", &LayerNames::NameToLayer);
    cls.staticMethod("LayerToName", &LayerNames::LayerToName);
    cls.staticMethod("SetLayerName", &LayerNames::SetLayerName);
}

}  // namespace qelt
