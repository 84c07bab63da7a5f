#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/assets/Bytes.h"

namespace qelt {

class MainThreadQueue;

// Verifies downloaded files and writes them crash-safe (SafeFiles::WriteAtomic) on a few worker
// threads, so that the flushes of many files overlap instead of queueing on the main thread. Each
// result is handed back through the main-thread queue, where the caller's callback runs.
class DurableWriter {
public:
    struct Outcome {
        std::string crc;                 // CRC-32 text of the bytes
        bool crcMatched = false;         // false: nothing was written
        std::exception_ptr writeFailure; // set when the write failed
        std::size_t size = 0;
    };
    using Done = std::function<void(const Outcome&)>;

    DurableWriter(MainThreadQueue& results, std::size_t threads);
    ~DurableWriter(); // finishes every queued write before it returns
    DurableWriter(const DurableWriter&) = delete;
    DurableWriter& operator=(const DurableWriter&) = delete;

    // Checks the bytes against needCRC and, when they match, writes them to target (creating its
    // folders); done runs on the main thread afterwards.
    void submit(std::filesystem::path target, Bytes bytes, std::string needCRC, Done done);

private:
    struct Job {
        std::filesystem::path target;
        Bytes bytes;
        std::string needCRC;
        Done done;
    };
    void run();

    MainThreadQueue& results_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::vector<std::thread> threads_;
};

} // namespace qelt
