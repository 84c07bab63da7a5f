#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "src/content/CrcText.h"
#include "src/content/DurableWriter.h"
#include "src/content/SafeFiles.h"

namespace qelt {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Results wait here until the test's own thread runs them, as the client's main-thread queue does.
class ResultQueue {
public:
    void post(DurableWriter::Work work) {
        std::lock_guard lock(mutex_);
        work_.push_back(std::move(work));
    }
    std::size_t drain() {
        std::vector<DurableWriter::Work> ready;
        {
            std::lock_guard lock(mutex_);
            ready.swap(work_);
        }
        for (auto& work : ready) work();
        return ready.size();
    }

private:
    std::mutex mutex_;
    std::vector<DurableWriter::Work> work_;
};

class DurableWriterTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = fs::path(::testing::TempDir()) / ("durable_writer_" + std::to_string(::getpid()));
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }

    static std::string contents(const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }

    fs::path root_;
    ResultQueue queue_;
};

TEST_F(DurableWriterTest, WritesOnlyBytesWhoseCrcMatchesAndReportsOnTheCallersThread) {
    const std::string good = "verified bundle";
    const std::string bad = "tampered bundle";
    std::vector<DurableWriter::Outcome> outcomes;
    std::vector<std::thread::id> threads;
    {
        DurableWriter writer(queue_, 2);
        auto record = [&](const DurableWriter::Outcome& outcome) {
            outcomes.push_back(outcome);
            threads.push_back(std::this_thread::get_id());
        };
        writer.submit(root_ / "a/b/good.ab", Bytes(good.begin(), good.end()), CrcText::CRC32string(good),
                      record);
        writer.submit(root_ / "bad.ab", Bytes(bad.begin(), bad.end()), CrcText::CRC32string(good), record);
        // A folder cannot be created where a file stands.
        std::ofstream(root_ / "file") << "x";
        writer.submit(root_ / "file/under.ab", Bytes(good.begin(), good.end()), CrcText::CRC32string(good),
                      record);
    }  // the destructor finishes every queued write
    EXPECT_TRUE(outcomes.empty()) << "results run only when the caller drains its queue";
    EXPECT_EQ(queue_.drain(), 3u);
    ASSERT_EQ(outcomes.size(), 3u);
    for (std::thread::id id : threads) EXPECT_EQ(id, std::this_thread::get_id());

    EXPECT_EQ(contents(root_ / "a/b/good.ab"), good);
    EXPECT_FALSE(fs::exists(root_ / "bad.ab"));
    int matched = 0, refused = 0, failed = 0;
    for (const DurableWriter::Outcome& outcome : outcomes) {
        EXPECT_EQ(outcome.size, good.size());
        if (!outcome.crcMatched) {
            ++refused;
            EXPECT_EQ(outcome.crc, CrcText::CRC32string(bad));
            EXPECT_FALSE(outcome.writeFailure);
        } else if (outcome.writeFailure) {
            ++failed;
        } else {
            ++matched;
            EXPECT_EQ(outcome.crc, CrcText::CRC32string(good));
        }
    }
    EXPECT_EQ(matched, 1);
    EXPECT_EQ(refused, 1);
    EXPECT_EQ(failed, 1);
    // No temporary file is left beside a written or a failed target.
    for (const auto& entry : fs::recursive_directory_iterator(root_))
        EXPECT_FALSE(SafeFiles::IsTemporaryName(entry.path().filename().string())) << entry.path();
}

// Many files on a few threads, some refused among them: every result arrives while the writer
// still runs (none waits for a folder flush that no thread will make), and each written file is
// complete under its name by the time its result is seen.
TEST_F(DurableWriterTest, EveryResultArrivesWhileWritingGoesOnAndOnlyAfterItsFileIsInPlace) {
    constexpr int Files = 96;
    int seen = 0, written = 0, missing = 0;
    DurableWriter writer(queue_, 4);
    for (int i = 0; i < Files; ++i) {
        const std::string text =
            "file " + std::to_string(i) + std::string(static_cast<std::size_t>(i) * 97, 'x');
        const fs::path target = root_ / ("folder" + std::to_string(i % 3)) / ("sub" + std::to_string(i % 2)) /
                                ("f" + std::to_string(i) + ".ab");
        const bool refuse = i % 7 == 3;
        writer.submit(target, Bytes(text.begin(), text.end()),
                      refuse ? std::string("00000000") : CrcText::CRC32string(text),
                      [&, target, text, refuse](const DurableWriter::Outcome& outcome) {
                          ++seen;
                          EXPECT_EQ(outcome.crcMatched, !refuse) << target;
                          EXPECT_FALSE(outcome.writeFailure) << target;
                          if (refuse) return;
                          ++written;
                          if (contents(target) != text) ++missing;
                      });
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (seen < Files && std::chrono::steady_clock::now() < deadline) {
        if (queue_.drain() == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(seen, Files);
    EXPECT_EQ(written, Files - (Files + 3) / 7);
    EXPECT_EQ(missing, 0);
}

// Temporaries made in the threads' own folders: every file still arrives whole under its name, and
// no temporary stays behind, either where the folder was asked for or beside the targets. A folder
// on another file system (the rename cannot cross) or one that cannot be made leaves the
// temporaries beside their targets instead.
TEST_F(DurableWriterTest, TemporariesInTheThreadsOwnFoldersLeaveOnlyWholeFiles) {
    const fs::path elsewhere = fs::path("/dev/shm") / ("durable_writer_" + std::to_string(::getpid()));
    std::ofstream(root_ / "blocked") << "a file where the folder would be";
    const fs::path cases[] = {root_ / "out/.writing", elsewhere / ".writing", root_ / "blocked/.writing"};
    for (const fs::path& temporaries : cases) {
        SCOPED_TRACE(temporaries);
        constexpr int Files = 40;
        int written = 0, whole = 0;
        {
            DurableWriter writer(queue_, 4, temporaries);
            for (int i = 0; i < Files; ++i) {
                const std::string text =
                    "file " + std::to_string(i) + std::string(static_cast<std::size_t>(i) * 131, 'y');
                const fs::path target =
                    root_ / "out" / ("folder" + std::to_string(i % 3)) / ("f" + std::to_string(i) + ".ab");
                writer.submit(target, Bytes(text.begin(), text.end()), CrcText::CRC32string(text),
                              [&, target, text](const DurableWriter::Outcome& outcome) {
                                  EXPECT_FALSE(outcome.writeFailure) << target;
                                  ++written;
                                  if (contents(target) == text) ++whole;
                              });
            }
        }
        queue_.drain();
        EXPECT_EQ(written, Files);
        EXPECT_EQ(whole, Files);
        for (const fs::path& folder : {root_, elsewhere}) {
            if (!fs::exists(folder)) continue;
            for (const auto& entry : fs::recursive_directory_iterator(folder))
                EXPECT_FALSE(SafeFiles::IsTemporaryName(entry.path().filename().string())) << entry.path();
        }
        fs::remove_all(root_ / "out");
    }
    fs::remove_all(elsewhere);
}

}  // namespace
}  // namespace qelt
