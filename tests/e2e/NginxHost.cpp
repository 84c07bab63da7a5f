/*
 * Runs nginx for a test on a loopback port and holds the socket helpers this needs.
 * freeLoopbackPort() supplies the port written into the configuration, and canConnect() then shows
 * when nginx is listening on it. The constructor returns only after such a connection has
 * succeeded, so a test can send requests straight away.
 */
#include "tests/e2e/NginxHost.h"

#include <arpa/inet.h>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <netinet/in.h>
#include <stdexcept>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace qelt::e2e {

namespace fs = std::filesystem;

namespace {

// Port and address are stored in network byte order, as the socket calls expect.
sockaddr_in loopback(int port)
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

} // namespace

// Binding to port 0 lets the system choose a free port, and getsockname() writes the choice back
// into `address`. The socket is closed again so that nginx can bind the port itself.
int freeLoopbackPort()
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(0);
    socklen_t size = sizeof address;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        throw std::runtime_error("no free loopback port");
    ::close(fd);
    return ntohs(address.sin_port);
}

// Makes a full TCP connection and drops it at once; no request is sent.
bool canConnect(int port)
{
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address = loopback(port);
    bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return ok;
}

NginxHost::NginxHost(const std::string& workDir, const std::string& root, long rateLimit)
{
    fs::path prefix = fs::path(workDir) / "nginx";
    // nginx creates neither the folder of its log nor the parent of its temp folders.
    fs::create_directories(prefix / "logs");
    fs::create_directories(prefix / "temp");
    port_ = freeLoopbackPort();
    std::string temp = (prefix / "temp").string();
    std::ofstream conf(prefix / "nginx.conf");
    conf << "worker_processes 1;\n"
         << "error_log " << (prefix / "logs/error.log").string() << ";\n"
         << "pid " << (prefix / "nginx.pid").string() << ";\n"
         << "events { worker_connections 256; }\n"
         << "http {\n"
         << "  access_log off;\n"
         << "  client_body_temp_path " << temp << "/body;\n"
         << "  proxy_temp_path " << temp << "/proxy;\n"
         << "  fastcgi_temp_path " << temp << "/fastcgi;\n"
         << "  uwsgi_temp_path " << temp << "/uwsgi;\n"
         << "  scgi_temp_path " << temp << "/scgi;\n"
         << "  server {\n"
         << "    listen 127.0.0.1:" << port_ << ";\n"
         << "    root " << fs::absolute(root).string() << ";\n"
         << (rateLimit > 0 ? "    limit_rate " + std::to_string(rateLimit) + ";\n" : "")
         << "  }\n"
         << "}\n";
    // nginx reads the file as soon as it starts, so the buffered text has to be on disk by then.
    conf.close();
    // "daemon off" keeps nginx in the foreground, so the pid held here stays that of the running
    // server and the signal in the destructor reaches it.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/nginx", "-p", prefix.string(), "-c", (prefix / "nginx.conf").string(), "-g",
                                 "daemon off;"},
        (prefix / "logs/stdout.log").string());
    // Stops at the first successful connection, or after 200 pauses of 25 ms, about 5 seconds.
    for (int i = 0; i < 200 && !canConnect(port_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    // Throwing here skips ~NginxHost(), but process_ is already set and its own destructor kills
    // and collects the child.
    if (!canConnect(port_))
        throw std::runtime_error("nginx did not start: " + readText((prefix / "logs/error.log").string()));
}

NginxHost::~NginxHost()
{
    process_->signal(SIGTERM);
    process_->wait();
}

} // namespace qelt::e2e
