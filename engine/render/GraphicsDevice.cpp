/*
 * Creates the process's single OpenGL ES context through EGL without a window or surface, and
 * reads the driver's limits from it. open makes one attempt and passes the work to initialise,
 * which checks for the surfaceless platform, then sets up display, API, configuration and context
 * in that order. The device or the failure text is kept in static state that current and error
 * read. The GL queries come last because they need a current context.
 */
#include "engine/render/GraphicsDevice.h"

#include <EGL/egl.h>
#include <EGL/eglext.h>
#include <GLES3/gl32.h>

#include <fmt/format.h>

#include <algorithm>
#include <cstring>

namespace qelt {

namespace {

std::string& lastError() {
    static std::string text;
    return text;
}

// Accepts whole names only: a search for EGL_KHR_image must not match inside EGL_KHR_image_base,
// so a match has to be bounded by spaces or the ends of the list.
bool hasExtension(const char* list, const char* name) {
    if (list == nullptr) return false;
    const std::size_t length = std::strlen(name);
    for (const char* p = std::strstr(list, name); p != nullptr; p = std::strstr(p + 1, name)) {
        const bool startOk = p == list || p[-1] == ' ';
        const bool endOk = p[length] == '\0' || p[length] == ' ';
        if (startOk && endOk) return true;
    }
    return false;
}

std::string glText(GLenum name) {
    const auto* text = reinterpret_cast<const char*>(glGetString(name));
    return text != nullptr ? text : "";
}

}  // namespace

namespace {
GraphicsDevice* openDevice = nullptr;
}  // namespace

GraphicsDevice* GraphicsDevice::current() {
    return openDevice;
}

GraphicsDevice* GraphicsDevice::open() {
    // An alias, so that assigning device below also sets what current() returns.
    GraphicsDevice*& device = openDevice;
    static bool tried = false;
    // A failed attempt is final: later calls return null and error() keeps the first reason.
    if (device != nullptr || tried) return device;
    tried = true;
    // Never freed: engine objects release their GPU objects into this context until the process ends.
    auto* candidate = new GraphicsDevice();
    std::string error;
    if (candidate->initialise(error)) {
        device = candidate;
        lastError().clear();
    } else {
        delete candidate;
        lastError() = std::move(error);
    }
    return device;
}

const std::string& GraphicsDevice::error() {
    return lastError();
}

bool GraphicsDevice::initialise(std::string& error) {
    // Queried without a display, this gives the client extensions; a null result, where EGL cannot
    // do that, fails the check below with the same message.
    const char* clientExtensions = eglQueryString(EGL_NO_DISPLAY, EGL_EXTENSIONS);
    if (!hasExtension(clientExtensions, "EGL_MESA_platform_surfaceless")) {
        error =
            "EGL has no surfaceless platform (EGL_MESA_platform_surfaceless); is Mesa's libegl-mesa0 "
            "installed?";
        return false;
    }
    auto getPlatformDisplay =
        reinterpret_cast<PFNEGLGETPLATFORMDISPLAYEXTPROC>(eglGetProcAddress("eglGetPlatformDisplayEXT"));
    if (getPlatformDisplay == nullptr) {
        error = "EGL lacks eglGetPlatformDisplayEXT";
        return false;
    }
    EGLDisplay display = getPlatformDisplay(EGL_PLATFORM_SURFACELESS_MESA, EGL_DEFAULT_DISPLAY, nullptr);
    EGLint major = 0;
    EGLint minor = 0;
    if (display == EGL_NO_DISPLAY || eglInitialize(display, &major, &minor) != EGL_TRUE) {
        error = fmt::format("EGL surfaceless display could not be initialised (error 0x{:x})", eglGetError());
        return false;
    }
    if (eglBindAPI(EGL_OPENGL_ES_API) != EGL_TRUE) {
        error = "EGL cannot bind the OpenGL ES API";
        eglTerminate(display);
        return false;
    }
    // The surface type defaults to window configurations, which a surfaceless display may not
    // offer, so that condition is lifted explicitly.
    const EGLint configAttributes[] = {EGL_RENDERABLE_TYPE, EGL_OPENGL_ES3_BIT, EGL_SURFACE_TYPE,
                                       EGL_DONT_CARE, EGL_NONE};
    EGLConfig config = nullptr;
    EGLint configCount = 0;
    if (eglChooseConfig(display, configAttributes, &config, 1, &configCount) != EGL_TRUE || configCount < 1) {
        error = "EGL offers no OpenGL ES 3 configuration";
        eglTerminate(display);
        return false;
    }
    // 3.0 is the minimum asked for; the driver may give a later compatible version, hence the
    // version query further down.
    const EGLint contextAttributes[] = {EGL_CONTEXT_MAJOR_VERSION, 3, EGL_CONTEXT_MINOR_VERSION, 0, EGL_NONE};
    EGLContext context = eglCreateContext(display, config, EGL_NO_CONTEXT, contextAttributes);
    if (context == EGL_NO_CONTEXT) {
        error = fmt::format("EGL could not create an OpenGL ES 3 context (error 0x{:x})", eglGetError());
        eglTerminate(display);
        return false;
    }
    if (eglMakeCurrent(display, EGL_NO_SURFACE, EGL_NO_SURFACE, context) != EGL_TRUE) {
        error = fmt::format("EGL could not make the context current without a surface (error 0x{:x})",
                            eglGetError());
        // Undone in reverse order, since the context belongs to the display.
        eglDestroyContext(display, context);
        eglTerminate(display);
        return false;
    }
    display_ = display;
    context_ = context;
    version_ = glText(GL_VERSION);
    renderer_ = glText(GL_RENDERER);
    GLint glMajor = 0;
    GLint glMinor = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &glMajor);
    glGetIntegerv(GL_MINOR_VERSION, &glMinor);
    compute_ = glMajor > 3 || (glMajor == 3 && glMinor >= 1);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize_);
    // A target set needs both an attachment point and a draw buffer per colour target.
    GLint drawBuffers = 0;
    GLint attachments = 0;
    glGetIntegerv(GL_MAX_DRAW_BUFFERS, &drawBuffers);
    glGetIntegerv(GL_MAX_COLOR_ATTACHMENTS, &attachments);
    // With 8 draw buffers and 4 attachment points the limit is 4; it does not drop below 1.
    maxColorTargets_ = std::max(1, std::min(drawBuffers, attachments));
    return true;
}

// EGL binds a context per thread, so this affects the calling thread only.
bool GraphicsDevice::makeCurrent() {
    return eglMakeCurrent(static_cast<EGLDisplay>(display_), EGL_NO_SURFACE, EGL_NO_SURFACE,
                          static_cast<EGLContext>(context_)) == EGL_TRUE;
}

}  // namespace qelt
