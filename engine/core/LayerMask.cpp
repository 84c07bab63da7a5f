/*
 * Keeps one process-wide table of layer names, indexed by layer number, and translates between
 * names, numbers and bit masks. Lookups scan the table that names() owns, and SetLayerName and
 * ResetNames change it in place without a lock. The reflection block offers the lookups and
 * SetLayerName to scripts.
 */
#include "engine/core/LayerMask.h"

#include <stdexcept>
#include <vector>

#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {
// Index 3 and those from 6 up stay empty, meaning unnamed.
std::array<std::string, LayerMask::kLayerCount> builtInNames() {
    std::array<std::string, LayerMask::kLayerCount> n{};
    n[0] = "Default";
    n[1] = "TransparentFX";
    n[2] = "Ignore Raycast";
    n[4] = "Water";
    n[5] = "UI";
    return n;
}
}  // namespace

std::array<std::string, LayerMask::kLayerCount>& LayerMask::names() {
    // Built on first use, so callers need no set-up step.
    static std::array<std::string, kLayerCount> table = builtInNames();
    return table;
}

bool LayerMask::IsLayer(int layer) noexcept {
    return layer >= 0 && layer < kLayerCount;
}

int LayerMask::NameToLayer(std::string_view name) {
    // Without this check an empty name would match the first unnamed layer, 3 in the built-in
    // table. If two layers share a name, the lowest number wins.
    if (name.empty()) return -1;
    const auto& table = names();
    for (int i = 0; i < kLayerCount; ++i) {
        if (table[static_cast<std::size_t>(i)] == name) return i;
    }
    return -1;
}

std::string LayerMask::LayerToName(int layer) {
    if (!IsLayer(layer)) return {};
    return names()[static_cast<std::size_t>(layer)];
}

std::int32_t LayerMask::GetMask(std::span<const std::string> layerNames) {
    std::uint32_t mask = 0;
    for (const std::string& name : layerNames) {
        const int layer = NameToLayer(name);
        // "UI" and "Water" give 1 << 5 | 1 << 4 = 48. The shift is unsigned so that layer 31 can
        // use the top bit; the signed result is then negative.
        if (layer >= 0) mask |= 1u << layer;
    }
    return static_cast<std::int32_t>(mask);
}

// Masks made earlier hold bits, not names, so renaming a layer does not alter them.
void LayerMask::SetLayerName(int layer, std::string name) {
    if (!IsLayer(layer)) throw std::out_of_range("SetLayerName: no layer " + std::to_string(layer));
    names()[static_cast<std::size_t>(layer)] = std::move(name);
}

void LayerMask::ResetNames() {
    names() = builtInNames();
}

QELT_REFLECT(LayerMask) {
    cls.staticMethod("NameToLayer", [](const std::string& name) { return LayerMask::NameToLayer(name); });
    cls.staticMethod("LayerToName", &LayerMask::LayerToName);
    // Scripts pass the names as separate arguments: LayerMask.GetMask("UI", "Water").
    cls.staticMethod("GetMask", [](VarArgs args) {
        std::vector<std::string> layerNames;
        layerNames.reserve(args.values.size());
        for (const Value& v : args.values) {
            // A non-text argument is an error, whereas an unknown name is silently left out by
            // GetMask.
            if (!v.isText()) throw ReflectError("GetMask takes layer names, got " + v.toString());
            layerNames.push_back(v.asText());
        }
        return LayerMask::GetMask(layerNames);
    });
    cls.staticMethod("SetLayerName", &LayerMask::SetLayerName);
}

}  // namespace qelt
