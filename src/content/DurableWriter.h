#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qelt {

// Verifies downloaded files and writes them crash-safe (SafeFiles::WriteAtomic) on a few worker
// threads, so that the flushes of many files overlap instead of queueing on the main thread. The
// folder flush that makes a rename durable is shared: renamed files wait for it until no other
// thread is still writing a file that could join them, or until about one file per thread waits;
// then one thread flushes their folders while the others go on writing. Every folder flush reaches
// the device, so a flush per file would cost as much again as the files' own. Each result is
// handed back through the caller's queue (the client's main-thread queue), where the caller's callback runs,
// only once its file and its name are on disk.
class DurableWriter {
public:
    using Bytes = std::vector<std::uint8_t>;
    using Work = std::function<void()>;
    // Hands a piece of work to the thread that wants the results; called from the worker threads.
    using Post = std::function<void(Work)>;
    struct Outcome {
        std::string crc;                  // CRC-32 text of the bytes
        bool crcMatched = false;          // false: nothing was written
        std::exception_ptr writeFailure;  // set when the write failed or the target was refused
        std::size_t size = 0;
    };
    using Done = std::function<void(const Outcome&)>;

    // With a `temporaries` folder, each thread makes its temporary files in a folder of its own
    // below it (created when first needed), not beside the targets: on a file system that writes a
    // new file's folder when the file is flushed, threads sharing the target's folder wait for each
    // other's flushes to create their next file. It must lie on the targets' file system, and the
    // caller removes what a killed run left there (SafeFiles::RemoveTemporaries).
    DurableWriter(Post results, std::size_t threads, std::filesystem::path temporaries = {});
    // Any queue with a thread-safe post(Work), such as the engine's main-thread queue.
    template <class Queue>
    requires requires(Queue& queue, Work work) { queue.post(std::move(work)); }
    DurableWriter(Queue& results, std::size_t threads, std::filesystem::path temporaries = {})
        : DurableWriter(Post([&results](Work work) { results.post(std::move(work)); }), threads,
                        std::move(temporaries)) {}
    ~DurableWriter();  // finishes every queued write before it returns
    DurableWriter(const DurableWriter&) = delete;
    DurableWriter& operator=(const DurableWriter&) = delete;

    // Checks the bytes against needCRC and, when they match, writes them to target (creating its
    // folders); done runs on the main thread afterwards. `within`, if given, is the folder target
    // must stay in once the links on its way are followed (SafeFiles::ResolveWithin, a link in the
    // last place kept as it is): the walk costs a look-up per name, so it runs on the writer's
    // thread, not the caller's; a refused target is reported as a write failure, nothing written.
    void submit(std::filesystem::path target, Bytes bytes, std::string needCRC, Done done,
                std::optional<std::filesystem::path> within = std::nullopt);

private:
    struct Job {
        std::filesystem::path target;
        std::optional<std::filesystem::path> within;
        Bytes bytes;
        std::string needCRC;
        Done done;
    };
    struct Finished {
        Done done;
        Outcome outcome;
    };
    void run(std::filesystem::path temporaries);
    void post(Finished finished);
    // Ends one thread's write: a renamed file (folder not empty) waits for the next folder flush, a
    // refused or failed one is handed back at once. Then, if no thread is flushing and the waiting
    // files are due, this thread flushes rounds until they are not.
    void settle(std::filesystem::path folder, Finished finished);
    bool flushDue() const;  // with flushMutex_ held

    Post results_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<Job> jobs_;
    bool stopping_ = false;
    std::mutex flushMutex_;
    bool flushing_ = false;
    std::size_t writing_ = 0;  // threads between taking a job and settling it
    std::size_t batch_ = 1;    // waiting files that make a flush due while others still write
    struct Waiting {
        std::filesystem::path folder;
        Finished finished;
    };
    std::vector<Waiting> unflushed_;
    std::vector<std::filesystem::path> unflushedFolders_;
    std::vector<std::thread> threads_;
};

}  // namespace qelt
