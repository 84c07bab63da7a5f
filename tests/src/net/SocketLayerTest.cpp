/*
 * Tests SocketLayer on its own: name lookup, connecting, sending, receiving, closing, and what
 * each failure leaves behind. A connect can end on a worker thread, so the tests wait for
 * `connectback` and only then read `connectbackResult`; they clear `connectback` by hand before
 * waiting for another attempt. Failures show in two places, the IsSockeException flag and the
 * record queue, and many tests check that just one of them changed. The peers accept, refuse or
 * stall, which selects the way an attempt ends. SocketFailureTest breaks live connections, and
 * SocketLogTest compares the console lines.
 */
#include "tests/src/net/NetFixture.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <mutex>
#include <thread>

#include <unistd.h>

#include "engine/core/Clock.h"
#include "engine/core/Engine.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/Log.h"
#include "src/diagnostics/MsgType.h"
#include "tests/support/TestEngine.h"

namespace qelt::test {
namespace {

// Counts lookups and answers them as told; an unset answer fails the lookup.
class CountingResolver : public HostResolver {
public:
    std::optional<std::vector<std::string>> entry;
    std::optional<std::vector<std::string>> addresses;
    std::atomic<int> lookups{0};

    std::vector<std::string> hostEntry(const std::string&) override {
        ++lookups;
        if (!entry) throw HostResolveError("entry lookup failed");
        return *entry;
    }
    // The fallback: SocketLayer asks here after hostEntry has thrown.
    std::vector<std::string> hostAddresses(const std::string&) override {
        ++lookups;
        if (!addresses) throw HostResolveError("address lookup failed");
        return *addresses;
    }
};

class SocketLayerTest : public NetFixture {
protected:
    // Installs a resolver over the fixture's own. `scoped` belongs to the derived class, so it is
    // destroyed before the base's scopedNames and the two are undone in reverse order.
    void useResolver(std::shared_ptr<HostResolver> resolver) { scoped.emplace(std::move(resolver)); }

    static bool awaitConnect(SocketLayer& layer) {
        return eventually([&] { return layer.connectback.load(); });
    }

    static std::vector<int> codes() {
        std::vector<int> out;
        for (const RecordMsgVo& record : records()) out.push_back(record.msgType);
        return out;
    }

    std::optional<ScopedHostResolver> scoped;
    LoopbackPeer peer;
    LoopbackPeer refusing{LoopbackPeer::Mode::Refusing};
    // Declared last and so destroyed first, while the peers and the resolver still exist.
    SocketLayer layer;
};

TEST_F(SocketLayerTest, ALiteralAddressConnectsWithoutALookup) {
    // Has no answers set, so a lookup would fail the connect as well as raise the count.
    auto resolver = std::make_shared<CountingResolver>();
    useResolver(resolver);

    layer.Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(awaitConnect(layer));
    EXPECT_TRUE(layer.connectbackResult.load());
    EXPECT_TRUE(layer.Connected());
    EXPECT_EQ(layer.serverHost, "127.0.0.1");
    EXPECT_EQ(layer.serverPort, peer.port());

    // IPv6 literals take the same path; nothing listens there, so the attempt ends refused.
    for (const char* literal : {"::1", "[::1]"}) {
        layer.connectback = false;
        layer.Connect(literal, refusing.port());
        ASSERT_TRUE(awaitConnect(layer)) << literal;
        EXPECT_FALSE(layer.connectbackResult.load()) << literal;
    }
    EXPECT_EQ(resolver->lookups.load(), 0);
}

TEST_F(SocketLayerTest, ANameThatResolvesToNothingFailsAtOnce) {
    layer.Connect("nothing.test", 9);
    // Checked without waiting: when no address is found, Connect reports the failure before it
    // returns, and no socket is created.
    EXPECT_TRUE(layer.connectback.load());
    EXPECT_FALSE(layer.connectbackResult.load());
    EXPECT_EQ(layer.client(), nullptr);
    // One record only, because the fixture's resolver answers an unknown name with an empty list.
    // A resolver that throws adds a record for each failed lookup, as two tests below show.
    EXPECT_EQ(records(), (std::vector<RecordMsgVo>{{"域名解析不出IP", MsgType::GetHostAddresses}}));
}

TEST_F(SocketLayerTest, AFailedFirstLookupFallsBackToTheSecond) {
    auto resolver = std::make_shared<CountingResolver>();
    resolver->addresses = std::vector<std::string>{"127.0.0.1"};
    useResolver(resolver);

    layer.Connect("game.test", peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(awaitConnect(layer));
    EXPECT_TRUE(layer.connectbackResult.load());
    std::vector<RecordMsgVo> filed = records();
    // The connection succeeded, yet the failed first lookup stays on record.
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].msgType, MsgType::GetHostAddresses);
    EXPECT_TRUE(
        filed[0].msg.starts_with("GetHostEntry==hostStr:game.test Message:entry lookup failed Stack:"))
        << filed[0].msg;
}

TEST_F(SocketLayerTest, BothLookupsFailingYieldTwoRecords) {
    useResolver(std::make_shared<CountingResolver>());
    layer.Connect("game.test", 9);
    EXPECT_TRUE(layer.connectback.load());
    EXPECT_FALSE(layer.connectbackResult.load());
    std::vector<RecordMsgVo> filed = records();
    // One record for each failed lookup, in the order they were tried, and a third for being left
    // without an address.
    ASSERT_EQ(filed.size(), 3u);
    EXPECT_TRUE(filed[0].msg.starts_with("GetHostEntry==hostStr:game.test Message:entry lookup failed"));
    EXPECT_TRUE(
        filed[1].msg.starts_with("GetHostAddresses==hostStr:game.test Message:address lookup failed"));
    EXPECT_EQ(filed[2].msg, "域名解析不出IP");
}

TEST_F(SocketLayerTest, ConnectingAgainClosesThePendingAttemptWhoseCompletionIsIgnored) {
    LoopbackPeer stalled(LoopbackPeer::Mode::Stalling);
    layer.Connect("127.0.0.1", stalled.port());
    // The socket is already in place while the attempt is pending, so a second Connect has
    // something to close.
    EXPECT_NE(layer.client(), nullptr);
    EXPECT_FALSE(layer.connectback.load());

    layer.Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(awaitConnect(layer));
    // The first attempt's completion ran before the second's on the one worker thread.
    EXPECT_TRUE(layer.connectbackResult.load());
    // Closing a pending attempt is no failure: its late completion must neither file a record nor
    // touch the flags of the attempt that replaced it.
    EXPECT_TRUE(records().empty());
}

TEST_F(SocketLayerTest, ConnectingTwiceClosesTheFirstConnection) {
    layer.Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(awaitConnect(layer));

    LoopbackPeer second;
    layer.connectback = false;
    layer.Connect("127.0.0.1", second.port());
    // The old connection is closed as part of the second Connect, without a call to Close by the
    // user.
    EXPECT_TRUE(peer.sawClose());
    ASSERT_TRUE(second.accept());
    ASSERT_TRUE(awaitConnect(layer));
    EXPECT_TRUE(layer.connectbackResult.load());
    EXPECT_TRUE(records().empty());
}

TEST_F(SocketLayerTest, APeerThatClosesRaisesTheExceptionFlagWithoutARecord) {
    layer.Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(awaitConnect(layer));
    peer.closeConnection();

    std::uint8_t buffer[16];
    ASSERT_TRUE(eventually([&] { return !layer.Connected(); }));
    // ConnectedSimple still says true after the peer has gone, while Connected has already
    // noticed, so the two must not be exchanged for one another.
    EXPECT_TRUE(layer.ConnectedSimple());
    // A result of 0 here is the end of the stream, and it is this read that raises the flag.
    EXPECT_EQ(layer.Receive(buffer), 0);
    EXPECT_TRUE(layer.IsSockeException.load());
    EXPECT_TRUE(records().empty());

    layer.Close();
    EXPECT_EQ(layer.client(), nullptr);
    // Close leaves the flag as it was; whoever uses the layer again has to clear it.
    EXPECT_TRUE(layer.IsSockeException.load());
}

TEST_F(SocketLayerTest, SendingWhileNotConnectedDoesNothing) {
    const Bytes bytes{0, 1, 3};
    // Run in three states, before any connect, during one and after Close. Both kinds of send must
    // drop the bytes quietly in each.
    auto sendBoth = [&] {
        layer.SendBytes(bytes);
        layer.SendBytesAsync(bytes);
    };
    sendBoth();  // never connected

    LoopbackPeer stalled(LoopbackPeer::Mode::Stalling);
    layer.Connect("127.0.0.1", stalled.port());
    sendBoth();  // still connecting
    layer.Close();
    sendBoth();  // closed

    EXPECT_FALSE(layer.IsSockeException.load());
    EXPECT_TRUE(records().empty());
    std::uint8_t buffer[4];
    EXPECT_EQ(layer.Receive(buffer), 0);
}

TEST_F(SocketLayerTest, BlockingAndAsynchronousSendsArriveInOrder) {
    layer.Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(awaitConnect(layer));

    // Far more than the socket buffers hold, so that the asynchronous sends wait for room.
    Bytes big(8 << 20);
    // Gives neighbouring bytes different values, so that lost or misplaced data shows: byte 0 is
    // 7, byte 1 is 38, and byte 9 is 286 cut to 30.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<std::uint8_t>(i * 31 + 7);
    Bytes received;
    // Reads on its own thread, so that the large transfer can make progress whichever thread is
    // busy sending.
    std::thread reader([&] { received = peer.receive(3 + big.size() + 2); });
    layer.SendBytes(Bytes{1, 2, 3});
    layer.SendBytesAsync(big);
    layer.SendBytesAsync(Bytes{4, 5});
    reader.join();

    // The last two bytes were queued while the large block could still be waiting for room; they
    // must not overtake it.
    EXPECT_EQ(received, Bytes({1, 2, 3}) + big + Bytes({4, 5}));
    EXPECT_FALSE(layer.IsSockeException.load());
    EXPECT_TRUE(records().empty());
}

// Sends and closes that fail on a real connection: each files its record once and raises the flag.
class SocketFailureTest : public SocketLayerTest {
protected:
    void connect() {
        layer.Connect("127.0.0.1", peer.port());
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(awaitConnect(layer));
        ASSERT_TRUE(layer.connectbackResult.load());
    }
    // More than every socket buffer on the way holds, with a peer that reads nothing.
    static Bytes tooMuch() { return Bytes(64 << 20, 0x5a); }

    // The one record filed, waited for because some come from the worker thread.
    RecordMsgVo onlyRecord() {
        EXPECT_TRUE(eventually([] { return !records().empty(); }));
        std::vector<RecordMsgVo> filed = records();
        EXPECT_EQ(filed.size(), 1u);
        // The EXPECT above does not stop the function, so an empty queue yields a blank record,
        // which the caller's checks then reject, instead of a front() on an empty vector.
        return filed.empty() ? RecordMsgVo{} : filed.front();
    }
};

TEST_F(SocketFailureTest, ABlockingSendThatTimesOutIsRecordedAndFlagged) {
    // This limit applies to the blocking send as well. The peer reads nothing, the buffers fill
    // up, and the call gives up with ETIMEDOUT.
    layer.ReceiveTimeout = 100;
    connect();
    layer.SendBytes(tooMuch());
    EXPECT_TRUE(layer.IsSockeException.load());
    RecordMsgVo record = onlyRecord();
    EXPECT_EQ(record.msgType, MsgType::SocketSendException);
    EXPECT_TRUE(record.msg.starts_with("SendBytes1==Message:")) << record.msg;
    // The second value is the error code in decimal, followed directly by the stack text.
    EXPECT_NE(record.msg.find("Stack:" + std::to_string(ETIMEDOUT)), std::string::npos) << record.msg;
}

TEST_F(SocketFailureTest, AnAsynchronousSendCutOffByAResetIsRecordedAndFlagged) {
    connect();
    layer.SendBytesAsync(tooMuch());
    EXPECT_TRUE(records().empty());  // still waiting for room
    // A reset makes the waiting send fail with an error, which the completion reports under its
    // own prefix, SendCallback1.
    peer.resetConnection();
    ASSERT_TRUE(eventually([&] { return layer.IsSockeException.load(); }));
    RecordMsgVo record = onlyRecord();
    EXPECT_EQ(record.msgType, MsgType::SocketSendException);
    EXPECT_TRUE(record.msg.starts_with("SendCallback1==Message:")) << record.msg;
}

TEST_F(SocketFailureTest, AnAsynchronousSendOfADisposedSocketIsRecordedButMarksNoLaterConnection) {
    connect();
    layer.SendBytesAsync(tooMuch());
    // Closes while the send is still waiting, so its completion meets a disposed socket and takes
    // the SendCallback2 path.
    layer.Close();
    RecordMsgVo record = onlyRecord();
    EXPECT_EQ(record.msgType, MsgType::SocketSendException);
    EXPECT_EQ(record.msg.rfind("SendCallback2==Message:Cannot access a disposed object. Stack:", 0), 0u)
        << record.msg;
    // Contrast this with the reset above: the layer may have moved on to another connection by
    // now, so a leftover send must not mark it as broken. onlyRecord has already waited for the
    // completion to report.
    EXPECT_FALSE(layer.IsSockeException.load());
    EXPECT_EQ(layer.client(), nullptr);
}

TEST_F(SocketFailureTest, ShuttingDownAResetConnectionIsRecordedAndTheCloseStillEnds) {
    connect();
    peer.resetConnection();
    // The reset has to reach this side first; until then the shutdown inside Close could still
    // succeed and file nothing.
    ASSERT_TRUE(eventually([&] { return !layer.Connected(); }));
    layer.Close();
    // The failed shutdown is recorded but does not stop the rest of the close, so the socket is
    // let go all the same.
    EXPECT_EQ(layer.client(), nullptr);
    RecordMsgVo record = onlyRecord();
    EXPECT_EQ(record.msgType, MsgType::SocketCloseException);
    EXPECT_TRUE(record.msg.starts_with("Shutdown==Message:")) << record.msg;

    // The layer connects again after the failed close.
    layer.connectback = false;
    connect();
    EXPECT_TRUE(layer.Connected());
}

TEST_F(SocketLayerTest, ARefusedConnectIsRecordedAndFlagged) {
    const std::int32_t port = refusing.port();
    layer.Connect("127.0.0.1", port, true);
    ASSERT_TRUE(awaitConnect(layer));
    EXPECT_FALSE(layer.connectbackResult.load());
    // Unlike a failed lookup, a refused connect leaves its socket in place.
    EXPECT_NE(layer.client(), nullptr);

    std::vector<RecordMsgVo> filed = records();
    // Passing true as the third argument adds the first and the last record. The middle one, with
    // the system's error text, describes the refused connect itself.
    ASSERT_EQ(filed.size(), 3u);
    EXPECT_EQ(filed[0], (RecordMsgVo{"1", MsgType::EnterBgp}));
    EXPECT_EQ(filed[1].msgType, MsgType::SocketConnectException);
    EXPECT_TRUE(filed[1].msg.starts_with("Message:Connection refused Stack:")) << filed[1].msg;
    EXPECT_EQ(filed[2].msgType, MsgType::ConnectBgpFail);
    EXPECT_TRUE(filed[2].msg.starts_with("Host:127.0.0.1 port:" + std::to_string(port) + " msg:"))
        << filed[2].msg;
}

TEST_F(SocketLayerTest, TheEnterRecordOfIsbgpIsKeptOncePerProcess) {
    // Both rounds connect with the switch on and both set _isbgp, but only the first files the
    // record. The ResetState in the fixture's SetUp lets each test start anew.
    for (int i = 0; i < 2; ++i) {
        layer.connectback = false;
        layer.Connect("127.0.0.1", peer.port(), true);
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(awaitConnect(layer));
        EXPECT_TRUE(layer.connectbackResult.load());
        EXPECT_TRUE(layer._isbgp);
    }
    const std::vector<RecordMsgVo> expected{{"1", MsgType::EnterBgp}};
    EXPECT_EQ(records(), expected);
}

TEST_F(SocketLayerTest, WithIsSendApmOffNoRecordLeavesButFlagsStillChange) {
    SocketLayer::IsSendApm = false;
    layer.Connect("nothing.test", 9, true);
    // Covers both ways to fail, first the lookup that fails within Connect and then the refusal
    // that is waited for. The switch silences the records of both and must leave the flags
    // working.
    EXPECT_TRUE(layer.connectback.load());
    EXPECT_FALSE(layer.connectbackResult.load());

    layer.connectback = false;
    layer.Connect("127.0.0.1", refusing.port(), true);
    ASSERT_TRUE(awaitConnect(layer));
    EXPECT_FALSE(layer.connectbackResult.load());
    EXPECT_TRUE(records().empty());
}

TEST_F(SocketLayerTest, EndPointsAreBuiltForTheAddressFamily) {
    // The IPv6 address comes first, and the end point takes the first address along with its
    // family.
    names->add("dual.test", {"::1", "127.0.0.1"});
    struct Case {
        const char* host;
        const char* address;
        AddressFamily family;
        const char* text;
    };
    for (const Case& c : {Case{"127.0.0.1", "127.0.0.1", AddressFamily::InterNetwork, "127.0.0.1:80"},
                          Case{"::1", "::1", AddressFamily::InterNetworkV6, "[::1]:80"},
                          Case{"dual.test", "::1", AddressFamily::InterNetworkV6, "[::1]:80"},
                          Case{"localhost", "127.0.0.1", AddressFamily::InterNetwork, "127.0.0.1:80"}}) {
        // Passed by reference: it starts as Unspecified and must come back as the family of the
        // address chosen.
        AddressFamily family = AddressFamily::Unspecified;
        std::optional<IPEndPoint> endPoint = layer.MakeEndPoint(c.host, 80, family);
        ASSERT_TRUE(endPoint) << c.host;
        EXPECT_EQ(endPoint->address, c.address);
        EXPECT_EQ(family, c.family);
        // IPv6 text is bracketed, because its own colons would otherwise run into the one before
        // the port.
        EXPECT_EQ(endPoint->ToString(), c.text);
    }
    EXPECT_TRUE(records().empty());
}

// The log lines of a connection's life, read from the engine's console.
class SocketLogTest : public SocketLayerTest {
protected:
    void SetUp() override {
        SocketLayerTest::SetUp();
        // The process id keeps test processes running side by side out of each other's folder.
        folder = std::filesystem::temp_directory_path() / ("qelt-net-log-" + std::to_string(::getpid()));
        test.engine->application().setPersistentDataPath(folder.string());
        // Must come after the base SetUp, which turns logging off, and after the path is set, so
        // that log output goes to the temporary folder.
        DiagnosticsSettings::IsShowLog = true;
        test.clearLogs();
    }
    void TearDown() override {
        layer.Close();
        DiagnosticsSettings::IsShowLog = false;
        // The file is closed before its folder is removed. LOG_DIR is static and is cleared so
        // that no later test inherits a path that is gone.
        Log::CloseLogFile();
        Log::LOG_DIR.clear();
        std::filesystem::remove_all(folder);
        SocketLayerTest::TearDown();
    }

    // Returns the lines written since the last call and empties the log, so each call covers one
    // stretch of the test. Cutting after the tab and # turns "12:00:00\t#Socket Close" into
    // "Socket Close".
    std::vector<std::string> taken() {
        std::vector<std::string> lines;
        // Debug lines start with the time of day and a tab.
        for (const auto& [type, message] : test.logLines())
            lines.push_back(message.substr(message.find("\t#") + 2));
        test.clearLogs();
        return lines;
    }

    testing::TestEngine test;
    std::filesystem::path folder;
};

TEST_F(SocketLogTest, ConnectingTwiceClosesOnceAndClosingNothingWritesNothing) {
    // Nothing has been connected yet, so this close has no socket to act on and must stay silent.
    layer.Close();
    EXPECT_TRUE(taken().empty());

    layer.SocketNameType = 3;
    const std::string port = std::to_string(peer.port());
    layer.Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(awaitConnect(layer));
    std::vector<std::string> first = taken();
    std::sort(first.begin(), first.end());  // the completion's line may come before the last of Connect's
    std::vector<std::string> expected{"Connect Socket host:127.0.0.1, port:" + port + ",type:3",
                                      "Socket BeginConnect准备连接,type:3", "Socket BeginConnect开始连接",
                                      "Socket sucessfully connected to：127.0.0.1:" + port + ",type:3"};
    // Sorted like `first`, so the comparison covers which lines were written and how often, but
    // not their order.
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(first, expected);

    layer.connectback = false;
    layer.Connect("127.0.0.1", peer.port());
    ASSERT_TRUE(peer.accept());
    ASSERT_TRUE(awaitConnect(layer));
    std::vector<std::string> second = taken();
    EXPECT_EQ(std::count(second.begin(), second.end(), "Socket Close,type:3"), 1);
    // The old connection's close line has to precede everything the new attempt writes; together
    // with the count above, this shows one close, at the start.
    EXPECT_EQ(second.front(), "Socket Close,type:3");
}

}  // namespace
}  // namespace qelt::test
