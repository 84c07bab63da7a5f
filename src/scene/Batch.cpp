/*
 * Merges each non-empty draw-call group of every tile into a static batch while the game is
 * playing, and otherwise computes how many tiles cover the area.
 */
#include "src/scene/Batch.h"

#include <cmath>

#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/render/StaticBatchingUtility.h"

namespace qelt {

// A tile size of zero gives 0 instead of a division by zero. 300 by 20 gives 15; 310 by 20 gives
// 15 plus 1 for the remaining 10.
std::int32_t Batch::GetNum(float size, float tileSzie) {
    if (tileSzie == 0.0f) return 0;
    const auto whole = static_cast<std::int32_t>(size / tileSzie);
    return whole + (std::fmod(size, tileSzie) > 0.0f ? 1 : 0);
}

void Batch::Init() {
    Engine* engine = Engine::currentOrNull();
    if (engine && engine->application().isPlaying()) {
        for (const BatchTile& tile : Tiles)
            for (const BatchDC& dc : tile.dcs)
                if (!dc.gos.empty()) StaticBatchingUtility::combine(dc.gos);
        // The playing path leaves _numX, _numZ and AllTile as they were.
        return;
    }
    _numX = GetNum(SizeX, TileSizeX);
    _numZ = GetNum(SizeZ, TileSizeZ);
    AllTile = _numX * _numZ;
}

QELT_REFLECT(Batch) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("SizeX", &Batch::SizeX);
    cls.field("SizeZ", &Batch::SizeZ);
    cls.field("DrawSizeGizmos", &Batch::DrawSizeGizmos);
    cls.field("TileSizeX", &Batch::TileSizeX);
    cls.field("TileSizeZ", &Batch::TileSizeZ);
    cls.field("DrawPatch", &Batch::DrawPatch);
    cls.field("_numX", &Batch::_numX);
    cls.field("_numZ", &Batch::_numZ);
    cls.field("AllTile", &Batch::AllTile);
    cls.method("Init", &Batch::Init);
    cls.staticMethod("GetNum", &Batch::GetNum);
}

}  // namespace qelt
