/*
 * Lets a Lua table add vertices to an image through the Underline component, and checks that this
 * stops when the component is disabled or the application is quitting. The mesh size shows whether
 * the script took part in a rebuild.
 */
#include <gtest/gtest.h>

#include "engine/core/GameObject.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "lua/LuaEnv.h"
#include "src/luahost/CommonVar.h"
#include "src/ui/Underline.h"
#include "tests/src/luahost/HostFixture.h"

namespace qelt::test {
namespace {

using UnderlineTest = HostFixture;

TEST_F(UnderlineTest, TheScriptDrawsIntoTheVerticesAtEveryRebuild) {
    startHost("return true");
    env().doString(R"(
        calls = 0
        UnderlineMgr = {ModifyMesh = function(self, vh)
            calls = calls + 1
            vh:AddVert(Vector3(0, -10, 0), Color(1, 1, 1, 1), Vector4(0, 0, 0, 0))
        end}
    )");
    GameObject* go = GameObject::createWithRectTransform("Label");
    go->addComponent<Canvas>();
    auto* image = go->addComponent<Image>();
    auto* underline = go->addComponent<Underline>();
    EXPECT_EQ(underline->graphic(), image);
    // Reading the mesh triggers the rebuild: four quad vertices and one from AddVert.
    EXPECT_EQ(image->mesh().vertices.size(), 5u) << "the quad and the script's vertex";
    EXPECT_EQ(env().get<int>("calls"), 1);
    underline->setEnabled(false);
    EXPECT_EQ(image->mesh().vertices.size(), 4u) << "disabling rebuilds without it";
    underline->setEnabled(true);
    CommonVar::IsQuitApp = true;
    // The component is enabled again here, so only the quit flag keeps the script out; the call
    // count stays at 1.
    EXPECT_EQ(image->mesh().vertices.size(), 4u) << "no script while quitting";
    EXPECT_EQ(env().get<int>("calls"), 1);
    // The flag is static and would carry over into later tests.
    CommonVar::IsQuitApp = false;
    go->addComponent<CustomTextMotion>();
}

}  // namespace
}  // namespace qelt::test
