/*
 * Checks the engine's console, the application event that reports its messages, and the general
 * event class. A console call passes through the sink, which the fixture replaces with a capture
 * into `logs`, and through logMessageReceived, whose handlers get the text, the trace and the
 * type. The last test uses Event directly, without an engine, to pin down what handlers may do to
 * the list while it is being raised.
 */
#include "tests/engine/core/CoreTestSupport.h"

#include <stdexcept>

namespace qelt::testing {
namespace {

class ConsoleTest : public EngineTest {};

struct Received {
    std::string text;
    std::string stackTrace;
    LogType type;
    bool operator==(const Received&) const = default;
};

TEST_F(ConsoleTest, EveryChannelRaisesLogMessageReceivedWithItsType) {
    std::vector<Received> received;
    engine->application().logMessageReceived.add(
        [&](const std::string& text, const std::string& trace, LogType type) {
            received.push_back({text, trace, type});
        });
    Console& console = engine->console();
    console.log("plain");
    console.warning("careful");
    console.error("broken");
    console.exception(std::invalid_argument("bad input"));
    // An assertion that holds returns true and raises nothing, so the seven console calls here
    // give six entries.
    EXPECT_TRUE(console.assertion(true, "holds"));
    EXPECT_FALSE(console.assertion(false, "does not hold"));
    console.write(LogType::Log, "with trace", "at Main()\n");
    const std::vector<Received> expected = {
        {"plain", "", LogType::Log},
        {"careful", "", LogType::Warning},
        {"broken", "", LogType::Error},
        {"invalid_argument: bad input", "", LogType::Exception},
        {"does not hold", "", LogType::Assert},
        {"with trace", "at Main()\n", LogType::Log},
    };
    EXPECT_EQ(received, expected);
    // The captured sink must see the same number of messages as the event: six, with none doubled
    // or lost.
    EXPECT_EQ(logs.size(), expected.size());
    // The numeric values are part of what is tested: Error 0, Assert 1, Warning 2, Log 3,
    // Exception 4. Reordering the enumerators fails here.
    const int values[] = {static_cast<int>(LogType::Error), static_cast<int>(LogType::Assert),
                          static_cast<int>(LogType::Warning), static_cast<int>(LogType::Log),
                          static_cast<int>(LogType::Exception)};
    EXPECT_EQ(std::vector<int>(std::begin(values), std::end(values)), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST_F(ConsoleTest, HandlersThatLogOrThrowDoNotLoopOrStopTheOthers) {
    int calls = 0, second = 0;
    engine->application().logMessageReceived.add([&](const std::string&, const std::string&, LogType) {
        ++calls;
        // This call comes from inside a raise. The console writes the message but does not raise
        // the event for it, otherwise this handler would call itself without end.
        engine->console().log("logged from a handler");
        throw std::runtime_error("handler failed");
    });
    engine->application().logMessageReceived.add(
        [&](const std::string&, const std::string&, LogType) { ++second; });
    engine->console().log("once");
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(second, 1);
    EXPECT_TRUE(logged(LogType::Log, "logged from a handler")) << "written, but not raised again";
    EXPECT_TRUE(logged(LogType::Exception, "runtime_error: handler failed"));
}

TEST_F(ConsoleTest, StandardSinkSplitsStdoutAndStderrAndDisabledLogIsSilent) {
    // Takes the place of the fixture's capturing sink, so output goes to the real streams, which
    // must be captured before the first message.
    engine->console().setSink(Console::standardSink());
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    engine->console().log("to stdout");
    engine->console().error("to stderr");
    engine->console().setLogEnabled(false);
    engine->console().log("nowhere");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "to stdout\n");
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "to stderr\n");
}

TEST(EventTest, HandlersMayBeAddedAndRemovedWhileRaising) {
    Event<int> event;
    std::vector<std::string> calls;
    // Declared before the first handler, which captures it by reference; the real token is
    // assigned only after that handler is added.
    EventToken second = 0;
    EventToken first = event.add([&](int v) {
        calls.push_back("first " + std::to_string(v));
        event.remove(second);
        event.add([&](int w) { calls.push_back("added " + std::to_string(w)); });
    });
    second = event.add([&](int) { calls.push_back("second"); });
    event.invoke(1);
    // A handler removed during the raise is skipped though its turn had not come, and one added
    // during the raise waits for the next.
    EXPECT_EQ(calls, (std::vector<std::string>{"first 1"}));
    EXPECT_FALSE(event.contains(second));
    EXPECT_TRUE(event.remove(first));
    EXPECT_FALSE(event.remove(first));
    calls.clear();
    event.invoke(2);
    EXPECT_EQ(calls, (std::vector<std::string>{"added 2"}));
    EXPECT_EQ(event.size(), 1u);

    Event<> failing;
    int after = 0, errors = 0;
    failing.add([] { throw std::runtime_error("x"); });
    failing.add([&] { ++after; });
    // Each exception goes to the callback and the next handler still runs, while plain invoke lets
    // it reach the caller.
    failing.invokeCatching([&](std::exception_ptr) { ++errors; });
    EXPECT_EQ(after, 1);
    EXPECT_EQ(errors, 1);
    EXPECT_THROW(failing.invoke(), std::runtime_error);
    EXPECT_EQ(failing.size(), 2u) << "a raise that threw leaves the event usable";
}

}  // namespace
}  // namespace qelt::testing
