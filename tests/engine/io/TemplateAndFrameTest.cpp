/*
 * Builds object trees from JSON templates in an in-memory bundle and checks the tree, the
 * component fields, the references and the order in which they are set. Badge is the probe: its
 * reflected names are the keys used in the JSON, and it records its label when awake runs. The
 * second half starts coroutines that await web requests and steps frames until the answers arrive,
 * first with the fixture's engine and then with an engine of its own that runs on real time.
 */
#include "engine/assets/GameObjectTemplate.h"
#include "engine/assets/Texture2D.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/AssetBundleWriter.h"
#include "engine/io/WebRequest.h"
#include "engine/io/WebRequestDriver.h"
#include "engine/math/Color.h"

#include "tests/engine/io/TestFiles.h"
#include "tests/support/LoopbackServer.h"
#include "tests/support/TestEngine.h"

#include <gtest/gtest.h>

namespace qelt {

// A component for templates: its fields are set by name before awake runs.
class Badge : public Behaviour {
    QELT_OBJECT(Badge)
public:
    std::string label;
    int count = 0;
    Color tint;
    GameObject* target = nullptr;
    Texture2D* picture = nullptr;
    // Holds what label was when awake ran. It matches label only if the fields were set before
    // awake, which is how the tests check that order.
    std::string labelAtAwake;

protected:
    void awake() override { labelAtAwake = label; }
};

// The strings registered here are the names looked up under "fields" in a template. A name that is
// not listed, such as "unknownField", ends up in the template's lastError() instead of in a
// member.
QELT_REFLECT(Badge) {
    cls.base<Behaviour>();
    cls.component();
    cls.field("label", &Badge::label);
    cls.field("count", &Badge::count);
    cls.field("tint", &Badge::tint);
    cls.field("target", &Badge::target);
    cls.field("picture", &Badge::picture);
}

namespace {

using namespace std::chrono_literals;

class EngineFixture : public ::testing::Test, public testing::TestEngine {
protected:
    // The engine is stopped after each test, also when an ASSERT has ended the test body early.
    void TearDown() override { stopEngine(); }
};

// The root's badge refers to Panel/Title, an object further down the same tree, so the reference
// can be filled in only once that child exists. The picture names the texture that loadingBundle()
// puts in the same bundle.
constexpr const char* LoadingView = R"({
  "rect": true, "layer": 5,
  "transform": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]},
  "components": [{"type": "Badge", "fields": {"label": "root", "target": {"$ref": "Panel/Title"},
                                               "picture": {"$asset": "bg_loading"}}}],
  "children": [
    {"name": "Panel", "rect": true, "transform": {"anchoredPosition": [10, -20]},
     "children": [
       {"name": "Title", "tag": "Finish",
        "components": [{"type": "Badge", "enabled": false,
                        "fields": {"label": "标题", "count": 3, "tint": [1, 0.5, 0, 1], "unknownField": 1}}]},
       {"name": "Hidden", "active": false}
     ]}
  ]
})";

std::shared_ptr<AssetBundle> loadingBundle(const std::string& json) {
    AssetBundleWriter writer;
    writer.addTexture("bg_loading", Texture2D(2, 2));
    writer.addTemplate("FirstLoadingView", json);
    // The bundle makes a round trip through its written bytes, so the tests exercise the reader as
    // well as the writer.
    return AssetBundle::loadFromMemory(writer.writeToMemory());
}

TEST_F(EngineFixture, TemplateBuildsTheTreeWithFieldsSetBeforeAwake) {
    auto parentObject = GameObject::createWithRectTransform("UIParent");
    auto bundle = loadingBundle(LoadingView);
    ASSERT_TRUE(bundle);
    auto view = bundle->loadAsset<GameObjectTemplate>("FirstLoadingView");
    ASSERT_TRUE(view) << bundle->lastError();
    GameObject* root = view->instantiate(parentObject->transform());
    ASSERT_TRUE(root) << view->lastError();

    // The JSON gives the root no name, so the instance takes the name under which the template was
    // added.
    EXPECT_EQ(root->name(), "FirstLoadingView");
    EXPECT_EQ(root->transform()->parent(), parentObject->transform());
    EXPECT_EQ(root->layer(), 5);
    EXPECT_TRUE(root->activeInHierarchy());
    auto* rect = dynamic_cast<RectTransform*>(root->transform());
    ASSERT_TRUE(rect);
    EXPECT_EQ(rect->anchorMax(), Vector2(1, 1));

    Transform* title = root->transform()->find("Panel/Title");
    ASSERT_TRUE(title);
    EXPECT_EQ(dynamic_cast<RectTransform*>(title->parent())->anchoredPosition(), Vector2(10, -20));
    EXPECT_EQ(title->gameObject()->tag(), "Finish");
    auto* titleBadge = title->gameObject()->getComponent<Badge>();
    ASSERT_TRUE(titleBadge);
    EXPECT_EQ(titleBadge->label, "标题");
    EXPECT_EQ(titleBadge->count, 3);
    EXPECT_FLOAT_EQ(titleBadge->tint.g, 0.5f);
    // This badge is disabled in the template, yet labelAtAwake below is filled: on an active
    // object, awake runs for a disabled component too.
    EXPECT_FALSE(titleBadge->enabled());
    EXPECT_EQ(titleBadge->labelAtAwake, "标题");
    // An unknown field does not stop the instance from being built. It is reported through
    // lastError() even though instantiate() returned an object.
    EXPECT_NE(view->lastError().find("unknownField"), std::string::npos);
    // The lookup by path also finds inactive objects, otherwise this line would have nothing to
    // ask.
    EXPECT_FALSE(root->transform()->find("Panel/Hidden")->gameObject()->activeSelf());

    auto* rootBadge = root->getComponent<Badge>();
    EXPECT_EQ(rootBadge->target, title->gameObject());
    EXPECT_EQ(rootBadge->labelAtAwake, "root");
    ASSERT_TRUE(rootBadge->picture);

    // The instance keeps the picture it uses after the bundle and the template are gone.
    Ref<Texture2D> picture(rootBadge->picture);
    // The Ref above was taken while the picture was still reachable through the bundle. From here
    // on the test drops its bundle and its template, so what remains is the instance and the Ref.
    bundle->unload(false);
    bundle.reset();
    view.reset();
    EXPECT_FALSE(picture.isNull());
    EXPECT_EQ(picture->width(), 2);
}

TEST_F(EngineFixture, UnusableTemplatesLeaveNothingBehind) {
    // In the second case the fault sits in a child, so it checks that a failure deeper in the tree
    // also undoes the root above it.
    std::vector<std::pair<const char*, std::string>> cases = {
        {"unknown component", R"({"components": [{"type": "NoSuchComponent"}]})"},
        {"component without type", R"({"children": [{"name": "a", "components": [{}]}]})"},
        {"children not a list", R"({"children": 3})"},
        {"not an object", R"([1, 2])"},
    };
    for (const auto& [label, json] : cases) {
        GameObjectTemplate view("View", json);
        EXPECT_FALSE(view.instantiate()) << label;
        EXPECT_FALSE(view.lastError().empty()) << label;
        // The test makes no objects of its own, so any root in the scene would be a leftover of
        // the failed instance.
        EXPECT_EQ(engine->sceneManager().activeScene()->rootCount(), 0u) << label;
    }

    // An asset reference that the bundle cannot resolve already fails when the template is loaded,
    // not later when it is instantiated.
    EXPECT_FALSE(
        loadingBundle(R"({"components": [{"type": "Badge", "fields": {"picture": {"$asset": "none"}}}]})")
            ->loadAsset("FirstLoadingView"));
    // This template refers to itself by its own name, so loading it would need itself first. The
    // load has to end with nothing instead of going round without end.
    EXPECT_FALSE(loadingBundle(R"({"x": {"$asset": "FirstLoadingView"}})")->loadAsset("FirstLoadingView"));
    EXPECT_FALSE(loadingBundle("{not json")->loadAsset("FirstLoadingView"));
}

TEST_F(EngineFixture, RoutineAwaitsARequestDrivenByTheFrameLoop) {
    test::TempFolder temp;
    test::writeFile(temp / "version.txt", std::string("1.2.3"));
    testing::LoopbackServer server;
    server.http.Get("/check.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("pkg;http://cdn/{0}/", "text/plain");
    });
    server.start();

    std::vector<std::string> results;
    // The lambda captures nothing and takes its strings by value, because a coroutine's frame
    // keeps copies of its parameters but not of a lambda's captures. The vector is passed by
    // pointer and has to outlive the routine.
    auto fetch = [](std::vector<std::string>* out, std::string local, std::string remote) -> Routine {
        auto first = WebRequest::get(local);
        co_await first->send();
        out->push_back(first->text());
        auto second = WebRequest::get(remote);
        second->setTimeout(60);
        co_await second->send();
        out->push_back(second->text());
    };
    engine->frameLoop().startRoutine(
        fetch(&results, "file://" + (temp / "version.txt").string(), server.url("/check.txt")));
    // The local file completes inside send(), so the routine runs on to the remote request at once.
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0], "1.2.3");
    EXPECT_TRUE(WebRequestDriver::instance().isAttachedTo(engine->frameLoop()));
    // The remote answer is delivered while frames run, so each round sleeps a little and steps one
    // frame. The 5000 rounds sleep for at least five seconds in all before the test gives up.
    for (int i = 0; i < 5000 && results.size() < 2; ++i) {
        std::this_thread::sleep_for(1ms);
        frame();
    }
    ASSERT_EQ(results.size(), 2u);
    EXPECT_EQ(results[1], "pkg;http://cdn/{0}/");
}

TEST(PacedFrameLoop, FinishedRequestResumesItsRoutineBetweenFrames) {
    testing::LoopbackServer server;
    server.http.Get("/v.txt", [](const httplib::Request&, httplib::Response& res) {
        res.set_content("7", "text/plain");
    });
    server.start();
    // This engine runs on a real clock, so the waits between its frames take real time.
    Engine engine(std::make_unique<SteadyClock>());
    // A long period: the answer arrives well inside the wait after frame 0.
    engine.application().setTargetFrameRate(4);
    // The starting values are ones the checks below reject: frame -1 and inFrame true. A routine
    // that is not resumed therefore fails the test instead of passing by accident.
    struct Seen {
        std::string text;
        long long frame = -1;
        bool inFrame = true;
    } seen;
    auto fetch = [](Seen* out, std::string url, Engine* e) -> Routine {
        auto www = WebRequest::get(url);
        co_await www->send();
        out->text = www->text();
        out->frame = e->time().frameCount();
        out->inFrame = e->frameLoop().inFrame();
    };
    // One frame runs before the routine starts, so that the request is sent in the pause between
    // two frames. At 4 frames a second that pause lasts up to 250 ms, long enough for a loopback
    // answer.
    engine.frameLoop().runFrames(1);
    engine.frameLoop().startRoutine(fetch(&seen, server.url("/v.txt"), &engine));
    engine.frameLoop().runFrames(1);
    EXPECT_EQ(seen.text, "7");
    // The count goes up with the frame that follows the wait. If it stands at 2 after the second
    // call, a routine resumed during the pause saw 1.
    EXPECT_EQ(seen.frame, engine.time().frameCount() - 1)
        << "resumed before the frame after the one it waited in";
    // A routine resumed as part of a frame would have found this flag true.
    EXPECT_FALSE(seen.inFrame);
}

}  // namespace
}  // namespace qelt
