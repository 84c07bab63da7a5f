// The client against a real content host: nginx on loopback serving the packed demo.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <thread>

#include "engine/io/PackageArchive.h"
#include "engine/io/PackageWriter.h"
#include "src/content/CrcText.h"
#include "src/content/SafeFiles.h"
#include "tests/app/NginxHost.h"

namespace qelt::e2e {
namespace {

namespace fs = std::filesystem;

const std::string kSource = QELT_SOURCE_DIR;
const std::string kBinary = QELT_BINARY_DIR;
const std::string kClient = QELT_CLIENT_EXE;

// One line of the host's files.txt, with the checksum kept as the text it was written in.
struct ListedFile {
    std::string name;
    std::string crc;
};

std::string crcOf(const fs::path& path) {
    std::string text = readText(path.string());
    return CrcText::CRC32string(text);
}

// Each test works in a folder of its own: host/ is what nginx serves, demo.apk is the packed
// client package, and data/ is what the client writes. Runs within one test share data/, so a
// later run starts from what an earlier one installed.
class ClientEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id and the test name keep tests that run at the same time out of each
        // other's folders.
        work_ = fs::temp_directory_path() / ("qelt-e2e-" + std::to_string(::getpid()) + "-" +
                                             ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(work_);
        fs::create_directories(work_ / "host");
    }
    void TearDown() override {
        // The server is dropped before the folder it serves from is deleted.
        nginx_.reset();
        fs::remove_all(work_);
    }

    // Serves the host folder through nginx and packs the demo against it.
    void packDemo(const std::string& filesDir = {}, long rateLimit = 0, const std::string& xorKey = {}) {
        // The server has to exist before packing, because its URL is an argument of the pack
        // script. The host folder is still empty at this point.
        nginx_ = std::make_unique<NginxHost>(work_.string(), (work_ / "host").string(), rateLimit);
        std::vector<std::string> args{"/bin/bash",    kSource + "/samples/demo/build-demo.sh",
                                      kBinary,        work_.string(),
                                      "--update-url", nginx_->url()};
        // An empty folder or key leaves the option out altogether, so the script packs its plain
        // demo.
        if (!filesDir.empty()) {
            args.push_back("--files");
            args.push_back(filesDir);
        }
        if (!xorKey.empty()) {
            args.push_back("--xor-key");
            args.push_back(xorKey);
        }
        ASSERT_EQ(ChildProcess::run(args, (work_ / "pack.log").string()), 0)
            << readText((work_ / "pack.log").string());
    }

    std::vector<std::string> clientArgs(double seconds) const {
        // The language given here is also the folder name under the host's version, as in
        // host/1.0.1/en. The seconds bound the run, so a client that hangs at an alert still ends.
        return {kClient,
                "--package",
                (work_ / "demo.apk").string(),
                "--data",
                (work_ / "data").string(),
                "--seconds",
                std::to_string(seconds),
                "--lang",
                "en",
                "--plain"};
    }

    int runClient(const std::string& logName, double seconds = 8.0) {
        return ChildProcess::run(clientArgs(seconds), (work_ / logName).string());
    }

    std::vector<ListedFile> hostList() const {
        std::vector<ListedFile> files;
        std::istringstream lines(readText((work_ / "host/1.0.1/en/files.txt").string()));
        for (std::string line; std::getline(lines, line);) {
            // The name ends at the first comma and the checksum at the second; the rest of the
            // line is ignored. For "ui/a.ab,123,456" a is 7 and b is 11, which gives "ui/a.ab" and
            // the three characters "123".
            std::size_t a = line.find(','), b = line.find(',', a + 1);
            files.push_back({line.substr(0, a), line.substr(a + 1, b - a - 1)});
        }
        return files;
    }

    // The version of the first scripts is the checksum of their bundle, so the same value is
    // expected in firstVersion.txt and from the installed file.
    std::string hostFirstVersion() const { return crcOf(work_ / "host/1.0.1/en/lua_first.ab"); }
    fs::path out() const { return work_ / "data/out"; }

    fs::path work_;
    std::unique_ptr<NginxHost> nginx_;
};

TEST_F(ClientEndToEnd, FirstRunDownloadsAndSecondFindsEverythingCurrent) {
    packDemo();
    ASSERT_EQ(runClient("run1.log"), 0) << readText((work_ / "run1.log").string());
    std::string run1 = readText((work_ / "run1.log").string());
    EXPECT_NE(run1.find("first scripts host running"), std::string::npos) << run1;
    // The recorded version is the package's 1.0.0, although the host's folder is 1.0.1.
    EXPECT_EQ(readText((out() / "packVersion.txt").string()), "1.0.0");
    EXPECT_EQ(readText((out() / "firstVersion.txt").string()), hostFirstVersion());
    EXPECT_EQ(crcOf(out() / "lua_first.ab"), hostFirstVersion());
    std::vector<ListedFile> files = hostList();
    ASSERT_FALSE(files.empty());
    for (const ListedFile& file : files)
        EXPECT_EQ(crcOf(out() / "Android" / file.name), file.crc) << file.name;
    // With 12 listed files the first run must report "12 files, 12 downloaded, 0 current" and the
    // second "12 files, 0 downloaded, 12 current".
    std::string counts = std::to_string(files.size()) + " files, ";
    EXPECT_NE(run1.find(counts + std::to_string(files.size()) + " downloaded, 0 current"), std::string::npos)
        << run1;
    // The demo's clips come from the installed bundle; a clip's event reaches the script, which switches
    // clips.
    EXPECT_NE(run1.find("animation: Dancer plays hop (0.5 s) and slide (0.6 s) from bundle anim/demoanim"),
              std::string::npos)
        << run1;
    EXPECT_NE(run1.find(": hop -> slide"), std::string::npos) << run1;

    // Taken between the runs: an unchanged write time shows that the second start did not write
    // the bundle again, which equal contents alone could not show.
    auto firstWritten = fs::last_write_time(out() / "lua_first.ab");
    ASSERT_EQ(runClient("run2.log"), 0) << readText((work_ / "run2.log").string());
    std::string run2 = readText((work_ / "run2.log").string());
    EXPECT_NE(run2.find("first scripts host running"), std::string::npos) << run2;
    EXPECT_NE(run2.find(counts + "0 downloaded, " + std::to_string(files.size()) + " current"),
              std::string::npos)
        << run2;
    EXPECT_EQ(fs::last_write_time(out() / "lua_first.ab"), firstWritten);
}

TEST_F(ClientEndToEnd, MaskedPackageStartsAndUpdatesLikeThePlainOne) {
    packDemo({}, 0, "0121807");
    auto package = PackageArchive::open(work_ / "demo.apk");
    ASSERT_NE(package, nullptr);
    // The key can be read back from the package itself, which is how a client started without any
    // key option can open it.
    EXPECT_EQ(package->maskKey(), "0121807");
    for (const char* plain :
         {"assets/gameDefine.txt", "assets/lua_first.ab", "assets/Android/firstui/firstloadingview.ab"})
        EXPECT_FALSE(package->exists(plain)) << plain;
    // The entry firstkey.txt keeps its plain name, while the entries checked above cannot be found
    // under theirs.
    EXPECT_TRUE(package->exists("assets/firstkey.txt"));

    ASSERT_EQ(runClient("masked.log"), 0) << readText((work_ / "masked.log").string());
    std::string run = readText((work_ / "masked.log").string());
    // The loading screen came from the masked bundle and showed the masked launcher texts.
    EXPECT_NE(run.find("info: The first start loads resources"), std::string::npos) << run;
    EXPECT_NE(run.find("package version: 1.0.0"), std::string::npos) << run;
    EXPECT_NE(run.find("first scripts host running"), std::string::npos) << run;
    EXPECT_EQ(readText((out() / "packVersion.txt").string()), "1.0.0");
    // From here on the expectations are those of the plain package: the installed files carry the
    // host's checksums, with no trace of the mask.
    EXPECT_EQ(crcOf(out() / "lua_first.ab"), hostFirstVersion());
    for (const ListedFile& file : hostList())
        EXPECT_EQ(crcOf(out() / "Android" / file.name), file.crc) << file.name;
}

TEST_F(ClientEndToEnd, KilledWhileDownloadingLeavesOnlyCompleteFiles) {
    fs::path files = work_ / "files";
    fs::create_directories(files / "big");
    // The fixed seed repeats the same file contents and the same sequence of delays at every run
    // with the same standard library, so a failing round can be tried again.
    std::mt19937 random(20240611);
    // 24 files of 256 KiB make 6 MiB. Random bytes hardly compress, so the transfers stay as long
    // as the rate limit intends.
    for (int i = 0; i < 24; ++i) {
        std::string data(256 * 1024, '\0');
        for (char& c : data) c = static_cast<char>(random());
        std::ofstream(files / "big" / ("chunk" + std::to_string(i) + ".bin"), std::ios::binary) << data;
    }
    // About a second per file and connection, so that kills land inside transfers and writes.
    packDemo(files.string(), 256 * 1024);
    // The range runs from a client that has barely started to one that is a few files into its
    // downloads.
    std::uniform_int_distribution<int> delayMs(50, 2500);
    std::map<std::string, std::string> listed;
    for (const ListedFile& file : hostList()) listed[file.name] = file.crc;
    for (int round = 0; round < 40; ++round) {
        // The rounds share one data folder, so each client also has to cope with what the killed
        // ones before it left behind.
        ChildProcess client(clientArgs(30.0), (work_ / "killed.log").string());
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        // SIGKILL cannot be caught, so the client gets no chance to tidy up. Waiting for its end
        // makes sure that nothing is being written while the files are checked.
        client.signal(SIGKILL);
        client.wait();
        fs::path platform = out() / "Android";
        for (const auto& [name, crc] : listed) {
            std::error_code ec;
            // A file that has not arrived yet is fine; one that stands under its final name must
            // be complete.
            if (fs::exists(platform / name, ec)) {
                EXPECT_EQ(crcOf(platform / name), crc) << "round " << round << ": " << name << " is partial";
            }
        }
        // The first scripts' bundle sits outside the Android folder and is not in the list, so it
        // needs a check of its own.
        if (fs::exists(out() / "lua_first.ab")) {
            EXPECT_EQ(crcOf(out() / "lua_first.ab"), hostFirstVersion()) << "round " << round;
        }
    }
    // An uninterrupted run completes what the killed ones left.
    ASSERT_EQ(runClient("final.log", 60.0), 0) << readText((work_ / "final.log").string());
    for (const auto& [name, crc] : listed) EXPECT_EQ(crcOf(out() / "Android" / name), crc) << name;
    // What the killed runs left unfinished, wherever the writers kept it, is gone after that run.
    for (const auto& entry : fs::recursive_directory_iterator(out()))
        EXPECT_FALSE(SafeFiles::IsTemporaryName(entry.path().filename().string())) << entry.path();
}

TEST_F(ClientEndToEnd, UnusablePackagesAreRefusedWithAMessage) {
    fs::path notZip = work_ / "not-zip.apk";
    std::ofstream(notZip) << "this is no zip archive";
    fs::path empty = work_ / "no-assets.apk";
    // A package with no asset added is still written as an archive, so it gets past opening and is
    // refused for its contents.
    PackageWriter("com.qelt.empty", "empty").write(empty);
    fs::path truncated = work_ / "truncated.apk";
    {
        PackageWriter writer("com.qelt.cut", "cut");
        writer.addAsset("version.txt", Bytes{'1'});
        writer.write(truncated);
        // A zip keeps its directory at the end of the file, so cutting off the second half makes
        // it unreadable as an archive.
        fs::resize_file(truncated, fs::file_size(truncated) / 2);
    }
    const struct {
        fs::path package;
        std::string message;
    } cases[] = {
        {work_ / "missing.apk", "no package at"},
        {notZip, "is not a readable package"},
        {truncated, "is not a readable package"},
        {empty, "no assets/ folder"},
    };
    for (const auto& c : cases) {
        std::string log = (work_ / "refused.log").string();
        // The log is removed first, so that a message from the previous case cannot satisfy this
        // one.
        fs::remove(log);
        // Three frames limit the run in case a package is accepted after all.
        int code = ChildProcess::run(
            {kClient, "--package", c.package.string(), "--data", (work_ / "data").string(), "--frames", "3"},
            log);
        EXPECT_EQ(code, 1) << c.package;
        EXPECT_NE(readText(log).find(c.message), std::string::npos) << readText(log);
    }
    // A wrong command line has its own status, 2, apart from the 1 of an unusable package.
    EXPECT_EQ(ChildProcess::run({kClient, "--frames", "0"}, (work_ / "usage.log").string()), 2);
}

}  // namespace
}  // namespace qelt::e2e
