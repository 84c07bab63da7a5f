// The text effects' share of a text's vertex rebuild (a 200-character text alone against the same
// text with a gradient and an outline; goal: the effects cost at most 1.5 times the text's own
// build), and one layout pass over a 1,000-cell grid. The text's own build is measured two ways:
// the vertex list from the kept layout (what a rebuild costs when only an effect or the rectangle's
// mesh was dirtied) and the whole build, laid out afresh (a new colour each time, as when a tint
// or the text changes).
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "engine/assets/Font.h"
#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "src/ui/AutoSizeGridLayoutGroup.h"
#include "src/ui/CustomOutline.h"
#include "src/ui/TextGradient.h"

namespace qelt {
namespace {

std::shared_ptr<Font> dejaVu() {
    std::ifstream in("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.empty() ? nullptr : std::make_shared<Font>("DejaVuSans", std::move(bytes));
}

// range(0): 0 the text alone, 1 with a gradient, 2 with a gradient and a (1, 1) outline;
// range(1): 0 the vertex list from the kept layout, 1 laid out afresh each time.
void BM_TextRebuild(benchmark::State& state) {
    Engine engine(std::make_unique<ManualClock>());
    auto font = dejaVu();
    if (!font) {
        state.SkipWithError("DejaVuSans is not installed");
        return;
    }
    GameObject* canvas = GameObject::createWithRectTransform("Canvas");
    canvas->addComponent<Canvas>();
    GameObject* go = GameObject::createWithRectTransform("Label", canvas->transform());
    dynamic_cast<RectTransform*>(go->transform())->setSizeDelta(Vector2(800, 400));
    auto* text = go->addComponent<Text>();
    text->setFont(font);
    text->setFontSize(20);
    std::string body;
    for (int i = 0; i < 200; ++i) body += static_cast<char>('a' + i % 26);
    text->setText(body);
    if (state.range(0) >= 1) go->addComponent<TextGradient>();
    if (state.range(0) >= 2) go->addComponent<CustomOutline>();
    // The layout is kept; each rebuild is the vertex list and the effects over it.
    text->rebuild();
    const bool relayout = state.range(1) == 1;
    const Color tints[2] = {Color(1, 1, 1, 1), Color(1, 1, 0.5f, 1)};
    int n = 0;
    for (auto _ : state) {
        if (relayout) text->setColor(tints[++n & 1]);
        text->rebuild();
        benchmark::DoNotOptimize(text->mesh().vertices.data());
    }
    state.counters["vertices"] = static_cast<double>(text->mesh().vertices.size());
}
BENCHMARK(BM_TextRebuild)->ArgsProduct({{0, 1, 2}, {0, 1}});

// range(0): 0 the plain grid, 1 with a length per cell.
void BM_GridLayout1000(benchmark::State& state) {
    Engine engine(std::make_unique<ManualClock>());
    GameObject* list = GameObject::createWithRectTransform("List");
    dynamic_cast<RectTransform*>(list->transform())->setSizeDelta(Vector2(1000, 1000));
    for (int i = 0; i < 1000; ++i) GameObject::createWithRectTransform("Cell", list->transform());
    auto* grid = list->addComponent<AutoSizeGridLayoutGroup>();
    grid->setCellSize(Vector2(50, 50));
    if (state.range(0) == 1) {
        grid->setConstraint(GridLayoutGroup::Constraint::FixedColumnCount);
        grid->setConstraintCount(1);
        for (int i = 0; i < 1000; ++i) grid->CellValueArray.push_back(static_cast<float>(20 + i % 7 * 10));
    }
    for (auto _ : state) {
        grid->layoutNow();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_GridLayout1000)->Arg(0)->Arg(1);

}  // namespace
}  // namespace qelt
BENCHMARK_MAIN();
