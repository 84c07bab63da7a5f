/*
 * Turns the command line and a few environment variables into the options of one run, and holds
 * the table of built-in device profiles. Parse() starts from the default paths, walks the
 * arguments once and then applies the checks that involve more than one option. Wrong input ends
 * in std::invalid_argument with a message meant for the user. What it accepts is relied on later,
 * since the client looks up the chosen device again without checking the result.
 */
#include "app/qelt-client/ClientOptions.h"

#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace qelt {

namespace {

// Find() hands out pointers into this table, and Names() lists it in this order. A new row is
// accepted by --device and appears in the usage text without other changes.
const DeviceProfile profiles[] = {
    {"phone", 720, 1440, 320.0f, "qelt phone", "Android OS 13 / API-33"},
    {"tablet", 1536, 2048, 264.0f, "qelt tablet", "Android OS 13 / API-33"},
    {"pc", 1920, 1080, 96.0f, "qelt pc", "Android OS 13 / API-33"},
};

// A variable that is set but empty counts as not set, so the fallback is used for both.
std::string envOr(const char* name, std::string fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

// The whole text has to be one number. "30x" fails because reading stops at the x, while "", " 30"
// and "+30" fail at the first character. A number too large for int is reported as an error by
// from_chars and is refused too.
int parseInt(const std::string& option, const std::string& text) {
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc{} || end != text.data() + text.size())
        throw std::invalid_argument(option + " needs a whole number, not \"" + text + "\"");
    return value;
}

double parseSeconds(const std::string& option, const std::string& text) {
    char* end = nullptr;
    double value = std::strtod(text.c_str(), &end);
    // Written as !(value > 0.0) so that "nan", which strtod accepts, is refused along with zero
    // and negative numbers. The upper bound of ten million seconds, about 115 days, also shuts out
    // "inf". Forms such as "1e3" or "0.5" are fine.
    if (text.empty() || end != text.c_str() + text.size() || !(value > 0.0) || value > 1e7)
        throw std::invalid_argument(option + " needs a positive number of seconds, not \"" + text + "\"");
    return value;
}

}  // namespace

std::string ClientOptions::DefaultPackagePath() {
    return envOr("QELT_PACKAGE", "game.apk");
}

// The first that is set wins: QELT_DATA as it stands, then a qelt-client folder under
// XDG_DATA_HOME, then one under HOME. With HOME=/home/player the result is
// /home/player/.local/share/qelt-client, and without HOME the path starts at the working
// directory.
std::string ClientOptions::DefaultDataPath() {
    if (const char* data = std::getenv("QELT_DATA"); data != nullptr && *data != '\0') return data;
    std::string xdg = envOr("XDG_DATA_HOME", "");
    if (!xdg.empty()) return xdg + "/qelt-client";
    return envOr("HOME", ".") + "/.local/share/qelt-client";
}

// The defaults and exit codes are written out by hand here, for instance 4 for
// ClientApp::ExitBeforeHandOver, so a change to one of them has to be made in this text too. Only
// the device names are filled in from the table.
std::string ClientOptions::Usage() {
    return "usage: qelt-client [--package FILE.apk] [--data DIR] [--frames N | --seconds S]\n"
           "                   [--fps 30|60] [--lang CODE] [--device " +
           DeviceProfile::Names() +
           "]\n"
           "                   [--device-profile FILE] [--push-event JSON] [--log FILE] [--plain] [--help]\n"
           "                   [--window] [--capture DIR [--capture-every N]]\n"
           "                   [--monitor] [--monitor-listen ADDR] [--monitor-probe URL]\n"
           "                   [--monitor-registry URL] [--monitor-gateway HOST[:PORT]] [--monitor-key KEY]\n"
           "\n"
           "  --package FILE  the installed package (default $QELT_PACKAGE, else ./game.apk)\n"
           "  --data DIR      the persistent data folder (default $QELT_DATA, else\n"
           "                  $XDG_DATA_HOME/qelt-client or ~/.local/share/qelt-client)\n"
           "  --frames N      stop after N frames; --seconds S: after S seconds of real time\n"
           "                  (default: run until the game quits)\n"
           "  --fps R         frame rate, 30 (default) or 60\n"
           "  --lang CODE     the language (cn, en, ...), stored as the game's language choice\n"
           "  --device NAME   the screen and device profile (default phone)\n"
           "  --device-profile FILE\n"
           "                  JSON answers of the platform SDK's device and platform records\n"
           "  --push-event JSON\n"
           "                  a push event, {\"Type\": \"onTextMessage\", \"Data\": {\"Title\": ...}}, "
           "delivered\n"
           "                  once the game has registered for push and listens to it (repeatable)\n"
           "  --log FILE      where the console log goes (default: DIR/console.log on a terminal,\n"
           "                  standard output otherwise)\n"
           "  --plain         one line per change of the loading screen, also on a terminal\n"
           "  --window        show the game in a window (needs a display); closing it quits\n"
           "  --capture DIR   write the frames as PNG files into DIR (frame_00001.png, ...)\n"
           "  --capture-every N\n"
           "                  write only every Nth frame (default 1)\n"
           "\n"
           "remote Lua monitor (any of these switches it on; its server starts once the scripts run,\n"
           "and only after its probe answers; reach it with qelt-mon):\n"
           "  --monitor       switch the monitor on with its settings as they are\n"
           "  --monitor-listen ADDR\n"
           "                  the address it listens on (default 127.0.0.1, this machine only)\n"
           "  --monitor-probe URL\n"
           "                  the reachability probe; the monitor stays off unless a GET answers 2xx\n"
           "  --monitor-registry URL\n"
           "                  http://HOST:PORT of the registry it announces itself to (qelt-mon registry)\n"
           "  --monitor-gateway HOST[:PORT]\n"
           "                  connected to once to learn the local address (default: the registry's)\n"
           "  --monitor-key KEY\n"
           "                  the access key a tool must present (default $QELT_MON_KEY, else mutrefa)\n"
           "\n"
           "exit status: the game's own exit code once the launcher has handed over to the game's\n"
           "scripts; 4 when the run ended (--frames, --seconds, or a stop signal) before that hand-over,\n"
           "as when an alert waits for the user or a download failed; 1 when the package or data folder\n"
           "cannot be used; 2 for a wrong command line\n";
}

// Expects the arguments without the program's name, which would be refused as unknown. When an
// option with a single value is repeated the last one wins, while --push-event collects its
// values. --help only sets a flag, so a mistake elsewhere on the line still throws.
ClientOptions ClientOptions::Parse(const std::vector<std::string>& args) {
    ClientOptions options;
    options.packagePath = DefaultPackagePath();
    options.dataPath = DefaultDataPath();
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Moves i on to the next argument, so the loop does not read the value as an option. It
        // takes that argument whatever it looks like: "--data --plain" names a folder called
        // "--plain". arg refers to the element in args and not to position i, so it still holds
        // the option's name afterwards.
        auto value = [&]() -> const std::string& {
            if (i + 1 >= args.size()) throw std::invalid_argument(arg + " needs a value");
            return args[++i];
        };
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--package") {
            options.packagePath = value();
        } else if (arg == "--data") {
            options.dataPath = value();
        } else if (arg == "--frames") {
            // parseInt accepts 0 and negative numbers, so the range is checked here. Leaving the
            // option out keeps frames unset, which means no frame limit.
            int frames = parseInt(arg, value());
            if (frames <= 0) throw std::invalid_argument("--frames needs a positive number");
            options.frames = frames;
        } else if (arg == "--seconds") {
            options.seconds = parseSeconds(arg, value());
        } else if (arg == "--fps") {
            // Stored first and checked after, which does no harm because a throw discards the
            // whole options object.
            options.frameRate = parseInt(arg, value());
            if (options.frameRate != 30 && options.frameRate != 60)
                throw std::invalid_argument("--fps is 30 or 60");
        } else if (arg == "--lang") {
            options.language = value();
            if (options.language->empty()) throw std::invalid_argument("--lang needs a language code");
        } else if (arg == "--device") {
            options.device = value();
            // Checked while parsing, so an unknown name is answered with the list of valid ones
            // and not met later, when the engine is set up.
            if (!DeviceProfile::Find(options.device))
                throw std::invalid_argument("unknown device \"" + options.device + "\" (" +
                                            DeviceProfile::Names() + ")");
        } else if (arg == "--device-profile") {
            options.deviceProfilePath = value();
        } else if (arg == "--push-event") {
            // The JSON is not looked at here. ClientApp::bindPlatform() passes each event on and
            // reports one that is refused.
            options.pushEvents.push_back(value());
        } else if (arg == "--log") {
            options.logPath = value();
        } else if (arg == "--plain") {
            options.plain = true;
        } else if (arg == "--window") {
            options.window = true;
        } else if (arg == "--capture") {
            options.captureDir = value();
            if (options.captureDir.empty()) throw std::invalid_argument("--capture needs a folder");
        } else if (arg == "--capture-every") {
            options.captureEvery = parseInt(arg, value());
            if (options.captureEvery <= 0)
                throw std::invalid_argument("--capture-every needs a positive number");
        } else if (arg == "--monitor") {
            options.monitor = true;
        } else if (arg == "--monitor-listen" || arg == "--monitor-probe" || arg == "--monitor-registry" ||
                   arg == "--monitor-gateway" || arg == "--monitor-key") {
            const std::string& text = value();
            // An empty value is refused because empty means "not given" further on: the fallbacks
            // below and ClientApp::configureEngine() both test for it.
            if (text.empty()) throw std::invalid_argument(arg + " needs a value");
            // The last branch has no test of its own and stands for --monitor-key. An option added
            // to the condition above but not to this chain would overwrite the key.
            std::string& target = arg == "--monitor-listen"     ? options.monitorListen
                                  : arg == "--monitor-probe"    ? options.monitorProbe
                                  : arg == "--monitor-registry" ? options.monitorRegistry
                                  : arg == "--monitor-gateway"  ? options.monitorGateway
                                                                : options.monitorKey;
            target = text;
            options.monitor = true;
        } else {
            throw std::invalid_argument("unknown argument \"" + arg + "\"");
        }
    }
    // Checked after the loop because the options can come in any order.
    if (options.frames && options.seconds)
        throw std::invalid_argument("give either --frames or --seconds, not both");
    // A key from the command line goes before the environment. If neither gives one it stays
    // empty, and the monitor keeps the key it already has.
    if (options.monitor && options.monitorKey.empty()) options.monitorKey = envOr("QELT_MON_KEY", "");
    // A registry given without a gateway also supplies the gateway's host. An explicit
    // --monitor-gateway is left alone wherever it stood on the line.
    if (options.monitor && options.monitorGateway.empty() && !options.monitorRegistry.empty())
        options.monitorGateway = RegistryGateway(options.monitorRegistry);
    // The defaults are never empty, so this catches an empty path given on the command line.
    if (options.packagePath.empty() || options.dataPath.empty())
        throw std::invalid_argument("--package and --data need a path");
    return options;
}

std::string ClientOptions::RegistryGateway(const std::string& registryUrl) {
    std::string rest = registryUrl;
    if (std::size_t scheme = rest.find("://"); scheme != std::string::npos) rest = rest.substr(scheme + 3);
    return rest.substr(0, rest.find('/'));
}

// The name must match exactly, including case. The pointer leads into the static table, so it
// stays valid for the whole run and is not the caller's to delete; an unknown name gives null.
const DeviceProfile* DeviceProfile::Find(const std::string& name) {
    for (const DeviceProfile& profile : profiles)
        if (profile.name == name) return &profile;
    return nullptr;
}

// Joins the names with a bar and no trailing one, "phone|tablet|pc", which suits both the usage
// line and the error for an unknown device.
std::string DeviceProfile::Names() {
    std::string names;
    for (const DeviceProfile& profile : profiles) names += (names.empty() ? "" : "|") + profile.name;
    return names;
}

}  // namespace qelt
