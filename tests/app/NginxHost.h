#pragma once

#include <memory>
#include <string>

#include "tests/support/ChildProcess.h"
#include "tests/support/LoopbackPorts.h"

namespace qelt::e2e {

using testing::canConnect;
using testing::ChildProcess;
using testing::freeLoopbackPort;
using testing::readText;

// nginx as a child of the test, serving one folder on 127.0.0.1 with its own configuration, prefix
// and pid file in a work folder. rateLimit (bytes a second per connection, 0 for none) slows the
// transfers down, so that a test can interrupt a client in the middle of them.
class NginxHost {
public:
    NginxHost(const std::string& workDir, const std::string& root, long rateLimit = 0);
    ~NginxHost();

    int port() const noexcept { return port_; }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/"; }

private:
    std::unique_ptr<ChildProcess> process_;
    int port_ = 0;
};

}  // namespace qelt::e2e
