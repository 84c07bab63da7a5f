#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/anim/AnimationClip.h"
#include "engine/core/Clock.h"
#include "engine/core/Console.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace qelt::test {

// An engine on a manual clock with its console captured, and a clip maker from the JSON clip text.
class AnimFixture : public ::testing::Test {
protected:
    void SetUp() override {
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        engine = std::make_unique<Engine>(std::move(manual));
        engine->console().setSink([this](LogType type, std::string_view message, std::string_view) {
            logs.emplace_back(type, std::string(message));
        });
        engine->time().setMaximumDeltaTime(10.0); // frames of any length, as the tests ask
        engine->frameLoop().step();
    }
    void TearDown() override { engine.reset(); }

    void frame(double dt) {
        clock->advance(dt);
        engine->frameLoop().step();
    }
    void frames(int n, double dt) {
        for (int i = 0; i < n; ++i) frame(dt);
    }
    int logged(LogType type, const std::string& part) const {
        int n = 0;
        for (const auto& [t, m] : logs) n += t == type && m.find(part) != std::string::npos ? 1 : 0;
        return n;
    }

    static std::shared_ptr<AnimationClip> clip(const std::string& json) {
        std::string error;
        auto made = AnimationClip::fromJson(json, &error);
        EXPECT_TRUE(made) << error;
        return made;
    }
    // A clip moving the root's local x from `from` to `to` over `length` seconds along a straight line.
    static std::shared_ptr<AnimationClip> slide(const std::string& name, float from, float to, float length = 1.0f,
                                                const std::string& wrap = "Loop", const std::string& path = "") {
        return clip(R"({"name": ")" + name + R"(", "wrapMode": ")" + wrap + R"(", "curves": [{"path": ")" + path +
                    R"(", "type": "Transform", "property": "m_LocalPosition.x", "keys": [[0, )" + std::to_string(from) +
                    "], [" + std::to_string(length) + ", " + std::to_string(to) + "]]}]}");
    }

    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
    std::vector<std::pair<LogType, std::string>> logs;
};

}  // namespace qelt::test
