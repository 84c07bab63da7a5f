#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/math/Vector3.h"

namespace qelt {

class GameObject;

// The hand-placed objects of one mesh and material in a tile, merged into one static batch.
struct BatchDC {
    std::vector<GameObject*> gos;
};

struct BatchTile {
    Vector3 pos;
    std::vector<BatchDC> dcs;
};

// Static merging of hand-placed grass per tile; outside a running game it only sizes the tile grid.
class Batch : public Behaviour {
    QELT_OBJECT(Batch)
public:
    Batch() = default;

    std::vector<BatchTile> Tiles;
    float SizeX = 300.0f;
    float SizeZ = 300.0f;
    float _sizeY = 20.0f;
    bool DrawSizeGizmos = false;
    float TileSizeX = 20.0f;
    float TileSizeZ = 20.0f;
    bool DrawPatch = false;
    std::int32_t _numX = 0;
    std::int32_t _numZ = 0;
    std::int32_t AllTile = 0;

    void Init();
    // Tiles of `tileSzie` needed to cover `size` (a ceiling division).
    static std::int32_t GetNum(float size, float tileSzie);
};

}  // namespace qelt
