#pragma once

#include <sys/types.h>

#include <functional>
#include <string>
#include <vector>

namespace qelt::test {

// A program run by a test, with its standard output and error collected through pipes.
class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Collects what the child has written so far and notices its end; true while it runs.
    bool poll();
    // Keeps calling `frame` (the test's main-thread work) until the child has ended. `frameWhen`,
    // when given, holds the frames back until the output so far satisfies it. Gives up (killing
    // the child) after a generous bound, so a broken test fails instead of hanging.
    void runToEnd(const std::function<void()>& frame, const std::function<bool(const std::string&)>& frameWhen = {});
    // The same, but only until the output satisfies `until`; the child keeps running.
    bool runUntil(const std::function<void()>& frame, const std::function<bool(const std::string&)>& until);
    void terminate();

    const std::string& out() const { return out_; }
    const std::string& err() const { return err_; }
    bool exited() const { return exited_; }
    int exitCode() const { return exitCode_; }

private:
    void drain(int& fd, std::string& into);

    pid_t pid_ = -1;
    int outFd_ = -1;
    int errFd_ = -1;
    std::string out_;
    std::string err_;
    bool exited_ = false;
    int exitCode_ = -1;
};

} // namespace qelt::test
