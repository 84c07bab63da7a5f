/*
 * Checks how an event keeps, removes and calls its listeners. Listeners write into a vector when
 * called, so one comparison shows both who ran and in what order. Script functions are played by a
 * small fake target that is recognised by its id, while C++ lambdas are removed by the id
 * addListener returned.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/UIEvent.h"

namespace qelt::testing {
namespace {

// A stand-in for a script function: two targets are the same when they wrap the same id.
class FakeScriptFunction : public CallTarget {
public:
    FakeScriptFunction(int id, std::vector<int>& calls) : id_(id), calls_(calls) {}
    void call(void* const*, void*) override { calls_.push_back(id_); }
    bool sameTarget(const CallTarget& other) const override {
        // A target of another class makes the cast give null, which counts as not the same.
        auto* o = dynamic_cast<const FakeScriptFunction*>(&other);
        return o && o->id_ == id_;
    }

private:
    int id_;
    std::vector<int>& calls_;
};

TEST(UIEventTest, ListenersCombineAndRemovalTakesOneOut) {
    std::vector<int> calls;
    UIEvent<int> event;
    // Every call wraps a new object, so removal can succeed only through sameTarget, not by
    // comparing pointers.
    auto script = [&](int id) {
        using Forwarder = reflect_detail::CallableSignature<void(int)>::Forwarder;
        return UIEvent<int>::Function(Forwarder{std::make_shared<FakeScriptFunction>(id, calls)});
    };
    EXPECT_FALSE(event.removeListener(script(1))) << "removing from an empty event does nothing";
    event.addListener(script(1));
    event.addListener(script(2));
    event.addListener(script(1));
    const auto cppId = event.addListener([&](int v) { calls.push_back(100 + v); });
    event.invoke(0);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 1, 100}));
    calls.clear();
    EXPECT_TRUE(event.removeListener(script(1)));
    event.invoke(0);
    EXPECT_EQ(calls, (std::vector<int>{1, 2, 100})) << "the last one added goes";
    EXPECT_FALSE(event.removeListener(UIEvent<int>::Function([](int) {}))) << "a C++ lambda matches nothing";
    EXPECT_TRUE(event.removeListener(cppId));
    EXPECT_EQ(event.listenerCount(), 2u);
}

TEST(UIEventTest, ListenersChangedDuringAnInvokeTakeEffectNextTime) {
    UIEvent<> event;
    std::vector<std::string> calls;
    // Declared before the first listener, which captures it by reference and reads the real id
    // only when the event is invoked.
    UIEvent<>::ListenerId second = 0;
    event.addListener([&] {
        calls.push_back("first");
        event.removeListener(second);
        event.addListener([&] { calls.push_back("added"); });
    });
    second = event.addListener([&] { calls.push_back("second"); });
    event.invoke();
    EXPECT_EQ(calls, (std::vector<std::string>{"first", "second"}));
    calls.clear();
    // This also takes out the listener that was added during the invoke, so the next one calls
    // nothing.
    event.removeAllListeners();
    event.invoke();
    EXPECT_TRUE(calls.empty());
}

}  // namespace
}  // namespace qelt::testing
