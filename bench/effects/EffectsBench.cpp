// The mirror's reason to exist: its pass (the recorded list that redraws only the 50 listed renderers
// into the 256-pixel reflection) against a second full camera render of the same 500-renderer scene
// into a target of the same size. Also one fog-of-war update: the blur of the 1152 x 384 fog texture at
// a quarter size and the fog camera's render of its revealing objects. Each iteration waits for the
// device outside the timing, so the figures include the GPU work of the pass.
#include <benchmark/benchmark.h>

#include <GLES3/gl31.h>

#include <memory>
#include <vector>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/LayerMask.h"
#include "engine/core/Transform.h"
#include "engine/math/Quaternion.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/MeshFilter.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "src/effects/FogOfWar.h"
#include "src/effects/MirrorReflection.h"

namespace qelt {
namespace {

bool ready(benchmark::State& state) {
    if (RenderContext::get() != nullptr) return true;
    state.SkipWithError(("no graphics device: " + GraphicsDevice::error()).c_str());
    return false;
}

void finish(benchmark::State& state) {
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
}

MeshRenderer* cube(const Vector3& at, std::shared_ptr<Material> material, int layer = 0) {
    auto* go = GameObject::create("Cube");
    go->setLayer(layer);
    go->transform()->setPosition(at);
    go->transform()->setLocalScale(Vector3(0.4f, 0.4f, 0.4f));
    go->addComponent<MeshFilter>()->setSharedMesh(Mesh::cube());
    auto* r = go->addComponent<MeshRenderer>();
    r->setSharedMaterial(std::move(material));
    return r;
}

// A floor mirror under a 20 x 25 grid of cubes seen by a perspective camera; the first 50 cubes,
// nearest the mirror's middle, are the ones it reflects.
struct MirrorScene {
    Engine engine{std::make_unique<ManualClock>()};
    Camera* camera = nullptr;
    MirrorReflection* mirror = nullptr;
    std::vector<Ref<Renderer>> all;

    MirrorScene() {
        auto* go = GameObject::create("Camera");
        go->transform()->setPosition(Vector3(0, 4, -12));
        go->transform()->setRotation(Quaternion::euler(20, 0, 0));
        camera = go->addComponent<Camera>();
        camera->setTargetTexture(std::make_shared<RenderTexture>(256, 256, 16));
        auto material = std::make_shared<Material>(Shader::find("Qelt/Lit"));
        for (int i = 0; i < 500; ++i)
            all.push_back(cube(
                Vector3(float(i % 20) - 10.0f, 0.5f + float(i / 100), float(i / 20 % 5) * 2.0f), material));
        mirror = GameObject::create("Mirror")->addComponent<MirrorReflection>();
        mirror->Renderers.assign(all.begin(), all.begin() + 50);
        mirror->UpdateCommandCache();
        mirror->AddCommandBuffer(camera);
        // The full render to compare with draws without the mirror's list attached.
        camera->removeAllCommandBuffers();
        engine.frameLoop().step();
    }
};

void BM_MirrorPass50Renderers(benchmark::State& state) {
    if (!ready(state)) return;
    MirrorScene scene;
    auto list = scene.mirror->commandBufferFor(scene.camera);
    RenderContext* context = RenderContext::get();
    for (auto _ : state) {
        // The camera moves every frame, so the list is recorded anew each time, as the scripts do.
        scene.mirror->AddCommandBuffer(scene.camera);
        context->execute(*list);
        finish(state);
    }
    state.SetItemsProcessed(state.iterations() * 50);
}
BENCHMARK(BM_MirrorPass50Renderers)->Unit(benchmark::kMicrosecond);

void BM_SecondFullCameraRender(benchmark::State& state) {
    if (!ready(state)) return;
    MirrorScene scene;
    for (auto _ : state) {
        scene.camera->render();
        finish(state);
    }
    state.SetItemsProcessed(state.iterations() * 500);
}
BENCHMARK(BM_SecondFullCameraRender)->Unit(benchmark::kMicrosecond);

void BM_FogOfWarUpdate(benchmark::State& state) {
    if (!ready(state)) return;
    Engine engine(std::make_unique<ManualClock>());
    LayerMask::SetLayerName(9, "Layer1");
    auto* go = GameObject::create("Fog");
    go->transform()->setPosition(Vector3(0, 20, 0));
    auto* camera = go->addComponent<Camera>();
    auto* fog = go->addComponent<FogOfWar>();
    fog->halfWidth = 30;
    fog->halfHeight = 10;
    auto eye = std::make_shared<Material>(Shader::find("Qelt/Unlit"));
    for (int i = 0; i < 8; ++i) cube(Vector3(float(i) * 6.0f - 24.0f, 0, 0), eye, 9);
    engine.frameLoop().step();
    for (auto _ : state) {
        camera->render();
        finish(state);
    }
    LayerMask::ResetNames();
}
BENCHMARK(BM_FogOfWarUpdate)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace qelt

BENCHMARK_MAIN();
