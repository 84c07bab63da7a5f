/*
 * Runs nginx as a child process for tests that need a real web server. The constructor writes a
 * configuration into the work folder, starts nginx on a loopback port it has just picked, and
 * returns once that port accepts connections. The destructor asks nginx to stop and waits for it
 * to end.
 */
#include "tests/app/NginxHost.h"

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace qelt::e2e {

namespace fs = std::filesystem;

NginxHost::NginxHost(const std::string& workDir, const std::string& root, long rateLimit) {
    fs::path prefix = fs::path(workDir) / "nginx";
    // nginx opens its error log at start and does not create the folder for it.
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
         << (rateLimit > 0 ? "    limit_rate " + std::to_string(rateLimit) + ";\n" : "") << "  }\n"
         << "}\n";
    // Flushes the configuration to disk before nginx reads it.
    conf.close();
    // With "daemon off" nginx stays in the foreground, so the process held here is the one the
    // destructor signals. Otherwise it would fork away and this child would end at once.
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/sbin/nginx", "-p", prefix.string(), "-c",
                                 (prefix / "nginx.conf").string(), "-g", "daemon off;"},
        (prefix / "logs/stdout.log").string());
    // Up to 200 pauses of 25 ms give nginx about 5 seconds to listen.
    for (int i = 0; i < 200 && !canConnect(port_); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    if (!canConnect(port_))
        throw std::runtime_error("nginx did not start: " + readText((prefix / "logs/error.log").string()));
}

NginxHost::~NginxHost() {
    process_->signal(SIGTERM);
    process_->wait();
}

}  // namespace qelt::e2e
