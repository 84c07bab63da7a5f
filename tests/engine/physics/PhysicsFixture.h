#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "tests/support/TestEngine.h"

namespace qelt {

// An engine on a manual clock whose frames each run exactly one fixed step, the stage the worlds
// are stepped at.
class PhysicsFixture : public ::testing::Test, public testing::TestEngine {
protected:
    void SetUp() override { engine->frameLoop().step(); }
    void TearDown() override { stopEngine(); }

    void fixedSteps(int n) {
        const double dt = engine->time().fixedDeltaTime();
        frames(n, dt);
    }
};

}  // namespace qelt
