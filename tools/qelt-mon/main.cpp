// qelt-mon: the developer's side of the remote Lua monitor.
#include <pthread.h>
#include <signal.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/Text.h"
#include "src/diagnostics/monitor/LuaMonFrame.h"
#include "tools/qelt-mon/MonClient.h"
#include "tools/qelt-mon/MonRegistry.h"

namespace {

using namespace qelt;
namespace fs = std::filesystem;

// ExitConnection is also what main returns for a std::exception that has no handler of its own
// there, so status 3 does not always mean that the network failed.
constexpr int ExitOk = 0, ExitRunError = 1, ExitUsage = 2, ExitConnection = 3;

const char* const Usage = R"(qelt-mon: push Lua into a running qelt-client and follow its log

usage: qelt-mon [options] <command> [arguments]

commands:
  run FILE             run FILE in the client (sent as a test file, "<name>@test.lua")
  exec CODE            run the Lua snippet CODE (sent as "snippet@test.lua")
  push FILE            hot-reload the module FILE through the script's hotReload (needs --root)
  remove FILE          tell the client FILE was removed (same path rules as push)
  log [TYPES]          follow the log; TYPES picks 0 errors, 1 warnings, 2 information
                       (all when left out); stops at Ctrl-C, or after --count lines
  setting TEXT         send a raw setting such as "--hotload"
  registry             act as the registry that clients announce themselves to, printing
                       each new device; it answers a client's reachability probe at /probe
                       too; stops at Ctrl-C
  devices              list the devices a running registry has heard from

options:
  --host HOST          client address (default 127.0.0.1)
  --port PORT          monitor port (default 51736)
  --key KEY            access key (default: $QELT_MON_KEY, else "mutrefa")
  --timeout SECONDS    longest wait for each reply (default 10)
  --root TEXT          push/remove: the client's source folder as the client names it, that is its
                       data folder followed by "../../GameLua/"
  --src DIR            push/remove: the local source folder FILE lies in (default: current folder)
  --path TEXT          run/push/remove: send under this path instead
  --chunk BYTES        payload bytes per frame (default and maximum 1048236)
  --count N            log: stop after N log lines
  --listen ADDR:PORT   registry: address to listen on (default 0.0.0.0:51800; port 0 picks one)
  --registry HOST:PORT devices: the registry to ask (default 127.0.0.1:51800)
  -h, --help           this text

exit status: 0 done, 1 the code raised an error ("00@"), 2 usage error, 3 connection problem.
)";

// The settings of one call, filled by parse and only read after that. The defaults are repeated in
// the Usage text, so a change to one needs the same change to the other.
struct Options {
    std::string host = "127.0.0.1";
    int port = 51736;
    std::string key;
    // Set by --key alone, not by the environment variable or the built-in default. runRegistry
    // needs the difference: it filters announcements by key only when one was asked for.
    bool keyGiven = false;
    int timeoutSeconds = 10;
    std::string root;
    std::string src = ".";
    // When not empty, this replaces the path that run, exec, push or remove would work out for
    // itself.
    std::string path;
    std::size_t chunk = LuaMonFrame::MaxPayloadSize;
    // A negative count means no limit. The command line cannot produce one because toNumber
    // refuses negative values, so only leaving --count out follows the log without end.
    long count = -1;
    std::string listen = "0.0.0.0:51800";
    std::string registry = "127.0.0.1:51800";
    std::string command;
    std::vector<std::string> args;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Accepts text that strtol reads to its last character: "12" gives 12, while "12x" leaves end at
// the "x" and is refused. Empty text needs its own test, since strtol would leave end at the
// terminator and it would pass as 0.
long toNumber(const std::string& text, const std::string& option) {
    char* end = nullptr;
    long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || value < 0)
        throw UsageError(option + " needs a number, not '" + text + "'");
    return value;
}

// Splits at the last colon, so a host that holds colons itself stays whole: "::1:51800" gives
// "::1" and 51800. Text that ends in the colon fails in toNumber, which refuses an empty number.
std::pair<std::string, int> hostAndPort(const std::string& text, const std::string& option) {
    auto colon = text.rfind(':');
    if (colon == std::string::npos) throw UsageError(option + " needs HOST:PORT, not '" + text + "'");
    return {text.substr(0, colon), static_cast<int>(toNumber(text.substr(colon + 1), option))};
}

// Known options are taken before and after the command. An unknown word starting with "--" is an
// error only until the command is known; later it becomes an argument, which is what lets "setting
// --hotload" through.
Options parse(int argc, char** argv) {
    Options o;
    if (const char* key = std::getenv("QELT_MON_KEY"))
        o.key = key;
    else
        o.key = "mutrefa";
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // Captures i by reference and moves it onto the value, so the loop's own step then goes
        // past it. The next word is taken as it stands, even when it looks like an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw UsageError(a + " needs a value");
            return argv[++i];
        };
        // Replaces a command that was already read, so "run --help" prints the help. Words that
        // follow land in args, which the help command ignores.
        if (a == "-h" || a == "--help")
            o.command = "help";
        else if (a == "--host")
            o.host = value();
        else if (a == "--port")
            o.port = static_cast<int>(toNumber(value(), a));
        else if (a == "--key")
            o.key = value(), o.keyGiven = true;
        else if (a == "--timeout")
            o.timeoutSeconds = static_cast<int>(toNumber(value(), a));
        else if (a == "--root")
            o.root = value();
        else if (a == "--src")
            o.src = value();
        else if (a == "--path")
            o.path = value();
        else if (a == "--chunk")
            o.chunk = static_cast<std::size_t>(toNumber(value(), a));
        else if (a == "--count")
            o.count = toNumber(value(), a);
        else if (a == "--listen")
            o.listen = value();
        else if (a == "--registry")
            o.registry = value();
        else if (a.rfind("--", 0) == 0 && o.command.empty())
            throw UsageError("unknown option " + a);
        else if (o.command.empty())
            o.command = a;
        else
            o.args.push_back(a);
    }
    if (o.command.empty()) throw UsageError("no command given");
    // Checked here so that a bad size ends as a usage error before any connection is opened.
    if (o.chunk == 0 || o.chunk > LuaMonFrame::MaxPayloadSize)
        throw UsageError("--chunk must be between 1 and " + std::to_string(LuaMonFrame::MaxPayloadSize));
    return o;
}

// Two 64-bit values, each padded with zeros to 16 hexadecimal digits, give an id of exactly 32
// characters; the 33rd byte of the buffer is the terminator.
std::string newTaskId() {
    std::random_device device;
    std::mt19937_64 engine(device());
    char text[33];
    std::snprintf(text, sizeof text, "%016llx%016llx", static_cast<unsigned long long>(engine()),
                  static_cast<unsigned long long>(engine()));
    return text;
}

// Reads in binary mode so that the client gets the file's bytes unchanged. A missing file counts
// as a usage error, and the callers read it before a Session exists, so nothing has been sent by
// then.
std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw UsageError("cannot read " + path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

bool endsWithTestSuffix(const std::string& path) {
    return text::endsWithNoCase(path, "@test.lua");
}

std::string testPathFor(const std::string& file) {
    std::string name = fs::path(file).filename().string();
    if (endsWithTestSuffix(name)) return name;
    if (name.size() > 4 && name.substr(name.size() - 4) == ".lua") name.resize(name.size() - 4);
    return name + "@test.lua";
}

// The path the client sees for a file of the source folder: the client's root plus the file's
// place inside the local source folder.
std::string modulePathFor(const Options& o, const std::string& file) {
    // An explicit --path is sent unchecked and makes --root unnecessary.
    if (!o.path.empty()) return o.path;
    if (o.root.empty())
        throw UsageError(o.command + " needs --root: the client's source folder as the client names it");
    // The weak form also accepts paths that do not exist, which remove needs when the local file
    // is already gone. Both sides are made canonical so that links and ".." do not spoil the
    // comparison.
    fs::path src = fs::weakly_canonical(o.src);
    fs::path full = fs::weakly_canonical(file);
    fs::path relative = full.lexically_relative(src);
    // With the source folder /w/GameLua, /w/GameLua/UI/Main.lua gives "UI/Main.lua", while
    // /w/x.lua gives "../x.lua" and is refused. An empty result means that no relative path exists
    // between the two.
    if (relative.empty() || *relative.begin() == "..") throw UsageError(file + " is not inside " + o.src);
    std::string root = o.root;
    // The root is known not to be empty here, so back() is valid. Either kind of slash at its end
    // is kept, and only a root without one gets a "/".
    if (root.back() != '/' && root.back() != '\\') root += '/';
    return root + relative.generic_string();
}

// Prints a message that is not the reply being waited for: log and system lines.
void printAside(const std::string& message) {
    std::cout << message << '\n' << std::flush;
}

// One connection to a client, opened by the constructor, so a Session that exists has got past
// connect. Content goes out through sendContent first; then awaitResult or followLog reads what
// comes back. It keeps a reference to the Options, which must outlive it.
class Session {
public:
    explicit Session(const Options& o) : options_(o), timeout_(std::chrono::seconds(o.timeoutSeconds)) {
        client_.connect(o.host, o.port, o.key, timeout_);
    }

    // Sends one content frame by frame, each after the client asked for the next one.
    void sendContent(const std::string& command, const std::string& path, const std::string& content) {
        // Each content gets a task id of its own, so the hotload setting and the file that follows
        // it on the same connection stay separate tasks.
        auto frames = LuaMonFrame::split(newTaskId(), command, path, content, options_.chunk);
        for (const auto& frame : frames) {
            client_.sendFrame(frame);
            // The run's result may overtake the last frame's flow-control reply; keep it.
            waitFor(
                [this](const std::string& m) {
                    // Returning false keeps waitFor reading until the "90@" reply comes. waitFor
                    // does not print results, so the stored one appears once, from awaitResult.
                    if (isResult(m)) {
                        result_ = m;
                        return false;
                    }
                    return m.rfind("90@", 0) == 0;
                },
                "the next-frame request");
        }
    }

    // Waits for the "03@" or "00@" reply of a sent file and prints it.
    int awaitResult() {
        // A result that sendContent has already read will not arrive again, so it must be used
        // before any waiting; otherwise a finished run would end in a timeout.
        std::string reply =
            result_ ? *result_ : waitFor([](const std::string& m) { return isResult(m); }, "the result");
        std::cout << reply << '\n' << std::flush;
        return reply.rfind("00@", 0) == 0 ? ExitRunError : ExitOk;
    }

    // Returns only when count messages have been printed; a negative count never gets there.
    // Flow-control replies are neither printed nor counted.
    int followLog(long count) {
        long seen = 0;
        while (count < 0 || seen < count) {
            // A year stands for "no timeout", and if it does run out the loop simply waits again.
            auto message = client_.receive(std::chrono::hours(24 * 365));
            if (!message) continue;
            if (message->rfind("90@", 0) == 0) continue;
            printAside(*message);
            ++seen;
        }
        return ExitOk;
    }

    void close() { client_.close(); }

private:
    static bool isResult(const std::string& m) { return m.rfind("03@", 0) == 0 || m.rfind("00@", 0) == 0; }

    // Returns the first message that match accepts and prints the others as they pass. The timeout
    // applies to each receive, so a client that keeps logging can hold the wait open for longer
    // than --timeout in total.
    template <class Match>
    std::string waitFor(Match match, const char* what) {
        while (true) {
            auto message = client_.receive(timeout_);
            if (!message)
                throw MonClientError(MonClientError::Kind::TimedOut,
                                     std::string("no answer within ") +
                                         std::to_string(options_.timeoutSeconds) + " s while waiting for " +
                                         what + " (a frame the client dropped gets none)");
            if (match(*message)) return *message;
            // A result that match refused is left out here because sendContent's matcher has kept
            // it for awaitResult.
            if (!isResult(*message)) printAside(*message);
        }
    }

    const Options& options_;
    std::chrono::milliseconds timeout_;
    MonClient client_;
    // Empty until a result arrives while sendContent is still waiting for a "90@" reply.
    std::optional<std::string> result_;
};

// Shared by run, exec, push and remove. With hotload the setting is sent first on the same
// connection, so the client has it before the file arrives.
int runFile(const Options& o, const std::string& path, const std::string& content, bool hotload) {
    Session session(o);
    if (hotload) session.sendContent("setting", "", "--hotload");
    session.sendContent(o.command == "remove" ? "removeFile" : "sendFile", path, content);
    // Empty content is still sent, but no result is awaited, since that wait could only end in a
    // timeout.
    if (content.empty()) {
        std::cerr << "qelt-mon: the content is empty, so the client runs nothing\n";
        session.close();
        return ExitOk;
    }
    int status = session.awaitResult();
    session.close();
    return status;
}

int runRegistry(const Options& o) {
    auto [address, port] = hostAndPort(o.listen, "--listen");
    MonRegistry registry;
    // The registry hears every key unless told which one to keep.
    if (o.keyGiven) registry.setKey(o.key);
    // Set before start because the handler is called from the registry's own thread once serving
    // begins. A list of one device gives the same line format as the /devices body.
    registry.onNewDevice([](const MonDevice& device) {
        std::cout << "device\t" << MonRegistry::formatDevices({device}) << std::flush;
    });
    // The signals are blocked before start so that the registry's thread inherits the mask.
    // Otherwise Ctrl-C could be delivered to that thread and end the process before sigwait sees
    // it and stop runs.
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    registry.start(address, port);
    // Asks the registry for the port because with "--listen ADDR:0" the number in the option is
    // not the one in use.
    std::cout << "registry listening on " << address << ":" << registry.port() << '\n' << std::flush;
    int signal = 0;
    sigwait(&signals, &signal);
    registry.stop();
    return ExitOk;
}

// Checks the argument count of a command before doing its work, and file reading and path building
// also come before the connection, so usage mistakes show up without a running client.
int runCommand(const Options& o) {
    const auto& cmd = o.command;
    auto needArgs = [&](std::size_t n, const char* what) {
        if (o.args.size() != n) throw UsageError(cmd + " needs " + what);
    };
    if (cmd == "help") {
        std::cout << Usage;
        return ExitOk;
    }
    if (cmd == "run") {
        needArgs(1, "one FILE");
        return runFile(o, o.path.empty() ? testPathFor(o.args[0]) : o.path, readFile(o.args[0]), false);
    }
    if (cmd == "exec") {
        needArgs(1, "one CODE argument");
        return runFile(o, o.path.empty() ? "snippet@test.lua" : o.path, o.args[0], false);
    }
    if (cmd == "push") {
        needArgs(1, "one FILE");
        std::string path = modulePathFor(o, o.args[0]);
        return runFile(o, path, readFile(o.args[0]), true);
    }
    if (cmd == "remove") {
        needArgs(1, "one FILE");
        std::string path = modulePathFor(o, o.args[0]);
        // The path is sent as the content too. That keeps the content from being empty, so runFile
        // goes on to wait for the client's answer.
        return runFile(o, path, path, true);
    }
    if (cmd == "log") {
        if (o.args.size() > 1) throw UsageError("log takes at most one TYPES argument");
        Session session(o);
        session.sendContent("setting", "", o.args.empty() ? "--log" : "--log=" + o.args[0]);
        return session.followLog(o.count);
    }
    // Done as soon as the client asks for the next frame; unlike run, a setting does not wait for
    // a result.
    if (cmd == "setting") {
        needArgs(1, "one TEXT");
        Session session(o);
        session.sendContent("setting", "", o.args[0]);
        session.close();
        return ExitOk;
    }
    if (cmd == "registry") {
        needArgs(0, "no arguments");
        return runRegistry(o);
    }
    if (cmd == "devices") {
        needArgs(0, "no arguments");
        auto [host, port] = hostAndPort(o.registry, "--registry");
        std::string list = MonRegistry::fetch(host, port, "/devices", std::chrono::seconds(o.timeoutSeconds));
        // The note goes to the error stream, so a script that reads the list from standard output
        // gets plain empty output and status 0.
        if (list.empty()) std::cerr << "qelt-mon: the registry has heard from no device yet\n";
        std::cout << list << std::flush;
        return ExitOk;
    }
    throw UsageError("unknown command '" + cmd + "'");
}

}  // namespace

// Handlers are tried in order, so the specific types have to stand before std::exception, which
// would otherwise take them and return the wrong status. A frame that cannot be built counts as
// wrong usage, not as a connection problem.
int main(int argc, char** argv) {
    try {
        return runCommand(parse(argc, argv));
    } catch (const UsageError& e) {
        std::cerr << "qelt-mon: " << e.what() << "\n(see qelt-mon --help)\n";
        return ExitUsage;
    } catch (const MonClientError& e) {
        std::cerr << "qelt-mon: " << e.what() << '\n';
        return ExitConnection;
    } catch (const LuaMonFrameError& e) {
        std::cerr << "qelt-mon: " << e.what() << '\n';
        return ExitUsage;
    } catch (const std::exception& e) {
        std::cerr << "qelt-mon: " << e.what() << '\n';
        return ExitConnection;
    }
}
