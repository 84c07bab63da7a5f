/*
 * Exercises the path of a shader from text to pixels: expanding includes, compiling variants,
 * registering by name, resolving properties and loading from an asset bundle. The drawing tests
 * share one pattern: create the shader, put it on a quad that fills the camera's view, render into
 * a target and compare a pixel near the middle. Failing shaders are judged by the text of their
 * error instead. Registered shaders, include texts, global properties and global keywords are
 * reached through static calls, so the tests use names of their own and take back the globals they
 * set.
 */
#include "RenderTestSupport.h"

#include "engine/io/AssetBundle.h"
#include "engine/io/AssetBundleWriter.h"
#include "engine/render/MaterialPropertyBlock.h"
#include "engine/render/ShaderIncludes.h"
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
    // A failed create must leave no entry behind, or a later lookup by name would hand out a
    // shader that cannot draw.
    EXPECT_FALSE(Shader::find("Test/Broken")) << "a broken shader is not registered";
}

TEST_F(RenderTest, KeywordsSelectVariantsCompiledOnDemandAndCached) {
    requireDevice();
    std::string error;
    auto shader = Shader::create("Test/Keywords", kKeyworded, &error);
    ASSERT_TRUE(shader) << error;
    // The source declares two of these keywords; INSTANCING_ON is there without being declared in
    // it. The "_" in a multi_compile line stands for "none of them" and is not listed as a
    // keyword.
    EXPECT_EQ(shader->variantKeywords(), (std::set<std::string>{"BLUE_ON", "GREEN_ON", "INSTANCING_ON"}));
    // Creating the shader compiles one variant, the one without keywords, which is how a syntax
    // error can be reported at once. The others wait until a draw needs them.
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
    // The steps build on each other, so their order matters: each changes one keyword and keeps
    // what the earlier ones left on. Keywords in force run none, GREEN, GREEN and BLUE, BLUE, BLUE
    // and UNRELATED, UNRELATED. That makes four different variants; the fifth step adds none
    // because the shader does not declare UNRELATED, and the last returns to the first variant
    // without compiling again.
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
        // The count may only be read after rendering, since it is the draw that compiles a missing
        // variant, not the change of a keyword.
        camera->render();
        EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, step.want)) << step.what;
        EXPECT_EQ(shader->compiledVariantCount(), step.variants) << step.what;
    }
    // Global keywords belong to no single shader or material. The last step has already turned
    // BLUE_ON off, so this clears the one still set.
    Shader::disableKeyword("UNRELATED");
}

// Checks the order in which a uniform's value is looked up: property block, then material, then
// globals. The two uniforms are overridden at different levels, which shows that the lookup goes
// property by property and not by whole sets.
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
    // The material has no value of its own for either name yet, so both uniforms fall through to
    // these globals.
    Shader::setGlobalColor("_Tint", Color(1, 0, 0, 1));
    Shader::setGlobalFloat("_Gain", 1.0f);
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, {255, 0, 0, 255})) << "globals";
    // Only _Tint is overridden here; _Gain still comes from the globals, so the green stays at
    // full brightness.
    material->setColor("_Tint", Color(0, 1, 0, 1));
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, {0, 255, 0, 255})) << "material";
    MaterialPropertyBlock block;
    block.setFloat("_Gain", 0.5f);
    // The block holds _Gain alone, so the tint is still the material's green: 1.0 * 0.5 gives
    // 127.5 of 255, which pixelNear accepts as 128.
    quad->setPropertyBlock(block);
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, {0, 128, 0, 255})) << "block";
    // Asking for the renderer's own material copies it; the shared one is left alone.
    quad->material()->setColor("_Tint", Color(0, 0, 1, 1));
    // The shared material must still be green. If material() returned it uncopied, the blue would
    // reach every renderer that uses it.
    EXPECT_EQ(material->getColor("_Tint"), Color(0, 1, 0, 1));
    camera->render();
    // Blue at half brightness shows two things at once: the copy's tint is used, and the block set
    // earlier still overrides the gain.
    EXPECT_TRUE(pixelNear(*target->readPixels(), 32, 32, {0, 0, 128, 255})) << "own material";
    // Globals would also reach shaders of other tests that declare the same names, so both are
    // removed again.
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
    // One byte per texel, so 1 x 1 x 2 texels need exactly two bytes.
    ASSERT_TRUE(volume->setPixelData({51, 204}));
    // The refused call must also leave the earlier bytes in place, because the draws below still
    // expect 51 and 204.
    EXPECT_FALSE(volume->setPixelData({1, 2, 3})) << "wrong size";
    auto material = std::make_shared<Material>(shader);
    // The volume goes in the third slot of ShaderTexture; the other two stay null because the
    // uniform is a sampler3D.
    material->setTexture("_Volume", ShaderTexture{nullptr, nullptr, volume});
    auto target = std::make_shared<RenderTexture>(16, 16, 16);
    Camera* camera = makeCamera(target);
    makeQuad(Vector3(0, 0, 0), 2.0f, material);
    // These depths are the centres of the two texels, (0 + 0.5) / 2 and (1 + 0.5) / 2, so
    // filtering cannot blend them. The shader writes the sampled alpha into red and the sampled
    // red into green: depth 0.25 gives (51, 0, 0), and the green 0 shows that an Alpha8 texel has
    // no red.
    for (auto [depth, want] : {std::pair{0.25f, 51}, std::pair{0.75f, 204}}) {
        material->setFloat("_Depth", depth);
        camera->render();
        EXPECT_TRUE(pixelNear(*target->readPixels(), 8, 8, {std::uint8_t(want), 0, 0, 255})) << depth;
    }
}

// Needs neither an engine nor a device, since it looks only at the mesh's data, and so stands
// outside the fixture.
TEST(MeshData, IndicesAreCheckedAndBoundsFollowTheVertices) {
    Mesh mesh;
    mesh.setVertices({{0, 0, 0}, {1, 2, 0}, {-1, 0, 3}});
    // The vertices span (-1, 0, 0) to (1, 2, 3). The centre is the middle of that box and the
    // extents are half its size, not the whole.
    EXPECT_EQ(mesh.bounds().center, Vector3(0, 1, 1.5f));
    EXPECT_EQ(mesh.bounds().extents, Vector3(1, 1, 1.5f));
    // Three vertices allow indices 0 to 2, so 3 is refused.
    EXPECT_THROW(mesh.setTriangles({0, 1, 3}), std::out_of_range);
    // The indices are valid here, but a new mesh has one submesh, so submesh 1 does not exist
    // until the count is raised below.
    EXPECT_THROW(mesh.setTriangles({0, 1, 2}, 1), std::out_of_range);
    mesh.setSubMeshCount(2);
    mesh.setTriangles({0, 1, 2}, 0);
    mesh.setIndices({0, 1, 1, 2}, Mesh::Topology::Lines, 1);
    // Submeshes share one index list: the triangle takes places 0 to 2, so the lines start at 3.
    EXPECT_EQ(mesh.subMesh(1).indexStart, 3);
    EXPECT_EQ(mesh.subMesh(1).indexCount, 4);
    EXPECT_THROW(mesh.setVertices({{0, 0, 0}, {1, 0, 0}}), std::out_of_range) << "the indices name vertex 2";
    // The refused call must change nothing; with two vertices kept, the stored index 2 would point
    // past the end.
    EXPECT_EQ(mesh.vertices().size(), 3u);
    mesh.recalculateNormals();
    ASSERT_EQ(mesh.normals().size(), 3u);
    // The triangle's edges (1, 2, 0) and (-1, 0, 3) have the cross product (6, -3, 2) of length 7,
    // so a length of 1 shows that the normal is normalised.
    EXPECT_NEAR(mesh.normals()[0].magnitude(), 1.0f, 1e-5f);
}

TEST_F(RenderTest, ShadersShippedInABundleAreFoundByTheirDeclaredName) {
    requireDevice();
    // The directive is written awkwardly on purpose of the check: a space after "#", and a space
    // and a carriage return after the name. None of them may end up in the name the shader is
    // found by.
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
    // This text declares no name, so loading passes over it: it counts neither as a shader nor as
    // an error.
    writer.addText("notes", "a text that is no shader");
    auto bundle = AssetBundle::loadFromMemory(writer.writeToMemory());
    ASSERT_TRUE(bundle);
    // Opening the bundle registers nothing; the shaders become known through loadFromBundle.
    EXPECT_FALSE(Shader::find("Qelt/Test/Cyan")) << "not before its bundle is loaded";
    std::vector<std::string> errors;
    const auto loaded = Shader::loadFromBundle(*bundle, &errors);
    // The bundle is closed before anything is drawn, so the loaded shaders must not depend on it
    // any longer.
    bundle->unload(false);
    // One broken text does not stop the rest: the good shader is returned, and the bad one leaves
    // a single message that carries its declared name.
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

// A fragment stage that paints what the includes of the test give it.
constexpr const char* kPaintsIncluded = R"(#include "Test/Paint"
#ifdef VERTEX
void main() { gl_Position = qelt_MatrixVP * (qelt_ObjectToWorld * vec4(qelt_Position, 1.0)); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = paint(); }
#endif
)";

TEST_F(RenderTest, IncludesAreTakenInOnceWithDriverLinesPointingIntoTheirFiles) {
    requireDevice();
    // Red and blue both include the helper; taken in twice it would be defined twice.
    ShaderIncludes::add("Test/Half", "float half_(float v) { return v * 0.5; }\n");
    // Red gives half_(2.0) = 1.0 and blue half_(1.0) = 0.5, hence the (255, 0, 128) expected
    // below. The line that includes the helper in Test/Blue has extra spaces and a trailing
    // comment, both of which are accepted.
    ShaderIncludes::add("Test/Red", "#include \"Test/Half\"\nfloat red() { return half_(2.0); }");
    ShaderIncludes::add("Test/Blue",
                        "  #  include \"Test/Half\" // the same helper\nfloat blue() { return half_(1.0); }");
    ShaderIncludes::add("Test/Paint",
                        "#ifdef FRAGMENT\n#include \"Test/Red\"\n#include \"Test/Blue\"\n"
                        "vec4 paint() { return vec4(red(), 0.0, blue(), 1.0); }\n#endif\n");
    std::string error;
    auto shader = Shader::create("Test/Included", kPaintsIncluded, &error);
    ASSERT_TRUE(shader) << error;
    EXPECT_EQ(shader->source(), kPaintsIncluded) << "the shader keeps its own text";
    auto target = std::make_shared<RenderTexture>(16, 16, 16);
    Camera* camera = makeCamera(target);
    makeQuad(Vector3(0, 0, 0), 2.0f, std::make_shared<Material>(shader));
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 8, 8, {255, 0, 128, 255}));

    // A fault in an include is reported at its own line under its source number, named below the
    // log; one in the shader after the include keeps the shader's own line number.
    ShaderIncludes::add("Test/Blue", "\nfloat blue() { return undefinedInInclude; }");
    EXPECT_FALSE(Shader::create("Test/IncludeFault", kPaintsIncluded, &error));
    EXPECT_NE(error.find("4:2"), std::string::npos) << error;
    EXPECT_NE(error.find("4 = \"Test/Blue\""), std::string::npos) << error;
    // Adding a name again replaces its text. The include has to compile once more, so that the
    // next fault can come from the shader alone.
    ShaderIncludes::add("Test/Blue", "float blue() { return 1.0; }");
    std::string faulty = kPaintsIncluded;
    faulty.replace(faulty.find("paint()"), 7, "undefinedInShader");
    EXPECT_FALSE(Shader::create("Test/ShaderFault", faulty, &error));
    EXPECT_NE(error.find("0:7"), std::string::npos) << error;
}

// These faults are found while the text is being expanded, before a driver is involved, so no
// device is asked for.
TEST_F(RenderTest, IncludesThatCannotBeResolvedFailTheShaderWithTheReason) {
    ShaderIncludes::add("Test/Loop1", "#include \"Test/Loop2\"");
    ShaderIncludes::add("Test/Loop2", "// the second of two\n#include \"Test/Loop1\"");
    // Builds a chain in which each text includes the next: Deep0 to Deep8 come from the loop, and
    // Deep9, added after it, ends the chain with plain code. Starting at Deep1 nests nine levels,
    // one too many; starting at Deep2 nests exactly eight.
    for (int i = 0; i <= ShaderIncludes::MaxDepth; ++i)
        ShaderIncludes::add("Test/Deep" + std::to_string(i),
                            "#include \"Test/Deep" + std::to_string(i + 1) + "\"");
    ShaderIncludes::add("Test/Deep" + std::to_string(ShaderIncludes::MaxDepth + 1), "float deep;");
    const struct {
        const char* source;
        const char* reason;
    } cases[] = {
        {"\n#include \"Test/Nowhere\"", "include \"Test/Nowhere\" not found (line 2)"},
        {"#include Test/Lit", "malformed include, expected #include \"Name\" (line 1)"},
        {"#include \"Test/Loop1\" trailing", "malformed include"},
        {"#include \"\"", "malformed include"},
        {"#include \"Test/Loop1\"",
         "include cycle \"Test/Loop1\" -> \"Test/Loop2\" -> \"Test/Loop1\" (line 2 of \"Test/Loop2\")"},
        {"#include \"Test/Deep1\"", "includes nest deeper than 8"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Shader::create("Test/Unresolved", c.source, &error)) << c.source;
        EXPECT_NE(error.find("Shader \"Test/Unresolved\": "), std::string::npos) << error;
        EXPECT_NE(error.find(c.reason), std::string::npos) << c.source << "\n" << error;
    }
    EXPECT_FALSE(Shader::find("Test/Unresolved"));
    ShaderIncludes::Expanded expanded;
    std::string error;
    EXPECT_TRUE(ShaderIncludes::expand("#include \"Test/Deep2\"", expanded, error))
        << "eight levels are allowed: " << error;
    // Eight included texts and the starting text itself make nine sources.
    EXPECT_EQ(expanded.sources.size(), std::size_t(ShaderIncludes::MaxDepth + 1));
}

TEST_F(RenderTest, ShaderLibrariesOfABundleAreIncludedByTheBundlesShaders) {
    requireDevice();
    AssetBundleWriter writer;
    // The shader is written before the library it needs and includes it by its declared name, not
    // by the "Colors" it has in the bundle.
    writer.addText("Magenta", std::string("#pragma name Qelt/Test/Magenta\n#include \"Qelt/Test/Colors\"\n") +
                                  R"(
#ifdef VERTEX
void main() { gl_Position = qelt_MatrixVP * (qelt_ObjectToWorld * vec4(qelt_Position, 1.0)); }
#endif
#ifdef FRAGMENT
out vec4 fragColor;
void main() { fragColor = MAGENTA; }
#endif
)");
    writer.addText(
        "Colors",
        "#pragma name Qelt/Test/Colors\n#pragma library\n#define MAGENTA vec4(1.0, 0.0, 1.0, 1.0)\n");
    auto bundle = AssetBundle::loadFromMemory(writer.writeToMemory());
    ASSERT_TRUE(bundle);
    std::vector<std::string> errors;
    const auto loaded = Shader::loadFromBundle(*bundle, &errors);
    bundle->unload(false);
    // Just the shader is returned. The message guards against an empty error list, because
    // errors[0] would not exist then.
    ASSERT_EQ(loaded.size(), 1u) << (errors.empty() ? "" : errors[0]);
    EXPECT_TRUE(errors.empty());
    EXPECT_FALSE(Shader::find("Qelt/Test/Colors")) << "a library is no shader";
    auto target = std::make_shared<RenderTexture>(16, 16, 16);
    Camera* camera = makeCamera(target);
    makeQuad(Vector3(0, 0, 0), 2.0f, std::make_shared<Material>(loaded[0]));
    camera->render();
    EXPECT_TRUE(pixelNear(*target->readPixels(), 8, 8, {255, 0, 255, 255}));
}

}  // namespace
}  // namespace qelt::testing
