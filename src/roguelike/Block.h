#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

namespace qelt {

class GameObject;

// A grid of collision-area codes laid over a map, drawn as textured quads in chunk meshes that also
// carry mesh colliders so the authoring tool can pick cells by ray, and painted with a square brush.
// The code list is the lasting state; the meshes are its picture.
class Block : public Behaviour {
    QELT_OBJECT(Block)
public:
    static inline float _scale = 2.0f;
    static inline float SCALE = 0.5f;
    std::int32_t _width = 30;
    std::int32_t _height = 30;
    float PixelWidth = 0.0f;
    float PixelHeight = 0.0f;
    std::int32_t blockHeight = 0;
    std::int32_t _brushSize = 1;
    float _alpha = 1.0f;
    std::vector<std::int32_t> _blockCodeList;
    std::vector<Ref<GameObject>> _goBlockList;
    std::int32_t numBlocks = 4;

    const std::vector<std::int32_t>& BlockCodeList() const { return _blockCodeList; }

    static float GetSCALE() { return SCALE; }
    static Vector3 GetVector3Pos(std::int32_t x, std::int32_t z);
    static std::int32_t ChangeWorldValue2LogicValue(float value);
    static std::array<Vector3, 4> GetVector3Positions(std::int32_t x, std::int32_t z, std::int32_t height);

    void ChangeScaleInfo(float scale);
    void CreateBlocksRender(std::vector<std::int32_t> codes);
    void SetBlocksRenderData(std::int32_t width, std::int32_t rows, std::vector<Vector2>& uv,
                             std::vector<Vector3>& vertices, std::vector<std::int32_t>& triangles,
                             std::int32_t k);
    void SetBlocks(float xBegin, float yBegin, std::int32_t code);
    void RePain();

protected:
    void awake() override;
};

}  // namespace qelt
