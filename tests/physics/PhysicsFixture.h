#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"

namespace qelt {

// An engine on a manual clock whose frames each run exactly one fixed step, the stage the worlds
// are stepped at.
class PhysicsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        engine = std::make_unique<Engine>(std::move(manual));
        engine->frameLoop().step();
    }
    void TearDown() override { engine.reset(); }

    void fixedSteps(int n) {
        const double dt = engine->time().fixedDeltaTime();
        for (int i = 0; i < n; ++i) {
            clock->advance(dt);
            engine->frameLoop().step();
        }
    }

    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
};

}  // namespace qelt
