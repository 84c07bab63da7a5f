#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <sys/wait.h>

namespace qelt::test {

struct PackResult {
    int status;
    std::string out;
};

// Runs the built qelt-pack (QELT_PACK_EXE of the test target) with the given arguments, each quoted,
// capturing standard output.
inline PackResult runPack(const std::vector<std::string>& args)
{
    std::string command = std::string("'") + QELT_PACK_EXE + "'";
    for (const std::string& arg : args)
        command += " '" + arg + "'";
    command += " 2>/dev/null";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    if (pipe == nullptr)
        return {-1, {}};
    std::string out;
    char buffer[4096];
    for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    int status = ::pclose(pipe);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, out};
}

} // namespace qelt::test
