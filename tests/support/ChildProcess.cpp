/*
 * Spawns a program and follows it to its end, gathering its output on the way. Both constructors
 * go through start(), which wires the child's streams either to two non-blocking pipes or to a
 * file. poll() is the centre: it empties the pipes, reaps the child without blocking and lets
 * finish() record the status; the waiting and frame-driving methods mostly loop over it. Once
 * exited_ is set the pid has been given back to the system, so nothing may signal it or wait for
 * it again.
 */
#include "tests/support/ChildProcess.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

// POSIX leaves this declaration to the program. It lets the child inherit the test's own
// environment.
extern char** environ;

namespace qelt::testing {

namespace {
// The bound counts rounds, so slow frames stretch it beyond that time.
constexpr int MaxRounds = 60000;  // about a minute of 1 ms rounds
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv) {
    start(argv, nullptr);
}

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& outputFile) {
    start(argv, &outputFile);
}

// A null outputFile selects the pipes. The file actions are only recorded here; they run in the
// child, in the order they were added.
void ChildProcess::start(const std::vector<std::string>& argv, const std::string* outputFile) {
    if (argv.empty()) throw std::invalid_argument("ChildProcess: no program");
    int outPipe[2] = {-1, -1}, errPipe[2] = {-1, -1};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (outputFile) {
        posix_spawn_file_actions_addopen(&actions, 1, outputFile->c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                         0644);
        // Standard error becomes a copy of the descriptor just opened, so this must follow the
        // open. Both streams then share one file in the order they were written.
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        // Close-on-exec drops the original pipe ends in the child, while the copies made by dup2
        // as 1 and 2 survive. A write end left open elsewhere would hold back end of file.
        if (pipe2(outPipe, O_CLOEXEC) != 0 || pipe2(errPipe, O_CLOEXEC) != 0) {
            posix_spawn_file_actions_destroy(&actions);
            throw std::runtime_error("ChildProcess: pipe failed");
        }
        posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
        posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    }
    // A group of its own keeps a terminal's signals meant for the test runner away from the child.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    // The pointers refer to the strings in argv, which outlive the spawn call, and the list must
    // end with a null.
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    // The first argument is used as a path as it stands; posix_spawn does not search PATH.
    int rc = posix_spawn(&pid_, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    if (!outputFile) {
        // The parent must give up its write ends, or reading would never reach end of file after
        // the child is gone.
        close(outPipe[1]);
        close(errPipe[1]);
        outFd_ = outPipe[0];
        errFd_ = errPipe[0];
        // drain() reads until nothing is left, so a blocking descriptor would hang it while the
        // child is silent.
        fcntl(outFd_, F_SETFL, O_NONBLOCK);
        fcntl(errFd_, F_SETFL, O_NONBLOCK);
    }
    if (rc != 0) {
        pid_ = -1;
        exited_ = true;
        throw std::runtime_error("ChildProcess: cannot start " + argv[0]);
    }
}

ChildProcess::~ChildProcess() {
    if (!exited_ && pid_ > 0) {
        kill(pid_, SIGKILL);
        // The killed child still has to be reaped, or it would stay a zombie; a wait interrupted
        // by a signal is repeated.
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    if (outFd_ >= 0) close(outFd_);
    if (errFd_ >= 0) close(errFd_);
}

ChildProcess::Result ChildProcess::run(const std::vector<std::string>& argv) {
    ChildProcess child(argv);
    Result result;
    result.status = child.wait();
    result.out = child.out();
    result.err = child.err();
    return result;
}

int ChildProcess::run(const std::vector<std::string>& argv, const std::string& outputFile) {
    ChildProcess child(argv, outputFile);
    return child.wait();
}

// Reaches the child alone, not the rest of its process group. It does nothing once the child is
// reaped, since the pid may then belong to another process.
void ChildProcess::signal(int signal) {
    if (!exited_ && pid_ > 0) kill(pid_, signal);
}

void ChildProcess::finish(int rawStatus) {
    exited_ = true;
    // A child that exits with 3 gives 3; one killed by SIGKILL (9) gives 137.
    exitCode_ = WIFEXITED(rawStatus) ? WEXITSTATUS(rawStatus) : 128 + WTERMSIG(rawStatus);
}

// Takes the descriptor by reference and sets it to -1 at end of file, which is how the other
// methods see that a stream is finished. A failed read, as when the pipe is empty for now, leaves
// it open for the next call.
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
        // With WNOHANG the result is 0 while the child runs, so only a matching pid means that it
        // ended.
        if (waitpid(pid_, &status, WNOHANG) == pid_) finish(status);
    }
    if (exited_) {
        // Whatever was written before the end is still in the pipes (a grandchild may hold them a while).
        for (int i = 0; i < 5000 && (outFd_ >= 0 || errFd_ >= 0); ++i) {
            drain(outFd_, out_);
            drain(errFd_, err_);
            if (outFd_ >= 0 || errFd_ >= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    return !exited_;
}

int ChildProcess::wait() {
    if (exited_) return exitCode_;
    // With no pipe open there is nothing to drain, so this can block in waitpid. An error other
    // than an interruption returns the exit code still at its initial -1.
    if (outFd_ < 0 && errFd_ < 0) {
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0)
            if (errno != EINTR) return exitCode_;
        finish(status);
        return exitCode_;
    }
    // The pipes are drained while waiting, so a child that writes much never blocks on them.
    while (poll()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return exitCode_;
}

void ChildProcess::runToEnd(const std::function<void()>& frame,
                            const std::function<bool(const std::string&)>& frameWhen) {
    // poll() comes before the frame, so no frame runs once the child's end has been noticed.
    for (int round = 0; round < MaxRounds && poll(); ++round) {
        if (!frameWhen || frameWhen(out_)) frame();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reached with a live child only when the rounds ran out. The marker in err_ tells this apart
    // from a child that ended by itself.
    if (!exited_) {
        terminate();
        err_ += "\n[killed: did not end]";
    }
}

bool ChildProcess::runUntil(const std::function<void()>& frame,
                            const std::function<bool(const std::string&)>& until) {
    for (int round = 0; round < MaxRounds; ++round) {
        bool running = poll();
        // The output is tested before the end is, so a child that prints the awaited text and
        // exits in the same round still counts as a success.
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
    // Polling here keeps the pipes empty, so a child that writes while shutting down can finish.
    // The loop allows about five seconds.
    for (int i = 0; i < 5000 && poll(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (!exited_) {
        kill(pid_, SIGKILL);
        int status = 0;
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        finish(status);
    }
}

std::string readText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace qelt::testing
