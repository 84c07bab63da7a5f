#pragma once

#include <iosfwd>
#include <memory>

#include "app/qelt-client/ClientOptions.h"
#include "engine/core/Object.h"

namespace qelt {

class Engine;
class GameObject;
class LoadingScreenPresenter;
class PackageArchive;

// One run of the game client: checks the installed package and the data folder, sets up the engine
// on real time, builds the first scene around the launcher driver, presents the loading screen and
// runs the frame loop until the game quits or the asked frames or seconds are over.
class ClientApp {
public:
    explicit ClientApp(ClientOptions options);
    ~ClientApp();
    ClientApp(const ClientApp&) = delete;
    ClientApp& operator=(const ClientApp&) = delete;

    // The exit code of the run; problems found before the engine starts are written to err.
    int run(std::ostream& err);

    // The run was ended by its limit or a stop signal before the launcher handed over to the scripts.
    static constexpr int ExitBeforeHandOver = 4;

    // The first scene's objects: the interface root and camera, and the launcher driver's object.
    static constexpr const char* LauncherObjectName = "UpdateWork";
    static constexpr const char* UIRootName = "UIRoot";
    static constexpr const char* UICameraName = "UICamera";
    // The layer interface templates put their elements on.
    static constexpr int UILayer = 5;

private:
    bool checkPackage(std::ostream& err);
    bool prepareDataFolder(std::ostream& err);
    void configureEngine(Engine& engine);
    void routeConsole(Engine& engine);
    void buildFirstScene();
    // Installs the substitute native side and joins the launcher, the Lua host and the platform bridges.
    bool bindPlatform(std::ostream& err);
    void adoptLauncherFont();
    void presentFrame();
    // Switches the monitor's server on once the Lua host has installed and started it.
    void startMonitorWhenReady();
    int runLoop(Engine& engine, std::ostream& err);
    // What keeps the launcher from handing over, as the loading screen shows it.
    std::string launcherStandstill() const;

    ClientOptions options_;
    std::shared_ptr<PackageArchive> package_;
    std::unique_ptr<LoadingScreenPresenter> presenter_;
    std::unique_ptr<std::ostream> consoleFile_;
    GameObject* uiRoot_ = nullptr;
    bool terminal_ = false;
    bool fontAdopted_ = false;
    Ref<GameObject> presentedScreen_;
    bool screenPresented_ = false;
    bool handedOver_ = false;
    bool monitorStarted_ = false;
};

}  // namespace qelt
