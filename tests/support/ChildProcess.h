#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace qelt::testing {

// A program run as a child of the test, in a process group of its own. Its standard output and error
// are either collected through pipes (out(), err()) or appended to a file the test reads afterwards;
// a file suits long runs, since a pipe nobody drains would stall the child.
class ChildProcess {
public:
    // Output collected through pipes.
    explicit ChildProcess(const std::vector<std::string>& argv);
    // Output (both streams) appended to `outputFile`.
    ChildProcess(const std::vector<std::string>& argv, const std::string& outputFile);
    // A child still running is killed.
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    struct Result {
        int status = -1;
        std::string out;
        std::string err;
    };
    // Runs the program to its end: its exit status, and its output through pipes.
    static Result run(const std::vector<std::string>& argv);
    // Runs the program to its end with its output appended to `outputFile`; its exit status.
    static int run(const std::vector<std::string>& argv, const std::string& outputFile);

    pid_t pid() const noexcept { return pid_; }
    void signal(int signal);
    // Collects what the child has written so far and notices its end; true while it runs.
    bool poll();
    // The exit status (128 + signal number when killed); waits for the end.
    int wait();
    // Keeps calling `frame` (the test's main-thread work) until the child has ended. `frameWhen`,
    // when given, holds the frames back until the output so far satisfies it. Gives up (killing
    // the child) after a generous bound, so a broken test fails instead of hanging.
    void runToEnd(const std::function<void()>& frame,
                  const std::function<bool(const std::string&)>& frameWhen = {});
    // The same, but only until the output satisfies `until`; the child keeps running.
    bool runUntil(const std::function<void()>& frame, const std::function<bool(const std::string&)>& until);
    // SIGTERM, then SIGKILL when the child does not end within a few seconds.
    void terminate();

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    bool exited() const { return exited_; }
    int exitCode() const { return exitCode_; }

private:
    void start(const std::vector<std::string>& argv, const std::string* outputFile);
    void drain(int& fd, std::string& into);
    void finish(int rawStatus);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
    bool exited_ = false;
    int exitCode_ = -1;
};

// The whole content of a file ("" when it cannot be read).
std::string readText(const std::string& path);

}  // namespace qelt::testing
