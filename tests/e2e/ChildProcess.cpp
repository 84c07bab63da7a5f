/*
 * Starts a program with fork and exec, sends its output to a file and collects its exit status. A
 * negative status_ means that the child has not been collected yet; signal(), wait() and the
 * destructor depend on it. Once wait() has stored a status, no more signals go out, because the
 * system may give the same pid to another process.
 */
#include "tests/e2e/ChildProcess.h"

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/wait.h>
#include <unistd.h>

namespace qelt::e2e {

ChildProcess::ChildProcess(std::vector<std::string> argv, const std::string& outputFile)
{
    // Holds pointers into the strings of argv, closed by the null pointer that execv needs.
    std::vector<char*> args;
    for (std::string& arg : argv)
        args.push_back(arg.data());
    args.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ < 0)
        throw std::runtime_error("fork failed");
    // When exec fails, _exit ends the copy with 127 and skips the exit handlers inherited from the
    // test.
    if (pid_ == 0) {
        int fd = ::open(outputFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            ::dup2(fd, 1);
            ::dup2(fd, 2);
            ::close(fd);
        }
        ::setpgid(0, 0);
        ::execv(args[0], args.data());
        ::_exit(127);
    }
}

ChildProcess::~ChildProcess()
{
    if (status_ < 0 && pid_ > 0) {
        ::kill(pid_, SIGKILL);
        // Collects the killed child, so no zombie remains.
        wait();
    }
}

void ChildProcess::signal(int signal)
{
    if (status_ < 0 && pid_ > 0)
        ::kill(pid_, signal);
}

int ChildProcess::wait()
{
    if (status_ >= 0)
        return status_;
    int raw = 0;
    while (::waitpid(pid_, &raw, 0) < 0) {
    }
    // A child ended by SIGKILL (9) gives 137.
    status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
    return status_;
}

int ChildProcess::run(std::vector<std::string> argv, const std::string& outputFile)
{
    ChildProcess child(std::move(argv), outputFile);
    return child.wait();
}

std::string readText(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

} // namespace qelt::e2e
