/*
 * Starts a program with posix_spawn and gathers its output through two non-blocking pipes, all on
 * the calling thread. poll() does the reading and notices the end; runToEnd, runUntil and
 * terminate call it in rounds with a 1 ms sleep, the first two also running the test's frame
 * callback. Once exited_ is set the process has been reaped, and its pid must not be signalled or
 * waited for again, as the system may reuse the number.
 */
#include "tests/monitor/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <stdexcept>
#include <thread>

extern char** environ;

namespace qelt::test {

namespace {
constexpr int MaxRounds = 60000; // about a minute of 1 ms rounds
}

// argv must not be empty, and argv[0] must be a path, since posix_spawn does not search PATH.
ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    int outPipe[2], errPipe[2];
    if (pipe(outPipe) != 0 || pipe(errPipe) != 0) throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addclose(&actions, outPipe[0]);
    posix_spawn_file_actions_addclose(&actions, errPipe[0]);
    // Holds pointers into argv's strings, closed by the null that the exec convention asks for.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    int rc = posix_spawn(&pid_, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its write ends, or the pipes would never report end of file and the
    // final loop in poll() would not finish.
    close(outPipe[1]);
    close(errPipe[1]);
    outFd_ = outPipe[0];
    errFd_ = errPipe[0];
    fcntl(outFd_, F_SETFL, O_NONBLOCK);
    fcntl(errFd_, F_SETFL, O_NONBLOCK);
    if (rc != 0) throw std::runtime_error("cannot start " + argv[0]);
}

ChildProcess::~ChildProcess() {
    // A child that was not reaped is killed and waited for, so that no zombie is left behind.
    if (!exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

// Reads until the pipe is empty for now or at its end. At the end it closes fd and sets the
// caller's copy to -1, which is how poll() knows that this pipe is finished.
void ChildProcess::drain(int& fd, std::string& into) {
    if (fd < 0) return;
    char buffer[4096];
    while (true) {
        ssize_t n = read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, static_cast<std::size_t>(n));
            continue;
        }
        if (n == 0) {
            close(fd);
            fd = -1;
        }
        return;
    }
}

bool ChildProcess::poll() {
    drain(outFd_, out_);
    drain(errFd_, err_);
    if (!exited_) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            exited_ = true;
            // A death by signal is reported the way shells do: SIGKILL, number 9, gives 137.
            exitCode_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        }
    }
    if (exited_) {
        // Whatever was written before the end is still in the pipes.
        while (outFd_ >= 0 || errFd_ >= 0) {
            drain(outFd_, out_);
            drain(errFd_, err_);
            if (outFd_ >= 0 || errFd_ >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return !exited_;
}

void ChildProcess::runToEnd(const std::function<void()>& frame,
                            const std::function<bool(const std::string&)>& frameWhen) {
    for (int round = 0; round < MaxRounds && poll(); ++round) {
        // The condition sees standard output only, not the error text.
        if (!frameWhen || frameWhen(out_)) frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (!exited_) {
        terminate();
        err_ += "\n[killed: did not end]";
    }
}

bool ChildProcess::runUntil(const std::function<void()>& frame,
                            const std::function<bool(const std::string&)>& until) {
    for (int round = 0; round < MaxRounds; ++round) {
        bool running = poll();
        // Tested before the running check, so output from a child that has just ended still
        // counts.
        if (until(out_)) return true;
        if (!running) return false;
        frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

void ChildProcess::terminate() {
    if (exited_) return;
    kill(pid_, SIGTERM);
    // Polling here also keeps the pipes drained, so a child blocked on a full pipe can get on and
    // exit. After about five seconds SIGKILL follows, and on that path exitCode_ stays -1.
    for (int i = 0; i < 5000 && poll(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!exited_) {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        exited_ = true;
    }
}

} // namespace qelt::test
