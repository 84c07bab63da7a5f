// qelt-demo-server: a small game server for trying the client's network layer on this machine.
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <string>

#include <pthread.h>

#include "tools/demo-server/DemoGameServer.h"

namespace {

// The defaults in this text are written by hand: the port is set in main, the host and pace in
// DemoServerOptions. A change there needs one here.
void usage() {
    std::fprintf(stderr,
                 "usage: qelt-demo-server [--port N] [--host ADDRESS] [--push-interval-ms N]\n"
                 "  --port N              port to listen on (default 9100; 0 picks a free one)\n"
                 "  --host ADDRESS        address to bind (default 127.0.0.1)\n"
                 "  --push-interval-ms N  pace of the pushed messages (default 1000)\n");
}

// Accepts only text that is a number to its last character: "80x" stops at the x and an empty
// string has no digits, so both fail. out is written only on success.
bool parseNumber(const char* text, long min, long max, long& out) {
    char* end = nullptr;
    long value = std::strtol(text, &end, 10);
    if (end == text || *end != '\0' || value < min || value > max) return false;
    out = value;
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    qelt::DemoServerOptions options;
    options.port = 9100;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        long value = 0;
        if (arg == "--help" || arg == "-h") {
            usage();
            return 0;
        }
        if (i + 1 >= argc) {
            usage();
            return 2;
        }
        const char* next = argv[++i];
        // A number out of range, such as --port 70000, matches none of the branches and ends in
        // the usage text, just like an unknown option.
        if (arg == "--port" && parseNumber(next, 0, 65535, value))
            options.port = static_cast<std::uint16_t>(value);
        else if (arg == "--host")
            options.host = next;
        else if (arg == "--push-interval-ms" && parseNumber(next, 1, 3600000, value))
            options.pushInterval = std::chrono::milliseconds(value);
        else {
            usage();
            return 2;
        }
    }

    // The server's thread must not take the stop signals: this thread waits for them.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Has to come before server.start(), since a new thread inherits the signal mask of its
    // creator.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    qelt::DemoGameServer server(options);
    try {
        std::uint16_t port = server.start();
        std::printf("qelt-demo-server listening on %s:%u\n", options.host.c_str(),
                    static_cast<unsigned>(port));
        // Output to a pipe is buffered in blocks, so without the flush a reader waiting for the
        // port would not see the line yet.
        std::fflush(stdout);
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "qelt-demo-server: %s\n", failure.what());
        return 1;
    }
    int received = 0;
    // A signal that arrived since the mask was set is still pending and is taken here at once.
    sigwait(&stopSignals, &received);
    server.stop();
    return 0;
}
