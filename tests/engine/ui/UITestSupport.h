#pragma once

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/assets/Font.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/EventSystem.h"
#include "engine/ui/GraphicRaycaster.h"
#include "engine/ui/Image.h"
#include "engine/ui/StandaloneInputModule.h"
#include "tests/support/TestEngine.h"

namespace qelt::testing {

inline constexpr const char* kDejaVuSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

inline std::shared_ptr<Font> loadDejaVu() {
    std::ifstream in(kDejaVuSans, std::ios::binary);
    Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return bytes.empty() ? nullptr : std::make_shared<Font>("DejaVuSans", std::move(bytes));
}

// A fresh engine on a manual clock with a 1080 x 1920 touch screen (no mouse), a screen-space
// canvas and an event system, as a phone shows an interface.
class UITest : public ::testing::Test, public TestEngine {
protected:
    UITest() : TestEngine(1.0) {}
    void SetUp() override {
        engine->screen().setResolution(1080, 1920);
        engine->input().setMousePresent(false);
        GameObject* canvasGo = GameObject::createWithRectTransform("Canvas");
        canvas = canvasGo->addComponent<Canvas>();
        raycaster = canvasGo->addComponent<GraphicRaycaster>();
        GameObject* esGo = GameObject::create("EventSystem");
        eventSystem = esGo->addComponent<EventSystem>();
        esGo->addComponent<StandaloneInputModule>();
    }
    void TearDown() override { stopEngine(); }

    RectTransform* canvasRect() const { return dynamic_cast<RectTransform*>(canvas->transform()); }

    // An element of the given size whose centre sits at `centre` (canvas units from its parent's centre).
    template <class G = Image>
    G* element(const std::string& name, Transform* parent, Vector2 centre, Vector2 size) {
        GameObject* go = GameObject::createWithRectTransform(name, parent ? parent : canvas->transform());
        auto* rt = dynamic_cast<RectTransform*>(go->transform());
        rt->setSizeDelta(size);
        rt->setAnchoredPosition(centre);
        return go->addComponent<G>();
    }

    // A finger down at `at`, then up one frame later.
    void tap(Vector2 at, int finger = 0) {
        engine->inputDriver().touchBegin(finger, at);
        frame();
        engine->inputDriver().touchEnd(finger);
        frame();
    }

    Canvas* canvas = nullptr;
    GraphicRaycaster* raycaster = nullptr;
    EventSystem* eventSystem = nullptr;
};

}  // namespace qelt::testing
