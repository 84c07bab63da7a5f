/*
 * Passes the arguments to PackTool, whose result becomes the exit code.
 */
#include <iostream>

#include "tools/qelt-pack/PackTool.h"

int main(int argc, char** argv) {
    // Starting at argv + 1 drops the program name.
    std::vector<std::string> args(argv + 1, argv + argc);
    return qelt::PackTool::Run(args, std::cout, std::cerr);
}
