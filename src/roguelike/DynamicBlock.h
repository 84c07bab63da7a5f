/*
 * Holds the state of one paintable grid of object cells: a flat list of integer cell codes, a map
 * from integer keys to object kinds, and references to game objects. The static settings are
 * shared by every instance, while the grid size, brush, alpha and lists belong to each one.
 */
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Object.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"
#include "src/roguelike/ObjType.h"

namespace qelt {

class GameObject;

// The twin of Block for the cells of dynamic objects: besides the codes 0 and 1 it paints object
// codes above DYNAMIC_BLOCK_VALUE, drawn in the atlas row of the object kind (monster or NPC).
class DynamicBlock : public Behaviour {
    QELT_OBJECT(DynamicBlock)
public:
    ObjType Type = ObjType::请选择类型;
    std::int32_t TypeId = 0;
    std::string MapId;
    static inline bool isDynamicBlock = true;
    // The bound is exclusive: with the default 100, code 101 is an object code and 100 is not. It
    // is writable, so a change affects all instances at once.
    static inline std::int32_t DYNAMIC_BLOCK_VALUE = 100;
    static inline float _scale = 2.0f;
    static inline float SCALE = 0.5f;
    std::int32_t _width = 30;
    std::int32_t _height = 30;
    float PixelWidth = 0.0f;
    float PixelHeight = 0.0f;
    std::int32_t DynamicBlockHeight = 0;
    std::int32_t _brushSize = 1;
    float _alpha = 1.0f;
    std::vector<std::int32_t> _dynamicBlockCodeList;
    std::map<std::int32_t, ObjType> _dynamicObjTypeDict;
    std::vector<Ref<GameObject>> _goDynamicBlockList;
    std::int32_t numDynamicBlocks = 4;

    // Returns a reference to the live list, so a caller that needs a snapshot must copy it.
    const std::vector<std::int32_t>& DynamicBlockCodeList() const { return _dynamicBlockCodeList; }
    const std::map<std::int32_t, ObjType>& DynamicObjTypeDict() const { return _dynamicObjTypeDict; }

    static Vector3 GetVector3Pos(std::int32_t x, std::int32_t z);
    static std::int32_t ChangeWorldValue2LogicValue(float value);
    static std::array<Vector3, 4> GetVector3Positions(std::int32_t x, std::int32_t z, std::int32_t height);
    static bool IsDynamicObjType(std::int32_t kind);

    void ChangeScaleInfo(float scale);
    // The codes arrive by value, so the caller's list stays untouched.
    void CreateDynamicBlocksRender(std::vector<std::int32_t> codes);
    void SetDynamicBlocksRenderData(std::int32_t width, std::int32_t rows, std::vector<Vector2>& uv,
                                    std::vector<Vector3>& vertices, std::vector<std::int32_t>& triangles,
                                    std::int32_t k);
    void SetDynamicBlocks(float xBegin, float yBegin, std::int32_t code);
    void RePain();

protected:
    void awake() override;

private:
    // The result may hold no value, so test it before reading the four points.
    std::optional<std::array<Vector2, 4>> pictureOf(std::int32_t cell) const;
};

}  // namespace qelt
