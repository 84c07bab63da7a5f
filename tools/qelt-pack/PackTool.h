#pragma once

#include <iosfwd>
#include <string>
#include <vector>

namespace qelt {

// The content tool: builds bundles and installed packages, masks and unmasks them, prints CRC texts.
class PackTool {
public:
    static constexpr int Ok = 0;
    static constexpr int Failed = 1;
    static constexpr int Usage = 2;

    // args excludes the program name.
    static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
    static void PrintHelp(std::ostream& out);
};

}  // namespace qelt
