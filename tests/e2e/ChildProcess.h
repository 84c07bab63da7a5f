#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

namespace qelt::e2e {

// A program run as a child of the test, its output sent to a file.
class ChildProcess {
public:
    ChildProcess(std::vector<std::string> argv, const std::string& outputFile);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    pid_t pid() const noexcept { return pid_; }
    void signal(int signal);
    // The exit status (128 + signal number when killed); waits for the end.
    int wait();
    // Runs the program to its end.
    static int run(std::vector<std::string> argv, const std::string& outputFile);

private:
    pid_t pid_ = -1;
    int status_ = -1;
};

std::string readText(const std::string& path);

} // namespace qelt::e2e
