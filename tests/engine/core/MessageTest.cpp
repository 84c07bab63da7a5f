/*
 * Checks messages sent by object name and method name, the way native code calls into scripts.
 * Methods are found through the reflection registry, so the receivers register theirs below, and a
 * call succeeds when at least one behaviour on an active object has a matching method. sendMessage
 * delivers before it returns, while postMessage may be called from another thread and waits for
 * the next frame.
 */
#include "tests/engine/core/CoreTestSupport.h"

#include <stdexcept>
#include <thread>

#include "engine/core/reflect/Registry.h"

namespace qelt::testing {
namespace {

// Native callbacks arrive as one text argument on a method found by name.
class Receiver : public Behaviour {
    QELT_OBJECT(Receiver)
public:
    explicit Receiver(std::vector<std::string>& journal) : journal_(journal) {}
    void AndroidBackLua(const std::string& text) { journal_.push_back("AndroidBackLua " + text); }
    // Takes a string_view where the method above takes a string reference; both count as accepting
    // one text argument.
    void Fail(std::string_view text) { throw std::runtime_error(std::string(text)); }
    // Found by name but takes a number, so a text message treats it as having no receiver.
    int Count(int n) { return n; }

private:
    std::vector<std::string>& journal_;
};

class OtherReceiver : public Receiver {
    QELT_OBJECT(OtherReceiver)
public:
    using Receiver::Receiver;
};

QELT_REFLECT(Receiver) {
    cls.base<Behaviour>();
    cls.method("AndroidBackLua", &Receiver::AndroidBackLua);
    cls.method("Fail", &Receiver::Fail);
    cls.method("Count", &Receiver::Count);
}

QELT_REFLECT(OtherReceiver) {
    // Registers no methods of its own. Messages reach it only because the lookup goes on to the
    // base class.
    cls.base<Receiver>();
}

class Messages : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        target = GameObject::create("AndroidActionHandler");
        target->addComponent<Receiver>(journal);
        // Writes to a separate list, so that its lifecycle steps do not mix with the messages in
        // the journal.
        target->addComponent<Recorder>(noise, "unregistered");
        target->addComponent<OtherReceiver>(journal);
        journal.clear();
    }
    std::vector<std::string> noise;
    GameObject* target = nullptr;
};

TEST_F(Messages, DeliveredByObjectAndMethodNameToEveryBehaviourThatHasIt) {
    // Two entries are expected, one from Receiver and one from OtherReceiver through its base.
    EXPECT_TRUE(engine->sendMessage("AndroidActionHandler", "AndroidBackLua", "{\"code\":0}"));
    EXPECT_EQ(journal,
              (std::vector<std::string>{"AndroidBackLua {\"code\":0}", "AndroidBackLua {\"code\":0}"}));
}

TEST_F(Messages, MissingObjectsAndMethodsAreReportedNotThrown) {
    struct Case {
        const char* object;
        const char* method;
        const char* error;
    };
    const Case cases[] = {
        {"Nobody", "AndroidBackLua", "SendMessage: object Nobody not found!"},
        {"AndroidActionHandler", "Missing", "SendMessage Missing has no receiver!"},
        {"AndroidActionHandler", "Count", "SendMessage Count has no receiver!"},
    };
    for (const Case& c : cases) {
        // Emptied for each case, so an error left by the previous one cannot satisfy the check.
        logs.clear();
        EXPECT_FALSE(engine->sendMessage(c.object, c.method, "x"));
        EXPECT_TRUE(logged(LogType::Error, c.error)) << c.error;
    }
    // An inactive object gets no messages, although its behaviours and methods are still there.
    target->setActive(false);
    EXPECT_FALSE(engine->sendMessage("AndroidActionHandler", "AndroidBackLua", "x"));
    EXPECT_TRUE(journal.empty());
}

TEST_F(Messages, AnExceptionInTheReceiverIsLogged) {
    // The result says that a receiver was found, not that it finished, so it is true even though
    // the method throws.
    EXPECT_TRUE(engine->sendMessage("AndroidActionHandler", "Fail", "boom"));
    EXPECT_TRUE(logged(LogType::Exception, "boom"));
}

TEST_F(Messages, PostedFromAnotherThreadArrivesAtTheNextFrame) {
    std::thread native([this] { engine->postMessage("AndroidActionHandler", "AndroidBackLua", "late"); });
    // Joining first makes sure the message has been posted, so the empty journal shows that it is
    // waiting, not that the thread was slow.
    native.join();
    EXPECT_TRUE(journal.empty());
    frame();
    EXPECT_EQ(journal.size(), 2u);
}

}  // namespace
}  // namespace qelt::testing
