#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "src/scene/TileBlockWriter.h"

namespace qelt {

// The text from which grass tile blocks are authored, one statement a line, "#" to the end of a line
// a comment:
//   meshes NAME...         names for mesh numbers 0, 1, ... (optional)
//   materials NAME...      names for material numbers 0, 1, ... (optional)
//   tile X Y Z             starts a tile centred at (X, Y, Z)
//   draw MESH MATERIAL     starts a draw call of the tile; each is a name above or a number 0..255
//   instance X Y Z [RX RY RZ [SX SY SZ [VALUE]]]
//                          one instance of the draw call at world position (X, Y, Z), rotated by the
//                          Euler angles in degrees, scaled, with the per-instance value 0..255
//   grid NX NZ SPACING [RX RY RZ [SX SY SZ [VALUE]]]
//                          NX x NZ instances SPACING apart, centred on the tile centre
// Rotation defaults to 0, scale to 1 and the value to 255.
class TileBlockDescription {
public:
    // The tiles of `text`; false with "line N: reason" in `error` at the first statement that is not
    // understood or does not fit the block.
    static bool parse(std::string_view text, std::vector<TileBlockWriter::Tile>& tiles, std::string& error);
};

}  // namespace qelt
