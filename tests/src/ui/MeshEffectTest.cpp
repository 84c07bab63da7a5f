/*
 * Puts mesh effects on a text element, and mask and size publishers next to materials, then checks
 * the exact numbers they produce. The text cases add an effect component to one label, read the
 * rebuilt mesh and compare it with the mesh of the disabled effect or with positions worked out by
 * hand. The later cases build nested rectangle masks or an image and read back the vectors and
 * matrices written into materials. Effect fields are written directly, so those tests toggle the
 * effect or call setVerticesDirty before reading the mesh again.
 */
#include "tests/engine/ui/UITestSupport.h"

#include "engine/ui/Text.h"
#include "src/ui/CommonMeshModify.h"
#include "src/ui/CustomOutline.h"
#include "src/ui/TextGradient.h"
#include "src/ui/TextSpacing.h"
#include "src/ui/TextVertical.h"

namespace qelt::testing {
namespace {

// Holds a 400 x 100 label of three glyphs, four vertices each, so a plain mesh has 12 vertices.
class MeshEffectTest : public UITest {
protected:
    void SetUp() override {
        UITest::SetUp();
        font = loadDejaVu();
        // A fatal failure here makes gtest skip the test body, so the tests can use the font
        // without checking it.
        ASSERT_TRUE(font);
        text = element<Text>("label", nullptr, {0, 0}, {400, 100});
        text->setFont(font);
        text->setFontSize(20);
        text->setText("ABC");
    }
    // The vertices with the effect, and without it (disabled) as the reference.
    template <class E>
    std::pair<std::vector<UIVertex>, std::vector<UIVertex>> withAndWithout(E* effect) {
        // The plain mesh is taken first, so the effect is left enabled and later reads of
        // text->mesh() still include it. Both results are copies, which keeps the first snapshot
        // intact when the second toggle rebuilds the mesh. The pair comes back as changed, then
        // plain.
        effect->setEnabled(false);
        std::vector<UIVertex> plain = text->mesh().vertices;
        effect->setEnabled(true);
        std::vector<UIVertex> changed = text->mesh().vertices;
        return {changed, plain};
    }
    // Expands the indexed mesh into one vertex per triangle corner, so a glyph quad counts 6 here
    // and 4 in mesh().
    std::vector<UIVertex> stream() {
        VertexHelper vh(text->mesh());
        std::vector<UIVertex> s;
        vh.getUIVertexStream(s);
        return s;
    }

    std::shared_ptr<Font> font;
    Text* text = nullptr;
};

TEST_F(MeshEffectTest, SpacingMovesEachGlyphByItsIndex) {
    auto* spacing = text->gameObject()->addComponent<TextSpacing>();
    spacing->_textSpacing = 3.0f;
    auto [changed, plain] = withAndWithout(spacing);
    ASSERT_EQ(changed.size(), 12u);
    // Integer division turns a vertex index into a glyph index: vertices 0 to 3 move by 0, 4 to 7
    // by 3 and 8 to 11 by 6.
    for (std::size_t v = 0; v < 12; ++v) {
        EXPECT_FLOAT_EQ(changed[v].position.x, plain[v].position.x + 3.0f * static_cast<float>(v / 4)) << v;
        EXPECT_FLOAT_EQ(changed[v].position.y, plain[v].position.y);
    }
    text->setText("A");
    auto [one, alone] = withAndWithout(spacing);
    for (std::size_t v = 0; v < one.size(); ++v)
        EXPECT_EQ(one[v].position, alone[v].position) << "a single glyph stays";
}

TEST_F(MeshEffectTest, GradientBlendsFromBottomToTopAndReplacesTheColours) {
    // Half-transparent blue, so that a gradient which multiplied or kept the text colour would
    // fail the channel checks below.
    text->setColor(Color(0, 0, 1, 0.5f));
    auto* gradient = text->gameObject()->addComponent<TextGradient>();
    gradient->SetTopColor(Color32{255, 0, 0, 255});
    gradient->SetBottomColor(Color32{0, 0, 255, 255});
    const auto& vs = text->mesh().vertices;
    // The blend runs over the height of the whole mesh and not of each glyph, so the extent is
    // gathered across all vertices first.
    float minY = vs[0].position.y, maxY = minY;
    for (const UIVertex& v : vs) {
        minY = std::min(minY, v.position.y);
        maxY = std::max(maxY, v.position.y);
    }
    for (const UIVertex& v : vs) {
        const float t = (v.position.y - minY) / (maxY - minY);
        // Channels are stored as whole numbers, so up to half a step is lost to rounding; 0.51
        // allows for that. At t = 0.25 the exact red is 63.75 and a stored 64 passes.
        EXPECT_NEAR(v.color.r, 255.0f * t, 0.51f);
        EXPECT_NEAR(v.color.b, 255.0f * (1.0f - t), 0.51f);
        EXPECT_EQ(v.color.a, 255) << "the text's own alpha is discarded";
    }
}

TEST_F(MeshEffectTest, OutlineDrawsOffsetCopiesUnderTheText) {
    auto* outline = text->gameObject()->addComponent<CustomOutline>();
    outline->effectDistance = Vector2(1.5f, 0.0f);
    auto [changed, plain] = withAndWithout(outline);
    // Stops the test on a wrong size, because the loops below index up to 5 * 12 vertices.
    ASSERT_EQ(changed.size(), plain.size() * 5) << "four copies and the text";
    const float offsets[] = {-1.5f, -1.0f, 1.0f, 1.5f};
    for (std::size_t copy = 0; copy < 5; ++copy) {
        for (std::size_t v = 0; v < plain.size(); ++v) {
            // Copies lie one after another, each a full set of the text's vertices: copy 2, vertex
            // 3 is at 2 * 12 + 3 = 27. The text has to come last to be drawn on top.
            const UIVertex& out = changed[copy * plain.size() + v];
            const float dx = copy < 4 ? offsets[copy] : 0.0f;
            EXPECT_FLOAT_EQ(out.position.x, plain[v].position.x + dx);
            EXPECT_EQ(out.color, copy < 4 ? (Color32{255, 0, 0, 255}) : plain[v].color)
                << "copies in the effect colour, the text last";
        }
    }
    // Three glyphs of two triangles give 18 corners, once for each of the five layers.
    EXPECT_EQ(stream().size(), 5u * 18u) << "the triangle stream repeats the text's per copy";

    outline->effectDistance = Vector2(1.0f, 1.0f);
    outline->useGraphicAlpha = true;
    text->setColor(Color(1, 1, 1, 0.5f));
    // The effect's fields are plain members, so the rebuild has to be requested after changing
    // them.
    text->setVerticesDirty();
    EXPECT_EQ(text->mesh().vertices.size(), plain.size() * 9) << "eight copies for (1, 1)";
    // Vertex 0 belongs to a copy, since the text is last. An effect alpha of 255 at half strength
    // is 127.5, stored as 128.
    EXPECT_EQ(text->mesh().vertices[0].color.a, 128) << "effect alpha times the text's";
    outline->effectDistance = Vector2(0.0f, 0.0f);
    text->setVerticesDirty();
    EXPECT_EQ(text->mesh().vertices.size(), plain.size()) << "no reach, no copies";
}

TEST_F(MeshEffectTest, VerticalTextStandsInColumnsFromTheRightEdge) {
    text->setText("AB\nC");
    auto* vertical = text->gameObject()->addComponent<TextVertical>();
    // Averages two opposite corners of the glyph's quad, which gives its middle whatever the
    // glyph's size. It reads the mesh on each call, so it also sees the layout after a change of
    // direction.
    auto centre = [this](int glyph) {
        const auto& vs = text->mesh().vertices;
        return (vs[static_cast<std::size_t>(4 * glyph)].position +
                vs[static_cast<std::size_t>(4 * glyph + 2)].position) *
               0.5f;
    };
    const TextGenerator& layout = text->cachedTextGenerator();
    ASSERT_EQ(layout.lines().size(), 2u);
    // The index is taken from the layout because the line break also counts as a character, which
    // shifts the glyph C.
    const int c = layout.lines()[1].startCharIdx;
    // 400 x 100 with the pivot in the middle, font size 20: the first column at x 190, y from 40 down.
    EXPECT_NEAR(centre(0).x, 190.0f, 1e-3f);
    // The top edge is at 50 and half a 20-unit cell lies above the centre, giving 40; the next
    // glyph is one cell lower, at 20.
    EXPECT_NEAR(centre(0).y, 40.0f, 1e-3f);
    EXPECT_NEAR(centre(1).x, 190.0f, 1e-3f);
    EXPECT_NEAR(centre(1).y, 20.0f, 1e-3f);
    EXPECT_NEAR(centre(c).x, 170.0f, 1e-3f) << "the second line one line spacing to the left";
    EXPECT_NEAR(centre(c).y, 40.0f, 1e-3f);
    // The columns now start at the left edge: -200 + 10 = -190, and the second one is 20 further
    // right at -170.
    vertical->textDir = TextDir::从左到右;
    text->setVerticesDirty();
    EXPECT_NEAR(centre(0).x, -190.0f, 1e-3f);
    EXPECT_NEAR(centre(c).x, -170.0f, 1e-3f);
}

TEST_F(MeshEffectTest, ScriptCallbackRewritesTheVertices) {
    int calls = 0;
    CommonMeshModify* effect = CommonMeshModify::SetCallback(text->gameObject(), [&calls](VertexHelper* vh) {
        ++calls;
        UIVertex v;
        // Reading the vertex before changing it keeps its other attributes when it is written
        // back.
        vh->populateUIVertex(v, 0);
        v.position.x = 999.0f;
        vh->setUIVertex(v, 0);
    });
    EXPECT_EQ(CommonMeshModify::SetCallback(text->gameObject(), nullptr), effect)
        << "one component per element";
    // The call above passed a null callback, so a working one is installed again before the mesh
    // is read.
    effect->SetCallback([&calls](VertexHelper* vh) {
        ++calls;
        UIVertex v;
        vh->populateUIVertex(v, 0);
        v.position.x = 999.0f;
        vh->setUIVertex(v, 0);
    });
    EXPECT_FLOAT_EQ(text->mesh().vertices[0].position.x, 999.0f);
    // Both callbacks share the counter, so 1 shows that installing them ran neither and that a
    // single rebuild ran one.
    EXPECT_EQ(calls, 1);
}

}  // namespace
}  // namespace qelt::testing

#include "engine/render/Material.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/ui/RectMask2D.h"
#include "src/ui/EffectMaskRect.h"
#include "src/ui/UIWorldPosAndSize.h"

namespace qelt::testing {
namespace {

class EffectMaskRectTest : public UITest {
protected:
    // An effect (a renderer below an EffectMaskRect) inside `parent`.
    std::pair<EffectMaskRect*, MeshRenderer*> effectIn(Transform* parent) {
        // The renderer sits on a child and has its material before the EffectMaskRect is added to
        // the root, so the component finds a complete effect below it.
        GameObject* root = GameObject::createWithRectTransform("fx", parent);
        GameObject* particles = GameObject::create("particles", root->transform());
        auto* renderer = particles->addComponent<MeshRenderer>();
        renderer->setSharedMaterials({std::make_shared<Material>(Shader::find("Qelt/Unlit"))});
        return {root->addComponent<EffectMaskRect>(), renderer};
    }
    // The vector holds x minimum, x maximum, y minimum and y maximum, in that order.
    static Vector4 bound(MeshRenderer* r) { return r->material()->getVector("_Bound"); }
};

TEST_F(EffectMaskRectTest, TheVisibleRectangleOfTheMasksReachesTheEffectsMaterials) {
    Image* panel = element("panel", nullptr, {0, 0}, {400, 400});
    panel->gameObject()->addComponent<RectMask2D>();
    Image* inner = element("inner", panel->transform(), {100, 0}, {400, 100});
    inner->gameObject()->addComponent<RectMask2D>();
    auto [fx, renderer] = effectIn(inner->transform());
    ASSERT_TRUE(fx->calculating());
    // Screen centre (540, 960): the panel spans x 340..740; the inner strip x 440..840, y 910..1010.
    EXPECT_EQ(bound(renderer), Vector4(440, 740, 910, 1010));

    fx->UpdateMask = true;
    // The inner strip is a child of the panel and moves along: the panel now spans 240..640 and
    // the strip 340..740, so 340..640 is left.
    panel->rectTransform()->setAnchoredPosition({-100, 0});
    frame();
    EXPECT_EQ(bound(renderer), Vector4(340, 640, 910, 1010)) << "a moved mask is followed";

    // The strip's centre goes to 440 + 1000 = 1440, far right of the panel's edge at 640. The
    // result collapses to a rectangle of no size.
    inner->rectTransform()->setAnchoredPosition({1000, 0});
    frame();
    EXPECT_EQ(bound(renderer), Vector4(540, 540, 960, 960))
        << "masks that do not overlap: the root canvas origin";
}

TEST_F(EffectMaskRectTest, WithoutAMaskTheMaterialsAreLeftAlone) {
    auto [fx, renderer] = effectIn(canvas->transform());
    EXPECT_FALSE(fx->calculating());
    EXPECT_FALSE(renderer->sharedMaterials()[0]->hasProperty("_Bound"));
}

TEST_F(EffectMaskRectTest, ElementSizeAndCanvasMatrixArePublished) {
    Image* image = element("img", nullptr, {10, 20}, {100, 50});
    auto material = std::make_shared<Material>(Shader::find("Qelt/Unlit"));
    image->setMaterial(material);
    image->gameObject()->addComponent<UIWorldPosAndSize>();
    (void)image->mesh();
    // The first two numbers are the rectangle's lower left corner relative to the centred pivot,
    // the others its width and height; the position (10, 20) plays no part.
    EXPECT_EQ(material->getVector("_Size"), Vector4(-50, -25, 100, 50));
    // Seen from an element at (10, 20), the canvas origin lies at (-10, -20), which fixes the
    // direction of the matrix.
    const Vector3 origin = material->getMatrix("_canvasToLocal").multiplyPoint3x4(Vector3(0, 0, 0));
    EXPECT_NEAR(origin.x, -10.0f, 1e-3f);
    EXPECT_NEAR(origin.y, -20.0f, 1e-3f);
    image->rectTransform()->setAnchoredPosition({30, 20});
    frame();
    EXPECT_NEAR(material->getMatrix("_canvasToLocal").multiplyPoint3x4(Vector3(0, 0, 0)).x, -30.0f, 1e-3f)
        << "a moved element publishes its matrix again";
}

}  // namespace
}  // namespace qelt::testing
