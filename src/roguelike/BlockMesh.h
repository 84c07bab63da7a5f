#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace qelt {

class Component;
class EnumInfo;
class GameObject;

// The geometry shared by the collision-area grids: cells as quads in chunk meshes of at most
// 10000 cells, the atlas tiles of the codes, and the square brush that rewrites covered cells'
// texture coordinates in place.
class BlockMesh {
public:
    using CellUV = std::array<Vector2, 4>;
    // The coordinates of the cell at an index, none when its code has no drawing.
    using CellPicture = std::function<std::optional<CellUV>(std::int32_t cellIndex)>;

    static constexpr std::int32_t kChunkCells = 10000;
    // Chunk objects live on the engine's ignore-raycast layer, so only picks that ask for it hit them.
    static constexpr int kChunkLayer = 2;

    // The tile of a plain code (0 to 4) or the strength coordinates of a grass code (11 to 20).
    static std::optional<CellUV> CollisionTile(std::int32_t code);
    // Column code mod 4 of the atlas row (r0, r1).
    static CellUV ObjectTile(std::int32_t code, float r0, float r1);
    // "异常碰撞区域类型：" followed by the code's name in `names`, or its number when it has none.
    static void ReportBadCode(const EnumInfo& names, std::int32_t code);

    static std::int32_t RoundHalfEven(double value);

    // Appends one chunk's cells (rows × width from chunk k) while cell indexes stay below cellCount.
    static void SetRenderData(std::int32_t width, std::int32_t rows, std::vector<Vector2>& uv,
                              std::vector<Vector3>& vertices, std::vector<std::int32_t>& triangles,
                              std::int32_t k, std::int32_t cellCount, float scale,
                              const CellPicture& picture);

    struct Layout {
        std::int32_t width;
        std::int32_t height;
        std::int32_t rowsPerChunk;
        std::int32_t chunkCount;
        float scale;
        std::int32_t cellCount;
    };
    // Removes the owner's children and builds its chunk objects named prefix + k, with meshes named
    // meshName, drawn with the owner's materials and carrying mesh colliders.
    static std::vector<Ref<GameObject>> BuildChunks(Component& owner, const Layout& layout,
                                                    const std::string& prefix, const std::string& meshName,
                                                    const CellPicture& picture);

    // Paints the brush square from world point (xBegin, yBegin): `paint` gets each covered cell that
    // lies inside the grid and has coordinates, and writes the new ones (or leaves them). Each changed
    // chunk mesh is written back once.
    using CellPaint = std::function<void(std::int32_t cellIndex, CellUV& uv)>;
    static void Paint(const std::vector<Ref<GameObject>>& chunks, const Layout& layout, float xBegin,
                      float yBegin, std::int32_t brushSize, const CellPaint& paint);

    // Writes every mesh's texture coordinates back unchanged (owner and descendants), for a new upload.
    static void RePaint(GameObject& root);
};

}  // namespace qelt
