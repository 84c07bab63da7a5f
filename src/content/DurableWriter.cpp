#include "src/content/DurableWriter.h"

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "src/content/CrcText.h"
#include "src/content/SafeFiles.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qelt {

namespace {

// Creates a file's missing folders and flushes the entry of each new one in its parent, so that a
// crash cannot take away a folder, and the files in it, that was counted as written.
void createFolders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    std::error_code ec;
    for (std::filesystem::path each = folder; !each.empty() && !std::filesystem::exists(each, ec);
         each = each.parent_path()) {
        missing.push_back(each);
        if (each == each.parent_path()) break;
    }
    if (missing.empty()) return;
    std::filesystem::create_directories(folder);
    for (auto each = missing.rbegin(); each != missing.rend(); ++each)
        if (!SafeFiles::SyncFolder(each->parent_path()))
            throw std::filesystem::filesystem_error("cannot flush folder", each->parent_path(),
                                                    std::error_code(errno, std::generic_category()));
}

// Asks ext4 to place the folders made inside `folder` in block groups of their own, so that the
// threads' new files do not share the allocation maps that each file's flush writes. Other file
// systems refuse or ignore it.
void spreadSubfolders(const std::filesystem::path& folder) {
    int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    int flags = 0;
    if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && !(flags & FS_TOPDIR_FL)) {
        flags |= FS_TOPDIR_FL;
        ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
    }
    ::close(fd);
}

}  // namespace

DurableWriter::DurableWriter(Post results, std::size_t threads, std::filesystem::path temporaries)
    : results_(std::move(results)), batch_(std::max<std::size_t>(threads, 1)) {
    for (std::size_t i = 0; i < batch_; ++i) {
        std::filesystem::path own = temporaries.empty() ? temporaries : temporaries / std::to_string(i);
        threads_.emplace_back([this, own = std::move(own)] { run(own); });
    }
}

DurableWriter::~DurableWriter() {
    {
        std::lock_guard lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void DurableWriter::submit(std::filesystem::path target, Bytes bytes, std::string needCRC, Done done,
                           std::optional<std::filesystem::path> within) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(
            Job{std::move(target), std::move(within), std::move(bytes), std::move(needCRC), std::move(done)});
    }
    wake_.notify_one();
}

void DurableWriter::run(std::filesystem::path temporaries) {
    // The folder need not survive a crash: only the renamed files count, and their folders are
    // flushed. Without it the temporaries go beside their targets.
    bool temporariesReady = false;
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
        {
            std::lock_guard flushLock(flushMutex_);
            ++writing_;
        }
        Finished finished{std::move(job.done), Outcome{}};
        Outcome& outcome = finished.outcome;
        outcome.size = job.bytes.size();
        if (job.within) {
            try {
                job.target = SafeFiles::ResolveWithin(*job.within, job.target, false);
            } catch (...) {
                outcome.writeFailure = std::current_exception();
                settle({}, std::move(finished));
                continue;
            }
        }
        outcome.crc = CrcText::CRC32string(job.bytes);
        outcome.crcMatched = outcome.crc == job.needCRC;
        if (!outcome.crcMatched) {
            settle({}, std::move(finished));
            continue;
        }
        try {
            createFolders(job.target.parent_path());
            if (!temporaries.empty() && !temporariesReady) {
                std::error_code ec;
                std::filesystem::create_directories(temporaries.parent_path(), ec);
                if (!ec) spreadSubfolders(temporaries.parent_path());
                std::filesystem::create_directory(temporaries, ec);
                if (ec)
                    temporaries.clear();
                else
                    temporariesReady = true;
            }
            SafeFiles::WriteAtomic(job.target, job.bytes, false, temporaries);
        } catch (...) {
            outcome.writeFailure = std::current_exception();
            settle({}, std::move(finished));
            continue;
        }
        // The bytes are no longer needed while the file waits for its folder flush.
        job.bytes = Bytes();
        settle(job.target.parent_path(), std::move(finished));
    }
}

void DurableWriter::post(Finished finished) {
    results_([finished = std::move(finished)] {
        if (finished.done) finished.done(finished.outcome);
    });
}

bool DurableWriter::flushDue() const {
    return !unflushed_.empty() && (writing_ == 0 || unflushed_.size() >= batch_);
}

void DurableWriter::settle(std::filesystem::path folder, Finished finished) {
    std::unique_lock lock(flushMutex_);
    --writing_;
    if (folder.empty()) {
        lock.unlock();
        post(std::move(finished));
        lock.lock();
    } else {
        if (std::find(unflushedFolders_.begin(), unflushedFolders_.end(), folder) == unflushedFolders_.end())
            unflushedFolders_.push_back(folder);
        unflushed_.push_back(Waiting{std::move(folder), std::move(finished)});
    }
    // A file left waiting here is never stranded: it waits only while another thread still writes,
    // and that thread settles too; the flushing thread looks again after each round, which begins
    // after every rename it covers.
    if (flushing_) return;
    flushing_ = true;
    while (flushDue()) {
        std::vector<Waiting> batch;
        std::vector<std::filesystem::path> folders;
        batch.swap(unflushed_);
        folders.swap(unflushedFolders_);
        lock.unlock();
        // A folder whose flush failed may lose its new names in a crash: its files are not counted
        // as written.
        std::vector<std::pair<std::filesystem::path, std::error_code>> failed;
        for (const std::filesystem::path& each : folders)
            if (!SafeFiles::SyncFolder(each))
                failed.emplace_back(each, std::error_code(errno, std::generic_category()));
        for (Waiting& each : batch) {
            for (const auto& [folder, error] : failed)
                if (folder == each.folder)
                    each.finished.outcome.writeFailure = std::make_exception_ptr(
                        std::filesystem::filesystem_error("cannot flush folder", folder, error));
            post(std::move(each.finished));
        }
        lock.lock();
    }
    flushing_ = false;
}

}  // namespace qelt
