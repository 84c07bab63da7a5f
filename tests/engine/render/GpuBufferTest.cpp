/*
 * Checks that draws and compute shaders work on data held in GPU buffers. The fixture skips where
 * the device lacks compute support and gives a fixed view, so that the pixel where a matrix puts a
 * quad can be worked out by hand. One test records an indirect draw once and executes it twice
 * with the buffers changed in between, the next passes the render context arguments it must
 * refuse, and the last scales floats in a compute shader and reads them back.
 */
#include "RenderTestSupport.h"

#include <cstring>

#include "engine/render/CommandBuffer.h"
#include "engine/render/ComputeBuffer.h"
#include "engine/render/ComputeShader.h"
#include "engine/render/RenderContext.h"

namespace qelt::testing {
namespace {

// Reads each instance's matrix from the storage block "_MatrixBuffer" by instance id.
constexpr const char* kIndirectShader = R"(
#ifdef VERTEX
layout(std430, binding = 0) readonly buffer _MatrixBuffer { mat4 matrices[]; };
void main() { gl_Position = qelt_MatrixVP * (matrices[gl_InstanceID] * vec4(qelt_Position, 1.0)); }
#endif
#ifdef FRAGMENT
uniform vec4 _Color;
out vec4 fragColor;
void main() { fragColor = _Color; }
#endif
)";

class GpuBufferTest : public RenderTest {
protected:
    void requireCompute() {
        requireDevice();
        // A skip inside requireDevice() returns only from that helper, so IsSkipped() is asked
        // before the device is.
        if (!IsSkipped() && !GraphicsDevice::open()->supportsComputeShaders())
            GTEST_SKIP() << "the device has no GLES 3.1: " << GraphicsDevice::open()->version();
    }

    // The list draws into `target` with an orthographic view of x, y in -1..1.
    static void viewOf(CommandBuffer& list, const std::shared_ptr<RenderTexture>& target) {
        list.setRenderTarget(target);
        list.clearRenderTarget(true, true, Color(0, 0, 0, 1));
        // The view flips z, so that +z in the world points away from the viewer as GL view space
        // expects. The quads at z = 0 then lie midway between near -1 and far 1.
        list.setViewProjectionMatrices(Matrix4x4::scale(Vector3(1, 1, -1)),
                                       Matrix4x4::ortho(-1, 1, -1, 1, -1, 1));
    }

    // Places a half-size quad with its centre at x, y. In the 64 pixel target the centre lands at
    // column (x + 1) * 32 and, counted from the top, row (1 - y) * 32: at(-0.5, 0) gives 16, 32.
    static Matrix4x4 at(float x, float y) {
        return Matrix4x4::trs(Vector3(x, y, 0), Quaternion::identity, Vector3(0.5f, 0.5f, 1));
    }
};

TEST_F(GpuBufferTest, IndirectDrawReadsCountsAndMatricesFromGpuBuffersWhenTheListRuns) {
    requireCompute();
    std::string error;
    auto shader = Shader::create("Test/IndirectMatrices", kIndirectShader, &error);
    ASSERT_TRUE(shader) << error;
    auto material = std::make_shared<Material>(shader);
    material->setColor(Color(1, 1, 0, 1));
    auto mesh = Mesh::quad();
    // Two elements of 64 bytes: a mat4 is 16 floats of 4 bytes, the stride std430 gives the
    // shader's array.
    auto matrices = std::make_shared<ComputeBuffer>(2, 64);
    ASSERT_TRUE(matrices->setData(std::vector<Matrix4x4>{at(-0.5f, 0), at(0.5f, 0)}));
    auto args = std::make_shared<ComputeBuffer>(1, ComputeBuffer::IndirectArgumentsStride,
                                                ComputeBuffer::Type::IndirectArguments);
    const auto& sm = mesh->subMesh(0);
    // The order is the one GL fixes for indexed indirect draws: index count, instance count, first
    // index, base vertex and a reserved zero. Five words make the 20 bytes of one element.
    std::vector<std::uint32_t> words{static_cast<std::uint32_t>(sm.indexCount), 2,
                                     static_cast<std::uint32_t>(sm.indexStart),
                                     static_cast<std::uint32_t>(sm.baseVertex), 0};
    ASSERT_TRUE(args->setData(words));

    auto target = std::make_shared<RenderTexture>(64, 64, 16);
    CommandBuffer list("Grass");
    viewOf(list, target);
    MaterialPropertyBlock block;
    block.setBuffer("_MatrixBuffer", matrices);
    list.drawMeshInstancedIndirect(mesh, 0, material, 0, args, 0, &block);
    EXPECT_EQ(list.commands().back().describe(),
              "DrawMeshInstancedIndirect Quad material=Test/IndirectMatrices submesh=0 args offset=0");

    RenderContext::get()->execute(list);
    auto picture = target->readPixels();
    EXPECT_TRUE(pixelNear(*picture, 16, 32, {255, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(*picture, 48, 32, {255, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(*picture, 32, 4, {0, 0, 0, 255}));

    // The recorded list shares the buffers: one instance now, the second one moved up.
    words[1] = 1;
    ASSERT_TRUE(args->setData(words));
    // One matrix goes into a buffer of two. The old second matrix stays there but is not read, as
    // a count of one leaves gl_InstanceID at 0.
    ASSERT_TRUE(matrices->setData(std::vector<Matrix4x4>{at(0.5f, 0.5f)}, 0));
    RenderContext::get()->execute(list);
    picture = target->readPixels();
    // The centre 0.5, 0.5 maps to column 1.5 * 32 = 48 and row 0.5 * 32 = 16.
    EXPECT_TRUE(pixelNear(*picture, 48, 16, {255, 255, 0, 255}));
    EXPECT_TRUE(pixelNear(*picture, 16, 32, {0, 0, 0, 255}));
    EXPECT_TRUE(pixelNear(*picture, 48, 40, {0, 0, 0, 255}));
}

TEST_F(GpuBufferTest, ArgumentsOutsideTheBufferOrOfAStructuredBufferDrawNothing) {
    requireCompute();
    auto shader = Shader::create("Test/IndirectMatrices", kIndirectShader);
    ASSERT_TRUE(shader);
    Material material(shader);
    auto mesh = Mesh::quad();
    ComputeBuffer args(1, ComputeBuffer::IndirectArgumentsStride, ComputeBuffer::Type::IndirectArguments);
    ComputeBuffer structured(5, 4);
    auto* context = RenderContext::get();
    // The arguments take 20 bytes, so from offset 4 they would end at 24 in a buffer of 20.
    EXPECT_FALSE(context->drawMeshIndirect(*mesh, 0, material, nullptr, args, 4)) << "past the end";
    EXPECT_FALSE(context->drawMeshIndirect(*mesh, 0, material, nullptr, args, -4));
    // At 5 * 4 = 20 bytes this buffer is large enough, so its type alone is the ground for
    // refusal.
    EXPECT_FALSE(context->drawMeshIndirect(*mesh, 0, material, nullptr, structured, 0))
        << "not an argument buffer";
    // A fresh argument buffer is zeroed: a draw of nothing rather than of stale memory.
    EXPECT_EQ(args.getData(), std::vector<std::uint8_t>(20, 0));
    EXPECT_FALSE(args.setData(std::vector<std::uint32_t>(10, 1))) << "two elements into one";
    args.release();
    EXPECT_FALSE(args.isValid());
    EXPECT_FALSE(context->drawMeshIndirect(*mesh, 0, material, nullptr, args, 0)) << "released";
}

TEST_F(GpuBufferTest, ComputeDispatchWritesABufferThatReadsBack) {
    requireCompute();
    std::string error;
    auto shader = ComputeShader::create("Double", R"(
layout(local_size_x = 4) in;
layout(std430, binding = 1) buffer Values { float values[]; };
uniform float _Scale;
void main() { values[gl_GlobalInvocationID.x] *= _Scale; }
)",
                                        &error);
    ASSERT_TRUE(shader) << error;
    auto values = std::make_shared<ComputeBuffer>(8, 4);
    ASSERT_TRUE(values->setData(std::vector<float>{1, 2, 3, 4, 5, 6, 7, 8}));
    const int kernel = shader->findKernel("CSMain");
    shader->setBuffer(kernel, "Values", values);
    shader->setFloat("_Scale", 3.0f);
    // Two groups of four invocations give the ids 0 to 7, one for each of the eight floats. A
    // single group would leave the last four untripled.
    ASSERT_TRUE(shader->dispatch(kernel, 2, 1, 1));
    const auto bytes = values->getData();
    std::vector<float> got(8);
    // Must hold before the copy below, which takes its length from bytes and writes into room for
    // eight floats.
    ASSERT_EQ(bytes.size(), 32u);
    std::memcpy(got.data(), bytes.data(), bytes.size());
    EXPECT_EQ(got, (std::vector<float>{3, 6, 9, 12, 15, 18, 21, 24}));

    EXPECT_FALSE(ComputeShader::create("Broken", "void main() { nope(); }", &error));
    EXPECT_NE(error.find("compute stage"), std::string::npos) << error;
}

}  // namespace
}  // namespace qelt::testing
