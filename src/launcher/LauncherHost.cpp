/*
 * Answers the launcher's questions about paths, time, language, arguments and built-in assets, and
 * passes on its log lines and its release and quit requests. Calls that need the engine ask
 * Engine::currentOrNull() each time and have an answer for running without one: an empty path, the
 * process clock, standard output or std::exit. Both asset lookups append the relative path to the
 * streaming assets root, then treat the result as a package entry if it is a jar address, else as
 * a plain path.
 */
#include "src/launcher/LauncherHost.h"
#include "engine/core/Text.h"

#include <chrono>
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>

#include "engine/core/Engine.h"
#include "engine/io/PackageArchive.h"
#include "src/platform/sdk/VeySDK.h"
#include "src/platform/sdk/VeySDKApi.h"

namespace qelt {

namespace fs = std::filesystem;

namespace {

// Taken during static initialization; the zero point of RealtimeSinceStartup while there is no
// engine.
const auto processStart = std::chrono::steady_clock::now();

std::string streamingAssetsPath() {
    Engine* engine = Engine::currentOrNull();
    return engine ? engine->application().streamingAssetsPath() : std::string{};
}

// "jar:file://<archive>!/<entry>" split into its archive path and entry name.
bool splitJarAddress(const std::string& address, std::string& archive, std::string& entry) {
    constexpr std::string_view prefix = "jar:file://";
    if (address.rfind(prefix, 0) != 0) return false;
    std::size_t bang = address.find("!/", prefix.size());
    if (bang == std::string::npos) return false;
    archive = address.substr(prefix.size(), bang - prefix.size());
    entry = address.substr(bang + 2);
    return true;
}

// Keeps what stands before the first separator: "zh_CN.UTF-8" gives "zh". "C" and "POSIX" name no
// language and give an empty text; "in" is the old code for Indonesian.
std::string languageFromLocale(std::string locale) {
    std::size_t cut = locale.find_first_of("_.@-");
    std::string code = text::toLowerAscii(std::string_view(locale).substr(0, cut));
    if (code == "c" || code == "posix") return {};
    if (code == "in") return "id";
    return code;
}

// The engine's language names ("ChineseSimplified", "Thai", ...) as two-letter codes.
std::string languageFromName(std::string_view name) {
    static constexpr std::pair<std::string_view, std::string_view> names[] = {
        {"Chinese", "zh"},
        {"ChineseSimplified", "zh"},
        {"ChineseTraditional", "zh"},
        {"Indonesian", "id"},
        {"Thai", "th"},
        {"Vietnamese", "vi"},
        {"French", "fr"},
        {"German", "de"},
        {"Portuguese", "pt"},
        {"Spanish", "es"},
        {"Turkish", "tr"},
        {"English", "en"},
        {"Korean", "ko"},
        {"Japanese", "ja"},
    };
    // Exact, case-sensitive match; a name outside the table gives an empty text, which sends
    // SystemLanguage on to the environment.
    for (const auto& [languageName, code] : names)
        if (languageName == name) return std::string(code);
    return {};
}

}  // namespace

std::string LauncherHost::PersistentDataPath() {
    Engine* engine = Engine::currentOrNull();
    return engine ? engine->application().persistentDataPath() : std::string{};
}

std::string LauncherHost::PackagePath() {
    Engine* engine = Engine::currentOrNull();
    return engine ? engine->application().dataPath() : std::string{};
}

double LauncherHost::RealtimeSinceStartup() {
    if (Engine* engine = Engine::currentOrNull()) return engine->time().realtimeSinceStartup();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - processStart).count();
}

void LauncherHost::ConsoleLog(std::string_view line) {
    if (Engine* engine = Engine::currentOrNull())
        engine->console().log(line);
    else
        std::cout << line << std::endl;
}

std::vector<std::string> LauncherHost::CommandLineArgs() {
    // A list that is set wins even when it is empty.
    if (CommandLine) return *CommandLine;
    std::vector<std::string> args;
    // Linux separates the arguments here with NUL bytes, hence the binary mode and the '\0'
    // delimiter. Spaces and line breaks inside an argument survive, and an unreadable file gives
    // an empty list.
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    std::string arg;
    while (std::getline(in, arg, '\0')) args.push_back(arg);
    return args;
}

// Tries the override, then the engine's language name, then the locale variables; the first
// two-letter code found is returned.
std::string LauncherHost::SystemLanguage() {
    if (SystemLanguageOverride) return *SystemLanguageOverride;
    if (Engine* engine = Engine::currentOrNull()) {
        std::string code = languageFromName(engine->application().systemLanguage());
        if (!code.empty()) return code;
    }
    // The usual POSIX order of precedence. The first variable that is not empty decides alone:
    // LC_ALL=C gives an empty code even if LANG names a language.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') return languageFromLocale(value);
    }
    return {};
}

void LauncherHost::Release(std::function<void()> done) {
    // Answers reach callbacks only through the holder that the SDK's first use registers, so asking
    // whether "release" is offered registers it; an SDK that does not offer it would never answer.
    if (!VeySDK::isSupport("release")) {
        if (done) done();
        return;
    }
    // The code, text and value of the answer are ignored, so a failed release continues just like
    // a successful one.
    VeySDKApi::invoke("release", [done = std::move(done)](int, std::string, Value) {
        if (done) done();
    });
}

void LauncherHost::Quit() {
    if (Engine* engine = Engine::currentOrNull())
        engine->application().quit();
    else
        std::exit(0);
}

std::optional<std::string> LauncherHost::ReadStreamingAsset(std::string_view relativePath) {
    std::string address = streamingAssetsPath() + std::string(relativePath);
    std::string archivePath;
    std::string entry;
    if (splitJarAddress(address, archivePath, entry)) {
        auto archive = PackageArchive::open(archivePath);
        if (!archive) return std::nullopt;
        auto bytes = archive->read(entry);
        // Nullopt means that the archive or the entry could not be read; an entry without bytes
        // gives an empty string instead.
        if (!bytes) return std::nullopt;
        return std::string(bytes->begin(), bytes->end());
    }
    std::ifstream in(address, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    return std::move(text).str();
}

bool LauncherHost::StreamingAssetFolderExists(std::string_view relativePath) {
    std::string address = streamingAssetsPath() + std::string(relativePath);
    std::string archivePath;
    std::string entry;
    if (splitJarAddress(address, archivePath, entry)) {
        auto archive = PackageArchive::open(archivePath);
        if (!archive) return false;
        // Looks for a file below the folder, since a zip archive need not list folders themselves.
        // The slash keeps "assets/Android" from matching "assets/AndroidX/a".
        std::string prefix = entry + "/";
        for (const std::string& name : archive->entries())
            if (name.rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::error_code ec;
    // The error_code overload reports a missing or unreadable path as false instead of throwing.
    return fs::is_directory(address, ec);
}

}  // namespace qelt
