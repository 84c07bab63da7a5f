#include "engine/audio/AudioLibraryLog.h"

#include <alsa/asoundlib.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <string_view>

namespace qelt {

namespace {

std::mutex& sinkMutex() {
    static std::mutex mutex;
    return mutex;
}

AudioLibraryLog::Sink& sink() {
    static AudioLibraryLog::Sink current;
    return current;
}

void toStderr(std::string_view line) {
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
}

// The line ALSA's own handler would print: "ALSA lib file:line:(function) message[: error]".
void alsaMessage(const char* file, int line, const char* function, int err, const char* fmt, ...) {
    char message[1024];
    va_list args;
    va_start(args, fmt);
    std::vsnprintf(message, sizeof message, fmt ? fmt : "", args);
    va_end(args);
    std::string text = std::string("ALSA lib ") + (file ? file : "?") + ":" + std::to_string(line) + ":(" +
                       (function ? function : "?") + ") " + message;
    if (err != 0) text += std::string(": ") + snd_strerror(err);
    AudioLibraryLog::write(text);
}

// OpenAL Soft reads its log switch at its first call. It is set here, before main and before any
// thread runs, because setenv is not safe against getenv on other threads (curl reads proxy
// settings on its transfer thread); a level the developer set is kept.
[[maybe_unused]] const bool openAlQuiet = [] {
    if (!std::getenv("ALSOFT_LOGLEVEL")) ::setenv("ALSOFT_LOGLEVEL", "0", 0);
    return true;
}();

}  // namespace

void AudioLibraryLog::install() {
    static std::once_flag once;
    std::call_once(once, [] {
        // A developer who asked OpenAL Soft for its log sees ALSA's lines as well.
        const char* level = std::getenv("ALSOFT_LOGLEVEL");
        if (level && *level && std::string_view(level) != "0") {
            std::lock_guard lock(sinkMutex());
            if (!sink()) sink() = toStderr;
        }
        // OpenAL Soft loads the same libasound, so the handler reaches its probing too.
        snd_lib_error_set_handler(alsaMessage);
    });
}

void AudioLibraryLog::setSink(Sink next) {
    std::lock_guard lock(sinkMutex());
    sink() = std::move(next);
}

void AudioLibraryLog::write(std::string_view line) {
    std::lock_guard lock(sinkMutex());
    if (sink()) sink()(line);
}

}  // namespace qelt
