/*
 * Draws and edits a grid of cell codes as chunk meshes, leaving the geometry to BlockMesh.
 * CreateDynamicBlocksRender takes the codes, derives the chunk sizes and builds the chunk objects;
 * SetDynamicBlocks then repaints cells in those objects and updates the codes, so building comes
 * first. Codes above DYNAMIC_BLOCK_VALUE stand for objects and take their atlas row from the kind
 * stored for the cell, while lower codes use plain tiles. Cell size is shared through SCALE and
 * its reciprocal _scale.
 */
#include "src/roguelike/DynamicBlock.h"

#include "engine/core/Console.h"
#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Mathf.h"
#include "engine/render/MeshRenderer.h"
#include "src/roguelike/BlockMesh.h"
#include "src/roguelike/DynamicBlockType.h"

namespace qelt {

namespace {

// The atlas row of an object kind, none for kinds that are not painted as objects.
std::optional<std::pair<float, float>> objectRow(ObjType kind) {
    if (kind == ObjType::怪物) return std::pair{0.0f, 0.25f};
    if (kind == ObjType::Npc) return std::pair{0.5f, 0.75f};
    return std::nullopt;
}

// Only codes 0 and 1 count as plain here, although CollisionTile knows more codes; others give
// none and the callers report them.
std::optional<BlockMesh::CellUV> plainTile(std::int32_t code) {
    return code == 0 || code == 1 ? BlockMesh::CollisionTile(code) : std::nullopt;
}

}  // namespace

// The chunks are drawn with this object's materials, so it needs a renderer before they are built;
// an existing one is kept.
void DynamicBlock::awake() {
    if (!getComponent<MeshRenderer>()) gameObject()->addComponent<MeshRenderer>();
}

// Gives the centre of the cell, the same point GetVector3Positions builds its corners around. With
// SCALE 0.5, x = 3 lies at 1.5.
Vector3 DynamicBlock::GetVector3Pos(std::int32_t x, std::int32_t z) {
    return {SCALE * static_cast<float>(x), 0.0f, SCALE * static_cast<float>(z)};
}

// The inverse of GetVector3Pos along one axis: with _scale 2, world value 1.6 becomes 3.2 and
// lands on cell 3.
std::int32_t DynamicBlock::ChangeWorldValue2LogicValue(float value) {
    return BlockMesh::RoundHalfEven(_scale * value);
}

// Corners run from (min x, min z) to (max x, min z), (max x, max z) and (min x, max z). With
// _scale 2 and x = 3, the edge e is 0.5 and x spans 1.25 to 1.75. The height is used as it is,
// without scaling.
std::array<Vector3, 4> DynamicBlock::GetVector3Positions(std::int32_t x, std::int32_t z,
                                                         std::int32_t height) {
    const float e = 1.0f / _scale;
    const float bx = static_cast<float>(x) / _scale - e / 2.0f;
    const float bz = static_cast<float>(z) / _scale - e / 2.0f;
    const float h = static_cast<float>(height);
    return {Vector3(bx, h, bz), Vector3(bx + e, h, bz), Vector3(bx + e, h, bz + e), Vector3(bx, h, bz + e)};
}

bool DynamicBlock::IsDynamicObjType(std::int32_t kind) {
    return kind == static_cast<std::int32_t>(ObjType::Npc) ||
           kind == static_cast<std::int32_t>(ObjType::怪物);
}

void DynamicBlock::ChangeScaleInfo(float scale) {
    if (Mathf::approximately(scale, SCALE)) return;
    // SCALE and _scale must change together, since some methods multiply by one and others divide
    // by the other: 0.5 pairs with 2. Existing chunks keep their geometry until
    // CreateDynamicBlocksRender runs again.
    SCALE = scale;
    _scale = 1.0f / scale;
    const float cells = SCALE * 30.0f;
    _width = _height = BlockMesh::RoundHalfEven(2.0 * static_cast<double>(cells));
}

// The cell must be a valid index into the code list, as there is no check here; the cell count
// passed to BlockMesh is the list's size for that reason.
std::optional<BlockMesh::CellUV> DynamicBlock::pictureOf(std::int32_t cell) const {
    const std::int32_t code = _dynamicBlockCodeList[static_cast<std::size_t>(cell)];
    if (code > DYNAMIC_BLOCK_VALUE) {
        // An object code without a stored kind, or with a kind that has no atlas row, falls
        // through to the plain tile lookup below, where a code other than 0 or 1 is reported and
        // gets no coordinates.
        if (auto kind = _dynamicObjTypeDict.find(cell); kind != _dynamicObjTypeDict.end())
            if (auto row = objectRow(kind->second))
                return BlockMesh::ObjectTile(code, row->first, row->second);
    }
    auto uv = plainTile(code);
    if (!uv) BlockMesh::ReportBadCode(enumInfo<DynamicBlockType>(), code);
    return uv;
}

void DynamicBlock::CreateDynamicBlocksRender(std::vector<std::int32_t> codes) {
    if (!codes.empty())
        _dynamicBlockCodeList = std::move(codes);
    else
        _dynamicBlockCodeList.clear();
    // Chunks hold whole rows, so the division rounds down to stay within the cell limit, and the
    // chunk count rounds up to include a partial last chunk. A 300 by 300 grid gives 33 rows per
    // chunk and (300 + 32) / 33 = 10 chunks, the last with 3 rows. A width of zero, or one above
    // the limit, gives no chunks.
    DynamicBlockHeight = _width > 0 ? BlockMesh::kChunkCells / _width : 0;
    numDynamicBlocks = DynamicBlockHeight > 0 ? (_height + DynamicBlockHeight - 1) / DynamicBlockHeight : 0;
    PixelWidth = SCALE * static_cast<float>(_width);
    PixelHeight = SCALE * static_cast<float>(_height);
    const BlockMesh::Layout layout{
        _width,           _height, DynamicBlockHeight,
        numDynamicBlocks, SCALE,   static_cast<std::int32_t>(_dynamicBlockCodeList.size())};
    _goDynamicBlockList = BlockMesh::BuildChunks(*this, layout, "DynamicBlock_", "DynamicBlocks",
                                                 [this](std::int32_t cell) { return pictureOf(cell); });
}

// Fills the caller's vectors for chunk k with the same pictures as the full build, without
// creating any objects.
void DynamicBlock::SetDynamicBlocksRenderData(std::int32_t width, std::int32_t rows, std::vector<Vector2>& uv,
                                              std::vector<Vector3>& vertices,
                                              std::vector<std::int32_t>& triangles, std::int32_t k) {
    BlockMesh::SetRenderData(width, rows, uv, vertices, triangles, k,
                             static_cast<std::int32_t>(_dynamicBlockCodeList.size()), SCALE,
                             [this](std::int32_t cell) { return pictureOf(cell); });
}

void DynamicBlock::SetDynamicBlocks(float xBegin, float yBegin, std::int32_t code) {
    // The layout must match the one the chunks were built with, because cells are located in the
    // meshes through it.
    const BlockMesh::Layout layout{
        _width,           _height, DynamicBlockHeight,
        numDynamicBlocks, SCALE,   static_cast<std::int32_t>(_dynamicBlockCodeList.size())};
    BlockMesh::Paint(_goDynamicBlockList, layout, xBegin, yBegin, _brushSize,
                     [&](std::int32_t cell, BlockMesh::CellUV& uv) {
                         if (code > DYNAMIC_BLOCK_VALUE) {
                             if (auto row = objectRow(Type)) {
                                 uv = BlockMesh::ObjectTile(code, row->first, row->second);
                                 // The kind is stored beside the code so that a later rebuild
                                 // through pictureOf picks the same atlas row.
                                 _dynamicObjTypeDict[cell] = Type;
                             } else {
                                 Console::current().error("异常物体类型");
                                 // With no atlas row for the current Type, the old coordinates
                                 // stay and the cell's earlier kind is forgotten.
                                 _dynamicObjTypeDict.erase(cell);
                             }
                         } else {
                             if (auto tile = plainTile(code))
                                 uv = *tile;
                             else
                                 BlockMesh::ReportBadCode(enumInfo<DynamicBlockType>(), code);
                             // The kind is recorded for plain codes too, but pictureOf reads it
                             // only when the code is above DYNAMIC_BLOCK_VALUE.
                             _dynamicObjTypeDict[cell] = Type;
                         }
                         // The code list can be shorter than the grid, so the index is checked
                         // before the write.
                         if (cell >= 0 && static_cast<std::size_t>(cell) < _dynamicBlockCodeList.size())
                             _dynamicBlockCodeList[static_cast<std::size_t>(cell)] = code;
                     });
}

void DynamicBlock::RePain() {
    BlockMesh::RePaint(*gameObject());
}

QELT_REFLECT(DynamicBlock) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("Type", &DynamicBlock::Type);
    cls.field("TypeId", &DynamicBlock::TypeId);
    cls.field("MapId", &DynamicBlock::MapId);
    // The static entries hold one value for all blocks, whereas _width and _height below belong to
    // each instance.
    cls.staticField("isDynamicBlock", &DynamicBlock::isDynamicBlock);
    cls.staticField("DYNAMIC_BLOCK_VALUE", &DynamicBlock::DYNAMIC_BLOCK_VALUE);
    cls.staticField("_scale", &DynamicBlock::_scale);
    cls.staticField("SCALE", &DynamicBlock::SCALE);
    cls.field("_width", &DynamicBlock::_width);
    cls.field("_height", &DynamicBlock::_height);
    cls.field("PixelWidth", &DynamicBlock::PixelWidth);
    cls.field("PixelHeight", &DynamicBlock::PixelHeight);
    cls.field("DynamicBlockHeight", &DynamicBlock::DynamicBlockHeight);
    cls.field("_brushSize", &DynamicBlock::_brushSize);
    cls.field("_alpha", &DynamicBlock::_alpha);
    cls.field("_dynamicBlockCodeList", &DynamicBlock::_dynamicBlockCodeList);
    cls.field("_dynamicObjTypeDict", &DynamicBlock::_dynamicObjTypeDict);
    cls.field("_goDynamicBlockList", &DynamicBlock::_goDynamicBlockList);
    cls.field("numDynamicBlocks", &DynamicBlock::numDynamicBlocks);
    cls.property("DynamicBlockCodeList", &DynamicBlock::DynamicBlockCodeList);
    cls.property("DynamicObjTypeDict", &DynamicBlock::DynamicObjTypeDict);
    cls.staticMethod("GetVector3Pos", &DynamicBlock::GetVector3Pos);
    cls.staticMethod("ChangeWorldValue2LogicValue", &DynamicBlock::ChangeWorldValue2LogicValue);
    cls.staticMethod("GetVector3Positions", &DynamicBlock::GetVector3Positions);
    cls.staticMethod("IsDynamicObjType", &DynamicBlock::IsDynamicObjType);
    cls.method("ChangeScaleInfo", &DynamicBlock::ChangeScaleInfo);
    cls.method("CreateDynamicBlocksRender", &DynamicBlock::CreateDynamicBlocksRender);
    cls.method("SetDynamicBlocksRenderData", &DynamicBlock::SetDynamicBlocksRenderData);
    cls.method("SetDynamicBlocks", &DynamicBlock::SetDynamicBlocks);
    cls.method("RePain", &DynamicBlock::RePain);
}

}  // namespace qelt
