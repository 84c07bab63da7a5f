/*
 * Gives tests an engine whose time moves when a test calls frame, and a component that records the
 * text messages it receives. Console output is collected in logs, which logged searches by type
 * and substring.
 */
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/android/AndroidNativeSide.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"

namespace qelt::test {

// Keeps every text message it is sent, by method.
class MessageSink : public Behaviour {
    QELT_OBJECT(MessageSink)
public:
    void AndroidBackLua(const std::string& text) { received.emplace_back("AndroidBackLua", text); }
    void OnAnswer(const std::string& text) { received.emplace_back("OnAnswer", text); }

    std::vector<std::pair<std::string, std::string>> received;
};

// A fresh engine on a manual clock with the console captured, and a fresh native side.
class AndroidTest : public ::testing::Test {
protected:
    void SetUp() override {
        auto manual = std::make_unique<ManualClock>();
        // The engine takes over the clock, so the raw pointer is fetched before the move and is
        // valid as long as the engine lives.
        clock = manual.get();
        engine = std::make_unique<Engine>(std::move(manual));
        engine->console().setSink([this](LogType type, std::string_view message, std::string_view) {
            logs.emplace_back(type, std::string(message));
        });
    }
    void TearDown() override {
        // The native side is removed while the engine still exists.
        AndroidNativeSide::uninstall();
        engine.reset();
    }

    void frame() {
        // One frame is 20 ms: the clock must advance before the step for the step to see it.
        clock->advance(0.02);
        engine->frameLoop().step();
    }

    MessageSink* sinkNamed(const std::string& name) {
        return GameObject::create(name)->addComponent<MessageSink>();
    }

    bool logged(LogType type, std::string_view part) const {
        for (const auto& [t, m] : logs)
            if (t == type && m.find(part) != std::string::npos) return true;
        return false;
    }

    std::vector<std::pair<LogType, std::string>> logs;
    ManualClock* clock = nullptr;
    std::unique_ptr<Engine> engine;
};

}  // namespace qelt::test
