#pragma once

#include <string>
#include <string_view>

namespace qelt {

// The names of the 32 scene-object layers: the built-in ones, and the project's own set by the game's
// start-up data, so components configured by layer name find their layer number.
class LayerNames {
public:
    // The layer of that name; -1 when no layer has it.
    static int NameToLayer(std::string_view name);
    static std::string LayerToName(int layer);
    // Names a layer (0..31); an empty name frees it. False for layers out of range.
    static bool SetLayerName(int layer, std::string_view name);
    // Back to the built-in names alone.
    static void Reset();
};

}  // namespace qelt
