#pragma once

#include <cstdint>
#include <string>

namespace qelt {

class Behaviour;
class Image;

// What the layers of a roguelike map share: the cell key every registry and sibling order uses,
// the names of the layer containers and of the cell objects in them, and the atlas pictures.
class RoguelikeLayer {
public:
    // Row-major and distinct while a map is at most 100 cells wide.
    static std::int32_t CellKey(std::int32_t posX, std::int32_t posY) { return posX + posY * 100; }
    // "行走层", "装饰一层", "事件层" or "装饰二层" for layers 3 to 6; empty otherwise.
    static std::string ContainerName(std::int32_t layer);
    // "Brick ", "DecorationAfter ", "Event " or "DecorationBefore " + posY + "_" + posX.
    static std::string ObjectName(std::int32_t layer, std::int32_t posX, std::int32_t posY);
    // Renames "roguelike" to "RogueLike" in `atlas` (the caller's record keeps the change) and asks the
    // editor asset loader, from a routine on `runner`, for "lib/atlas/" + atlas + "Atlas"; the sprite
    // named `icon` then goes to `image` at its native size. Nothing found keeps the current sprite.
    static void ShowSprite(Behaviour& runner, Image* image, std::string& atlas, const std::string& icon);
};

}  // namespace qelt
