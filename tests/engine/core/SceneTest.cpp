/*
 * Checks how the scene manager loads, unloads and switches scenes, and which scene an object
 * belongs to. The fixture registers two scenes whose builders each make two root objects, one with
 * a Recorder. The Recorder and the manager's loaded and unloaded events write to one journal, so
 * the tests see object lifecycle and scene events in a single order.
 */
#include "tests/engine/core/CoreTestSupport.h"

namespace qelt::testing {
namespace {

using Steps = std::vector<std::string>;

class Scenes : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto& sm = engine->sceneManager();
        // The order of registration sets the build index: Menu is 0 and Level is 1, which
        // loadScene(1) relies on.
        for (const char* name : {"Menu", "Level"}) {
            // The builder runs later, at load time. Capturing name by value is enough because it
            // points to a string literal.
            sm.registerScene(name, [this, name](Scene& scene) {
                GameObject* go = scene.createGameObject(std::string(name) + " root");
                go->addComponent<Recorder>(journal, name);
                GameObject::create(std::string(name) + " second");
            });
        }
        sm.sceneLoaded.add([this](Scene* s, LoadSceneMode mode) {
            journal.push_back("loaded " + s->name() +
                              (mode == LoadSceneMode::Single ? " single" : " additive"));
        });
        sm.sceneUnloaded.add([this](Scene* s) { journal.push_back("unloaded " + s->name()); });
    }
};

TEST_F(Scenes, SingleLoadReplacesTheLoadedScenesButKeepsDontDestroyOnLoadObjects) {
    auto& sm = engine->sceneManager();
    GameObject* keeper = GameObject::create("keeper");
    keeper->addComponent<Recorder>(journal, "keeper");
    dontDestroyOnLoad(keeper->transform());
    GameObject::create("loose")->addComponent<Recorder>(journal, "loose");
    take();

    Scene* menu = sm.loadScene("Menu");
    ASSERT_NE(menu, nullptr);
    // The old scene is torn down and reported before the new one is built, and the loaded event
    // comes last. The keeper adds no entry, as it is neither disabled nor destroyed.
    EXPECT_EQ(take(), (Steps{"loose.onDisable", "loose.onDestroy", "unloaded Untitled", "Menu.awake",
                             "Menu.onEnable", "loaded Menu single"}));
    EXPECT_EQ(sm.activeScene(), menu);
    EXPECT_EQ(menu->buildIndex(), 0);
    EXPECT_EQ(menu->path(), "Scenes/Menu");
    EXPECT_EQ(menu->rootCount(), 2u) << "objects made while loading go into the loading scene";
    EXPECT_EQ(keeper->scene(), sm.dontDestroyOnLoadScene());
    EXPECT_EQ(sm.dontDestroyOnLoadScene()->name(), "DontDestroyOnLoad");

    Ref<Scene> menuRef(menu);
    // Copied out now because the next load destroys the menu scene.
    const int menuHandle = menu->handle();
    Scene* level = sm.loadScene(1);
    EXPECT_EQ(take(), (Steps{"Menu.onDisable", "Menu.onDestroy", "unloaded Menu", "Level.awake",
                             "Level.onEnable", "loaded Level single"}));
    EXPECT_TRUE(menuRef.isNull());
    // The DontDestroyOnLoad scene is not counted.
    EXPECT_EQ(sm.sceneCount(), 1);
    EXPECT_FALSE(keeper->isDestroyed());
    EXPECT_EQ(GameObject::find("keeper"), keeper) << "finding covers the DontDestroyOnLoad scene";
    EXPECT_NE(level->handle(), menuHandle);
    EXPECT_EQ(level->hashCode(), level->handle());
}

TEST_F(Scenes, AdditiveLoadsStackAndUnloadRemovesOne) {
    auto& sm = engine->sceneManager();
    Scene* first = sm.activeScene();
    Scene* menu = sm.loadScene("Menu", LoadSceneMode::Additive);
    take();
    EXPECT_EQ(sm.sceneCount(), 2);
    EXPECT_EQ(sm.activeScene(), first);
    EXPECT_EQ(GameObject::create("new")->scene(), first) << "the active scene is unchanged";
    EXPECT_NE(menu->handle(), first->handle());
    EXPECT_EQ(sm.getSceneByName("Menu"), menu);

    EXPECT_TRUE(sm.unloadScene(menu));
    EXPECT_EQ(take(), (Steps{"Menu.onDisable", "Menu.onDestroy", "unloaded Menu"}));
    // With the menu gone this is the last loaded scene, and the manager refuses to unload it.
    EXPECT_FALSE(sm.unloadScene(first));
    EXPECT_TRUE(logged(LogType::Error, "is not supported"));
    // A name that was not registered gives null and a logged error.
    EXPECT_EQ(sm.loadScene("Nowhere"), nullptr);
    EXPECT_TRUE(logged(LogType::Error, "Scene 'Nowhere' couldn't be loaded"));
}

TEST_F(Scenes, ObjectsMoveBetweenScenes) {
    auto& sm = engine->sceneManager();
    Scene* other = sm.createScene("Other");
    GameObject* go = GameObject::create("go");
    GameObject* child = GameObject::create("child", go->transform());
    // Moving a root takes its children along.
    EXPECT_TRUE(sm.moveGameObjectToScene(go, other));
    EXPECT_EQ(child->scene(), other);
    EXPECT_FALSE(sm.moveGameObjectToScene(child, sm.activeScene())) << "only roots move";
    EXPECT_TRUE(sm.setActiveScene(other));
    // Only roots are listed, so the child is missing here although it is in the scene.
    EXPECT_EQ(other->rootGameObjects(), (std::vector<GameObject*>{go}));
}

}  // namespace
}  // namespace qelt::testing
