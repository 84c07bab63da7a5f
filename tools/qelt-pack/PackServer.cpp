/*
 * Serves a folder over HTTP on the loopback address until SIGINT or SIGTERM arrives. Run checks
 * its arguments, mounts the folder and binds the port, then announces the bound port in the
 * optional port file and on the output before it enters the blocking listen call. The signal
 * handler only sets a shared atomic flag. A watcher thread polls that flag and stops the server,
 * which lets listen return and Run finish.
 */
#include "tools/qelt-pack/PackServer.h"

#include "tools/qelt-pack/PackTool.h"

#include <httplib.h>

#include <atomic>
#include <charconv>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <thread>

namespace qelt {

namespace fs = std::filesystem;

namespace {

// Global because a signal handler gets no argument through which it could reach Run's locals.
std::atomic<bool> stopRequested{false};

extern "C" void onStop(int) {
    stopRequested.store(true);
}

}  // namespace

int PackServer::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    std::string dir;
    int port = 0;
    std::string portFile;
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if ((arg == "--port" || arg == "--port-file") && i + 1 < args.size()) {
            const std::string& value = args[++i];
            if (arg == "--port-file") {
                portFile = value;
                continue;
            }
            // "80x" stops at the "x" and is refused by the end test; "70000" parses and is refused
            // by the range test.
            auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
            if (ec != std::errc{} || end != value.data() + value.size() || port < 0 || port > 65535) {
                err << "qelt-pack: --port needs a number from 0 to 65535\n";
                return 2;
            }
        } else if (!arg.empty() && arg[0] != '-' && dir.empty()) {
            dir = arg;
        } else {
            err << "qelt-pack: usage: qelt-pack serve DIR [--port N] [--port-file FILE]\n";
            return 2;
        }
    }
    std::error_code ec;
    if (dir.empty() || !fs::is_directory(dir, ec)) {
        err << "qelt-pack: serve needs a folder" << (dir.empty() ? "" : ", not " + dir) << '\n';
        // No folder given is wrong usage; a name that is not a folder is a failure.
        return dir.empty() ? 2 : 1;
    }

    httplib::Server server;
    // The mount point refuses ".." and other paths that leave the folder.
    if (!server.set_mount_point("/", dir)) {
        err << "qelt-pack: cannot serve " << dir << '\n';
        return 1;
    }
    server.set_logger([&out](const httplib::Request& request, const httplib::Response& response) {
        out << response.status << ' ' << request.method << ' ' << request.path << '\n' << std::flush;
    });
    int bound = port == 0 ? server.bind_to_any_port("127.0.0.1")
                          : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        err << "qelt-pack: cannot listen on 127.0.0.1:" << port << '\n';
        return 1;
    }
    // Written after binding, so the number is final even when port 0 let the system choose.
    if (!portFile.empty()) {
        // Through a temporary file, so a reader never sees half a number.
        std::string temporary = portFile + ".tmp";
        std::ofstream(temporary) << bound << '\n';
        fs::rename(temporary, portFile, ec);
        if (ec) {
            err << "qelt-pack: cannot write " << portFile << ": " << ec.message() << '\n';
            return 1;
        }
    }
    out << "serving " << dir << " on http://127.0.0.1:" << bound << "/\n" << std::flush;

    std::signal(SIGINT, onStop);
    std::signal(SIGTERM, onStop);
    std::thread watcher([&server] {
        while (!stopRequested.load()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        server.stop();
    });
    server.listen_after_bind();
    // If listening ends without a signal, the watcher would still be polling and join would never
    // return.
    stopRequested.store(true);
    watcher.join();
    return PackTool::Ok;
}

}  // namespace qelt
