/*
 * Runs Lua coroutines that load templates from a bundle file and instantiate them, then reads the
 * results back through Lua globals. SetUp writes the bundle, publishes its path and a parent
 * object to the scripts and defines step(). Each test leaves its coroutine in the global co, and
 * resumeUntilDone() alternates one resume with one engine frame, so every yield in a script lasts
 * a frame.
 */
#include <gtest/gtest.h>

#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/io/AssetBundleWriter.h"
#include "lua/LuaEnv.h"
#include "tests/engine/io/TestFiles.h"
#include "tests/support/TestEngine.h"

namespace qelt {
namespace {

// Scripts take templates out of a bundle and instantiate them, as the game's interface code does,
// from inside coroutines that wait frames between the steps.
class TemplateScriptTest : public ::testing::Test, public testing::TestEngine {
protected:
    void SetUp() override {
        AssetBundleWriter writer;
        writer.addTemplate("Card", R"({"transform": {"localPosition": [1, 2, 3]},
                                        "children": [{"name": "Label"}]})");
        // This is valid JSON but not an object, so the template can be loaded and the failure
        // appears only when it is instantiated.
        writer.addTemplate("Broken", R"(["not", "an", "object"])");
        ASSERT_TRUE(writer.writeToFile(folder / "cards.ab"));
        lua->set("bundlePath", (folder / "cards.ab").string());
        parent = GameObject::create("Panel");
        // The offset of 10 on x makes local and world positions differ, which the placement checks
        // rely on.
        parent->transform()->setLocalPosition(Vector3(10, 0, 0));
        lua->set("panel", parent);
        // Resumes the coroutine a test's script leaves in `co`; true once it has ended.
        lua->doString(R"(
            function step()
                local ok, err = coroutine.resume(co)
                assert(ok, err)
                return coroutine.status(co) == "dead"
            end
        )");
    }
    // The Lua state goes first, because its globals still refer to engine objects such as the
    // panel and the instances.
    void TearDown() override {
        lua.reset();
        stopEngine();
    }
    // Resumes the script's coroutine until it ends; false when it is still waiting.
    bool resumeUntilDone(int times) {
        // A script with two yields needs three resumes. The loop returns as soon as the coroutine
        // is dead, since resuming it once more would be an error and trip the assert in step().
        for (int i = 0; i < times; ++i) {
            if (lua->evaluate<bool>("return step()")) return true;
            engine->frameLoop().step();
        }
        return false;
    }

    test::TempFolder folder;
    // Members are built after the base classes, so the TestEngine part of the fixture already
    // exists when the Lua state is made.
    std::unique_ptr<lua::LuaEnv> lua = std::make_unique<lua::LuaEnv>();
    GameObject* parent = nullptr;
};

TEST_F(TemplateScriptTest, ScriptsInstantiateRootsAndChildrenFromACoroutine) {
    // The results are assigned without "local", which makes them globals that the C++ side can
    // fetch after the coroutine has ended.
    lua->doString(R"(
        co = coroutine.create(function()
            local bundle = AssetBundle.LoadFromFile(bundlePath)
            local card = bundle:LoadAsset("Card")
            coroutine.yield()
            underTransform = card:Instantiate(panel.transform)
            coroutine.yield()
            underObject = card:Instantiate(panel)
            root = card:Instantiate()
            keptWorld = card:Instantiate(panel.transform, true)
            label = underTransform.transform:Find("Label")
        end)
    )");
    ASSERT_TRUE(resumeUntilDone(4));
    auto* underTransform = lua->get<GameObject*>("underTransform").value_or(nullptr);
    auto* underObject = lua->get<GameObject*>("underObject").value_or(nullptr);
    auto* root = lua->get<GameObject*>("root").value_or(nullptr);
    auto* keptWorld = lua->get<GameObject*>("keptWorld").value_or(nullptr);
    ASSERT_NE(underTransform, nullptr);
    ASSERT_NE(underObject, nullptr);
    ASSERT_NE(root, nullptr);
    ASSERT_NE(keptWorld, nullptr);
    EXPECT_NE(underTransform, underObject);
    EXPECT_EQ(underTransform->name(), "Card");
    // Under a parent the template keeps its local placement, unless asked to keep the world one.
    EXPECT_EQ(underTransform->transform()->parent(), parent->transform());
    EXPECT_EQ(underObject->transform()->parent(), parent->transform());
    // The panel stands at (10, 0, 0) and the card's local position is (1, 2, 3), which gives (11,
    // 2, 3) in the world.
    EXPECT_EQ(underTransform->transform()->position(), Vector3(11, 2, 3));
    EXPECT_EQ(root->transform()->parent(), nullptr);
    EXPECT_EQ(root->transform()->position(), Vector3(1, 2, 3));
    EXPECT_EQ(keptWorld->transform()->parent(), parent->transform());
    // With the world position kept at (1, 2, 3) under a parent at x 10, the local x becomes 1 - 10
    // = -9.
    EXPECT_EQ(keptWorld->transform()->localPosition(), Vector3(-9, 2, 3));
    EXPECT_NE(lua->get<Transform*>("label").value_or(nullptr), nullptr);
}

TEST_F(TemplateScriptTest, AFailedInstanceIsNilWithTheReason) {
    // A failed Instantiate has to return nil and not raise, because an error inside the coroutine
    // would trip the assert in step() and the reason would not be stored.
    lua->doString(R"(
        co = coroutine.create(function()
            local broken = AssetBundle.LoadFromFile(bundlePath):LoadAsset("Broken")
            coroutine.yield()
            made = broken:Instantiate(panel)
            reason = broken.lastError
        end)
    )");
    ASSERT_TRUE(resumeUntilDone(3));
    EXPECT_TRUE(lua->evaluate<bool>("return made == nil"));
    EXPECT_NE(lua->get<std::string>("reason").value_or(""), "");
    // The instance was asked for under the panel, so a half-built object would show up as its
    // child.
    EXPECT_EQ(parent->transform()->childCount(), 0);
}

}  // namespace
}  // namespace qelt
