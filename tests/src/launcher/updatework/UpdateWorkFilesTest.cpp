/*
 * Runs the launcher's file operations on real folders, with downloads from a local HTTP server.
 * Downloads are checked against a CRC before they are written, staged files move from out_tmp to
 * out/Android, and paths and links that lead out of the data folder are refused. The tests advance
 * frames with runUntil so that requests finish and callbacks arrive, then compare return values,
 * files on disk and the codes of the reported failures. DurableWriter is also tested alone, with
 * its own result queue and no launcher.
 */
#include "tests/src/launcher/updatework/UpdateWorkFixture.h"

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <thread>

#include "engine/core/MainThreadQueue.h"
#include "engine/io/WebRequest.h"
#include "src/content/CrcText.h"
#include "src/content/DurableWriter.h"
#include "src/content/SafeFiles.h"
#include "src/diagnostics/MsgType.h"
#include "src/launcher/LauncherSettings.h"

namespace qelt::test {
namespace {

namespace fs = std::filesystem;

// Offers one download, /asset, and starts the launcher whose UpdateWork the tests call.
class FilesTest : public UpdateWorkFixture {
protected:
    void SetUp() override {
        UpdateWorkFixture::SetUp();
        server_.http.Get("/asset", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("asset-bytes", "application/octet-stream");
        });
        server_.start();
        work_ = startLauncher();
        // Names such as a/b.ab now resolve below out/Android.
        LauncherSettings::TargetPath = LauncherSettings::OutDir + "Android/";
    }
    // Returns a request that is already finished, as the synchronous write methods expect.
    std::shared_ptr<WebRequest> download() {
        auto www = work_->GetWebRequest(server_.url("/asset"), UpdateWork::LoadType::Text, false, true, 60);
        www->send();
        runUntil([&] { return www->isDone(); });
        return www;
    }
    UpdateWork* work_ = nullptr;
};

// The results are 0 for written, 1 for a failed download, 2 for a CRC mismatch and 3 for a failed
// write.
TEST_F(FilesTest, VerifiedWritesCheckTheCrcAndReportFailedWrites) {
    const std::string crc = CrcText::CRC32string(std::string_view("asset-bytes"));
    EXPECT_EQ(work_->WriteHttpAsset(download(), "a/b.ab", crc, nullptr, false, nullptr, true), 0);
    EXPECT_EQ(readText(data_ / "out/Android/a/b.ab"), "asset-bytes");

    // A mismatch (a leading zero never matches either) writes nothing.
    EXPECT_EQ(work_->WriteHttpAsset(download(), "c.ab", "0" + crc, nullptr, false, nullptr, true), 2);
    EXPECT_FALSE(fs::exists(data_ / "out/Android/c.ab"));
    EXPECT_EQ(work_->WriteHttpOutAsset(download(), "d.ab", "bad", nullptr, nullptr), 2);
    EXPECT_FALSE(fs::exists(data_ / "out/Android/d.ab"));

    // A write that fails calls the disk-full callback and reports 1003.
    fs::create_directories(data_ / "out_tmp/taken.ab/inside");
    // This call turns both flags round compared with the calls above, which sends the file to
    // out_tmp. A folder with content already has the name taken.ab there, so no file can replace
    // it.
    std::string diskFull;
    EXPECT_EQ(
        work_->WriteHttpAsset(
            download(), "taken.ab", crc, [&](const std::string& m) { diskFull = m; }, true, nullptr, false),
        3);
    EXPECT_FALSE(diskFull.empty());

    auto failed = work_->GetWebRequest(server_.url("/nothing"), UpdateWork::LoadType::Text, false, true, 60);
    failed->send();
    runUntil([&] { return failed->isDone(); });
    // A failed download ends with 1 before the CRC or the target matters.
    EXPECT_EQ(work_->WriteHttpOutAsset(failed, "e.ab", crc, nullptr, nullptr), 1);

    std::vector<int> codes = recordCodes();
    auto count = [&](int code) { return std::count(codes.begin(), codes.end(), code); };
    // The two mismatches are c.ab and d.ab; taken.ab and the request for /nothing account for the
    // other two codes.
    EXPECT_EQ(count(MsgType::CrcError), 2);
    EXPECT_EQ(count(MsgType::WriteFileError), 1);
    EXPECT_EQ(count(MsgType::DownLoadNetFileFail2), 1);
}

TEST_F(FilesTest, AsynchronousVerifiedWritesReportTheSameResultsOnTheMainThread) {
    const std::string crc = CrcText::CRC32string(std::string_view("asset-bytes"));
    // A folder with content takes the place of the target, so writing taken.ab must fail.
    fs::create_directories(data_ / "out/Android/taken.ab/inside");
    // The writer follows links itself: one out of the data folder is refused, one inside is taken.
    fs::create_directories(root_ / "outside");
    fs::create_directories(data_ / "elsewhere");
    // "linked" leads out of the data folder and "inner" to another folder inside it.
    fs::create_directory_symlink(root_ / "outside", data_ / "out/Android/linked");
    fs::create_directory_symlink(data_ / "elsewhere", data_ / "out/Android/inner");
    struct Case {
        std::string path;
        std::string needCRC;
        bool reachable;
        int result;
    };
    // The three cases with result 3 fail at different points: ../escape.ab is refused before the
    // writer gets it, linked/escape.ab by the writer when it follows the link, and taken.ab when
    // the file would take its name.
    const std::vector<Case> cases = {
        {"x/good.ab", crc, true, 0},  {"bad.ab", "0" + crc, true, 2}, {"gone.ab", crc, false, 1},
        {"taken.ab", crc, true, 3},   {"../escape.ab", crc, true, 3}, {"linked/escape.ab", crc, true, 3},
        {"inner/z.ab", crc, true, 0},
    };
    const std::thread::id mainThread = std::this_thread::get_id();
    // The callbacks below hold references to these containers, so they must live until the last
    // result is in. No lock is needed because the callbacks run on the main thread.
    std::map<std::string, int> results;
    std::map<std::string, std::string> diskFull;
    std::set<std::string> arrived;
    for (const Case& c : cases) {
        // Handed over unsent: the call sends it and waits for it itself.
        auto www = work_->GetWebRequest(server_.url(c.reachable ? "/asset" : "/nothing"),
                                        UpdateWork::LoadType::Byte, false, false, 60);
        work_->WriteHttpOutAssetAsync(
            www, c.path, c.needCRC, [&diskFull, path = c.path](const std::string& m) { diskFull[path] = m; },
            [&results, &arrived, mainThread, path = c.path](int result) {
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                // A body that reached the writer was announced before its result.
                EXPECT_EQ(arrived.contains(path), path != "gone.ab" && path != "../escape.ab") << path;
                results[path] = result;
            },
            [&arrived, &results, mainThread, path = c.path] {
                EXPECT_EQ(std::this_thread::get_id(), mainThread);
                // The arrival notice must come before the result of the same path.
                EXPECT_FALSE(results.contains(path)) << path;
                arrived.insert(path);
            });
    }
    // The writes finish on worker threads, which the frames do not wait for.
    runUntil([&] {
        if (results.size() == cases.size()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return false;
    });
    for (const Case& c : cases) {
        // Stops on a missing entry, because results[c.path] would otherwise insert 0, which reads
        // as success.
        ASSERT_TRUE(results.contains(c.path)) << c.path;
        EXPECT_EQ(results[c.path], c.result) << c.path;
        // The disk-full callback belongs to result 3 alone; a mismatch or a failed download must
        // not call it.
        EXPECT_EQ(diskFull.contains(c.path), c.result == 3) << c.path;
    }
    EXPECT_EQ(readText(data_ / "out/Android/x/good.ab"), "asset-bytes");
    EXPECT_FALSE(fs::exists(data_ / "out/Android/bad.ab"));
    // Where ../escape.ab would have landed, seen from out/Android.
    EXPECT_FALSE(fs::exists(data_ / "out/escape.ab"));
    EXPECT_TRUE(fs::is_empty(root_ / "outside"));
    EXPECT_EQ(readText(data_ / "elsewhere/z.ab"), "asset-bytes");
    // The iterator does not follow folder links, so this looks at out itself and not at the
    // folders behind "linked" and "inner".
    for (const auto& entry : fs::recursive_directory_iterator(data_ / "out"))
        EXPECT_FALSE(SafeFiles::IsTemporaryName(entry.path().filename().string())) << entry.path();
    std::vector<int> codes = recordCodes();
    auto count = [&](int code) { return std::count(codes.begin(), codes.end(), code); };
    // bad.ab gives the CRC error, gone.ab the download failure, and taken.ab and the two escape.ab
    // paths the three write errors.
    EXPECT_EQ(count(MsgType::CrcError), 1);
    EXPECT_EQ(count(MsgType::WriteFileError), 3);
    EXPECT_EQ(count(MsgType::DownLoadNetFileFail2), 1);
}

// Many files in a few folders at once: the folder flushes are shared between files, and still no
// file is reported before it is complete under its name, and none is lost when the writer goes.
TEST(DurableWriterTest, EveryReportedFileIsCompleteUnderItsNameAndTheLastWritesFinishOnTheWayOut) {
    const fs::path root = fs::path(::testing::TempDir()) / ("durable_" + std::to_string(::getpid()));
    fs::remove_all(root);
    // Declared before the writer, and so destroyed after it: the writer can still post results
    // while it finishes.
    MainThreadQueue results;
    auto readText = [](const fs::path& path) {
        std::ostringstream text;
        text << std::ifstream(path, std::ios::binary).rdbuf();
        return text.str();
    };
    constexpr int Files = 300;
    std::vector<std::string> bodies(Files);
    std::vector<int> reported(Files, 0);
    std::vector<std::string> problems;
    {
        DurableWriter writer(results, 8);
        for (int i = 0; i < Files; ++i) {
            // Lengths run from 1 to at most 5000 bytes: file 0 has 1, file 135 has 4996, and file
            // 136 starts over at 33.
            bodies[i] =
                std::string(static_cast<std::size_t>(1 + i * 37 % 5000), static_cast<char>('a' + i % 26));
            // Spreads 300 files over three folders, 100 in each, so that many files wait for the
            // same folder. The folders do not exist yet.
            const fs::path target = root / ("folder" + std::to_string(i % 3)) / ("f" + std::to_string(i));
            // Files 7, 57, 107, 157, 207 and 257 get a CRC with an extra leading zero, which
            // cannot match.
            const bool spoilt = i % 50 == 7;
            std::string crc = CrcText::CRC32string(std::string_view(bodies[i]));
            writer.submit(target, toBytes(bodies[i]), spoilt ? "0" + crc : crc,
                          [&, i, target, spoilt](const DurableWriter::Outcome& outcome) {
                              // Counting instead of setting a flag lets a file reported twice show
                              // up as 2.
                              ++reported[i];
                              // The CRC should match exactly when the file is not spoilt, so equal
                              // values mean a wrong outcome.
                              if (outcome.crcMatched == spoilt || outcome.writeFailure)
                                  problems.push_back("outcome of " + target.string());
                              else if (!spoilt && readText(target) != bodies[i])
                                  problems.push_back("not complete when reported: " + target.string());
                              else if (spoilt && fs::exists(target))
                                  problems.push_back("written despite its CRC: " + target.string());
                          });
            // Reports are taken while the writer works, as the frame loop takes them.
            if (i % 16 == 0) results.drain();
        }
    }  // the writer finishes every queued file before it goes
    // Reports posted after the last drain in the loop are still queued and run here, which is why
    // bodies, reported and problems live outside the writer's block.
    results.drain();
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // list.
    EXPECT_TRUE(problems.empty()) << problems.front();
    EXPECT_EQ(std::count(reported.begin(), reported.end(), 1), Files);
    for (const auto& entry : fs::recursive_directory_iterator(root))
        EXPECT_FALSE(SafeFiles::IsTemporaryName(entry.path().filename().string())) << entry.path();
    fs::remove_all(root);
}

TEST_F(FilesTest, PathsThatLeaveTheirFolderAreRefused) {
    // The first three paths below all name this file when taken from out or out_tmp, so its
    // content shows whether one of them got through.
    std::ofstream(data_ / "outside.txt") << "keep";
    const Bytes bytes = toBytes("x");
    const std::string escapes[] = {"../outside.txt", "a/../../outside.txt", (data_ / "outside.txt").string(),
                                   ""};
    for (const std::string& path : escapes) {
        bool called = false;
        EXPECT_FALSE(work_->WriteOutFile(
            path, bytes, [&](const std::string&) { called = true; }, false))
            << path;
        EXPECT_TRUE(called) << path;
        EXPECT_FALSE(work_->WriteTmpFile(path, bytes, nullptr)) << path;
        work_->DeleteRootFile(path);
        // DeleteFile works one level deeper, in out/Android, so one more "../" is needed to aim at
        // the same file.
        work_->DeleteFile("../" + path);
        EXPECT_FALSE(work_->CopyOutTmpFile({path})) << path;
    }
    EXPECT_FALSE(work_->DeleteDir(root_.string()));
    // What this call and the deletes above did is judged by the file that must still read "keep".
    work_->RemoveDir(root_.string());
    work_->RemoveDir("relative/folder");
    EXPECT_EQ(readText(data_ / "outside.txt"), "keep");
    // A "." inside the path does not leave the folder, so it is accepted. With false as the last
    // argument the file goes to out instead of out/Android, and the missing folder is created.
    EXPECT_TRUE(work_->WriteOutFile("fine/./x.txt", bytes, nullptr, false));
    EXPECT_TRUE(fs::exists(data_ / "out/fine/x.txt"));
}

// A path is judged by where its folders really lead, not by how it is spelled.
TEST_F(FilesTest, LinksAreConfinedByWhereTheyLead) {
    const fs::path outside = root_ / "outside";
    fs::create_directories(outside);
    std::ofstream(outside / "keep.txt") << "keep";
    fs::create_directories(data_ / "out/Android");
    fs::create_directories(data_ / "out_tmp");
    fs::create_directories(data_ / "elsewhere");
    fs::create_directory_symlink(outside, data_ / "out/Android/linked");
    fs::create_directory_symlink(outside, data_ / "out_tmp/linked");
    fs::create_directory_symlink(data_ / "elsewhere", data_ / "out/Android/inner");
    // The target does not exist, so creating missing folders through this link would make them
    // outside the data folder.
    fs::create_directory_symlink(root_ / "nowhere/deeper", data_ / "out/Android/dangling");
    fs::create_symlink(outside / "keep.txt", data_ / "out/Android/file.ab");
    const Bytes bytes = toBytes("x");

    // Nothing is written, read or deleted through a link that leads out of the data folder.
    EXPECT_FALSE(work_->WriteOutFile("linked/x.ab", bytes, nullptr, true));
    // "sub" does not exist behind the link, and it must not be created there on the way to the
    // refusal.
    EXPECT_FALSE(work_->WriteOutFile("linked/sub/x.ab", bytes, nullptr, true));
    EXPECT_FALSE(work_->WriteTmpFile("linked/x.ab", bytes, nullptr));
    EXPECT_FALSE(work_->CopyOutTmpFile({"linked/keep.txt"}));
    EXPECT_FALSE(work_->WriteOutFile("dangling/x.ab", bytes, nullptr, true));
    work_->DeleteFile("linked/keep.txt");
    EXPECT_FALSE(work_->DeleteDir((data_ / "out/Android/linked").string()));
    // The trailing slash makes the path mean the folder behind the link instead of the link, and
    // it must be refused just the same.
    EXPECT_FALSE(work_->DeleteDir((data_ / "out/Android/linked/").string()));
    // The folder behind the links still holds its one file: nothing was added and nothing removed.
    EXPECT_EQ(std::vector<fs::path>(fs::directory_iterator(outside), fs::directory_iterator()),
              std::vector<fs::path>{outside / "keep.txt"});
    EXPECT_FALSE(fs::exists(root_ / "nowhere"));

    // A link in the last place is replaced or removed as a link.
    EXPECT_TRUE(work_->WriteOutFile("file.ab", bytes, nullptr, true));
    // The link was replaced by a regular file; keep.txt behind it stays as it was, as checked
    // further down.
    EXPECT_FALSE(fs::is_symlink(data_ / "out/Android/file.ab"));
    fs::create_symlink(outside / "keep.txt", data_ / "out/Android/file2.ab");
    work_->DeleteFile("file2.ab");
    // symlink_status looks at the link itself, whereas a plain exists would follow it and answer
    // for its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(data_ / "out/Android/file2.ab")));
    work_->RemoveDir((data_ / "out/Android/linked/").string());
    EXPECT_FALSE(fs::exists(fs::symlink_status(data_ / "out/Android/linked")));
    EXPECT_EQ(readText(outside / "keep.txt"), "keep");

    // A link that stays inside the data folder is followed.
    EXPECT_TRUE(work_->WriteOutFile("inner/y.ab", bytes, nullptr, true));
    EXPECT_EQ(readText(data_ / "elsewhere/y.ab"), "x");
    // DeleteDir empties the folder the link leads to but leaves that folder in place.
    EXPECT_TRUE(work_->DeleteDir((data_ / "out/Android/inner").string()));
    EXPECT_TRUE(fs::is_empty(data_ / "elsewhere"));

    std::vector<int> codes = recordCodes();
    // Four writes were refused: three by WriteOutFile and one by WriteTmpFile. The other four
    // refusals are the copy, DeleteFile and the two DeleteDir calls.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), MsgType::WriteFileError), 4);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), MsgType::HandleFileException), 4);
}

TEST_F(FilesTest, StagedFilesAreCopiedAndFoldersEmptied) {
    ASSERT_TRUE(work_->WriteTmpFile("s/one.ab", toBytes("1"), nullptr));
    ASSERT_TRUE(work_->WriteTmpFile("two.ab", toBytes("2"), nullptr));
    EXPECT_TRUE(work_->CopyOutTmpFile({"s/one.ab", "two.ab"}));
    EXPECT_EQ(readText(data_ / "out/Android/s/one.ab"), "1");
    EXPECT_EQ(readText(data_ / "out/Android/two.ab"), "2");
    // The files are copied, not moved, so the staged ones are still there afterwards.
    EXPECT_TRUE(fs::exists(data_ / "out_tmp/two.ab"));
    // The first missing file stops the copy; what was copied stays.
    EXPECT_FALSE(work_->CopyOutTmpFile({"two.ab", "missing.ab", "s/one.ab"}));

    // DeleteDir empties a folder and keeps it, and returns false for one that does not exist.
    // RemoveDir below takes the folder away as well.
    EXPECT_TRUE(work_->DeleteDir(LauncherSettings::OutTmpPath));
    EXPECT_TRUE(fs::is_directory(data_ / "out_tmp"));
    EXPECT_TRUE(fs::is_empty(data_ / "out_tmp"));
    EXPECT_FALSE(work_->DeleteDir((data_ / "nowhere").string()));
    work_->RemoveDir(LauncherSettings::OutTmpPath);
    EXPECT_FALSE(fs::exists(data_ / "out_tmp"));
    work_->DeleteFile("s/one.ab");
    EXPECT_FALSE(fs::exists(data_ / "out/Android/s/one.ab"));
}

TEST_F(FilesTest, AtomicWriteLeavesNoTemporaryAndReplacesWhole) {
    const fs::path target = data_ / "atomic.bin";
    SafeFiles::WriteAtomic(target, toBytes("first version"));
    // The second content is shorter, so a write over the old bytes without replacing the file
    // would leave a remainder behind the "2".
    SafeFiles::WriteAtomic(target, toBytes("2"));
    EXPECT_EQ(readText(target), "2");
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(data_)) ++entries;
    // The settings store, the out folder and the file itself: no leftover temporary.
    for (const auto& entry : fs::directory_iterator(data_))
        EXPECT_EQ(entry.path().filename().string().find(".part"), std::string::npos) << entry.path();
    // WriteAtomic does not create parent folders; a missing one ends in an exception.
    EXPECT_THROW(SafeFiles::WriteAtomic(data_ / "no/such/folder/x", toBytes("x")), fs::filesystem_error);
    (void)entries;
}

// A file in the out folder wins over the one in the package, and isLocal tells the caller which
// was chosen: true for the package.
TEST_F(FilesTest, PathLookupPrefersTheOutFolder) {
    LauncherSettings::Platform = "Android";
    bool isLocal = false;
    // The name "ui/x" gets the platform folder in front and ".ab" behind it.
    EXPECT_EQ(work_->GetAbPath("ui/x", isLocal, true),
              "jar:file://" + package_.string() + "!/assets/Android/ui/x.ab");
    EXPECT_TRUE(isLocal);
    fs::create_directories(data_ / "out/Android/ui");
    std::ofstream(data_ / "out/Android/ui/x.ab") << "b";
    EXPECT_EQ(work_->GetAbPath("ui/x", isLocal, true), "file://" + (data_ / "out/Android/ui/x.ab").string());
    EXPECT_FALSE(isLocal);
    // This lookup adds neither the platform folder nor an extension.
    EXPECT_EQ(work_->GetPathNoTarget("gameDefine.txt", isLocal),
              "jar:file://" + package_.string() + "!/assets/gameDefine.txt");
    EXPECT_TRUE(isLocal);
}

}  // namespace
}  // namespace qelt::test
