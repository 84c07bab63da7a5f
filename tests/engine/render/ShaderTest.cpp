#include "RenderTestSupport.h"

#include "engine/io/AssetBundle.h"
#include "engine/io/AssetBundleWriter.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/Texture3D.h"

namespace qelt::testing {
namespace {

// Red, or green with GREEN_ON, or blue with BLUE_ON (green wins); alpha 1.
constexpr const char* kKeyworded = R"(
#pragma multi_compile _ GREEN_ON
#pragma multi_compile _ BLUE_ON
#pragma queue 2450
#ifdef VERTEX
void main() { gl_Position = qelt_MatrixVP * (qelt_ObjectToWorld * vec4(qelt_Position, 1.0)); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() {
#if defined(GREEN_ON)
    fragColor = vec4(0.0, 1.0, 0.0, 1.0);
#elif defined(BLUE_ON)
    fragColor = vec4(0.0, 0.0, 1.0, 1.0);
#else
    fragColor = vec4(1.0, 0.0, 0.0, 1.0);
#endif
}
#endif
)";

TEST_F(RenderTest, CompileErrorIsReportedWithTheDriversLog) {
    requireDevice();
    std::string error;
    auto broken = Shader::create("Test/Broken", R"(
#ifdef VERTEX
void main() { gl_Position = vec4(qelt_Position, 1.0); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = undefinedThing; }
#endif
)",
                                 &error);
    EXPECT_FALSE(broken);
    EXPECT_NE(error.find("Test/Broken"), std::string::npos) << error;
    EXPECT_NE(error.find("fragment stage"), std::string::npos) << error;
    EXPECT_NE(error.find("undefinedThing"), std::string::npos) << error;
    // The line number is that of the shader's own text.
    EXPECT_NE(error.find("0:7"), std::string::npos) << error;
    EXPECT_FALSE(Shader::find("Test/Broken")) << "a broken shader is not registered";
}

TEST_F(RenderTest, KeywordsSelectVariantsCompiledOnDemandAndCached) {
    requireDevice();
    std::string error;
    auto shader = Shader::create("Test/Keywords", kKeyworded, &error);
    ASSERT_TRUE(shader) << error;
    EXPECT_EQ(shader->variantKeywords(), (std::set<std::string>{"BLUE_ON", "GREEN_ON", "INSTANCING_ON"}));
    EXPECT_EQ(shader->compiledVariantCount(), 1u);
    auto material = std::make_shared<Material>(shader);
    EXPECT_EQ(material->renderQueue(), 2450);
    auto target = std::make_shared<RenderTexture>(64, 64, 16);
    Camera* camera = makeCamera(target);
    makeQuad(Vector3(0, 0, 0), 2.0f, material);

    struct Step {
        const char* what;
        std::function<void()> change;
        Texture2D::Pixel want;
        std::size_t variants;
    };
    const Step steps[] = {
        {"no keyword", [] {}, {255, 0, 0, 255}, 1},
        {"material keyword", [&] { material->enableKeyword("GREEN_ON"); }, {0, 255, 0, 255}, 2},
        {"global keyword too", [] { Shader::enableKeyword("BLUE_ON"); }, {0, 255, 0, 255}, 3},
        {"global keyword only", [&] { material->disableKeyword("GREEN_ON"); }, {0, 0, 255, 255}, 4},
        {"a keyword no variant uses", [] { Shader::enableKeyword("UNRELATED"); }, {0, 0, 255, 255}, 4},
        {"back to none", [] { Shader::disableKeyword("BLUE_ON"); }, {255, 0, 0, 255}, 4},
    };
    for (const auto& step : steps) {
        step.change();
        camera->render();
        EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, step.want)) << step.what;
        EXPECT_EQ(shader->compiledVariantCount(), step.variants) << step.what;
    }
    Shader::disableKeyword("UNRELATED");
}

TEST_F(RenderTest, BlockOverridesMaterialWhichOverridesGlobals) {
    requireDevice();
    std::string error;
    auto shader = Shader::create("Test/Tint", R"(
#ifdef VERTEX
void main() { gl_Position = qelt_MatrixVP * (qelt_ObjectToWorld * vec4(qelt_Position, 1.0)); }
#endif
#ifdef FRAGMENT
uniform vec4 _Tint;
uniform float _Gain;
out vec4 fragColor;
void main() { fragColor = vec4(_Tint.rgb * _Gain, 1.0); }
#endif
)",
                                 &error);
    ASSERT_TRUE(shader) << error;
    auto target = std::make_shared<RenderTexture>(64, 64, 16);
    Camera* camera = makeCamera(target);
    auto material = std::make_shared<Material>(shader);
    MeshRenderer* quad = makeQuad(Vector3(0, 0, 0), 2.0f, material);
    Shader::setGlobalColor("_Tint", Color(1, 0, 0, 1));
    Shader::setGlobalFloat("_Gain", 1.0f);
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, {255, 0, 0, 255})) << "globals";
    material->setColor("_Tint", Color(0, 1, 0, 1));
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, {0, 255, 0, 255})) << "material";
    MaterialPropertyBlock block;
    block.setFloat("_Gain", 0.5f);
    quad->setPropertyBlock(block);
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, {0, 128, 0, 255})) << "block";
    // Asking for the renderer's own material copies it; the shared one is left alone.
    quad->material()->setColor("_Tint", Color(0, 0, 1, 1));
    EXPECT_EQ(material->getColor("_Tint"), Color(0, 1, 0, 1));
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, {0, 0, 128, 255})) << "own material";
    Shader::globals().remove(Shader::propertyToID("_Tint"));
    Shader::globals().remove(Shader::propertyToID("_Gain"));
}

TEST_F(RenderTest, VolumeTexturesOfOneAlphaChannelAreSampledBySampler3D) {
    requireDevice();
    std::string error;
    auto shader = Shader::create("Test/Volume", R"(
#ifdef VERTEX
void main() { gl_Position = qelt_MatrixVP * (qelt_ObjectToWorld * vec4(qelt_Position, 1.0)); }
#endif
#ifdef FRAGMENT
uniform sampler3D _Volume;
uniform float _Depth;
out vec4 fragColor;
void main() {
    vec4 texel = texture(_Volume, vec3(0.5, 0.5, _Depth));
    fragColor = vec4(texel.a, texel.r, 0.0, 1.0);
}
#endif
)",
                                 &error);
    ASSERT_TRUE(shader) << error;
    // Two texels along z, as a noise file's bytes arrive: x fastest, then y, then z.
    auto volume = std::make_shared<Texture3D>(1, 1, 2, Texture3D::Format::Alpha8);
    ASSERT_TRUE(volume->setPixelData({51, 204}));
    EXPECT_FALSE(volume->setPixelData({1, 2, 3})) << "wrong size";
    auto material = std::make_shared<Material>(shader);
    material->setTexture("_Volume", ShaderTexture{nullptr, nullptr, volume});
    auto target = std::make_shared<RenderTexture>(16, 16, 16);
    Camera* camera = makeCamera(target);
    makeQuad(Vector3(0, 0, 0), 2.0f, material);
    for (auto [depth, want] : {std::pair{0.25f, 51}, std::pair{0.75f, 204}}) {
        material->setFloat("_Depth", depth);
        camera->render();
        EXPECT_TRUE(pixelNear(*target->readPixels(), 8, 8, {std::uint8_t(want), 0, 0, 255})) << depth;
    }
}

TEST(MeshData, IndicesAreCheckedAndBoundsFollowTheVertices) {
    Mesh mesh;
    mesh.setVertices({{0, 0, 0}, {1, 2, 0}, {-1, 0, 3}});
    EXPECT_EQ(mesh.bounds().center, Vector3(0, 1, 1.5f));
    EXPECT_EQ(mesh.bounds().extents, Vector3(1, 1, 1.5f));
    EXPECT_THROW(mesh.setTriangles({0, 1, 3}), std::out_of_range);
    EXPECT_THROW(mesh.setTriangles({0, 1, 2}, 1), std::out_of_range);
    mesh.setSubMeshCount(2);
    mesh.setTriangles({0, 1, 2}, 0);
    mesh.setIndices({0, 1, 1, 2}, Mesh::Topology::Lines, 1);
    EXPECT_EQ(mesh.subMesh(1).indexStart, 3);
    EXPECT_EQ(mesh.subMesh(1).indexCount, 4);
    EXPECT_THROW(mesh.setVertices({{0, 0, 0}, {1, 0, 0}}), std::out_of_range) << "the indices name vertex 2";
    EXPECT_EQ(mesh.vertices().size(), 3u);
    mesh.recalculateNormals();
    ASSERT_EQ(mesh.normals().size(), 3u);
    EXPECT_NEAR(mesh.normals()[0].magnitude(), 1.0f, 1e-5f);
}

TEST_F(RenderTest, ShadersShippedInABundleAreFoundByTheirDeclaredName) {
    requireDevice();
    const std::string cyan = std::string("# pragma name Qelt/Test/Cyan \r\n") + R"(
#ifdef VERTEX
void main() { gl_Position = qelt_MatrixVP * (qelt_ObjectToWorld * vec4(qelt_Position, 1.0)); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = vec4(0.0, 1.0, 1.0, 1.0); }
#endif
)";
    AssetBundleWriter writer;
    writer.addText("Cyan", cyan);
    writer.addText("Broken", "#pragma name Qelt/Test/Broken\nnot glsl");
    writer.addText("notes", "a text that is no shader");
    auto bundle = AssetBundle::loadFromMemory(writer.writeToMemory());
    ASSERT_TRUE(bundle);
    EXPECT_FALSE(Shader::find("Qelt/Test/Cyan")) << "not before its bundle is loaded";
    std::vector<std::string> errors;
    const auto loaded = Shader::loadFromBundle(*bundle, &errors);
    bundle->unload(false);
    ASSERT_EQ(loaded.size(), 1u);
    EXPECT_EQ(loaded[0]->name(), "Qelt/Test/Cyan");
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].find("Qelt/Test/Broken"), std::string::npos) << errors[0];
    EXPECT_FALSE(Shader::find("Qelt/Test/Broken"));

    auto target = std::make_shared<RenderTexture>(64, 64, 16);
    Camera* camera = makeCamera(target);
    makeQuad(Vector3(0, 0, 0), 2.0f, std::make_shared<Material>(Shader::find("Qelt/Test/Cyan")));
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, {0, 255, 255, 255}));
}

}  // namespace
}  // namespace qelt::testing
