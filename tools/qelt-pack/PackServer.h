#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qelt {

// `qelt-pack serve DIR [--port N] [--port-file FILE]`: a content-host folder over HTTP on 127.0.0.1,
// for local development. Runs until SIGINT or SIGTERM.
class PackServer {
public:
    // args[0] is "serve". Exit status as PackTool's.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};

}  // namespace qelt
