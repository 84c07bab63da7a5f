/*
 * Loads FFmpeg's shared libraries on first use and fills a table of function pointers from them.
 * get() runs load() once under a once_flag, and the outcome, either the table or an error text,
 * sits in one shared state that get() and error() both read.
 */
#include "engine/video/FfmpegLibrary.h"

#include <dlfcn.h>

#include <mutex>

namespace qelt {

namespace {

#define QELT_STRINGIFY_(x) #x
// The second step lets the version macro expand before # quotes it: a major version of 58 gives
// "58", not the macro's name.
#define QELT_STRINGIFY(x) QELT_STRINGIFY_(x)

// The sonames of the versions the headers describe; another major version has another ABI.
constexpr const char* kAvutil = "libavutil.so." QELT_STRINGIFY(LIBAVUTIL_VERSION_MAJOR);
constexpr const char* kAvcodec = "libavcodec.so." QELT_STRINGIFY(LIBAVCODEC_VERSION_MAJOR);
constexpr const char* kAvformat = "libavformat.so." QELT_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
constexpr const char* kSwscale = "libswscale.so." QELT_STRINGIFY(LIBSWSCALE_VERSION_MAJOR);

struct Loaded {
    FfmpegLibrary* library = nullptr;
    std::string error;
};

Loaded& loaded() {
    static Loaded state;
    return state;
}

}  // namespace

bool FfmpegLibrary::load(std::string& error) {
    // Each library is kept loaded for the rest of the process: decoders may be open until exit.
    void* handles[4] = {};
    const char* names[4] = {kAvutil, kAvcodec, kAvformat, kSwscale};
    for (int i = 0; i < 4; ++i) {
        handles[i] = ::dlopen(names[i], RTLD_NOW | RTLD_LOCAL);
        if (handles[i] == nullptr) {
            const char* why = ::dlerror();
            error = std::string("the video libraries cannot be loaded: ") + (why ? why : names[i]);
            return false;
        }
    }
    void* const avutil = handles[0];
    void* const avcodec = handles[1];
    void* const avformat = handles[2];
    void* const swscale = handles[3];
// The cast takes the member's own type, which comes from FFmpeg's headers; the first missing
// function ends the load and is named in the error.
#define QELT_FFMPEG_RESOLVE(library, function)                                    \
    function = reinterpret_cast<decltype(function)>(::dlsym(library, #function)); \
    if (function == nullptr) {                                                    \
        error = "the video libraries lack " #function;                            \
        return false;                                                             \
    }
    QELT_FFMPEG_FUNCTIONS(QELT_FFMPEG_RESOLVE)
#undef QELT_FFMPEG_RESOLVE
    return true;
}

const FfmpegLibrary* FfmpegLibrary::get() {
    static std::once_flag once;
    std::call_once(once, [] {
        static FfmpegLibrary library;
        // The table is published only when every function was found, so callers need not check
        // single pointers.
        if (library.load(loaded().error)) loaded().library = &library;
    });
    return loaded().library;
}

// Calls get() first so that a reason exists even if nothing has tried to load yet; after success
// the text is empty.
const std::string& FfmpegLibrary::error() {
    get();
    return loaded().error;
}

}  // namespace qelt
