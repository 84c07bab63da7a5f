/*
 * Builds small scenes for drawing tests and checks the pixels that come back. The fixture gives
 * the screen its size before a test and stops the engine after it; its helpers make a camera, a
 * plain coloured material and a quad out of game objects. A render target joins the two halves:
 * the camera draws into it, and the test reads it back and hands the picture to pixelNear.
 */
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <memory>

#include "engine/assets/Texture2D.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Screen.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "tests/support/TestEngine.h"

namespace qelt::testing {

// A fresh engine with a 64 x 64 screen on a manual clock; tests that draw skip with the reason
// when no EGL device can be opened.
class RenderTest : public ::testing::Test, public TestEngine {
protected:
    RenderTest() { frameStep = 0.1; }
    void SetUp() override { engine->screen().setResolution(64, 64); }
    void TearDown() override { stopEngine(); }

    void requireDevice() {
        if (GraphicsDevice::open() == nullptr)
            GTEST_SKIP() << "no EGL/GLES 3 device: " << GraphicsDevice::error();
    }

    // A camera at (0, 0, -5) looking along +z; orthographic with half-height 1 unless told.
    Camera* makeCamera(std::shared_ptr<RenderTexture> target, bool orthographic = true) {
        auto* go = GameObject::create("Camera");
        go->transform()->setPosition(Vector3(0, 0, -5));
        auto* camera = go->addComponent<Camera>();
        camera->setOrthographic(orthographic);
        // With half-height 1, a square target shows x and y from -1 to 1, so on 64 x 64 pixels one
        // unit is 32 pixels.
        camera->setOrthographicSize(1.0f);
        camera->setBackgroundColor(Color(0, 0, 0, 1));
        camera->setTargetTexture(std::move(target));
        return camera;
    }

    static std::shared_ptr<Material> unlit(const Color& color) {
        auto m = std::make_shared<Material>(Shader::find("Qelt/Unlit"));
        m->setColor(color);
        return m;
    }

    // A unit quad facing the camera, scaled and placed in the x-y plane.
    static MeshRenderer* makeQuad(const Vector3& position, float scale, std::shared_ptr<Material> material) {
        auto* go = GameObject::create("Quad");
        go->transform()->setPosition(position);
        // At scale 2 the quad spans -1 to 1 and fills makeCamera's orthographic view of a square
        // target; at 0.5 it is 16 of 64 pixels wide.
        go->transform()->setLocalScale(Vector3(scale, scale, scale));
        go->addComponent<MeshFilter>()->setSharedMesh(Mesh::quad());
        auto* r = go->addComponent<MeshRenderer>();
        // The renderer shares the caller's material, so a colour or keyword set on it later shows
        // in the next render.
        r->setSharedMaterial(std::move(material));
        return r;
    }
};

// The tolerance absorbs rounding: half brightness is 127.5 of 255, so 127 and 128 both pass for
// 128. The first channel out of range ends the check, and the message shows all four.
inline ::testing::AssertionResult pixelNear(const Texture2D& picture, int x, int y, Texture2D::Pixel want,
                                            int tolerance = 3) {
    const auto got = picture.pixel(x, y);
    for (int i = 0; i < 4; ++i)
        if (std::abs(int(got[i]) - int(want[i])) > tolerance)
            return ::testing::AssertionFailure()
                   << "pixel (" << x << ", " << y << ") is (" << int(got[0]) << ", " << int(got[1]) << ", "
                   << int(got[2]) << ", " << int(got[3]) << "), wanted (" << int(want[0]) << ", "
                   << int(want[1]) << ", " << int(want[2]) << ", " << int(want[3]) << ")";
    return ::testing::AssertionSuccess();
}

}  // namespace qelt::testing
