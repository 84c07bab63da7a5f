// The durable half of the hot-update baseline, as a skilled person would write it in plain C++:
// reads "temporary<TAB>target<TAB>crc" lines from stdin, checks each downloaded file's CRC-32
// (zlib), fsyncs and renames it on a few threads (a disk merges flushes that wait together), and
// flushes the target folder once at the end. Exits non-zero on the first mismatch or failure.
// usage: e2e_durable_finish FOLDER THREADS < list
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

namespace {

struct Entry {
    std::string temporary, target;
    unsigned long crc;
};

bool finish(const Entry& entry, std::vector<unsigned char>& buffer) {
    const int fd = ::open(entry.temporary.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat info {};
    if (::fstat(fd, &info) != 0) return ::close(fd), false;
    buffer.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n <= 0) return ::close(fd), false;
        got += static_cast<std::size_t>(n);
    }
    const unsigned long crc = ::crc32(0L, buffer.data(), static_cast<uInt>(buffer.size()));
    const bool synced = crc == entry.crc && ::fsync(fd) == 0;
    ::close(fd);
    return synced && ::rename(entry.temporary.c_str(), entry.target.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s FOLDER THREADS < list\n", argv[0]);
        return 2;
    }
    std::vector<Entry> entries;
    for (std::string temporary, target, crc; std::getline(std::cin, temporary, '\t') &&
                                             std::getline(std::cin, target, '\t') &&
                                             std::getline(std::cin, crc);)
        entries.push_back({temporary, target, std::strtoul(crc.c_str(), nullptr, 16)});
    std::atomic<std::size_t> next{0};
    std::atomic<bool> failed{false};
    std::vector<std::thread> threads;
    for (int i = 0; i < std::max(1, std::atoi(argv[2])); ++i)
        threads.emplace_back([&] {
            std::vector<unsigned char> buffer;
            for (std::size_t at; (at = next++) < entries.size() && !failed;)
                if (!finish(entries[at], buffer)) failed = true;
        });
    for (std::thread& thread : threads) thread.join();
    if (failed) return 1;
    const int folder = ::open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool flushed = folder >= 0 && ::fsync(folder) == 0;
    if (folder >= 0) ::close(folder);
    return flushed ? 0 : 1;
}
