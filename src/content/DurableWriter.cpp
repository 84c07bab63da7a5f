#include "src/content/DurableWriter.h"

#include <algorithm>

#include "src/content/CrcText.h"
#include "src/content/SafeFiles.h"

namespace qelt {

DurableWriter::DurableWriter(Post results, std::size_t threads) : results_(std::move(results))
{
    for (std::size_t i = 0; i < std::max<std::size_t>(threads, 1); ++i)
        threads_.emplace_back([this] { run(); });
}

DurableWriter::~DurableWriter()
{
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_)
        thread.join();
}

void DurableWriter::submit(std::filesystem::path target, Bytes bytes, std::string needCRC, Done done)
{
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{std::move(target), std::move(bytes), std::move(needCRC), std::move(done)});
    }
    wake_.notify_one();
}

void DurableWriter::run()
{
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return stopping_ || !jobs_.empty(); });
            // Queued writes still run when stopping: a verified file is not dropped on the way out.
            if (jobs_.empty())
                return;
            job = std::move(jobs_.front());
            jobs_.pop_front();
        }
        Outcome outcome;
        outcome.size = job.bytes.size();
        outcome.crc = CrcText::CRC32string(job.bytes);
        outcome.crcMatched = outcome.crc == job.needCRC;
        if (outcome.crcMatched) {
            try {
                std::filesystem::create_directories(job.target.parent_path());
                SafeFiles::WriteAtomic(job.target, job.bytes);
            } catch (...) {
                outcome.writeFailure = std::current_exception();
            }
        }
        results_([done = std::move(job.done), outcome = std::move(outcome)] {
            if (done)
                done(outcome);
        });
    }
}

} // namespace qelt
