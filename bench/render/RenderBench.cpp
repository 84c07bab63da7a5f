// Draw submission through the renderer against the same GL calls written by hand, instanced against
// single draws, and frame capture to PNG. Draws land in a small target so that the figures are the
// CPU cost of submitting, not of shading; each iteration waits for the device outside the timing.
// Indirect draws from GPU buffers and the grass's batches of 1023 instances are set against the same
// GL calls by hand; a visibility group's sphere tests per camera render are measured alone.
#include <benchmark/benchmark.h>

#include <GLES3/gl31.h>

#include <algorithm>
#include <vector>

#include "engine/assets/Texture2D.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/render/Camera.h"
#include "engine/render/CommandBuffer.h"
#include "engine/render/ComputeBuffer.h"
#include "engine/render/CullingGroup.h"
#include "engine/render/GraphicsDevice.h"
#include "engine/render/Material.h"
#include "engine/render/Mesh.h"
#include "engine/render/RenderContext.h"
#include "engine/render/RenderTexture.h"
#include "engine/render/Shader.h"
#include "engine/render/TextureCache.h"

namespace qelt {
namespace {

// Shared input for the draw benchmarks: a 64 x 64 target, one quad mesh, one material and a matrix
// per draw. The member initialisers create render objects before the constructor body runs, so
// each benchmark calls ready() or readyForCompute() and returns on false before it builds a Scene.
struct Scene {
    std::shared_ptr<RenderTexture> target = std::make_shared<RenderTexture>(64, 64, 16);
    std::shared_ptr<Mesh> mesh = Mesh::quad();
    std::shared_ptr<Material> material = std::make_shared<Material>(Shader::find("Qelt/Unlit"));
    std::vector<Matrix4x4> matrices;

    explicit Scene(int draws) {
        // Lays the quads on a 100 x 100 grid over -1 to 0.98 in x and y, which the handwritten
        // loops use directly as clip space through an identity view-projection. Draw 250 gets x =
        // 50/50 - 1 = 0 and y = 2/50 - 1 = -0.96. The row wraps at 100, so 100,000 draws cover the
        // same 10,000 places ten times.
        for (int i = 0; i < draws; ++i) {
            const float x = static_cast<float>(i % 100) / 50.0f - 1.0f;
            const float y = static_cast<float>(i / 100 % 100) / 50.0f - 1.0f;
            matrices.push_back(
                Matrix4x4::trs(Vector3(x, y, 0), Quaternion::identity, Vector3(0.01f, 0.01f, 1)));
        }
    }
};

// SkipWithError marks the run as failed but does not leave the benchmark function, so callers have
// to test the result and return themselves before they touch the context.
bool ready(benchmark::State& state) {
    if (RenderContext::get() != nullptr) return true;
    state.SkipWithError(("no graphics device: " + GraphicsDevice::error()).c_str());
    return false;
}

// glFinish blocks until the device has completed everything submitted, so work queued by one
// iteration cannot slow the submissions of the next. The pause keeps that wait out of the measured
// time.
void finish(benchmark::State& state) {
    state.PauseTiming();
    glFinish();
    state.ResumeTiming();
}

// The list is recorded before the loop, so the timed part is its execution alone. Items are
// counted as iterations times draws, which gives a rate per draw: 10,000 draws in 5 ms of CPU time
// would show as 2 million items per second.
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
    // The false here selects the variant that takes its object matrix from a uniform, which the
    // loop sets for each draw. The batched benchmark further down passes true and feeds the
    // matrices through a vertex buffer instead.
    const Shader::Variant* variant = scene.material->shader()->variant({}, false);
    const GLuint vao = scene.mesh->vertexArray();
    // Looked up once because a location stays fixed for a linked program. If the program had no
    // such active uniform the result would be -1, and glUniform4f ignores that location without
    // raising an error.
    const GLint color = glGetUniformLocation(variant->program, "_Color");
    const int indexCount = scene.mesh->subMesh(0).indexCount;
    const Matrix4x4 vp = Matrix4x4::identity;
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, scene.target->framebuffer());
        glViewport(0, 0, 64, 64);
        // Every draw issues its program, colour, texture and depth, blend and cull state again,
        // although the object matrix is the one value that changes. That makes 14 GL calls per
        // draw, or 140,000 per iteration at 10,000 draws, so moving a call out of this loop
        // changes what the baseline stands for.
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
            // GL_FALSE means no transposition, so GL reads 16 consecutive floats from m00 in
            // column-major order. A change to the member layout of Matrix4x4 would break this call
            // and the other uploads made from m00.
            glUniformMatrix4fv(variant->objectToWorld, 1, GL_FALSE, &m.m00);
            glBindVertexArray(vao);
            glDrawElements(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr);
            // Unbinding keeps a later index buffer binding from being stored in the mesh's vertex
            // array, which records that binding while it is bound.
            glBindVertexArray(0);
        }
        finish(state);
    }
    state.SetItemsProcessed(state.iterations() * draws);
}
BENCHMARK(BM_HandWrittenGlDraws)->Arg(10000)->Unit(benchmark::kMillisecond);

// Draws all instances with one call straight on the context, without a command list. The target is
// set once before the loop, since finish() leaves the framebuffer binding alone. BM_SingleDraws
// makes the same number of items from separate calls, so their item rates compare directly.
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
        // Same entry point as the instanced benchmark, but with one matrix per call and the last
        // argument false, so 100,000 items mean 100,000 calls per iteration.
        for (const auto& m : scene.matrices)
            context->drawMesh(*scene.mesh, 0, &m, 1, *scene.material, nullptr, false);
        finish(state);
    }
    state.SetItemsProcessed(state.iterations() * draws);
}
BENCHMARK(BM_SingleDraws)->Arg(100000)->Unit(benchmark::kMillisecond);

// Reads each instance's matrix from "_MatrixBuffer", as the indirect grass materials do.
constexpr const char* kBufferShader = R"(
#ifdef VERTEX
layout(std430, binding = 0) readonly buffer _MatrixBuffer { mat4 matrices[]; };
void main() { gl_Position = qelt_MatrixVP * (matrices[gl_InstanceID] * vec4(qelt_Position, 1.0)); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(1.0); }
#endif
)";

// Extends Scene with the GPU buffers of an indirect draw. The base is constructed first, so the
// matrices and the mesh are ready when the constructor body uploads from them.
struct IndirectScene : Scene {
    std::shared_ptr<Material> bufferMaterial;
    std::shared_ptr<ComputeBuffer> matrixBuffer;
    std::shared_ptr<ComputeBuffer> args;

    explicit IndirectScene(int instances) : Scene(instances) {
        bufferMaterial = std::make_shared<Material>(Shader::create("Bench/Indirect", kBufferShader));
        // The stride of 64 is 16 floats of 4 bytes, which is also the std430 array stride of the
        // mat4 array in the shader. The two have to stay equal for gl_InstanceID to land on the
        // right matrix.
        matrixBuffer = std::make_shared<ComputeBuffer>(instances, 64);
        matrixBuffer->setData(matrices);
        args = std::make_shared<ComputeBuffer>(1, ComputeBuffer::IndirectArgumentsStride,
                                               ComputeBuffer::Type::IndirectArguments);
        // The five values follow the layout GL reads for an indexed indirect draw: index count,
        // instance count, first index, base vertex and a reserved word that must be zero in GLES
        // 3.1. A submesh of 6 indices drawn 100,000 times gives 6, 100000, 0, 0, 0.
        const auto& sm = mesh->subMesh(0);
        args->setData(std::vector<std::uint32_t>{static_cast<std::uint32_t>(sm.indexCount),
                                                 static_cast<std::uint32_t>(instances), 0, 0, 0});
    }
};

// Shader storage buffers and indirect draws both arrive with GLES 3.1, so the benchmarks that use
// them test for it here. ready() goes first so that a missing device is reported with its own
// message.
bool readyForCompute(benchmark::State& state) {
    if (!ready(state)) return false;
    if (GraphicsDevice::open()->supportsComputeShaders()) return true;
    state.SkipWithError("the device has no GLES 3.1");
    return false;
}

// One indirect draw of 100,000 instances whose matrices already sit in a GPU buffer, recorded once.
void BM_IndirectDraw(benchmark::State& state) {
    if (!readyForCompute(state)) return;
    const int instances = static_cast<int>(state.range(0));
    IndirectScene scene(instances);
    MaterialPropertyBlock block;
    // The name has to match the buffer block declared in kBufferShader, because this is how the
    // vertex shader gets its matrices.
    block.setBuffer("_MatrixBuffer", scene.matrixBuffer);
    CommandBuffer list;
    list.setRenderTarget(scene.target);
    list.drawMeshInstancedIndirect(scene.mesh, 0, scene.bufferMaterial, 0, scene.args, 0, &block);
    RenderContext* context = RenderContext::get();
    for (auto _ : state) {
        context->execute(list);
        finish(state);
    }
    state.SetItemsProcessed(state.iterations() * instances);
}
BENCHMARK(BM_IndirectDraw)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_HandWrittenGlIndirectDraw(benchmark::State& state) {
    if (!readyForCompute(state)) return;
    const int instances = static_cast<int>(state.range(0));
    IndirectScene scene(instances);
    const Shader::Variant* variant = scene.bufferMaterial->shader()->variant({}, false);
    const GLuint vao = scene.mesh->vertexArray();
    const Matrix4x4 vp = Matrix4x4::identity;
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, scene.target->framebuffer());
        glViewport(0, 0, 64, 64);
        glUseProgram(variant->program);
        glUniformMatrix4fv(variant->matrixVP, 1, GL_FALSE, &vp.m00);
        // Binding point 0 matches the binding = 0 in the shader's layout; changing one without the
        // other leaves the shader without its matrices.
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, scene.matrixBuffer->glBuffer());
        glEnable(GL_DEPTH_TEST);
        glDisable(GL_BLEND);
        glEnable(GL_CULL_FACE);
        glBindVertexArray(vao);
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, scene.args->glBuffer());
        // The null pointer is a byte offset into the buffer bound to GL_DRAW_INDIRECT_BUFFER, so
        // index and instance counts come from the args buffer and not from this call. The vertex
        // array and that buffer must both be bound beforehand.
        glDrawElementsIndirect(GL_TRIANGLES, GL_UNSIGNED_INT, nullptr);
        glBindBuffer(GL_DRAW_INDIRECT_BUFFER, 0);
        glBindVertexArray(0);
        finish(state);
    }
    state.SetItemsProcessed(state.iterations() * instances);
}
BENCHMARK(BM_HandWrittenGlIndirectDraw)->Arg(100000)->Unit(benchmark::kMillisecond);

// 100,000 instances as the grass records them, batches of 1023 matrices in a command list; the list
// is recorded when visibility changes (the first benchmark) and run every frame (the second).
void recordBatches(CommandBuffer& list, const Scene& scene, int instances) {
    list.setRenderTarget(scene.target);
    // One scratch vector serves all batches. After a short last batch its tail still holds
    // matrices of the batch before, so count, not the vector's size, says how many are valid. It
    // is overwritten on each pass and gone on return, so recorded draws must not depend on it.
    std::vector<Matrix4x4> batch(CommandBuffer::MaxInstances);
    for (int first = 0; first < instances; first += CommandBuffer::MaxInstances) {
        // Trims the last batch. With 100,000 instances and batches of 1023, 97 full batches cover
        // 99,231 and the 98th holds the remaining 769.
        const int count = std::min(CommandBuffer::MaxInstances, instances - first);
        std::copy_n(scene.matrices.begin() + first, count, batch.begin());
        list.drawMeshInstanced(scene.mesh, 0, scene.material, 0, batch, count);
    }
}

// A new list is built and destroyed inside each timed iteration, so its own allocations count
// towards the figure. The list is never executed, hence no finish().
void BM_RecordInstancedBatches(benchmark::State& state) {
    if (!ready(state)) return;
    const int instances = static_cast<int>(state.range(0));
    Scene scene(instances);
    for (auto _ : state) {
        CommandBuffer list;
        recordBatches(list, scene, instances);
        benchmark::DoNotOptimize(list.sizeInCommands());
    }
    state.SetItemsProcessed(state.iterations() * instances);
}
BENCHMARK(BM_RecordInstancedBatches)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_InstancedBatchesInAList(benchmark::State& state) {
    if (!ready(state)) return;
    const int instances = static_cast<int>(state.range(0));
    Scene scene(instances);
    CommandBuffer list;
    recordBatches(list, scene, instances);
    RenderContext* context = RenderContext::get();
    for (auto _ : state) {
        context->execute(list);
        finish(state);
    }
    state.SetItemsProcessed(state.iterations() * instances);
}
BENCHMARK(BM_InstancedBatchesInAList)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_HandWrittenGlInstancedBatches(benchmark::State& state) {
    if (!ready(state)) return;
    const int instances = static_cast<int>(state.range(0));
    Scene scene(instances);
    const Shader::Variant* variant = scene.material->shader()->variant({}, true);
    const GLuint vao = scene.mesh->vertexArray();
    // The buffer behind the vertex array's per-instance attributes. The loop replaces its contents
    // but keeps its name, so the attribute setup stays valid.
    const GLuint perInstance = scene.mesh->instanceBuffer();
    const GLint color = glGetUniformLocation(variant->program, "_Color");
    const int indexCount = scene.mesh->subMesh(0).indexCount;
    const Matrix4x4 vp = Matrix4x4::identity;
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, scene.target->framebuffer());
        glViewport(0, 0, 64, 64);
        for (int first = 0; first < instances; first += CommandBuffer::MaxInstances) {
            const int count = std::min(CommandBuffer::MaxInstances, instances - first);
            glUseProgram(variant->program);
            glUniform4f(color, 1, 1, 1, 1);
            glUniformMatrix4fv(variant->matrixVP, 1, GL_FALSE, &vp.m00);
            glBindVertexArray(vao);
            glBindBuffer(GL_ARRAY_BUFFER, perInstance);
            // Respecifying the whole store for each batch lets the driver hand out fresh memory
            // instead of waiting for earlier draws that still read the old contents. A full batch
            // uploads 1023 * 64 = 65,472 bytes, taken directly from the scene's matrices without a
            // scratch copy.
            glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(count) * 64, &scene.matrices[first].m00,
                         GL_STREAM_DRAW);
            glDrawElementsInstanced(GL_TRIANGLES, indexCount, GL_UNSIGNED_INT, nullptr, count);
            glBindVertexArray(0);
        }
        finish(state);
    }
    state.SetItemsProcessed(state.iterations() * instances);
}
BENCHMARK(BM_HandWrittenGlInstancedBatches)->Arg(100000)->Unit(benchmark::kMillisecond);

// A visibility group of 10,000 spheres culled by one camera render (nothing else drawn).
void BM_CullingGroupSpheres(benchmark::State& state) {
    if (!ready(state)) return;
    const int spheres = static_cast<int>(state.range(0));
    // Declared before the group, so it is destroyed after it. The one frame stepped below runs
    // before the group exists and before timing starts.
    Engine engine(std::make_unique<ManualClock>());
    auto* camera = GameObject::create("Camera")->addComponent<Camera>();
    camera->setTargetTexture(std::make_shared<RenderTexture>(64, 64, 16));
    camera->transform()->setPosition(Vector3(0, 0, -5));
    engine.frameLoop().step();
    CullingGroup group;
    group.setTargetCamera(camera);
    // Spheres of radius 0.5 stand on a grid with x from -50 to 49 and z from 0 upwards, in front
    // of a camera at z = -5. Sphere 1234 sits at (-16, 0, 12), about 23.3 units from the camera
    // and so between the two distances of 10 and 40.
    std::vector<BoundingSphere> list;
    for (int i = 0; i < spheres; ++i)
        list.push_back({Vector3(static_cast<float>(i % 100) - 50.0f, 0, static_cast<float>(i / 100)), 0.5f});
    group.setBoundingSpheres(std::move(list));
    group.setBoundingDistances({10.0f, 40.0f});
    int changes = 0;
    group.onStateChanged = [&changes](const CullingGroupEvent&) { ++changes; };
    // Neither the camera nor the spheres move in the loop, so each iteration repeats the same
    // tests on the same input.
    for (auto _ : state) {
        camera->render();
        finish(state);
    }
    benchmark::DoNotOptimize(changes);
    state.SetItemsProcessed(state.iterations() * spheres);
}
BENCHMARK(BM_CullingGroupSpheres)->Arg(10000)->Unit(benchmark::kMillisecond);

// Times the readback and the PNG encoding together. The frame is cleared once before the loop and
// holds a single colour, which compresses far better than a real picture would, so the figure does
// not carry over to detailed frames.
void BM_CaptureFramePng(benchmark::State& state) {
    if (!ready(state)) return;
    auto frame = std::make_shared<RenderTexture>(256, 256, 24);
    RenderContext* context = RenderContext::get();
    context->setRenderTarget(frame);
    context->clear(true, true, Color(0.2f, 0.4f, 0.6f, 1));
    std::size_t bytes = 0;
    for (auto _ : state) {
        // There is no finish() here: the pixels have to reach CPU memory before they can be
        // encoded, so waiting for them belongs to the cost of a capture.
        const Bytes png = frame->readPixels()->encodeToPNG();
        bytes += png.size();
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_CaptureFramePng)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace qelt

// Expands to main(), so it has to stand outside the namespaces. The BENCHMARK lines register their
// functions during static initialisation, before main() runs.
BENCHMARK_MAIN();
