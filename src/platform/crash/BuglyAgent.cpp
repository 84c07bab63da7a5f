/*
 * Appends handled reports as JSON lines and installs signal handlers that write a crash record
 * before the process dies. InitWithAppId resolves the folder, restores a stored user id, opens the
 * crash file and only then installs the handlers, so onFatalSignal finds its descriptor, header
 * and unwinder ready. The public methods share the ids under agentMutex; the signal handler takes
 * no lock and reads the header that renderHeader published through liveHeader. After Shutdown,
 * InitWithAppId can start again.
 */
#include "src/platform/crash/BuglyAgent.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>

#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "engine/core/Engine.h"

namespace qelt {

namespace {

namespace fs = std::filesystem;

constexpr int fatalSignals[] = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};
constexpr int signalCount = sizeof fatalSignals / sizeof fatalSignals[0];

std::mutex agentMutex;
std::string appId;
std::string userId;
bool initialized = false;

// Read by the signal handler, so prepared in advance: the open crash file and two header buffers,
// one of which is live while the other is being rewritten.
int crashFd = -1;
// Entry i holds the action that fatalSignals[i] had before installHandlers; onFatalSignal and
// Shutdown put it back by the same index.
struct sigaction previousActions[signalCount];
// Both header lines fit: a value is cut to 256 bytes, so the longest are 7 + 256 + 1 = 264 bytes
// for appId and 8 + 256 + 1 = 265 for userId, together 529.
constexpr std::size_t headerCapacity = 1024;
char headers[2][headerCapacity];
std::size_t headerLengths[2] = {0, 0};
std::atomic<int> liveHeader{0};
// Taken by the first fatal signal, so a second one, such as a different fault inside the handler,
// skips the record and goes straight to the previous action.
std::atomic_flag handling = ATOMIC_FLAG_INIT;
constexpr std::size_t altStackSize = 64 * 1024;
// Lets the handler run after a stack overflow, when the normal stack has no room for its frame.
alignas(16) char altStack[altStackSize];

std::string dataFolder() {
    Engine* engine = Engine::currentOrNull();
    std::string data = engine ? engine->application().persistentDataPath() : std::string{};
    return data.empty() ? fs::current_path().string() : data;
}

fs::path reportDir() {
    // Resolved once and kept in ReportDir, so a later change of the data path has no effect until
    // Shutdown clears it.
    if (BuglyAgent::ReportDir.empty()) BuglyAgent::ReportDir = (fs::path(dataFolder()) / "bugly").string();
    return fs::path(BuglyAgent::ReportDir);
}

// One "key: value" line; line breaks inside an id must not forge further lines of the record.
void appendLine(std::string& out, std::string_view key, std::string_view value) {
    std::string line = std::string(key) + ": " + std::string(value.substr(0, 256));
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    line += '\n';
    if (out.size() + line.size() <= headerCapacity) out += line;
}

// Called with agentMutex held.
void renderHeader() {
    std::string text;
    appendLine(text, "appId", appId);
    appendLine(text, "userId", userId);
    // Fills the buffer that is not live (live 0 gives 1, live 1 gives 0) and switches the index
    // last, once bytes and length are complete.
    int next = 1 - liveHeader.load();
    std::memcpy(headers[next], text.data(), text.size());
    headerLengths[next] = text.size();
    liveHeader.store(next);
}

// A write may take only part of the data, so the loop goes on with the rest; EINTR retries, and
// another error drops what is left.
void writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) continue;
            return;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
}

void writeText(int fd, const char* text) {
    writeAll(fd, text, std::strlen(text));
}

void writeNumber(int fd, unsigned long long value, unsigned base) {
    char digits[32];
    int n = 0;
    // Digits come out lowest first and are reversed below: 139 in base 10 gives 9, 3, 1 and is
    // written as 139. The do loop makes 0 print as one digit.
    do {
        unsigned d = static_cast<unsigned>(value % base);
        digits[n++] = static_cast<char>(d < 10 ? '0' + d : 'a' + d - 10);
        value /= base;
    } while (value != 0 && n < 32);
    char out[32];
    for (int i = 0; i < n; ++i) out[i] = digits[n - 1 - i];
    writeAll(fd, out, static_cast<std::size_t>(n));
}

const char* signalName(int sig) {
    switch (sig) {
        case SIGSEGV:
            return "SIGSEGV";
        case SIGABRT:
            return "SIGABRT";
        case SIGBUS:
            return "SIGBUS";
        case SIGFPE:
            return "SIGFPE";
        case SIGILL:
            return "SIGILL";
        default:
            return "signal";
    }
}

int signalIndex(int sig) {
    for (int i = 0; i < signalCount; ++i)
        if (fatalSignals[i] == sig) return i;
    return -1;
}

// Only async-signal-safe calls from here on: write, time, backtrace (loaded in advance), sigaction, raise.
void onFatalSignal(int sig, siginfo_t* info, void*) {
    if (!handling.test_and_set() && crashFd >= 0) {
        int fd = crashFd;
        writeText(fd, "=== crash ===\nsignal: ");
        writeText(fd, signalName(sig));
        writeText(fd, " (");
        writeNumber(fd, static_cast<unsigned>(sig), 10);
        writeText(fd, ")\ntime: ");
        writeNumber(fd, static_cast<unsigned long long>(std::time(nullptr)), 10);
        writeText(fd, "\naddress: 0x");
        writeNumber(fd, info ? reinterpret_cast<std::uintptr_t>(info->si_addr) : 0, 16);
        writeText(fd, "\n");
        int live = liveHeader.load();
        writeAll(fd, headers[live], headerLengths[live]);
        writeText(fd, "backtrace:\n");
        void* frames[64];
        int depth = backtrace(frames, 64);
        backtrace_symbols_fd(frames, depth, fd);
        writeText(fd, "=== end ===\n");
        ::fsync(fd);
    }
    int index = signalIndex(sig);
    if (index >= 0)
        sigaction(sig, &previousActions[index], nullptr);
    else
        signal(sig, SIG_DFL);
    // Still blocked while this handler runs, so it is delivered with the restored action on return.
    raise(sig);
}

void installHandlers() {
    stack_t stack{};
    stack.ss_sp = altStack;
    stack.ss_size = altStackSize;
    sigaltstack(&stack, nullptr);

    // backtrace loads its unwinder on first use, which must not happen inside the handler.
    void* warm[4];
    backtrace(warm, 4);

    struct sigaction action {};
    action.sa_sigaction = onFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // Must run once per start: a second run would save onFatalSignal as its own previous action,
    // and its raise would no longer reach the original one. InitWithAppId guards this with
    // initialized.
    for (int i = 0; i < signalCount; ++i) sigaction(fatalSignals[i], &action, &previousActions[i]);
}

void writeUserFile() {
    std::error_code ec;
    fs::path dir = reportDir();
    fs::create_directories(dir, ec);
    std::ofstream out(dir / BuglyAgent::UserFileName, std::ios::binary | std::ios::trunc);
    out << userId;
}

}  // namespace

void BuglyAgent::InitWithAppId(const std::string& id) {
    std::lock_guard lock(agentMutex);
    appId = id;
    renderHeader();
    if (initialized) return;

    std::error_code ec;
    fs::path dir = reportDir();
    fs::create_directories(dir, ec);
    // An id set before the start wins over the stored one. The '\0' delimiter makes getline read
    // across line breaks; a missing file leaves the id empty.
    if (userId.empty()) {
        std::ifstream in(dir / UserFileName, std::ios::binary);
        std::getline(in, userId, '\0');
        renderHeader();
    }
    // Appending keeps the records of earlier runs. If opening fails, crashFd is -1 and the handler
    // passes the signal on without a record.
    crashFd = ::open((dir / CrashFileName).c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    handling.clear();
    installHandlers();
    initialized = true;
}

void BuglyAgent::ReportException(const std::string& name, const std::string& message,
                                 const std::string& stack) {
    std::lock_guard lock(agentMutex);
    nlohmann::json record = {
        {"type", "handled"},
        {"name", name},
        {"message", message},
        {"stack", stack},
        {"appId", appId},
        {"userId", userId},
        {"time", static_cast<long long>(std::time(nullptr))},
    };
    std::error_code ec;
    fs::path dir = reportDir();
    fs::create_directories(dir, ec);
    std::ofstream out(dir / ReportFileName, std::ios::binary | std::ios::app);
    // Invalid UTF-8 in a stack text is replaced rather than failing the report.
    out << record.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) << '\n';
}

void BuglyAgent::SetUserId(const std::string& id) {
    std::lock_guard lock(agentMutex);
    userId = id;
    renderHeader();
    writeUserFile();
}

bool BuglyAgent::IsInitialized() {
    std::lock_guard lock(agentMutex);
    return initialized;
}

std::string BuglyAgent::UserId() {
    std::lock_guard lock(agentMutex);
    return userId;
}

std::string BuglyAgent::CurrentAppId() {
    std::lock_guard lock(agentMutex);
    return appId;
}

void BuglyAgent::Shutdown() {
    std::lock_guard lock(agentMutex);
    if (initialized) {
        // Comes before the descriptor is closed, so a signal arriving later meets the previous
        // actions.
        for (int i = 0; i < signalCount; ++i) sigaction(fatalSignals[i], &previousActions[i], nullptr);
        stack_t disable{};
        disable.ss_flags = SS_DISABLE;
        sigaltstack(&disable, nullptr);
    }
    if (crashFd >= 0) ::close(crashFd);
    crashFd = -1;
    initialized = false;
    appId.clear();
    // The user file stays on disk, so a later start in the same folder reads the id back.
    userId.clear();
    ReportDir.clear();
    renderHeader();
}

}  // namespace qelt
