/*
 * Opens the real audio device while stderr is captured, and checks that messages of the sound
 * libraries go to the log sink instead of the console or the engine's log. It accepts machines
 * with and without a sound card, and in the second case expects the engine's own notice.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/audio/AudioLibraryLog.h"
#include "engine/audio/AudioSystem.h"
#include "engine/core/Console.h"
#include "tests/support/TestEngine.h"

namespace qelt::test {
namespace {

// Whatever the process writes to stderr while `body` runs.
template <class F>
std::string stderrDuring(F body) {
    // Flushing before the switch keeps earlier buffered text out of the capture, and the flush
    // after the body puts its text in before descriptor 2 is restored.
    std::fflush(stderr);
    std::FILE* capture = std::tmpfile();
    const int saved = ::dup(2);
    ::dup2(::fileno(capture), 2);
    body();
    std::fflush(stderr);
    ::dup2(saved, 2);
    ::close(saved);
    std::string text;
    // Descriptor 2 shared this stream's file offset, which now stands at the end of the output.
    std::rewind(capture);
    for (int c; (c = std::fgetc(capture)) != EOF;) text.push_back(static_cast<char>(c));
    std::fclose(capture);
    return text;
}

TEST(AudioLibraryLogTest, TheLibrariesProbingStaysOffTheConsoleAndTheEnginesOwnLineRemains) {
    if (const char* level = std::getenv("ALSOFT_LOGLEVEL"); level && *level && std::string(level) != "0")
        GTEST_SKIP() << "OpenAL Soft's log was asked for";
    qelt::testing::TestEngine engine;
    std::vector<std::string> lines;
    AudioLibraryLog::setSink([&](std::string_view line) { lines.emplace_back(line); });
    const std::string printed =
        stderrDuring([] { AudioSystem::instance().open(AudioSystem::Output::Device); });
    EXPECT_EQ(printed.find("ALSA lib"), std::string::npos) << printed;
    EXPECT_EQ(printed.find("AL lib"), std::string::npos) << printed;
    if (AudioSystem::instance().hasOutput()) {
        EXPECT_FALSE(engine.logged(LogType::Log, "No audio device"));
    } else {
        // A machine without a sound card: the engine still says so itself.
        EXPECT_TRUE(engine.logged(LogType::Log, "No audio device: sound runs silently"));
        for (const std::string& line : lines) EXPECT_EQ(line.rfind("ALSA lib ", 0), 0u) << line;
    }
    for (const auto& [type, line] : engine.logs) EXPECT_EQ(line.find("ALSA lib"), std::string::npos) << line;
    AudioSystem::instance().open(AudioSystem::Output::Silent);
    // The sink refers to the local vector, so it must be removed before the test returns.
    AudioLibraryLog::setSink({});
}

}  // namespace
}  // namespace qelt::test
