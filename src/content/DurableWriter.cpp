#include "src/content/DurableWriter.h"

#include <algorithm>

#include "src/content/CrcText.h"
#include "src/content/SafeFiles.h"

namespace qelt {

DurableWriter::DurableWriter(Post results, std::size_t threads) : results_(std::move(results)) {
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i)
        threads_.emplace_back([this] { run(); });
}

DurableWriter::~DurableWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void DurableWriter::submit(std::filesystem::path target, Bytes bytes, std::string needCRC, Done done) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{std::move(target), std::move(bytes), std::move(needCRC), std::move(done)});
    }
    wake_.notify_one();
}

void DurableWriter::run() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Queued writes still run when stopping: a verified file is not dropped on the way out.
            if (jobs_.empty()) return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Finished finished{std::move(job.done), Outcome{}};
        Outcome& outcome = finished.outcome;
        outcome.size = job.bytes.size();
        outcome.crc = CrcText::CRC32string(job.bytes);
        outcome.crcMatched = outcome.crc == job.needCRC;
        if (!outcome.crcMatched) {
            post(std::move(finished));
            continue;
        }
        try {
            std::filesystem::create_directories(job.target.parent_path());
            SafeFiles::WriteAtomic(job.target, job.bytes, false);
        } catch (...) {
            outcome.writeFailure = std::current_exception();
            post(std::move(finished));
            continue;
        }
        flushThenPost(job.target.parent_path(), std::move(finished));
    }
}

void DurableWriter::post(Finished finished) {
    results_([finished = std::move(finished)] {
        if (finished.done) finished.done(finished.outcome);
    });
}

void DurableWriter::flushThenPost(std::filesystem::path folder, Finished finished) {
    std::unique_lock lock(flushMutex_);
    unflushed_.push_back(std::move(finished));
    if (std::find(unflushedFolders_.begin(), unflushedFolders_.end(), folder) == unflushedFolders_.end())
        unflushedFolders_.push_back(std::move(folder));
    // The flushing thread takes this file in its next round, which begins after this rename.
    if (flushing_) return;
    flushing_ = true;
    while (!unflushed_.empty()) {
        std::vector<Finished> batch;
        std::vector<std::filesystem::path> folders;
        batch.swap(unflushed_);
        folders.swap(unflushedFolders_);
        lock.unlock();
        for (const std::filesystem::path& each : folders) SafeFiles::SyncFolder(each);
        for (Finished& each : batch) post(std::move(each));
        lock.lock();
    }
    flushing_ = false;
}

}  // namespace qelt
