#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qelt {

// The names of the 32 scene-object layers, process-wide: the engine's built-in ones ("Default",
// "TransparentFX", "Ignore Raycast", "Water", "UI") and those the game's settings give. Layers
// without a name have the empty name and cannot be found by name. Main thread only.
class LayerMask {
public:
    static constexpr int kLayerCount = 32;

    // Whether `layer` is one of the 32 (0..31); layer masks have no bit for any other.
    static bool IsLayer(int layer) noexcept;
    // The layer with that name, or -1.
    static int NameToLayer(std::string_view name);
    // The name of the layer, or the empty text for an unnamed layer or one outside 0..31.
    static std::string LayerToName(int layer);
    // The mask with the bit of every named layer set; unknown names add nothing.
    static std::int32_t GetMask(std::span<const std::string> names);

    // Names a layer (the empty name unnames it); throws std::out_of_range outside 0..31.
    static void SetLayerName(int layer, std::string name);
    // Back to the built-in names only.
    static void ResetNames();

private:
    static std::array<std::string, kLayerCount>& names();
};

}  // namespace qelt
