/*
 * Exercises the LuaCallHostUtil helpers for matrices, noise volumes, strings, arrays, object
 * hierarchies and component lookup. Some cases call the C++ functions directly, others go through
 * Lua to cover argument conversion, returned objects and raised errors as well. Each case builds
 * its own objects through the fixture, and logged errors are read back with errorLines(). Removal
 * of children takes effect only with the next frame, so that case steps one before it counts.
 */
#include <memory>

#include "engine/assets/TextAsset.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "engine/render/Texture3D.h"
#include "engine/ui/ToggleGroup.h"
#include "lua/LuaFunction.h"
#include "src/scriptlib/LuaCallHostUtil.h"
#include "tests/src/scriptlib/ScriptUtilFixture.h"

namespace qelt::test {
namespace {

using HostUtilTest = ScriptUtilFixture;

TEST_F(HostUtilTest, ReflectionAndObliqueMatrices) {
    // Matrix fields such as m01 count rows and columns from 0 while the Lua table counts from 1,
    // hence want[r + 1][c + 1]. A reflection moves a point by twice its signed distance to the
    // plane: for y = 2 and a point at y = 5 that is 5 - 2 * (5 - 2) = -1. CalculateObliqueMatrix
    // changes proj in place. The tested point has z = 2, so it satisfies -z + 2 = 0 and lies on
    // the clip plane.
    run(R"(
        local U = LuaCallHostUtil
        local m = U.CalculateReflectionMatrix(Vector4(0, 1, 0, 0))
        local want = {{1,0,0,0},{0,-1,0,0},{0,0,1,0},{0,0,0,1}}
        for r = 0, 3 do for c = 0, 3 do
            assert(m['m' .. r .. c] == want[r + 1][c + 1], 'm' .. r .. c)
        end end
        -- the plane y = 2 (0, 1, 0, -2) mirrors (1, 5, 3) to (1, -1, 3)
        local p = U.CalculateReflectionMatrix(Vector4(0, 1, 0, -2)):MultiplyPoint(Vector3(1, 5, 3))
        assert(math.abs(p.y + 1) < 1e-5 and p.x == 1 and p.z == 3)
        assert(U.sgn(-3) == -1 and U.sgn(0) == 0 and U.sgn(0.5) == 1)
        -- the oblique near plane passes through the clip plane: a point on it lands on z = -w
        local proj = Matrix4x4.Perspective(60, 1, 0.3, 1000)
        U.CalculateObliqueMatrix(proj, Vector4(0, 0, -1, 2))  -- camera-space plane z = 2 (facing -z)
        local c = proj * Vector4(0.3, 0.2, 2, 1)
        assert(math.abs(c.z + c.w) < 1e-4, c.z .. ' ' .. c.w)
    )");
}

TEST_F(HostUtilTest, NoiseVolumeNeedsExactlySizeCubedBytes) {
    // 32 * 32 * 32 is 32768, so the first asset fits exactly and the second is a single byte
    // short.
    auto exact = std::make_shared<TextAsset>("noise", Bytes(32768, 0x80));
    auto shorter = std::make_shared<TextAsset>("noise", Bytes(32767, 0x80));
    auto texture = LuaCallHostUtil::NoiseFileToBytes(exact, 32);
    ASSERT_TRUE(texture);
    EXPECT_EQ(texture->width(), 32);
    EXPECT_EQ(texture->depth(), 32);
    EXPECT_EQ(texture->format(), Texture3D::Format::Alpha8);
    EXPECT_EQ(texture->pixels().size(), 32768u);
    EXPECT_FALSE(LuaCallHostUtil::NoiseFileToBytes(shorter, 32));
    EXPECT_FALSE(LuaCallHostUtil::NoiseFileToBytes(nullptr, 32));
    // The log is copied here, before the oversized request further down, so the count of two
    // covers just the short file and the missing one, in that order.
    const auto errors = errorLines();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_EQ(errors[0], "Noise 3D Data file has not the proper size 32x32x32");
    EXPECT_EQ(errors[1], "Fail to open Noise 3D Data");
    // A size whose cube overflows 32 bits is refused, not wrapped around.
    EXPECT_FALSE(LuaCallHostUtil::NoiseFileToBytes(exact, 2048 * 16));
}

TEST_F(HostUtilTest, StringsAndArrays) {
    // Comparison goes by characters, not by numeric value: '1.10' sorts before '1.9' because '1'
    // comes before '9'. Upper case may lengthen a string, as ß becomes SS. The encoding named
    // 'unicode' gives two bytes for 'A', low byte first. Host arrays count from 0 while # gives
    // the full length, so ints[4] is the last of five. Unknown encodings and element types raise
    // errors, but an array of length 0 is valid.
    run(R"(
        local U = LuaCallHostUtil
        assert(U.StringCompare('1.10', '1.9') < 0 and U.StringCompare('b', 'a') > 0 and U.StringCompare('x', 'x') == 0)
        assert(U.StringToUpper('straße') == 'STRASSE' and U.StringToLower('ÀB') == 'àb')
        assert(U.ConvertStringToBytes('Aé', 'utf-8') == 'A\xC3\xA9')
        assert(U.ConvertStringToBytes('A', 'unicode') == 'A\0')
        assert(U.ConvertStringToBytes('中', 'gb2312') == '\xD6\xD0')
        assert(not pcall(U.ConvertStringToBytes, 'x', 'no-such-encoding'))
        local v = U.GetVector3Array(3)
        assert(#v == 3 and v[2].x == 0)
        assert(#U.GetPlaneArray(6) == 6 and #U.GetMatrixArray(2) == 2)
        local ints = U.GetCsArray(5, 'int')
        assert(#ints == 5 and ints[4] == 0)
        assert(#U.GetCsArray(0, 'Vector3') == 0 and not pcall(U.GetCsArray, 1, 'Nope'))
        v[1] = Vector3(1, 2, 3)
        assert(U.GetValue(v, 1).y == 2)
        assert(U.IsNil(nil) and not U.IsNil(GameObject('x')))
    )");
}

TEST_F(HostUtilTest, HierarchyBuildingAndLayers) {
    GameObject* parent = GameObject::createWithRectTransform("Parent");
    parent->setLayer(5);
    GameObject* prefab = GameObject::createWithRectTransform("Item");
    // The leaf starts on layer 3, neither the default nor the parent's 5, so the checks can tell a
    // recursive change on the copy from a change to the template.
    GameObject::create("Leaf", prefab->transform())->setLayer(3);
    // A position other than zero makes it visible that the new child is moved to its parent's
    // origin.
    prefab->transform()->setLocalPosition({4.0f, 4.0f, 4.0f});
    env->doString(
        "function Build(parent, prefab)\n"
        "  local c = LuaCallHostUtil.AddChild(parent, prefab, true, true)\n"
        "  return c\n"
        "end");
    auto* child = env->function("Build").call<GameObject*>(parent, prefab);
    ASSERT_NE(child, nullptr);
    EXPECT_NE(child, prefab);
    EXPECT_EQ(child->parent(), parent);
    EXPECT_EQ(child->layer(), 5);
    EXPECT_EQ(child->childAt(0)->layer(), 5) << "the layer change is recursive";
    EXPECT_EQ(child->childAt(0)->name(), "Leaf");
    EXPECT_EQ(child->transform()->localPosition(), Vector3::zero);
    // The copy must keep the template's kind of transform. The cast gives null for a plain
    // Transform, and the assert then stops before the anchors are read.
    auto* rect = dynamic_cast<RectTransform*>(child->transform());
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->anchorMax(), Vector2(1.0f, 1.0f));
    EXPECT_EQ(prefab->childAt(0)->layer(), 3) << "the template is left alone";

    // An empty parent leaves the child untouched; the transform form adopts the layer anyway.
    GameObject* loose = GameObject::create("Loose");
    loose->transform()->setLocalPosition({1.0f, 2.0f, 3.0f});
    LuaCallHostUtil::SetParentAndAlign(loose, nullptr, false, true);
    EXPECT_EQ(loose->transform()->localPosition(), Vector3(1.0f, 2.0f, 3.0f));
    // This overload takes the Transform and has no fourth argument, yet the object still ends on
    // the parent's layer 5.
    LuaCallHostUtil::SetParentAndAlign(loose->transform(), parent, false);
    EXPECT_EQ(loose->layer(), 5);
    EXPECT_EQ(loose->parent(), parent);

    // Three children of a fresh parent all go, although destruction happens at the end of the frame.
    GameObject* box = GameObject::create("Box");
    // Three children are used because a loop that removes while it counts could pass with one
    // child and still leave some of three behind.
    for (int i = 0; i < 3; ++i) GameObject::create("c", box->transform());
    env->doString("function Clear(b) LuaCallHostUtil.RemoveChild(b) end");
    env->function("Clear").call<void>(box);
    // The count is read only after this frame, since the children stay attached until their
    // deferred destruction.
    frame();
    EXPECT_EQ(box->childCount(), 0u);
}

TEST_F(HostUtilTest, ComponentsAndPaths) {
    GameObject* root = GameObject::create("Root");
    GameObject* a = GameObject::create("A", root->transform());
    GameObject* b = GameObject::create("B", a->transform());
    // The group sits on an inactive object two levels below the root, so a search that visits
    // active objects only would miss it.
    b->setActive(false);
    b->addComponent<ToggleGroup>();
    // FindChildSceneObject and FindChildComponent answer a missing path with nil, whereas FGO
    // raises an error, so scripts must pick the form that suits them. FindChildComponent looks
    // below the object it finds: the path 'A' yields the group on B. rawequal checks for the very
    // same Lua object, which shows that the second AddMissingComponent returned the first group.
    // With both toggles in one group, switching t2 on must leave t1 off.
    env->doString(R"(
        function Check(root)
            local U = LuaCallHostUtil
            local t = root.transform
            assert(U.FindChildSceneObject(t, 'A/B').name == 'B')
            assert(U.FindChildSceneObject(t, 'A/Z') == nil)
            assert(U.FindChildComponent(t, 'A', 'ToggleGroup') ~= nil, 'found among inactive descendants')
            assert(U.FindChildComponent(t, 'Q', 'ToggleGroup') == nil)
            assert(U.FComp(t, 'A/B', 'ToggleGroup') ~= nil and U.FGO(t, 'A').name == 'A')
            local ok, err = pcall(U.FGO, t, 'nowhere')
            assert(not ok and err:find('null reference'), err)
            local g = U.AddMissingComponent(root, 'ToggleGroup')
            assert(rawequal(g, U.AddMissingComponent(root, 'ToggleGroup')), 'added once')
            local t1 = root:AddComponent('Toggle')
            local t2 = U.FGO(t, 'A'):AddComponent('Toggle')
            t1.group = g
            t2.group = g
            t2.isOn = true
            assert(rawequal(U.GetCurrToggle(g), t2) and not t1.isOn)
        end
    )");
    env->function("Check").call<void>(root);
}

}  // namespace
}  // namespace qelt::test
