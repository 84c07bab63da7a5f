// Draw submission through the renderer against the same GL calls written by hand, instanced against
// single draws, and frame capture to PNG. Draws land in a small target so that the figures are the
// CPU cost of submitting, not of shading; each iteration waits for the device outside the timing.
#include <benchmark/benchmark.h>

#include <GLES3/gl3.h>

#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/TextureCache.h"

namespace qelt {
namespace {

struct Scene {
    std::shared_ptr<RenderTexture> target = std::make_shared<RenderTexture>(64, 64, 16);
    std::shared_ptr<Mesh> mesh = Mesh::quad();
    std::shared_ptr<Material> material = std::make_shared<Material>(Shader::find("Qelt/Unlit"));
    std::vector<Matrix4x4> matrices;

    explicit Scene(int draws) {
        for (int i = 0; i < draws; ++i) {
            const float x = static_cast<float>(i % 100) / 50.0f - 1.0f;
            const float y = static_cast<float>(i / 100 % 100) / 50.0f - 1.0f;
            matrices.push_back(Matrix4x4::trs(Vector3(x, y, 0), Quaternion::identity, Vector3(0.01f, 0.01f, 1)));
        }
    }
};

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

void BM_RendererDraws(benchmark::State& state) {
    if (!ready(state)) return;
    const int draws = static_cast<int>(state.range(0));
    Scene scene(draws);
    CommandBuffer list;
    list.setRenderTarget(scene.target);
    for (const auto& m : scene.matrices) list.drawMesh(scene.mesh, m, scene.material);
    RenderContext* context = RenderContext::get();
    for (auto _ : state) {
        context->execute(list);
        finish(state);
    }
    state.SetItemsProcessed(state.iterations() * draws);
}
BENCHMARK(BM_RendererDraws)->Arg(10000)->Unit(benchmark::kMillisecond);

// The same draws as the renderer makes them, with the program, uniforms and buffers set up once.
void BM_HandWrittenGlDraws(benchmark::State& state) {
    if (!ready(state)) return;
    const int draws = static_cast<int>(state.range(0));
    Scene scene(draws);
    const Shader::Variant* variant = scene.material->shader()->variant({}, false);
    const GLuint vao = scene.mesh->vertexArray();
    const GLint color = glGetUniformLocation(variant->program, "_Color");
    const int indexCount = scene.mesh->subMesh(0).indexCount;
    const Matrix4x4 vp = Matrix4x4::identity;
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, scene.target->framebuffer());
        glViewport(0, 0, 64, 64);
        for (const auto& m : scene.matrices) {
            glUseProgram(variant->program);
            glUniform4f(color, 1, 1, 1, 1);
            glActiveTexture(GL_TEXTURE0);
            glBindTexture(GL_TEXTURE_2D, TextureCache::white());
            glUniformMatrix4fv(variant->matrixVP, 1, GL_FALSE, &vp.m00);
            glEnable(GL_DEPTH_TEST);
            glDepthMask(GL_TRUE);
            glDisable(GL_BLEND);
            glEnable(GL_CULL_FACE);
            glFrontFace(GL_CW);
            glUniformMatrix4fv(variant->objectToWorld, 1, GL_FALSE, &m.m00);
            glBindVertexArray(vao);
            glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
            glBindVertexArray(0);
        }
        finish(state);
    }
    state.SetItemsProcessed(state.iterations() * draws);
}
BENCHMARK(BM_HandWrittenGlDraws)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_InstancedDraw(benchmark::State& state) {
    if (!ready(state)) return;
    const int instances = static_cast<int>(state.range(0));
    Scene scene(instances);
    RenderContext* context = RenderContext::get();
    context->setRenderTarget(scene.target);
    for (auto _ : state) {
        context->drawMesh(*scene.mesh, 0, scene.matrices.data(), instances, *scene.material, nullptr, true);
        finish(state);
    }
    state.SetItemsProcessed(state.iterations() * instances);
}
BENCHMARK(BM_InstancedDraw)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_SingleDraws(benchmark::State& state) {
    if (!ready(state)) return;
    const int draws = static_cast<int>(state.range(0));
    Scene scene(draws);
    RenderContext* context = RenderContext::get();
    context->setRenderTarget(scene.target);
    for (auto _ : state) {
        for (const auto& m : scene.matrices) context->drawMesh(*scene.mesh, 0, &m, 1, *scene.material, nullptr, false);
        finish(state);
    }
    state.SetItemsProcessed(state.iterations() * draws);
}
BENCHMARK(BM_SingleDraws)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_CaptureFramePng(benchmark::State& state) {
    if (!ready(state)) return;
    auto frame = std::make_shared<RenderTexture>(256, 256, 24);
    RenderContext* context = RenderContext::get();
    context->setRenderTarget(frame);
    context->clear(true, true, Color(0.2f, 0.4f, 0.6f, 1));
    std::size_t bytes = 0;
    for (auto _ : state) {
        const Bytes png = frame->readPixels()->encodeToPNG();
        bytes += png.size();
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_CaptureFramePng)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace qelt

BENCHMARK_MAIN();
