#pragma once

#include <memory>

#include "engine/core/Engine.h"
#include "engine/core/FrameLoop.h"

namespace qelt {

// The World of the current engine, made on first use and stepped at every fixed step. The hook owns
// the world, so it goes with the engine's frame loop; the weak reference tells a later engine (even
// one at the same address) to make its own. Throws std::logic_error when no engine exists.
template <class World>
World& fixedStepWorld() {
    static Engine* owner = nullptr;
    static std::weak_ptr<World> world;
    Engine& engine = Engine::current();
    if (auto live = world.lock(); live && owner == &engine) return *live;
    auto made = std::make_shared<World>(engine);
    engine.frameLoop().stage(FrameStage::FixedStep).add([made, &engine] {
        made->step(float(engine.time().fixedDeltaTime()));
    });
    owner = &engine;
    world = made;
    return *made;
}

}  // namespace qelt
