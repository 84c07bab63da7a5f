/*
 * Tests the record queue by itself, with the settings store, the device facts and the sender
 * replaced by in-memory hooks, so nothing reaches the network. Error and Record add to the queue;
 * once Init has run, Update hands one record to Sender and then holds the rest back until APMBack
 * reports the post as ended. The reporter's state and hooks are static, so each test starts from a
 * reset and removes its hooks at the end.
 */
#include <atomic>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/diagnostics/MsgType.h"

namespace qelt {
namespace {

// A fresh reporter per test, with an in-memory settings store and a sender that keeps what it is given.
class FirstRecordMsgTest : public ::testing::Test {
protected:
    void SetUp() override {
        FirstRecordMsg::ResetState();
        DiagnosticsSettings::IsShowLog = false;
        FirstRecordMsg::Platform.getInt = [this](std::string_view key) {
            auto found = store.find(std::string(key));
            // A missing key reads as 0, which is how a device without the tag is taken for a new
            // one.
            return found == store.end() ? 0 : found->second;
        };
        FirstRecordMsg::Platform.setInt = [this](std::string_view key, int value) {
            store[std::string(key)] = value;
        };
        // The facts are read at the time of the call, so a test can change them and run Init
        // again.
        FirstRecordMsg::Platform.device = [this] { return facts; };
        // This sender never calls APMBack, so the reporter stays busy until the test does so
        // itself.
        FirstRecordMsg::Sender = [this](const ApmRecord& record) { sent.push_back(record); };
    }

    void TearDown() override {
        // The hooks capture this fixture, so they must be gone before it is destroyed.
        FirstRecordMsg::Platform = {};
        FirstRecordMsg::Sender = nullptr;
        FirstRecordMsg::ResetState();
    }

    // Belongs to the fixture and so outlives ResetState, as saved settings outlive a restart.
    std::map<std::string, int> store;
    DeviceFacts facts{"Android OS 10 / API-29", "Pixel 4", true};
    std::vector<ApmRecord> sent;
};

TEST_F(FirstRecordMsgTest, TheFirstStartMarksTheDeviceAndLaterStartsDoNot) {
    FirstRecordMsg::Init();
    EXPECT_TRUE(FirstRecordMsg::IsNewDevice);
    EXPECT_EQ(store["NewDeviceTag"], 1);
    // Record queues a step only on a new device; the same call after the restart below leaves the
    // queue empty.
    FirstRecordMsg::Record(MsgType::EnterGameLog, "step");
    EXPECT_EQ(FirstRecordMsg::msgCacheList().size(), 1u);

    FirstRecordMsg::ResetState();  // the next start of the process
    FirstRecordMsg::Init();
    EXPECT_FALSE(FirstRecordMsg::IsNewDevice);
    FirstRecordMsg::Record(MsgType::EnterGameLog, "step");
    EXPECT_TRUE(FirstRecordMsg::msgCacheList().empty());
}

TEST_F(FirstRecordMsgTest, InitDescribesTheDevice) {
    struct Case {
        const char* description;
        bool lan;
        const char* os;
        const char* osVersion;
        const char* nm;
    };
    // "Android OS 10 / API-29" is cut down to the name "Android" and the version "10". A
    // description of neither known system goes whole into both fields. The LAN flag alone decides
    // between "WIFI" and "CarrierData".
    for (const Case& c : {Case{"Android OS 10 / API-29", true, "Android", "10", "WIFI"},
                          Case{"iPhone OS 17.1", false, "iOS", "17.1", "CarrierData"},
                          Case{"Linux 6.1", false, "Linux 6.1", "Linux 6.1", "CarrierData"}}) {
        facts = {c.description, "Pixel 4", c.lan};
        FirstRecordMsg::Init();
        EXPECT_EQ(FirstRecordMsg::os, c.os) << c.description;
        EXPECT_EQ(FirstRecordMsg::os_version, c.osVersion) << c.description;
        EXPECT_EQ(FirstRecordMsg::Nm, c.nm) << c.description;
        EXPECT_EQ(FirstRecordMsg::device_name, "Pixel 4");
        EXPECT_EQ(FirstRecordMsg::device, "android");
        EXPECT_TRUE(FirstRecordMsg::isInit());
    }
    // With no apmHost set, the address is built on the default host.
    EXPECT_EQ(FirstRecordMsg::Record_Url,
              "http://" + FirstRecordMsg::DefaultApmHost + "/api/apm/a0c2e4b6d8f1a3c50");
}

TEST_F(FirstRecordMsgTest, TheReportAddressFollowsTheDefaultLanguage) {
    DiagnosticsSettings::apmHost = "apm.example.test";
    struct Case {
        const char* lang;
        const char* url;
    };
    for (const Case& c :
         {Case{"tw", "http://apm.example.test/api/apm/b1d3f5a7c9e2b4d61"},
          Case{"en", "http://apm.example.test/api/apm/c2e4a6b8d0f3c5e72"},
          Case{"vn", "http://apm.example.test/api/apm/c2e4a6b8d0f3c5e72"},
          Case{"us", "http://apm.example.test/api/apm/d3f5b7c9e1a4d6f83"},
          Case{"kr", "http://apm.example.test/api/apm/e4a6c8d0f2b5e7a94"}, Case{"cn", "unchanged"}}) {
        // A marker: "cn" has no address of its own, so SetRecordUrl must leave the old value
        // standing.
        FirstRecordMsg::Record_Url = "unchanged";
        DiagnosticsSettings::DefaultLang = c.lang;
        FirstRecordMsg::SetRecordUrl();
        EXPECT_EQ(FirstRecordMsg::Record_Url, c.url) << c.lang;
    }
    DiagnosticsSettings::DefaultLang = "cn";
    // Besides restoring the static, this makes the check below fall back to the default host.
    DiagnosticsSettings::apmHost.clear();

    FirstRecordMsg::SetTestApmUrl();
    EXPECT_EQ(FirstRecordMsg::Record_Url,
              "http://" + FirstRecordMsg::DefaultApmHost + "/api/apm/b1d3f5a7c9e2b4d61");
}

TEST_F(FirstRecordMsgTest, ErrorReportsANonRepeatingTextOnce) {
    // With false, the text is remembered in recordDic and its second report is dropped; with true,
    // each report is queued.
    FirstRecordMsg::Error("disk full", MsgType::WriteFileError, false);
    FirstRecordMsg::Error("disk full", MsgType::WriteFileError, false);
    FirstRecordMsg::Error("crc", MsgType::CrcError, true);
    FirstRecordMsg::Error("crc", MsgType::CrcError, true);
    // An empty text or the type None is turned away even where repeats are allowed.
    FirstRecordMsg::Error("", MsgType::CrcError, true);
    FirstRecordMsg::Error("no type", MsgType::None, true);

    const std::vector<RecordMsgVo> expected{
        {"disk full", MsgType::WriteFileError}, {"crc", MsgType::CrcError}, {"crc", MsgType::CrcError}};
    EXPECT_EQ(FirstRecordMsg::msgCacheList(), expected);
    EXPECT_EQ(FirstRecordMsg::recordDic().count("disk full"), 1u);
}

TEST_F(FirstRecordMsgTest, TheQueueHoldsAHundredRecords) {
    for (int i = 0; i < 101; ++i)
        FirstRecordMsg::Error("record " + std::to_string(i), MsgType::TestMsg, false);
    // 101 different texts are offered. The full queue refuses the newest and keeps the oldest, so
    // "record 100" is the one lost.
    std::vector<RecordMsgVo> queued = FirstRecordMsg::msgCacheList();
    ASSERT_EQ(queued.size(), 100u);
    EXPECT_EQ(queued.back().msg, "record 99");
}

TEST_F(FirstRecordMsgTest, UpdateHandsOneRecordPerFrameOnceInitialisedAndFree) {
    FirstRecordMsg::Error("first", MsgType::SocketConnectException, false);
    FirstRecordMsg::Error("second", MsgType::SocketReceiveException, false);
    FirstRecordMsg::Update();
    EXPECT_TRUE(sent.empty()) << "nothing is sent before Init";

    FirstRecordMsg::Init();
    // The role is set after the two errors were queued, yet it appears in their messages: these
    // fields are read when Update hands a record over, not when it is queued.
    FirstRecordMsg::roleName = "hero";
    FirstRecordMsg::longRoleId = "900001";
    FirstRecordMsg::suid = "42";
    FirstRecordMsg::selectServerId = 7;
    FirstRecordMsg::Update();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_TRUE(FirstRecordMsg::isSending());
    FirstRecordMsg::Update();
    EXPECT_EQ(sent.size(), 1u) << "nothing more while a post is in flight";

    // Stands for the end of the post. Without it the second record would stay in the queue.
    FirstRecordMsg::APMBack();
    FirstRecordMsg::Update();
    ASSERT_EQ(sent.size(), 2u);

    const ApmRecord& record = sent[0];
    EXPECT_EQ(record.apiUrl, FirstRecordMsg::Record_Url);
    EXPECT_EQ(record.code, MsgType::SocketConnectException);
    EXPECT_EQ(record.code_msg, "hero:::900001:::first");
    EXPECT_EQ(record.uid, "42");
    EXPECT_EQ(record.server_id, 7);
    EXPECT_EQ(record.os, "Android");
    EXPECT_EQ(record.Nm, "WIFI");
    // The code under which the sender reports a failed lookup of the host.
    EXPECT_EQ(record.f_code, MsgType::ApmDnsFail);
    EXPECT_EQ(sent[1].code_msg, "hero:::900001:::second");
    EXPECT_TRUE(FirstRecordMsg::msgCacheList().empty());
}

TEST_F(FirstRecordMsgTest, WithoutAReportAddressTheRecordIsLost) {
    FirstRecordMsg::Init();
    // Init fills in the address, so it has to be cleared afterwards.
    FirstRecordMsg::Record_Url.clear();
    FirstRecordMsg::Error("lost", MsgType::TestMsg, false);
    FirstRecordMsg::Update();
    EXPECT_TRUE(sent.empty());
    // The reporter must not stay marked as sending: no post was started, so no APMBack would come
    // to free it.
    EXPECT_FALSE(FirstRecordMsg::isSending());
    EXPECT_TRUE(FirstRecordMsg::msgCacheList().empty());
}

TEST_F(FirstRecordMsgTest, ErrorsFromSeveralThreadsMeetTheMainThreadsUpdate) {
    FirstRecordMsg::Init();
    // The sender frees itself at once, as a post that ends immediately would.
    FirstRecordMsg::Sender = [this](const ApmRecord& record) {
        // Sender is called from Update, which only the main thread runs here, so this vector needs
        // no lock.
        sent.push_back(record);
        // The call comes back into the reporter while Update is still handing the record over, so
        // Update has to cope with being freed from inside Sender.
        FirstRecordMsg::APMBack();
    };
    constexpr int Threads = 4;
    constexpr int PerThread = 40;
    std::atomic<int> running{Threads};
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
        workers.emplace_back([t, &running] {
            // Each worker repeats one text of its own forty times between forty numbered ones,
            // which makes 41 different texts per thread and 164 in total.
            for (int i = 0; i < PerThread; ++i) {
                FirstRecordMsg::Error("t" + std::to_string(t) + " shared", MsgType::SocketSendException,
                                      false);
                FirstRecordMsg::Error("t" + std::to_string(t) + " #" + std::to_string(i),
                                      MsgType::SocketSendException, false);
            }
            // Counted down after the worker's last Error, so the loop below ends only when the
            // texts have all been offered.
            --running;
        });
    while (running.load() > 0) FirstRecordMsg::Update();
    for (std::thread& worker : workers) worker.join();
    // Empties what is left, at most a hundred records, one per call.
    for (int frame = 0; frame < 1000; ++frame) FirstRecordMsg::Update();

    // Every distinct text once, less whatever a full queue turned away.
    EXPECT_LE(sent.size(), std::size_t{Threads * (PerThread + 1)});
    // A text is refused only when the queue already holds a hundred, so at least that many get
    // through.
    EXPECT_GE(sent.size(), 100u);
    std::map<std::string, int> seen;
    for (const ApmRecord& record : sent) ++seen[record.code_msg];
    for (const auto& [text, count] : seen) EXPECT_EQ(count, 1) << text;
    // The dictionary also holds the texts a full queue turned away, so its size is exact, 4 * 41 =
    // 164, while the number sent is not.
    EXPECT_EQ(FirstRecordMsg::recordDic().size(), std::size_t{Threads * (PerThread + 1)});
}

}  // namespace
}  // namespace qelt
