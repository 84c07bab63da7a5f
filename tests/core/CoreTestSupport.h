#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace qelt::testing {

// A fresh engine on a manual clock per test, with the console captured.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto manual = std::make_unique<ManualClock>();
        clock = manual.get();
        engine = std::make_unique<Engine>(std::move(manual));
        engine->console().setSink([this](LogType type, std::string_view message, std::string_view) {
            logs.emplace_back(type, std::string(message));
        });
    }
    void TearDown() override { engine.reset(); }

    // The journal so far, then emptied.
    std::vector<std::string> take() { return std::exchange(journal, {}); }

    // Advances the clock by dt, then runs one frame.
    void frame(double dt = 0.1) {
        clock->advance(dt);
        engine->frameLoop().step();
    }
    void frames(int n, double dt = 0.1) {
        for (int i = 0; i < n; ++i) frame(dt);
    }

    bool logged(LogType type, std::string_view part) const {
        for (const auto& [t, m] : logs)
            if (t == type && m.find(part) != std::string::npos) return true;
        return false;
    }

    // Declared before the engine so that teardown steps of the engine can still write into it.
    std::vector<std::string> journal;
    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
    std::vector<std::pair<LogType, std::string>> logs;
};

// Writes "<label>.<step>" into a shared journal for each lifecycle step.
class Recorder : public Behaviour {
    QELT_OBJECT(Recorder)
public:
    Recorder(std::vector<std::string>& journal, std::string label) : journal_(journal), label_(std::move(label)) {}

    bool recordFixed = false; // fixed steps are many; only tests about them record them

protected:
    void awake() override { note("awake"); }
    void onEnable() override { note("onEnable"); }
    void start() override { note("start"); }
    void update() override { note("update"); }
    void lateUpdate() override { note("lateUpdate"); }
    void fixedUpdate() override {
        if (recordFixed) note("fixedUpdate");
    }
    void onDisable() override { note("onDisable"); }
    void onDestroy() override { note("onDestroy"); }
    void onApplicationPause(bool paused) override { note(paused ? "pause" : "resume"); }
    void onApplicationQuit() override { note("quit"); }
    void onBecameVisible() override { note("visible"); }
    void onBecameInvisible() override { note("invisible"); }
    void onWillRenderObject(Component* camera) override { note(std::string("willRender:") + camera->name()); }

    void note(const std::string& step) { journal_.push_back(label_ + "." + step); }

private:
    std::vector<std::string>& journal_;
    std::string label_;
};

} // namespace qelt::testing
