/*
 * Keeps the grid's codes and dimensions and leaves the mesh work to BlockMesh, passing it
 * callbacks that turn a cell's code into texture coordinates. CreateBlocksRender stores the codes
 * and works out the chunk layout; SetBlocks relies on those results, so it has to come later.
 * SCALE is the size of a cell and _scale its reciprocal; both are static and so shared by all
 * Blocks, while the dimensions belong to each instance.
 */
#include "src/roguelike/Block.h"

#include "engine/core/GameObject.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Mathf.h"
#include "engine/render/MeshRenderer.h"
#include "src/roguelike/BlockMesh.h"
#include "src/roguelike/BlockType.h"

namespace qelt {

namespace {

// The cell is not range-checked here. Callers stay below the cell count they were given, which is
// the size of this list.
std::optional<BlockMesh::CellUV> pictureOf(const std::vector<std::int32_t>& codes, std::int32_t cell) {
    const std::int32_t code = codes[static_cast<std::size_t>(cell)];
    auto uv = BlockMesh::CollisionTile(code);
    if (!uv) BlockMesh::ReportBadCode(enumInfo<BlockType>(), code);
    return uv;
}

}  // namespace

void Block::awake() {
    // BuildChunks copies the shared materials of this renderer to the chunks, so the object needs
    // one before the grid is built.
    if (!getComponent<MeshRenderer>()) gameObject()->addComponent<MeshRenderer>();
}

Vector3 Block::GetVector3Pos(std::int32_t x, std::int32_t z) {
    // With SCALE 0.5, cell (3, 4) lies at (1.5, 0, 2).
    return {SCALE * static_cast<float>(x), 0.0f, SCALE * static_cast<float>(z)};
}

std::int32_t Block::ChangeWorldValue2LogicValue(float value) {
    // With _scale 2, 1.3 becomes 2.6 and gives cell 3, while 1.25 becomes 2.5 and gives the even
    // 2.
    return BlockMesh::RoundHalfEven(_scale * value);
}

// Returns the corners in order around a square centred on the cell. With _scale 2 and x = 2, the
// edge e is 0.5 and the corners run from 0.75 to 1.25 in x. The height is used as it is, without
// scaling.
std::array<Vector3, 4> Block::GetVector3Positions(std::int32_t x, std::int32_t z, std::int32_t height) {
    const float e = 1.0f / _scale;
    const float bx = static_cast<float>(x) / _scale - e / 2.0f;
    const float bz = static_cast<float>(z) / _scale - e / 2.0f;
    const float h = static_cast<float>(height);
    return {Vector3(bx, h, bz), Vector3(bx + e, h, bz), Vector3(bx + e, h, bz + e), Vector3(bx, h, bz + e)};
}

void Block::ChangeScaleInfo(float scale) {
    // An unchanged scale returns early and leaves _width and _height alone. Any other value must
    // be non-zero, as its reciprocal is taken below.
    if (Mathf::approximately(scale, SCALE)) return;
    SCALE = scale;
    _scale = 1.0f / scale;
    const float cells = SCALE * 30.0f;
    // A scale of 0.5 gives 30 cells a side, and a scale of 1 gives 60.
    _width = _height = BlockMesh::RoundHalfEven(2.0 * static_cast<double>(cells));
}

void Block::CreateBlocksRender(std::vector<std::int32_t> codes) {
    // The list must be in place first: the layout takes its size, and the picture callback reads
    // from it.
    _blockCodeList = std::move(codes);
    // Whole rows that fit in one chunk. A width above kChunkCells gives 0, and then no chunks are
    // built.
    blockHeight = _width > 0 ? BlockMesh::kChunkCells / _width : 0;
    // Rounds up so that a partial last chunk is counted: 30 rows at 8 per chunk give 37 / 8 = 4.
    numBlocks = blockHeight > 0 ? (_height + blockHeight - 1) / blockHeight : 0;
    PixelWidth = SCALE * static_cast<float>(_width);
    PixelHeight = SCALE * static_cast<float>(_height);
    const BlockMesh::Layout layout{_width,    _height, blockHeight,
                                   numBlocks, SCALE,   static_cast<std::int32_t>(_blockCodeList.size())};
    _goBlockList = BlockMesh::BuildChunks(*this, layout, "block_", "blocks", [this](std::int32_t cell) {
        return pictureOf(_blockCodeList, cell);
    });
}

void Block::SetBlocksRenderData(std::int32_t width, std::int32_t rows, std::vector<Vector2>& uv,
                                std::vector<Vector3>& vertices, std::vector<std::int32_t>& triangles,
                                std::int32_t k) {
    BlockMesh::SetRenderData(width, rows, uv, vertices, triangles, k,
                             static_cast<std::int32_t>(_blockCodeList.size()), SCALE,
                             [this](std::int32_t cell) { return pictureOf(_blockCodeList, cell); });
}

void Block::SetBlocks(float xBegin, float yBegin, std::int32_t code) {
    // This must describe the same grid the chunks were built from, or cells would be looked up in
    // the wrong chunk.
    const BlockMesh::Layout layout{_width,    _height, blockHeight,
                                   numBlocks, SCALE,   static_cast<std::int32_t>(_blockCodeList.size())};
    const auto tile = BlockMesh::CollisionTile(code);
    // The callback's cell number is grid-wide, row * _width + column, and so indexes
    // _blockCodeList directly.
    BlockMesh::Paint(_goBlockList, layout, xBegin, yBegin, _brushSize,
                     [&](std::int32_t cell, BlockMesh::CellUV& uv) {
                         if (tile)
                             uv = *tile;
                         else
                             BlockMesh::ReportBadCode(enumInfo<BlockType>(), code);
                         if (cell >= 0 && static_cast<std::size_t>(cell) < _blockCodeList.size())
                             _blockCodeList[static_cast<std::size_t>(cell)] = code;
                     });
}

void Block::RePain() {
    BlockMesh::RePaint(*gameObject());
}

QELT_REFLECT(Block) {
    cls.base<Behaviour>();
    cls.component();
    // Each is registered as a plain field, so a script that writes one must also write its
    // reciprocal to the other, as ChangeScaleInfo does.
    cls.staticField("_scale", &Block::_scale);
    cls.staticField("SCALE", &Block::SCALE);
    cls.field("_width", &Block::_width);
    cls.field("_height", &Block::_height);
    cls.field("PixelWidth", &Block::PixelWidth);
    cls.field("PixelHeight", &Block::PixelHeight);
    cls.field("blockHeight", &Block::blockHeight);
    cls.field("_brushSize", &Block::_brushSize);
    cls.field("_alpha", &Block::_alpha);
    cls.field("_blockCodeList", &Block::_blockCodeList);
    cls.field("_goBlockList", &Block::_goBlockList);
    cls.field("numBlocks", &Block::numBlocks);
    cls.property("BlockCodeList", &Block::BlockCodeList);
    cls.staticMethod("GetSCALE", &Block::GetSCALE);
    cls.staticMethod("GetVector3Pos", &Block::GetVector3Pos);
    cls.staticMethod("ChangeWorldValue2LogicValue", &Block::ChangeWorldValue2LogicValue);
    cls.staticMethod("GetVector3Positions", &Block::GetVector3Positions);
    cls.method("ChangeScaleInfo", &Block::ChangeScaleInfo);
    cls.method("CreateBlocksRender", &Block::CreateBlocksRender);
    cls.method("SetBlocksRenderData", &Block::SetBlocksRenderData);
    cls.method("SetBlocks", &Block::SetBlocks);
    cls.method("RePain", &Block::RePain);
}

}  // namespace qelt
