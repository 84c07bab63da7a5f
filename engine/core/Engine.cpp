/*
 * Builds the parts of a run in dependency order, tears them down in a fixed order and tracks the
 * current engine through one file-level pointer. Each engine remembers the one it replaced and
 * restores it when destroyed. Destroyed objects wait in retired_ until freeRetired releases them.
 */
#include "engine/core/Engine.h"

#include <stdexcept>

#include "engine/core/GameObject.h"
#include "engine/core/Object.h"

namespace qelt {

namespace {
Engine* currentEngine = nullptr;
}

Engine::Engine(std::unique_ptr<Clock> clock)
    : clock_(clock ? std::move(clock) : std::make_unique<SteadyClock>()),
      mainThread_(std::this_thread::get_id()),
      previous_(currentEngine),
      console_(*this),
      application_(*this),
      time_(*clock_) {
    // Set before the scene manager and frame loop are built, so Engine::current() already works in
    // their constructors.
    currentEngine = this;
    sceneManager_ = std::make_unique<SceneManager>(*this);
    frameLoop_ = std::make_unique<FrameLoop>(*this);
}

Engine::~Engine() {
    // The run ends with the engine: quit steps first (once), then every scene object goes.
    application_.performQuit();
    sceneManager_->shutdown();
    frameLoop_->routines().stopEverything();
    freeRetired();
    frameLoop_.reset();
    sceneManager_.reset();
    // Restored last, so teardown code can still reach this engine. Engines nest: previous_ is a
    // raw pointer, so the newest must be destroyed first.
    if (currentEngine == this) currentEngine = previous_;
}

Engine& Engine::current() {
    if (!currentEngine) throw std::logic_error("No engine exists: create a qelt::Engine first.");
    return *currentEngine;
}

Engine* Engine::currentOrNull() noexcept {
    return currentEngine;
}

void Engine::logException(std::exception_ptr error) noexcept {
    try {
        console_.exception(error);
    } catch (...) {
        // Logging must never throw out of the frame loop.
    }
}

void Engine::retire(std::unique_ptr<Object> object) {
    if (object) retired_.push_back(std::move(object));
}

void Engine::freeRetired() noexcept {
    // Freeing may retire more (teardown code destroying things), so loop until quiet.
    while (!retired_.empty()) {
        // Destructors run on freeing_ while new arrivals go to retired_, so the vector being
        // cleared is never appended to. If freeing A retires B, the first round frees A and the
        // second frees B.
        freeing_.swap(retired_);
        freeing_.clear();
    }
}

bool Engine::sendMessage(std::string_view objectName, std::string_view methodName, std::string_view text) {
    GameObject* target = GameObject::find(objectName);
    if (!target) {
        console_.error("SendMessage: object " + std::string(objectName) + " not found!");
        return false;
    }
    return target->sendMessage(methodName, text);
}

void Engine::postMessage(std::string objectName, std::string methodName, std::string text) {
    // The closure takes over the strings, as it runs after the caller has returned; the result of
    // sendMessage is dropped.
    mainThreadQueue_.post([this, objectName = std::move(objectName), methodName = std::move(methodName),
                           text = std::move(text)] { sendMessage(objectName, methodName, text); });
}

}  // namespace qelt
