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
#include "tests/support/TestEngine.h"

namespace qelt::testing {

// A fresh engine on a manual clock per test, with the console captured; frames are 0.1 s apart.
class EngineTest : public ::testing::Test, public TestEngine {
protected:
    EngineTest() { frameStep = 0.1; }
    void TearDown() override { stopEngine(); }

    // The journal so far, then emptied.
    std::vector<std::string> take() { return std::exchange(journal, {}); }

    // The engine is stopped in TearDown, while the journal still lives: its teardown steps write here.
    std::vector<std::string> journal;
};

// Writes "<label>.<step>" into a shared journal for each lifecycle step.
class Recorder : public Behaviour {
    QELT_OBJECT(Recorder)
public:
    Recorder(std::vector<std::string>& journal, std::string label)
        : journal_(journal), label_(std::move(label)) {}

    bool recordFixed = false;  // fixed steps are many; only tests about them record them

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

}  // namespace qelt::testing
