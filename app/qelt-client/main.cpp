/*
 * Parses the command line, runs the client and turns the outcome into an exit code: 2 for bad
 * arguments, 1 for an exception while running, 0 after help, otherwise run()'s own result.
 */
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/qelt-client/ClientApp.h"
#include "app/qelt-client/ClientOptions.h"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    qelt::ClientOptions options;
    try {
        options = qelt::ClientOptions::Parse(args);
    } catch (const std::invalid_argument& e) {
        std::cerr << "qelt-client: " << e.what() << "\n\n" << qelt::ClientOptions::Usage();
        return 2;
    }
    // Help is answered before the app is constructed.
    if (options.help) {
        std::cout << qelt::ClientOptions::Usage();
        return 0;
    }
    try {
        qelt::ClientApp app(std::move(options));
        return app.run(std::cerr);
    } catch (const std::exception& e) {
        std::cerr << "qelt-client: " << e.what() << '\n';
        return 1;
    }
}
