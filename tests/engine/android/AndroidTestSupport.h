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
#include "tests/support/TestEngine.h"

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
class AndroidTest : public ::testing::Test, public qelt::testing::TestEngine {
protected:
    void TearDown() override {
        AndroidNativeSide::uninstall();
        stopEngine();
    }

    MessageSink* sinkNamed(const std::string& name) {
        return GameObject::create(name)->addComponent<MessageSink>();
    }
};

}  // namespace qelt::test
