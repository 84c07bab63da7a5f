/*
 * Checks how lights reach shaders through per-renderer property blocks. A PointLight has four
 * slots and a directional list, each holding one light per weather state; Refresh writes a single
 * state, the weather system blends two, and Tremble updates one light in the state being shown.
 * Most tests read the packed values back from the block, and the last one renders a quad and looks
 * at its pixels. Property blocks are passed in by the caller and reused from call to call.
 */
#include "tests/engine/render/RenderTestSupport.h"

#include "engine/render/Light.h"
#include "engine/render/SceneRenderer.h"
#include "src/scene/ChangeMaterial.h"
#include "src/scene/PointLight.h"
#include "src/scene/SceneShaders.h"
#include "src/scene/WaterLight.h"
#include "src/scene/WeatherSystem.h"

namespace qelt::testing {
namespace {

class LightingTest : public RenderTest {
protected:
    void TearDown() override {
        // The material copies are kept process-wide, so copies left by another test would spoil
        // the expected count of one.
        PointLight::ClearMatsDic();
        RenderTest::TearDown();
    }

    static Light* light(const Vector3& position, const Color& color, float intensity, float range,
                        Light::Type type = Light::Type::Point) {
        auto* go = GameObject::create("Light");
        go->transform()->setPosition(position);
        auto* l = go->addComponent<Light>();
        l->setType(type);
        l->setColor(color);
        l->setIntensity(intensity);
        l->setRange(range);
        return l;
    }

    // A quad under `parent` whose PointLight is driven by the lists given.
    PointLight* lit(GameObject* parent, std::shared_ptr<Material> material) {
        MeshRenderer* quad = makeQuad(Vector3(0, 0, 0), 2.0f, std::move(material));
        // The weather system collects the PointLights below the object it is given, so its test
        // needs the quads under a common parent.
        if (parent) quad->transform()->setParent(parent->transform());
        auto* p = quad->gameObject()->addComponent<PointLight>();
        p->Renderer = quad;
        return p;
    }

    // A missing block reads as a default value, so a comparison fails instead of crashing. A test
    // that expects zeros must check the pointer itself.
    static Vector4 vec(const MaterialPropertyBlock* b, const char* name) {
        return b ? b->getVector(name) : Vector4();
    }
    static Color col(const MaterialPropertyBlock* b, const char* name) {
        return b ? b->getColor(name) : Color();
    }
};

TEST_F(LightingTest, RefreshPacksFourLightsAndTheDirectionalLight) {
    auto material = std::make_shared<Material>(Shader::find("Qelt/Lit"));
    PointLight* p = lit(nullptr, material);
    // The position in each list is the weather state, and this test has state 0 only. The lists
    // for slots 1 to 4 fill the x, y, z and w components of the packed vectors.
    p->Light1 = {light(Vector3(1, 2, 3), Color(1, 0.5f, 0, 1), 2, 0)};
    p->Light2 = {light(Vector3(4, 5, 6), Color(0, 1, 0, 1), 1, 2)};
    p->Light3 = {nullptr};
    p->Light4 = {light(Vector3(-1, -2, -3), Color(0, 0, 1, 1), 0.5f, 4)};
    Light* sun = light(Vector3(), Color(1, 1, 1, 1), 0.5f, 0, Light::Type::Directional);
    sun->transform()->setEulerAngles(Vector3(90, 0, 0));  // shining straight down
    p->DirLights = {sun};
    MaterialPropertyBlock mpb;
    p->Refresh(0, &mpb, true);

    const MaterialPropertyBlock* b = p->Renderer->propertyBlock();
    ASSERT_NE(b, nullptr);
    // The colour is multiplied by the intensity, which is also stored in alpha: (1, 0.5, 0) at 2
    // gives (2, 1, 0, 2).
    EXPECT_EQ(col(b, "_MobileLightColor1"), Color(2, 1, 0, 2));
    EXPECT_EQ(col(b, "_MobileLightColor2"), Color(0, 1, 0, 1));
    EXPECT_EQ(col(b, "_MobileLightColor3"), Color(0, 0, 0, 0)) << "empty slot";
    EXPECT_EQ(col(b, "_MobileLightColor4"), Color(0, 0, 0.5f, 0.5f));
    // Positions are stored by axis: this vector holds the x of all four lights, with 0 for the
    // empty slot.
    EXPECT_EQ(vec(b, "_CustomLightPosX"), Vector4(1, 4, 0, -1));
    EXPECT_EQ(vec(b, "_CustomLightPosY"), Vector4(2, 5, 0, -2));
    EXPECT_EQ(vec(b, "_CustomLightPosZ"), Vector4(3, 6, 0, -3));
    // Each component is one over the squared range: 2 gives 0.25 and 4 gives 1/16, while 0 is
    // raised to 0.01 and gives 10000. An empty slot stays at 0.
    const Vector4 rsq = vec(b, "_CustomLightRangeRsq");
    EXPECT_NEAR(rsq.x, 10000.0f, 0.5f) << "a range of 0 counts as 0.01";
    EXPECT_FLOAT_EQ(rsq.y, 0.25f);
    EXPECT_FLOAT_EQ(rsq.z, 0.0f);
    EXPECT_FLOAT_EQ(rsq.w, 1.0f / 16);
    EXPECT_EQ(col(b, "_KX2SecondLightColor"), Color(0.5f, 0.5f, 0.5f, 0.5f));
    const Vector4 dir = vec(b, "_KX2SecondLightPos");
    // The sun shines along (0, -1, 0), and the stored direction is the reverse of that.
    EXPECT_NEAR(dir.y, 1.0f, 1e-5f) << "towards the light";
    EXPECT_EQ(p->currentIdx(), 0);

    // Invisible renderers are skipped unless forced.
    p->Light1 = {light(Vector3(), Color(1, 1, 1, 1), 9, 1)};
    p->Refresh(0, &mpb, false);
    // The skipped call writes nothing, so the block keeps the first light's colour and not the new
    // light's (9, 9, 9, 9).
    EXPECT_EQ(col(p->Renderer->propertyBlock(), "_MobileLightColor1"), Color(2, 1, 0, 2));
}

TEST_F(LightingTest, StartSwapsInOneSharedPointLightCopyPerMaterial) {
    auto material = std::make_shared<Material>(Shader::find("Qelt/Lit"));
    PointLight* a = lit(nullptr, material);
    PointLight* b = lit(nullptr, material);
    // The first frame starts the components, and the start replaces the quad's material by the
    // copy.
    frame();
    auto copy = a->Renderer->sharedMaterial();
    ASSERT_NE(copy, material);
    EXPECT_EQ(copy, b->Renderer->sharedMaterial());
    EXPECT_TRUE(copy->isKeywordEnabled("KX2_POINT_LIGHT"));
    // The keyword goes on the copy, so other users of the source material keep their variant.
    EXPECT_FALSE(material->isKeywordEnabled("KX2_POINT_LIGHT"));
    EXPECT_EQ(PointLight::sharedCopyCount(), 1u);
}

TEST_F(LightingTest, WeatherBlendsTwoStatesOverAllLitObjectsWithoutLeaks) {
    requireDevice();
    makeCamera(std::make_shared<RenderTexture>(64, 64, 16));
    // The application's own frame: cameras render, then renderers learn whether they were seen.
    auto sceneRenderer = SceneRenderer::attach(*engine);
    ASSERT_TRUE(sceneRenderer);
    auto* scene = GameObject::create("Scene");
    auto material = std::make_shared<Material>(Shader::find("Qelt/Lit"));
    PointLight* first = lit(scene, material);
    PointLight* second = lit(scene, material);
    Light* dusk = light(Vector3(1, 0, 0), Color(1, 0, 0, 1), 2, 1);
    Light* night = light(Vector3(2, 0, 0), Color(0, 0, 1, 1), 4, 2);
    Light* lamp = light(Vector3(0, 3, 0), Color(1, 1, 0, 1), 1, 5);
    // Entry 0 is the state the blend starts from and entry 1 the state it ends in.
    first->Light1 = {dusk, night};
    first->Light2 = {nullptr, lamp};  // only the second state has it: it fades in from black
    first->Light3 = first->Light4 = {nullptr, nullptr};
    Light* sun = light(Vector3(), Color(1, 1, 1, 1), 1, 0, Light::Type::Directional);
    // The sun exists only in the start state, so it fades out while the lamp fades in.
    first->DirLights = {sun, nullptr};
    second->Light1 = second->Light2 = second->Light3 = second->Light4 =
        second->DirLights = {nullptr, nullptr};
    // This frame starts the components and lets the camera see both quads, which the visible()
    // check further down needs.
    frame();

    auto* weather = scene->addComponent<WeatherSystem>();
    weather->InitPointLights(scene);
    ASSERT_EQ(weather->PointLights.size(), 2u);
    MaterialPropertyBlock mpb;
    weather->LitLerpPointLights(0, 1, 0.5f, &mpb, true);
    EXPECT_EQ(weather->pointLightsLen, 2);

    const MaterialPropertyBlock* b = first->Renderer->propertyBlock();
    // Intensity 2 -> 4 gives 3; colour (1,0,0) -> (0,0,1) gives (0.5,0,0.5).
    EXPECT_EQ(col(b, "_MobileLightColor1"), Color(1.5f, 0, 1.5f, 3));
    EXPECT_EQ(vec(b, "_CustomLightPosX").x, 1.0f) << "positions come from the start light";
    // The range is not blended either: dusk's range of 1 gives 1, where night's range of 2 would
    // give 0.25.
    EXPECT_FLOAT_EQ(vec(b, "_CustomLightRangeRsq").x, 1.0f);
    // A missing light counts as black with intensity 0. Halfway, colour (0.5, 0.5, 0) times
    // intensity 0.5 gives 0.25, with 0.5 in alpha.
    EXPECT_EQ(col(b, "_MobileLightColor2"), Color(0.25f, 0.25f, 0, 0.5f)) << "from black at half the lamp";
    EXPECT_EQ(vec(b, "_CustomLightPosY").y, 3.0f) << "at the end light's position";
    EXPECT_EQ(col(b, "_KX2SecondLightColor"), Color(0.25f, 0.25f, 0.25f, 0.5f));
    // During a blend no single state is shown, which -1 stands for.
    EXPECT_EQ(first->currentIdx(), -1);

    const MaterialPropertyBlock* other = second->Renderer->propertyBlock();
    ASSERT_NE(other, nullptr);
    EXPECT_EQ(col(other, "_MobileLightColor1"), Color(0, 0, 0, 0));
    EXPECT_EQ(col(other, "_KX2SecondLightColor"), Color(0, 0, 0, 0));
    // With no sun in either state the colour is written as zero but the direction is not written
    // at all, so a value left from the first object would show up here.
    EXPECT_FALSE(other->properties().has(Shader::propertyToID("_KX2SecondLightPos")))
        << "the shared block is cleared for each object";

    // t = 0.999 leaves the blend state, so a flicker does nothing; t = 1 shows the end state.
    ASSERT_TRUE(first->visible()) << "the camera saw it";
    weather->LitLerpPointLights(0, 1, 0.999f, &mpb, true);
    night->setIntensity(8);
    first->Tremble(night, &mpb);
    // The blend gives 2 + 2 * 0.999 = 3.998. Had Tremble acted, the new intensity would have put 8
    // here.
    EXPECT_NEAR(col(first->Renderer->propertyBlock(), "_MobileLightColor1").a, 4.0f, 0.01f);
    weather->LitLerpPointLights(0, 1, 1.0f, &mpb, true);
    EXPECT_EQ(first->currentIdx(), 1);
    // The call at t = 1 already picked up the intensity of 8, so the changed range is what shows
    // that Tremble wrote something: 1/2² becomes 1/4².
    night->setRange(4);
    first->Tremble(night, &mpb);
    EXPECT_EQ(col(first->Renderer->propertyBlock(), "_MobileLightColor1"), Color(0, 0, 8, 8));
    EXPECT_FLOAT_EQ(vec(first->Renderer->propertyBlock(), "_CustomLightRangeRsq").x, 1.0f / 16);
    EXPECT_FLOAT_EQ(vec(first->Renderer->propertyBlock(), "_CustomLightRangeRsq").y, 1.0f / 25)
        << "others kept";
    const Color before = col(first->Renderer->propertyBlock(), "_MobileLightColor1");
    first->Tremble(dusk, &mpb);
    EXPECT_EQ(col(first->Renderer->propertyBlock(), "_MobileLightColor1"), before)
        << "dusk is in no slot of state 1";
}

TEST_F(LightingTest, WaterAndMaterialsFallBackToEntryZero) {
    MeshRenderer* quad = makeQuad(Vector3(), 1, unlit(Color(1, 1, 1, 1)));
    auto* water = quad->gameObject()->addComponent<WaterLight>();
    water->LightColors = {Color(1, 0, 0, 1), Color(0, 1, 0, 1), Color(0, 0, 1, 1)};
    water->LightPos = {Vector4(1, 2, 3, 4)};
    MaterialPropertyBlock mpb;
    // Index 5 lies past the three colours and falls back to red, which blends halfway with the
    // green of index 1. LightPos has one entry, so both ends use it and the position stays
    // unchanged.
    water->LitLerp(5, 1, 0.5f, &mpb);
    EXPECT_EQ(col(quad->propertyBlock(), "_SpecularColor"), Color(0.5f, 0.5f, 0, 1));
    EXPECT_EQ(vec(quad->propertyBlock(), "_LightPos"), Vector4(1, 2, 3, 4));

    auto* change = quad->gameObject()->addComponent<ChangeMaterial>();
    auto a = unlit(Color(1, 0, 0, 1)), b = unlit(Color(0, 1, 0, 1));
    change->Materials = {a, b};
    change->Change(1);
    EXPECT_EQ(quad->sharedMaterial(), b);
    // Index 7 is past the two materials, so entry 0 is used instead of leaving the current
    // material in place.
    change->Change(7);
    EXPECT_EQ(quad->sharedMaterial(), a);
}

TEST_F(LightingTest, PointLightVariantLightsAQuadFromItsSlots) {
    requireDevice();
    // The shader is looked up by name below, so registration has to come first.
    ASSERT_TRUE(SceneShaders::Register());
    auto target = std::make_shared<RenderTexture>(64, 64, 16);
    Camera* camera = makeCamera(target);
    // Black ambient light leaves the lamp as the source of the red that is measured. The value is
    // static and outlives the test, so the last line sets it to grey again.
    Light::ambientLight = Color(0, 0, 0, 1);
    auto material = std::make_shared<Material>(Shader::find("Qelt/PointLit"));
    material->setColor(Color(1, 1, 1, 1));
    PointLight* p = lit(nullptr, material);
    // A red lamp just in front of the quad's left half, reaching 1.5 units.
    Light* lamp = light(Vector3(-0.6f, 0, -0.5f), Color(1, 0, 0, 1), 1, 1.5f);
    lamp->setEnabled(false);  // only the slot feeds the shader, not the scene's own light list
    p->Light1 = {lamp};
    p->Light2 = p->Light3 = p->Light4 = p->DirLights = {nullptr};
    frame();  // start: the copy with the variant, and the first refresh
    camera->render();
    auto picture = target->readPixels();
    // The lamp hangs 0.5 in front of the quad, so its reach of 1.5 covers about sqrt(1.5² - 0.5²)
    // = 1.41 units across the surface, ending near x = 0.81. One pixel is taken near the lamp and
    // one close to the right edge of the picture.
    const auto left = picture->pixel(13, 32), right = picture->pixel(58, 32);
    EXPECT_GT(left[0], 120) << "red near the lamp";
    EXPECT_LT(left[1], 10);
    EXPECT_LT(right[0], left[0] / 3) << "falls off with distance";
    Light::ambientLight = Color(0.2f, 0.2f, 0.2f, 1);
}

}  // namespace
}  // namespace qelt::testing
