#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "tests/support/TestEngine.h"

namespace qelt::test {

// The test engine, with frames of any length, and a clip maker from the JSON clip text.
class AnimFixture : public ::testing::Test, public testing::TestEngine {
protected:
    void SetUp() override {
        engine->time().setMaximumDeltaTime(10.0);  // frames of any length, as the tests ask
        engine->frameLoop().step();
    }
    void TearDown() override { stopEngine(); }

    static std::shared_ptr<AnimationClip> clip(const std::string& json) {
        std::string error;
        auto made = AnimationClip::fromJson(json, &error);
        EXPECT_TRUE(made) << error;
        return made;
    }
    // A clip moving the root's local x from `from` to `to` over `length` seconds along a straight line.
    static std::shared_ptr<AnimationClip> slide(const std::string& name, float from, float to,
                                                float length = 1.0f, const std::string& wrap = "Loop",
                                                const std::string& path = "") {
        return clip(R"({"name": ")" + name + R"(", "wrapMode": ")" + wrap + R"(", "curves": [{"path": ")" +
                    path + R"(", "type": "Transform", "property": "m_LocalPosition.x", "keys": [[0, )" +
                    std::to_string(from) + "], [" + std::to_string(length) + ", " + std::to_string(to) +
                    "]]}]}");
    }
};

}  // namespace qelt::test
