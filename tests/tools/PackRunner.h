#pragma once

#include <string>
#include <vector>

#include "tests/support/ChildProcess.h"

namespace qelt::test {

struct PackResult {
    int status;
    std::string out;
};

// Runs the built qelt-pack (QELT_PACK_EXE of the test target) with the given arguments, capturing its
// standard output; no shell stands between, so arguments reach it as they are.
inline PackResult runPack(const std::vector<std::string>& args) {
    std::vector<std::string> argv{QELT_PACK_EXE};
    argv.insert(argv.end(), args.begin(), args.end());
    testing::ChildProcess::Result result = testing::ChildProcess::run(argv);
    return {result.status, result.out};
}

}  // namespace qelt::test
