/*
 * Carries one client run from the checked package to the exit code. run() checks the files, sets
 * up the engine and the settings store, installs the platform hooks, builds the first scene and
 * then steps the frame loop. The order matters, because the launcher driver starts loading as soon
 * as its object is activated and by then expects paths, settings and hooks to be in place.
 * Callbacks on the frame loop keep the presented screen, the default font and the monitor in step
 * with the launcher. At the end, the run's result depends on who ended it and on whether the Lua
 * host was ever seen.
 */
#include "app/qelt-client/ClientApp.h"

#include <atomic>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <ostream>

#include "app/presenter/LoadingScreenPresenter.h"
#include "app/qelt-client/ClientRenderOutput.h"
#include "engine/android/AndroidDeviceProfile.h"
#include "engine/android/AndroidNativeSide.h"
#include "engine/assets/Font.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/io/AssetBundle.h"
#include "engine/io/PackageArchive.h"
#include "engine/io/SettingsStore.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/FontFace.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/NewerEventMgr.h"
#include "src/diagnostics/monitor/LuaMonManager.h"
#include "src/launcher/FirstLoadingView.h"
#include "src/launcher/LauncherHost.h"
#include "src/launcher/LauncherSettings.h"
#include "src/launcher/UpdateWork.h"
#include "src/luahost/MainLua.h"
#include "src/platform/AndroidActionHandler.h"
#include "src/platform/sdk/VeySDKApi.h"

namespace qelt {

namespace fs = std::filesystem;

namespace {

// The only state the signal handler shares with the frame loop. 0 means no signal is waiting, and
// a second signal that arrives before the loop looks replaces the first.
std::atomic<int> stopSignal{0};

// Very little is allowed inside a signal handler, so it only stores the number. runLoop() picks it
// up before the next frame and does the actual quitting there.
extern "C" void onStopSignal(int signal) {
    stopSignal.store(signal);
}

}  // namespace

ClientApp::ClientApp(ClientOptions options) : options_(std::move(options)) {}

// Defined here because the header only forward-declares LoadingScreenPresenter, and destroying a
// unique_ptr needs the complete type.
ClientApp::~ClientApp() = default;

// Opens the package into package_, which configureEngine() uses without a null check, so this must
// have returned true first. Each failure writes its own message to err.
bool ClientApp::checkPackage(std::ostream& err) {
    std::error_code ec;
    if (!fs::is_regular_file(options_.packagePath, ec)) {
        err << "qelt-client: no package at " << options_.packagePath
            << " (give one with --package FILE.apk)\n";
        return false;
    }
    std::string error;
    package_ = PackageArchive::open(options_.packagePath, &error);
    if (!package_) {
        err << "qelt-client: " << options_.packagePath << " is not a readable package: " << error << '\n';
        return false;
    }
    // One entry whose name begins with the assets folder is enough. The comparison with 0 accepts
    // the folder only at the start of a name, so "lib/assets/x" does not count.
    bool hasAssets = false;
    for (const std::string& entry : package_->entries())
        hasAssets = hasAssets || entry.rfind(PackageArchive::AssetsFolder, 0) == 0;
    if (!hasAssets) {
        err << "qelt-client: " << options_.packagePath
            << " holds no assets/ folder, so it is no game package\n";
        return false;
    }
    return true;
}

// Creates the folder with any missing parents; one that already exists is fine. A plain file at
// that path is refused.
bool ClientApp::prepareDataFolder(std::ostream& err) {
    std::error_code ec;
    fs::create_directories(options_.dataPath, ec);
    if (ec || !fs::is_directory(options_.dataPath, ec)) {
        err << "qelt-client: cannot use the data folder " << options_.dataPath << ": " << ec.message()
            << '\n';
        return false;
    }
    // From here on the path is absolute, so a later change of working directory cannot move the
    // data.
    options_.dataPath = fs::absolute(options_.dataPath).lexically_normal().string();
    // Normalizing keeps a trailing slash, so "save/" would end as "/home/save/". It is cut off to
    // let later code append "/name", while the root "/" stays as it is.
    if (options_.dataPath.size() > 1 && options_.dataPath.back() == '/') options_.dataPath.pop_back();
    return true;
}

// Needs the opened package and the absolute data path from the two checks. It also opens the
// settings store that bindPlatform()'s hooks and the language choice rely on, so it runs before
// them.
void ClientApp::configureEngine(Engine& engine) {
    Application& application = engine.application();
    std::string packagePath = fs::absolute(options_.packagePath).lexically_normal().string();
    application.setDataPath(packagePath);
    application.setStreamingAssetsPath("jar:file://" + packagePath + "!/assets");
    application.setPersistentDataPath(options_.dataPath);
    application.setTemporaryCachePath((fs::temp_directory_path() / "qelt-client").string());
    // A package that names no id or product leaves the engine's own values standing.
    if (!package_->packageId().empty()) application.setIdentifier(package_->packageId());
    if (!package_->productName().empty()) application.setProductName(package_->productName());
    application.setPlatform(RuntimePlatform::Android);
    if (!package_->maskKey().empty()) {
        // A masked package names its key, as a game build carries the key its launcher files were masked
        // with.
        LauncherSettings::XorKey = 1;
        LauncherSettings::XorKeyStr = package_->maskKey();
    }
    application.setTargetFrameRate(options_.frameRate);

    // The result is used without a null check, so options_.device has to name a built-in profile.
    // ClientOptions::Parse refuses other names given with --device.
    const DeviceProfile* profile = DeviceProfile::Find(options_.device);
    engine.screen().setResolution(profile->width, profile->height);
    engine.screen().setDpi(profile->dpi);
    engine.systemInfo().setDeviceModel(profile->model);
    engine.systemInfo().setOperatingSystem(profile->operatingSystem);

    SettingsStore::openCurrent(options_.dataPath);
    // The override acts on this run. Saving the choice as well keeps it in the data folder for
    // later runs started without --lang.
    if (options_.language) {
        // The player's choice is what the launcher reads before the system language.
        LauncherHost::SystemLanguageOverride = *options_.language;
        SettingsStore::current().setString("LangKey", *options_.language);
        SettingsStore::current().save();
    }

    // The same settings the scripts could write; the Lua host applies them when it installs the monitor.
    if (options_.monitor) {
        // An option left empty keeps the manager's existing value, so each setting can be
        // overridden on its own.
        if (!options_.monitorListen.empty()) LuaMonManager::ListenAddress = options_.monitorListen;
        if (!options_.monitorProbe.empty()) LuaMonManager::ProbeUrl = options_.monitorProbe;
        if (!options_.monitorRegistry.empty()) LuaMonManager::RegistryUrl = options_.monitorRegistry;
        if (!options_.monitorGateway.empty()) LuaMonManager::GatewayHost = options_.monitorGateway;
        if (!options_.monitorKey.empty()) LuaMonManager::AccessKey = options_.monitorKey;
    }
}

// Picks where console lines go. A given log path is used in either mode, a terminal without one
// gets console.log in the data folder so that log lines do not break up the redrawn screen, and
// plain output without one leaves the console's sink alone.
void ClientApp::routeConsole(Engine& engine) {
    std::string logPath = options_.logPath;
    if (logPath.empty() && terminal_) logPath = (fs::path(options_.dataPath) / "console.log").string();
    if (logPath.empty()) return;
    // Opened for appending, so the lines of earlier runs stay in the file.
    auto file = std::make_unique<std::ofstream>(logPath, std::ios::app);
    if (!*file) {
        std::cerr << "qelt-client: cannot write the console log " << logPath
                  << ", it stays on the terminal\n";
        return;
    }
    // The sink captures a plain pointer while consoleFile_ owns the stream. That holds because the
    // engine is local to run() and is gone before this object's members are. Resetting
    // consoleFile_ during a run would leave the sink with a dangling pointer.
    std::ostream* out = file.get();
    consoleFile_ = std::move(file);
    engine.console().setSink([out](LogType type, std::string_view message, std::string_view stackTrace) {
        if (type != LogType::Log) *out << '[' << logTypeName(type) << "] ";
        *out << message << '\n';
        if (!stackTrace.empty()) *out << stackTrace << (stackTrace.back() == '\n' ? "" : "\n");
        // Flushed per message, so a run that is killed still leaves its last lines in the file.
        out->flush();
    });
}

// Runs as the builder of the scene "First". The camera and interface root come first because the
// driver is handed both before it wakes.
void ClientApp::buildFirstScene() {
    // The interface camera draws the interface layer only and keeps what the scene drew; the
    // launcher sizes it to tall screens.
    auto* uiCamera = GameObject::create(UICameraName)->addComponent<Camera>();
    uiCamera->setOrthographic(true);
    uiCamera->setClearFlags(Camera::ClearFlags::Depth);
    // 1 << 5 is 32, a mask with just the interface layer's bit set, so objects on other layers are
    // not drawn by this camera.
    uiCamera->setCullingMask(1 << UILayer);
    uiCamera->setDepth(100.0f);
    uiRoot_ = GameObject::createWithRectTransform(UIRootName);
    uiRoot_->addComponent<Canvas>();
    // Gives the root the size of the screen, 720 by 1440 for the phone profile, so the resolution
    // must have been set before the scene is built.
    if (auto* rect = dynamic_cast<RectTransform*>(uiRoot_->transform())) {
        const Screen& screen = Engine::current().screen();
        rect->setSizeDelta({static_cast<float>(screen.width()), static_cast<float>(screen.height())});
    }
    GameObject* launcher = GameObject::create(LauncherObjectName);
    // The scene's references are in place before the driver wakes, as a scene editor leaves them:
    // its awake starts loading at once, and local files can arrive before addComponent returns.
    // An inactive object's behaviours wake when it is activated.
    launcher->setActive(false);
    UpdateWork* driver = launcher->addComponent<UpdateWork>();
    driver->UIParent = dynamic_cast<RectTransform*>(uiRoot_->transform());
    driver->UICamera = uiCamera;
    // The launcher passes its camera as a plain Component, and the cast happens here. It is set
    // before activation because the driver may need it as soon as it wakes.
    UpdateWork::SetOrthographicSize = [](Component& camera, float size) {
        if (auto* c = dynamic_cast<Camera*>(&camera)) c->setOrthographicSize(size);
    };
    // Activation wakes the driver, so anything it needs has to be set above this line.
    launcher->setActive(true);
}

// Fills the hooks through which launcher, step records and Lua host reach each other and the
// platform. It must run after the settings store is open and before the first scene loads. A
// device profile that cannot be loaded or a malformed push event returns false, and run() then
// ends with 1.
bool ClientApp::bindPlatform(std::ostream& err) {
    AndroidDeviceProfile profile = AndroidDeviceProfile::defaults();
    if (!options_.deviceProfilePath.empty()) {
        try {
            profile = AndroidDeviceProfile::load(options_.deviceProfilePath);
        } catch (const std::exception& e) {
            err << "qelt-client: device profile " << options_.deviceProfilePath << ": " << e.what() << '\n';
            return false;
        }
    }
    AndroidNativeSide& native = AndroidNativeSide::install(std::move(profile));
    // Events are handed over in command-line order, and the first one refused stops the start.
    for (const std::string& event : options_.pushEvents) {
        try {
            native.push().push(event);
        } catch (const std::invalid_argument& e) {
            err << "qelt-client: --push-event: " << e.what() << '\n';
            return false;
        }
    }
    // The step records learn from the device whether it ran the game before, and what it is.
    FirstRecordMsg::Platform.getInt = [](std::string_view key) {
        return SettingsStore::current().getInt(key);
    };
    FirstRecordMsg::Platform.setInt = [](std::string_view key, int value) {
        SettingsStore& store = SettingsStore::current();
        store.setInt(key, value);
        // Saved at once: a run that is killed must not come back as a new device.
        store.save();
    };
    // The facts are read when asked for, not when the hook is set, so they reflect the engine's
    // state at that moment.
    FirstRecordMsg::Platform.device = [] {
        Engine& engine = Engine::current();
        DeviceFacts facts;
        facts.operatingSystem = engine.systemInfo().operatingSystem();
        facts.deviceModel = engine.systemInfo().deviceModel();
        facts.localAreaNetwork =
            engine.application().internetReachability() == NetworkReachability::ReachableViaLocalAreaNetwork;
        return facts;
    };
    // Messages that arrive before the Lua host exists are dropped, not queued.
    AndroidActionHandler::AndroidCallBack = [](const std::string& param) {
        if (MainLua* host = MainLua::Instance()) host->AndroidCallBack(param);
    };
    // The check keeps a second call for the same object from adding another receiver.
    UpdateWork::AddNativeReceiver = [](GameObject& object) {
        if (object.getComponent<AndroidActionHandler>() == nullptr)
            object.addComponent<AndroidActionHandler>();
    };
    UpdateWork::InvokeSdk = [](const std::string& method) { VeySDKApi::invoke(method); };
    UpdateWork::FindRegionName = [](const std::string& serverlist) {
        NewerEventMgr::FindRegionName(serverlist);
    };
    // Posts go through the launcher driver and pass no completion callback. Without a driver the
    // post is dropped.
    NewerEventMgr::WebPost = [](const std::string& url, const WebForm& form) {
        if (UpdateWork* driver = UpdateWork::Instance()) driver->WebPost(url, form, nullptr);
    };
    return true;
}

// Called every frame but does its work once, as soon as the launcher's font bundle is there and
// still loaded. The flag is set before looking for fonts, so a bundle that holds none is not
// searched again each frame.
void ClientApp::adoptLauncherFont() {
    if (fontAdopted_ || !LauncherSettings::FontAb || LauncherSettings::FontAb->isUnloaded()) return;
    fontAdopted_ = true;
    // Text without a font of its own is laid out with the game font the launcher loaded.
    std::vector<std::shared_ptr<Font>> fonts = LauncherSettings::FontAb->loadAllAssets<Font>();
    if (!fonts.empty()) FontFace::setDefaultFont(fonts.front());
}

// Finds the current loading view and passes its object to the presenter. Once run() has reset the
// presenter this does nothing, so a late frame callback is harmless.
void ClientApp::presentFrame() {
    if (!presenter_) return;
    FirstLoadingView* view = nullptr;
    if (UpdateWork* driver = UpdateWork::Instance()) view = driver->GetFirstLoadingView();
    // When the driver is gone or has no view to give, a view under the interface root still
    // counts, even an inactive one.
    if (view == nullptr && uiRoot_ != nullptr && !uiRoot_->isDestroyed())
        view = uiRoot_->getComponentInChildren<FirstLoadingView>(true);
    // A new screen is drawn afresh; the same screen only shows what changed.
    GameObject* screen = view != nullptr ? view->gameObject() : nullptr;
    // The flag covers the first call: with no view yet, both pointers are null and would look
    // unchanged, yet the presenter still needs its first setScreen().
    if (!screenPresented_ || screen != presentedScreen_.get()) {
        screenPresented_ = true;
        presenter_->setScreen(screen);
        presentedScreen_ = Ref<GameObject>(screen);
    }
    presenter_->present();
}

// Noting the hand-over comes before the early return, because runLoop() needs it even when the
// monitor is off.
void ClientApp::startMonitorWhenReady() {
    if (MainLua::Instance() != nullptr) handedOver_ = true;
    if (!options_.monitor || monitorStarted_) return;
    // The component takes the device description at its start, which the server's start sends on.
    LuaMon* mon = LuaMonManager::luamon.get();
    if (mon == nullptr || mon->startTime == 0) return;
    // Set before the call, so the server's start is requested once whatever comes of it.
    monitorStarted_ = true;
    LuaMonManager::StartWebServer();
}

// Reads the presenter's tree for a one-line reason, the most specific first: an open alert blocks
// progress, so it is named before the command buttons and the info line. An alert titled "Update"
// with the message "Retry?" reads "Update: Retry?".
std::string ClientApp::launcherStandstill() const {
    if (!presenter_ || !screenPresented_ || presentedScreen_.get() == nullptr)
        return "the loading screen was never built";
    LoadingScreenPresenter::View view = presenter_->read();
    auto box = [](const LoadingScreenPresenter::View::Box& b) {
        std::string text = b.title;
        if (!b.message.empty()) text += (text.empty() ? "" : ": ") + b.message;
        return text;
    };
    if (view.messageBox) return "an alert is waiting: " + box(*view.messageBox);
    if (view.sizeAlert) return "the download-size alert is waiting: " + box(*view.sizeAlert);
    if (!view.commands.empty()) return "the command buttons are waiting";
    if (!view.info.empty()) return "the loading screen shows: " + view.info;
    return "the launcher was still at work";
}

// Steps frames one at a time so that a stop signal or the limit is noticed between any two.
// Returns ExitBeforeHandOver if the run was cut short before the Lua host appeared, and the
// application's exit code otherwise.
int ClientApp::runLoop(Engine& engine, std::ostream& err) {
    FrameLoop& loop = engine.frameLoop();
    Application& application = engine.application();
    bool stoppedByRun = false;
    auto stopRequested = [&] {
        // Taking the value and clearing it in one step handles each stored signal once. SIGINT,
        // number 2, becomes exit code 130 by the shell's convention.
        if (int signal = stopSignal.exchange(0); signal != 0) {
            stoppedByRun = true;
            application.quit(128 + signal);
        }
    };
    if (options_.frames) {
        for (int i = 0; i < *options_.frames && !loop.ended(); ++i) {
            stopRequested();
            loop.runFrames(1);
        }
    } else {
        // A negative end means no time limit. The clock is checked between frames, so the last
        // frame may run a little past it.
        const double end = options_.seconds ? engine.clock().nowSeconds() + *options_.seconds : -1.0;
        while (!loop.ended() && (end < 0.0 || engine.clock().nowSeconds() < end)) {
            stopRequested();
            loop.runFrames(1);
        }
    }
    if (!loop.ended()) {
        // The run's limit is a normal end: the game hears its quit like any other.
        stoppedByRun = stoppedByRun || !application.quitRequested();
        // A quit that was already requested keeps its exit code, while reaching the limit counts
        // as 0. stoppedByRun is settled above because this call may change what quitRequested()
        // answers.
        application.quit(application.quitRequested() ? application.exitCode() : 0);
        loop.step();
    }
    // The flag is kept as well as checked afresh, so a Lua host seen in an earlier frame still
    // counts if it no longer exists now.
    handedOver_ = handedOver_ || MainLua::Instance() != nullptr;
    // A game that quits by itself before the hand-over is not reported here and keeps its own exit
    // code.
    if (stoppedByRun && !handedOver_) {
        // A smoke test must tell a launcher that never reached the game from a game that ran.
        err << "qelt-client: the run ended before the launcher handed over to the game's scripts: "
            << launcherStandstill() << " (exit status " << ExitBeforeHandOver << ")\n";
        return ExitBeforeHandOver;
    }
    return application.exitCode();
}

// The order of steps is the contract: both checks come before the engine, the settings before the
// hooks, and the hooks before the scene. The clean-up at the end runs the other way round.
int ClientApp::run(std::ostream& err) {
    if (!checkPackage(err) || !prepareDataFolder(err)) return 1;
    terminal_ = !options_.plain && LoadingScreenPresenter::stdoutIsTerminal();

    Engine engine(std::make_unique<SteadyClock>());
    configureEngine(engine);
    routeConsole(engine);
    presenter_ = std::make_unique<LoadingScreenPresenter>(std::cout, terminal_);
    // The font is adopted before the screen is read, and the monitor is looked at last, all in the
    // same stage of each frame.
    engine.frameLoop().stage(FrameStage::PreRender).add([this] {
        adoptLauncherFont();
        presentFrame();
        startMonitorWhenReady();
    });
    // Work taken between frames (a finished download) may move the launcher on: the screen shows
    // each state it reaches, not only the one a frame happens to find.
    engine.frameLoop().stage(FrameStage::BetweenFramesEnd).add([this] { presentFrame(); });

    // Installed before the scene is built, so a signal that arrives during loading waits in
    // stopSignal until the loop first looks.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);

    if (!bindPlatform(err)) return 1;
    // Declared after the engine and therefore destroyed before it.
    ClientRenderOutput drawing;
    if (!drawing.start(engine, options_, err)) return 1;
    engine.sceneManager().registerScene("First", [this](Scene&) { buildFirstScene(); });
    if (engine.sceneManager().loadScene("First") == nullptr) {
        err << "qelt-client: the first scene could not be built\n";
        return 1;
    }
    int exitCode = runLoop(engine, err);
    // Shows the state the last step left behind, before the presenter goes away.
    presenter_->present();
    presenter_.reset();
    drawing.report(std::cout);
    // These hooks use the current settings store, so they are cleared before it is closed.
    FirstRecordMsg::Platform = {};
    AndroidNativeSide::uninstall();
    SettingsStore::closeCurrent();
    return exitCode;
}

}  // namespace qelt
