/*
 * Tests the two editing grids, Block and DynamicBlock, which keep one code per cell and show it
 * through the uv of a quad. Cells run row by row, so cell (x, z) has the number x + z * width.
 * Building creates chunk objects with a mesh each, and painting then changes codes and uv in
 * place. The last test goes the other way and finds a painted cell from a script by casting a ray.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "src/roguelike/Block.h"
#include "src/roguelike/DynamicBlock.h"
#include "tests/src/roguelike/MapFixture.h"

namespace qelt::test {
namespace {

using BlockTest = MapFixture;

Mesh& chunkMesh(const std::vector<Ref<GameObject>>& chunks, std::size_t k) {
    // The mesh belongs to its chunk, so the reference must be fetched again after a rebuild.
    return *chunks.at(k)->getComponent<MeshFilter>()->sharedMesh();
}

void expectCell(const Mesh& mesh, std::size_t cell, std::initializer_list<Vector2> expected) {
    // Four uv entries belong to a cell, so cell 32 starts at 128. The number counts drawn cells
    // within this mesh: it equals the grid's cell number in the first chunk, as long as no cell
    // before it was left without uv.
    std::size_t i = cell * 4;
    for (const Vector2& want : expected) {
        ASSERT_LT(i, mesh.uv().size());
        EXPECT_NEAR(mesh.uv()[i].x, want.x, 1e-6) << "uv " << i;
        EXPECT_NEAR(mesh.uv()[i].y, want.y, 1e-6) << "uv " << i;
        ++i;
    }
}

Block* newBlock() {
    return GameObject::create("grid")->addComponent<Block>();
}

TEST_F(BlockTest, DefaultGridIsOneChunkOfNineHundredQuadsWithACollider) {
    Block* block = newBlock();
    ASSERT_NE(block->getComponent<MeshRenderer>(), nullptr) << "the grid brings its own renderer";
    // 900 codes fill the default grid of 30 by 30 cells, and four vertices per cell make the 3600
    // below.
    block->CreateBlocksRender(std::vector<std::int32_t>(900, 0));
    ASSERT_EQ(block->_goBlockList.size(), 1u);
    GameObject* chunk = block->_goBlockList[0].get();
    EXPECT_EQ(chunk->name(), "block_0");
    EXPECT_EQ(chunk->layer(), 2);
    EXPECT_EQ(chunk->parent(), block->gameObject());
    EXPECT_FLOAT_EQ(chunk->transform()->localPosition().z, 0.0f);
    const Mesh& mesh = chunkMesh(block->_goBlockList, 0);
    EXPECT_EQ(mesh.name(), "blocks");
    EXPECT_EQ(mesh.vertices().size(), 3600u);
    EXPECT_EQ(mesh.uv().size(), 3600u);
    EXPECT_FLOAT_EQ(block->PixelWidth, 15.0f);
    EXPECT_FLOAT_EQ(block->PixelHeight, 15.0f);
    expectCell(mesh, 0, {{0, 0.75f}, {0.25f, 0.75f}, {0, 1}, {0.25f, 1}});
}

TEST_F(BlockTest, WideGridsSplitIntoChunksOfAtMostTenThousandCells) {
    Block* block = newBlock();
    block->_width = 200;
    block->_height = 120;
    // A chunk holds whole rows: 10000 / 200 gives 50, so 120 rows need three chunks of 50, 50 and
    // 20.
    block->CreateBlocksRender(std::vector<std::int32_t>(200 * 120, 2));
    EXPECT_EQ(block->blockHeight, 50);
    EXPECT_EQ(block->numBlocks, 3);
    ASSERT_EQ(block->_goBlockList.size(), 3u);
    EXPECT_EQ(block->_goBlockList[2]->name(), "block_2");
    // A chunk is moved by the rows before it: the third starts at row 100, which is z 50 at 0.5
    // per cell.
    EXPECT_FLOAT_EQ(block->_goBlockList[2]->transform()->localPosition().z, 50.0f);
    EXPECT_EQ(chunkMesh(block->_goBlockList, 2).vertices().size(), 20u * 200 * 4);
    // Rebuilding replaces the chunks rather than adding to them.
    block->_width = block->_height = 10;
    block->CreateBlocksRender(std::vector<std::int32_t>(100, 0));
    // The frame gives the removal of the old chunks time to take effect before the children are
    // counted.
    frame();
    EXPECT_EQ(block->gameObject()->childCount(), 1u);
}

TEST_F(BlockTest, ShortCodeListsAndUndrawableCodes) {
    Block* block = newBlock();
    // A list shorter than the grid draws just the cells it has: three codes give 12 vertices. Code
    // 7 still gets its quad but no uv, which leaves 8 entries for the other two.
    block->CreateBlocksRender({0, 7, 1});
    const Mesh& mesh = chunkMesh(block->_goBlockList, 0);
    EXPECT_EQ(mesh.vertices().size(), 12u);
    EXPECT_EQ(mesh.uv().size(), 8u) << "code 7 has no drawing";
    EXPECT_TRUE(logged(LogType::Error, "异常碰撞区域类型：7"));
}

TEST_F(BlockTest, PaintingWritesTilesAndGrassAndStoresEveryCode) {
    Block* block = newBlock();
    block->CreateBlocksRender(std::vector<std::int32_t>(900, 0));
    // The brush starts at round((SCALE / 2 + world) / SCALE): world point (0.8, 0.3) is cell (2, 1).
    block->SetBlocks(0.8f, 0.3f, 13);
    const Mesh& mesh = chunkMesh(block->_goBlockList, 0);
    // Cell (2, 1) is number 1 * 30 + 2 = 32.
    expectCell(mesh, 32, {{0.3f, 0.3f}, {0.25f, 0.0f}, {0.3f, 0.3f}, {0.25f, 1.0f}});
    EXPECT_EQ(block->BlockCodeList()[32], 13);
    block->SetBlocks(0.8f, 0.3f, 3);
    // A painted tile lists its corners column by column, (0.25, 0.5) and then (0.25, 0.75), while
    // the freshly built mesh in the first test goes row by row. Expected values have to follow the
    // order of the path under test.
    expectCell(mesh, 32, {{0.25f, 0.5f}, {0.25f, 0.75f}, {0.5f, 0.5f}, {0.5f, 0.75f}});

    clearLogs();
    // Painting has no tile for code 5: the code is stored and an error is logged, but the quad
    // keeps the uv of code 3.
    block->SetBlocks(0.8f, 0.3f, 5);
    EXPECT_TRUE(logged(LogType::Error, "异常碰撞区域类型：corner"));
    EXPECT_EQ(block->BlockCodeList()[32], 5);
    expectCell(mesh, 32, {{0.25f, 0.5f}, {0.25f, 0.75f}, {0.5f, 0.5f}, {0.5f, 0.75f}});
}

TEST_F(BlockTest, BrushCellsOutsideTheGridAreSkipped) {
    Block* block = newBlock();
    block->CreateBlocksRender(std::vector<std::int32_t>(900, 0));
    // The start cell is the low corner of the 3 by 3 square and not its middle, so the brush
    // reaches two cells further in x and z.
    block->_brushSize = 3;
    struct Case {
        float x, y;
        std::vector<int> painted;
    } cases[] = {
        {-0.8f, -0.8f, {0, 1, 30, 31}},                 // from cell (-1, -1): the corner's 2 × 2
        {14.0f, 0.0f, {28, 29, 58, 59, 88, 89}},        // from column 28: never wraps into the next row
        {0.0f, 14.0f, {840, 841, 842, 870, 871, 872}},  // from row 28: rows 28 and 29 only
        {-20.0f, -20.0f, {}},                           // far outside: nothing, and no chunk lookup below 0
        {100.0f, 100.0f, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.y));
        // Building anew with zeros wipes the paint of the case before, which would otherwise be
        // counted again.
        block->CreateBlocksRender(std::vector<std::int32_t>(900, 0));
        block->SetBlocks(c.x, c.y, 2);
        std::vector<int> painted;
        for (int i = 0; i < 900; ++i)
            if (block->BlockCodeList()[std::size_t(i)] == 2) painted.push_back(i);
        EXPECT_EQ(painted, c.painted);
    }
}

TEST_F(BlockTest, ScaleChangesResizeTheInstanceOnly) {
    Block* block = newBlock();
    // The cell count follows the scale: 30 at 0.5 and 15 at 0.25. The static _scale is the
    // reciprocal, 1 / 0.25 = 4, and world values are multiplied by it, so 0.625 becomes 2.5.
    block->ChangeScaleInfo(0.5f);
    EXPECT_EQ(block->_width, 30);
    block->ChangeScaleInfo(0.25f);
    EXPECT_EQ(block->_width, 15);
    EXPECT_EQ(block->_height, 15);
    EXPECT_FLOAT_EQ(Block::_scale, 4.0f);
    EXPECT_EQ(Block::ChangeWorldValue2LogicValue(0.625f), 2) << "2.5 rounds to even";
    // Cell (1, 0) is centred on x 0.25 and reaches half a cell, 0.125, to each side. Its low x
    // edge and its high z edge therefore both lie at 0.125, and the third argument is the height.
    const auto outline = Block::GetVector3Positions(1, 0, 3);
    EXPECT_FLOAT_EQ(outline[0].x, 0.125f);
    EXPECT_FLOAT_EQ(outline[2].z, 0.125f);
    EXPECT_FLOAT_EQ(outline[1].y, 3.0f);
    EXPECT_FLOAT_EQ(DynamicBlock::SCALE, 0.5f) << "the dynamic grid keeps its own scale";
}

TEST_F(BlockTest, DynamicGridPaintsObjectCodesInTheRowOfTheirKind) {
    auto* grid = GameObject::create("dynamic")->addComponent<DynamicBlock>();
    grid->CreateDynamicBlocksRender(std::vector<std::int32_t>(900, 0));
    ASSERT_EQ(grid->_goDynamicBlockList.size(), 1u);
    EXPECT_EQ(grid->_goDynamicBlockList[0]->name(), "DynamicBlock_0");
    const Mesh& mesh = chunkMesh(grid->_goDynamicBlockList, 0);
    EXPECT_EQ(mesh.name(), "DynamicBlocks");

    // Kind and code choose the tile together. The kind gives the row, v from 0.5 for Npc and from
    // 0 for 怪物; the code gives the column, u from 0.25 for 105 and from 0.5 for 102.
    grid->Type = ObjType::Npc;
    grid->SetDynamicBlocks(0.0f, 0.0f, 105);
    expectCell(mesh, 0, {{0.25f, 0.5f}, {0.5f, 0.5f}, {0.25f, 0.75f}, {0.5f, 0.75f}});
    EXPECT_EQ(grid->DynamicObjTypeDict().at(0), ObjType::Npc);
    grid->Type = ObjType::怪物;
    // World x 0.4 gives (0.25 + 0.4) / 0.5 = 1.3, which rounds to cell 1.
    grid->SetDynamicBlocks(0.4f, 0.0f, 102);
    expectCell(mesh, 1, {{0.5f, 0.0f}, {0.75f, 0.0f}, {0.5f, 0.25f}, {0.75f, 0.25f}});

    grid->Type = ObjType::出生点;
    // Object codes have no row for this kind. The code is stored all the same, but the kind
    // recorded for cell 0 is removed, so the rebuild below can't draw that cell.
    grid->SetDynamicBlocks(0.0f, 0.0f, 105);
    EXPECT_TRUE(logged(LogType::Error, "异常物体类型"));
    EXPECT_EQ(grid->DynamicObjTypeDict().count(0), 0u);
    EXPECT_EQ(grid->DynamicBlockCodeList()[0], 105);
    // Code 1 is drawn although the kind is still 出生点, so plain codes don't depend on the kind.
    grid->SetDynamicBlocks(0.0f, 0.4f, 1);
    expectCell(mesh, 30, {{0.25f, 0.75f}, {0.25f, 1}, {0.5f, 0.75f}, {0.5f, 1}});

    // A rebuild draws object codes from the kinds recorded per cell; the cell whose kind was
    // removed is undrawable.
    clearLogs();
    // This is a copy, so the rebuild doesn't read from the very list it replaces.
    const auto codes = grid->DynamicBlockCodeList();
    grid->CreateDynamicBlocksRender(codes);
    const Mesh& rebuilt = chunkMesh(grid->_goDynamicBlockList, 0);
    EXPECT_EQ(rebuilt.uv().size(), 899u * 4);
    EXPECT_TRUE(logged(LogType::Error, "异常碰撞区域类型：105"));
    // Cell 0 adds no uv, so the entries after it move forward by one cell: the tile of cell 1 now
    // stands first.
    expectCell(rebuilt, 0, {{0.5f, 0.0f}, {0.75f, 0.0f}, {0.5f, 0.25f}, {0.75f, 0.25f}});
    EXPECT_TRUE(DynamicBlock::IsDynamicObjType(16) && DynamicBlock::IsDynamicObjType(3));
    EXPECT_FALSE(DynamicBlock::IsDynamicObjType(6));
    // An empty list empties the grid.
    grid->CreateDynamicBlocksRender({});
    EXPECT_TRUE(grid->DynamicBlockCodeList().empty());
}

TEST_F(BlockTest, ScriptsPickAPaintedCellByRayThroughTheChunkColliders) {
    // The painted cell is (6, 4): (0.25 + 3.0) / 0.5 = 6.5 and (0.25 + 2.0) / 0.5 = 4.5 both round
    // to the even number. Its index is 6 + 4 * 30 = 126.
    run(R"(
        local go = GameObject('grid')
        local block = go:AddComponent('Block')
        local codes = {}
        for i = 1, 900 do codes[i] = 0 end
        block:CreateBlocksRender(codes)
        block:SetBlocks(3.0, 2.0, 1)
        _G.block = block
    )");
    frame();
    // Mask 4 is bit 2, the chunks' layer. The first ray uses every other layer and must miss. The
    // second hits at (3.1, 2.1), which is 6.2 and 4.2 in cells and so leads back to (6, 4).
    run(R"(
        local hit = RaycastHit()
        local mask = 4  -- the chunks sit on layer 2, which plain picks ignore
        assert(not Physics.Raycast(Vector3(3.1, 10, 2.1), Vector3(0, -1, 0), hit, 100, -1 & ~mask))
        assert(Physics.Raycast(Vector3(3.1, 10, 2.1), Vector3(0, -1, 0), hit, 100, mask), 'the chunk is hit')
        assert(hit.gameObject.name == 'block_0')
        local x = Block.ChangeWorldValue2LogicValue(hit.point.x)
        local z = Block.ChangeWorldValue2LogicValue(hit.point.z)
        assert(x == 6 and z == 4, x .. ',' .. z)
        assert(block.BlockCodeList[x + z * block._width] == 1, 'the picked cell holds the painted code')
    )");
}

}  // namespace
}  // namespace qelt::test
