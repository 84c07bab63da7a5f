/*
 * Tests ProtoLayer's framing against a raw peer, so that each test decides which bytes arrive and
 * where a frame is cut. connect builds a fresh layer with the tag 7, receiveUntil pumps
 * ReceiveAll, and complete frames end up in `deliveries` while incomplete ones show in recvLen.
 * The cases cover which types are delivered and counted, the handshake reply, closing, listeners
 * that act on the layer during delivery, and the bounds on one call. Two stream errors end the
 * connection: a frame too long for the buffer and a frame that is not completed in time.
 */
#include "tests/src/net/NetFixture.h"

#include <algorithm>
#include <thread>

#include "src/diagnostics/MsgType.h"

namespace qelt::test {
namespace {

// A ProtoLayer connected to a raw peer that sends exactly the bytes a test gives it.
class ProtoLayerTest : public NetFixture {
protected:
    void connect(std::int32_t bufferSize = 1024) {
        // A new layer on each call starts with zeroed counters, so a test can connect repeatedly.
        // The three bytes are the frame SendHeartbeat sends.
        proto = std::make_unique<ProtoLayer>(bufferSize, Bytes{0, 1, 5});
        proto->SetType(7);
        proto->client->Connect("127.0.0.1", peer.port());
        // A failed ASSERT in this helper leaves only the helper; the calling test carries on.
        ASSERT_TRUE(peer.accept());
        ASSERT_TRUE(eventually([&] { return connectEnded(*proto->client); }));
        ASSERT_TRUE(proto->client->connectbackResult.load());
    }

    // Calls ReceiveAll once per pass until `done` holds.
    bool receiveUntil(const std::function<bool()>& done) {
        return eventually([&] {
            proto->ReceiveAll();
            return done();
        });
    }

    // At least `count`, since one ReceiveAll can deliver several frames and step over the exact
    // number.
    bool receiveDeliveries(std::size_t count) {
        return receiveUntil([&] { return deliveries.size() >= count; });
    }

    LoopbackPeer peer;
    std::unique_ptr<ProtoLayer> proto;
};

TEST_F(ProtoLayerTest, OneFrameIsDeliveredWithItsBodyAndTag) {
    connect();
    peer.send({0, 3, 3, 0x41, 0x42});
    ASSERT_TRUE(receiveDeliveries(1));
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{"toc", {3, 0x41, 0x42}, 7}}));
    EXPECT_EQ(proto->RecvPackId(), 1);
    EXPECT_EQ(proto->recvLen(), 0);
}

TEST_F(ProtoLayerTest, AFrameSplitOverTwoReadsIsDeliveredOnceComplete) {
    connect();
    peer.send({0, 5});
    // Waiting for the two length bytes to be read forces the split: the rest is sent only once the
    // layer holds a header without its body.
    ASSERT_TRUE(receiveUntil([&] { return proto->recvLen() == 2; }));
    EXPECT_TRUE(deliveries.empty());

    peer.send({3, 1, 2, 3, 4});
    ASSERT_TRUE(receiveDeliveries(1));
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{"toc", {3, 1, 2, 3, 4}, 7}}));
    EXPECT_EQ(proto->RecvPackId(), 1);
}

TEST_F(ProtoLayerTest, FramesOfOneReadAreDeliveredInOrderByOneCall) {
    connect();
    peer.send(framed({3, 1}) + framed({3, 2}) + framed({3, 3}));
    // The wait ends after the call that makes the first delivery, so finding all three frames
    // shows that this one call went through everything it had buffered.
    ASSERT_TRUE(receiveDeliveries(1));
    const std::vector<Delivery> expected{{"toc", {3, 1}, 7}, {"toc", {3, 2}, 7}, {"toc", {3, 3}, 7}};
    EXPECT_EQ(deliveries, expected);
    EXPECT_EQ(proto->RecvPackId(), 3);
}

TEST_F(ProtoLayerTest, PingIsConsumedAndPongDeliveredNeitherCounted) {
    connect();
    peer.send(framed({5, 1}) + framed({6, 2}) + framed({3, 3}));
    ASSERT_TRUE(receiveDeliveries(2));
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{"toc", {6, 2}, 7}, {"toc", {3, 3}, 7}}));
    // Of the three frames only the one of type 3 counts. Type 5 is swallowed and type 6 is
    // delivered, yet neither moves the counter.
    EXPECT_EQ(proto->RecvPackId(), 1);
    EXPECT_EQ(proto->recvLen(), 0);
}

TEST_F(ProtoLayerTest, ATypeIsDeliveredOnlyOnceItIsListenedTo) {
    connect();
    peer.send(framed({4, 1}));
    // The counter is the one visible sign that the frame was taken, because a type nobody listens
    // to is counted but not delivered.
    ASSERT_TRUE(receiveUntil([&] { return proto->RecvPackId() == 1; }));
    EXPECT_TRUE(deliveries.empty());

    CProto::ListenTypes.push_back(4);
    peer.send(framed({4, 2}));
    ASSERT_TRUE(receiveDeliveries(1));
    // The earlier {4, 1} is not delivered late: a frame is dropped for good if its type is not
    // listened to when it is processed.
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{"all", {4, 2}, 7}}));
    EXPECT_EQ(proto->RecvPackId(), 2);
}

TEST_F(ProtoLayerTest, AnEmptyFrameIsConsumedWithoutDeliveryOrCount) {
    connect();
    // A zero length leaves no type byte to look at. Its two bytes still have to be skipped, or the
    // frame behind them would be misread.
    peer.send(Bytes{0, 0} + framed({3, 1}));
    ASSERT_TRUE(receiveDeliveries(1));
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{"toc", {3, 1}, 7}}));
    EXPECT_EQ(proto->RecvPackId(), 1);
}

TEST_F(ProtoLayerTest, SendBytesCountsMessagesAndSendsThemUnchanged) {
    connect();
    // No message at all returns 0 and leaves the counter alone, unlike the empty message below,
    // which counts although it adds no bytes.
    EXPECT_EQ(proto->SendBytes(std::nullopt), 0);
    EXPECT_EQ(proto->SendPackID, 0);

    Bytes message = framed({3, 0x41});
    EXPECT_EQ(proto->SendBytes(message), 1);
    proto->SendHeartbeat();
    EXPECT_EQ(proto->SendBytes(Bytes{}), 2);
    EXPECT_EQ(proto->SendPackID, 2);
    // 4 bytes of message and 3 of heartbeat, with nothing added by the layer: the caller has to
    // supply the length field itself.
    EXPECT_EQ(peer.receive(message.size() + 3), message + Bytes({0, 1, 5}));
}

TEST_F(ProtoLayerTest, ConnectReplyComesWithItsLengthFieldAndLeavesTheNextFrameBuffered) {
    struct Case {
        bool reconnect;
        std::int32_t recvPackIdAfter;
    };
    for (Case c : {Case{false, 0}, Case{true, 9}}) {
        deliveries.clear();
        connect();
        // A value to tell the two calls apart: DoConnect starts the count again at 0, DoReconnect
        // leaves the 9.
        proto->setRecvPackId(9);
        Bytes connectPacket = framed({2, 0x55});
        c.reconnect ? proto->DoReconnect(connectPacket) : proto->DoConnect(connectPacket);
        EXPECT_EQ(peer.receive(connectPacket.size()), connectPacket);

        peer.send(framed({2, 0, 1}) + framed({3, 8}));
        std::optional<Bytes> reply;
        ASSERT_TRUE(eventually([&] {
            return (c.reconnect ? proto->DoCheckReconnectBack(reply) : proto->DoCheckConnectBack(reply)) == 2;
        }));
        // Unlike a body passed to a listener, the reply keeps its two length bytes.
        EXPECT_EQ(reply, (Bytes{0, 3, 2, 0, 1}));
        EXPECT_EQ(proto->RecvPackId(), c.recvPackIdAfter);
        // Only the reply is taken out. The 4 bytes of the next frame move to the front of the
        // buffer, where ReceiveAll finds them below.
        EXPECT_EQ(proto->recvLen(), 4);
        std::span<std::uint8_t> pending = proto->recvBuf().first(4);
        EXPECT_EQ(Bytes(pending.begin(), pending.end()), framed({3, 8}));
        EXPECT_TRUE(deliveries.empty());

        proto->ReceiveAll();
        EXPECT_EQ(deliveries, (std::vector<Delivery>{{"toc", {3, 8}, 7}}));
        proto->Close(true);
    }
}

TEST_F(ProtoLayerTest, CheckingForAReplyBeforeItArrivesKeepsTheBytes) {
    connect();
    peer.send({0, 3, 2});
    // Starts out filled to show that an unfinished check clears it. The peer announces 3 body
    // bytes but has sent one, so 3 of 5 bytes are there.
    std::optional<Bytes> reply = Bytes{1};
    ASSERT_TRUE(eventually([&] {
        EXPECT_EQ(proto->DoCheckConnectBack(reply), 0);
        return proto->recvLen() == 3;
    }));
    EXPECT_FALSE(reply.has_value());
}

TEST_F(ProtoLayerTest, CloseEmptiesTheBufferAndResetsCountersOnlyWhenAsked) {
    for (bool resetConnect : {false, true}) {
        connect();
        proto->SendBytes(Bytes{0, 1, 3});
        peer.send(framed({3, 1}) + Bytes{0, 9});
        // Two bytes left means the whole frame has been delivered and the start of the next one is
        // waiting, which gives Close something to throw away.
        ASSERT_TRUE(receiveUntil([&] { return proto->recvLen() == 2; }));

        proto->Close(resetConnect);
        EXPECT_EQ(proto->client->client(), nullptr);
        EXPECT_EQ(proto->recvLen(), 0);
        // One message went out and one came in, so both counters stand at 1 before the close, and
        // Close(false) must keep them.
        EXPECT_EQ(proto->SendPackID, resetConnect ? 0 : 1) << resetConnect;
        EXPECT_EQ(proto->RecvPackId(), resetConnect ? 0 : 1) << resetConnect;
    }
}

TEST_F(ProtoLayerTest, AListenerThatClosesTheLayerStopsTheDelivery) {
    connect();
    ProtoLayer::Listener.ListenerToc = [&](std::span<const std::uint8_t> body, int socketType) {
        deliveries.push_back({"toc", Bytes(body.begin(), body.end()), socketType});
        // The delivery loop has to notice that its buffer was emptied during the callback; going
        // on with the old position would deliver {3, 2} from a closed connection.
        proto->Close(false);
    };
    peer.send(framed({3, 1}) + framed({3, 2}));
    ASSERT_TRUE(receiveDeliveries(1));
    EXPECT_EQ(deliveries, (std::vector<Delivery>{{"toc", {3, 1}, 7}}));
    EXPECT_EQ(proto->recvLen(), 0);
}

TEST_F(ProtoLayerTest, AListenerThatChangesTheCountersOrReadsOnIsFollowed) {
    connect();
    ProtoLayer::Listener.ListenerToc = [&](std::span<const std::uint8_t> body, int socketType) {
        deliveries.push_back({"toc", Bytes(body.begin(), body.end()), socketType});
        if (body[1] == 1) {
            // The count goes up after the listener returns, so the first frame makes this 101 and
            // the other three bring it to 104. Counting before the call would end at 103.
            proto->setRecvPackId(100);
            // Reading inside the listener appends behind the frames still pending.
            peer.send(framed({3, 4}));
            ASSERT_TRUE(eventually([&] { return proto->RecvBytes() > 0; }));
        }
    };
    peer.send(framed({3, 1}) + framed({3, 2}) + framed({3, 3}));
    ASSERT_TRUE(receiveDeliveries(4));
    const std::vector<Delivery> expected{
        {"toc", {3, 1}, 7}, {"toc", {3, 2}, 7}, {"toc", {3, 3}, 7}, {"toc", {3, 4}, 7}};
    EXPECT_EQ(deliveries, expected);
    EXPECT_EQ(proto->RecvPackId(), 104);
    EXPECT_EQ(proto->recvLen(), 0);
}

TEST_F(ProtoLayerTest, AFrameAsLongAsTheWholeBufferIsAssembled) {
    connect(4);  // reads of 4 bytes, a buffer of 256
    // 254 body bytes and the 2 length bytes fill the 256-byte buffer exactly. At 4 bytes a read
    // that takes at least 64 reads, so the frame is put together piece by piece.
    Bytes body(254, 0x33);
    body[0] = 3;
    peer.send(framed(body));
    ASSERT_TRUE(receiveDeliveries(1));
    EXPECT_EQ(deliveries[0].body, body);
}

TEST_F(ProtoLayerTest, AFrameLongerThanTheBufferBreaksTheConnection) {
    connect(4);
    peer.send(Bytes{1, 0, 3} + Bytes(40, 0));  // announces 256 body bytes: 258 in all
    // Only 43 bytes were sent, far from filling the buffer, so the frame must be refused on the
    // length it announces.
    ASSERT_TRUE(receiveUntil([&] { return proto->client->IsSockeException.load(); }));
    EXPECT_EQ(proto->recvLen(), 0);

    // What follows on that stream is never taken for frames.
    peer.send(framed({3, 1}) + framed({3, 2}));
    // There is no event to wait for when nothing should happen, so a fixed number of calls stands
    // in for the wait.
    for (int i = 0; i < 20; ++i) proto->ReceiveAll();
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(proto->recvLen(), 0);

    std::vector<RecordMsgVo> filed = records();
    // Still a single record after the further calls: the broken stream is reported once.
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].msgType, MsgType::SocketReceiveException);
    EXPECT_TRUE(filed[0].msg.starts_with("Receive3==Message:")) << filed[0].msg;
}

struct FloodCase {
    const char* name;
    // A bound of 0 is switched off, as the "frames" and "bytes" cases below each do with one of
    // the two.
    std::int32_t maxFrames;
    std::int32_t maxBytes;
    std::size_t mostPerCall;  // deliveries one call may make at most
};

// The fixture already derives from ::testing::Test, so only the parameter interface is added;
// TestWithParam would bring in a second Test base.
class ProtoFloodTest : public ProtoLayerTest, public ::testing::WithParamInterface<FloodCase> {};

// A server that keeps sending small frames: every call stays within its bounds, and across the calls
// every frame arrives once and in order.
TEST_P(ProtoFloodTest, EachCallIsBoundedAndNothingIsLostOrReordered) {
    const FloodCase& c = GetParam();
    connect(256);
    proto->MaxFramesPerReceive = c.maxFrames;
    proto->MaxBytesPerReceive = c.maxBytes;
    constexpr int kFrames = 20000;
    // Sends from its own thread, because 100000 bytes may not fit the socket buffers and the send
    // could then block until this thread reads. The number i is in the body as two bytes, so order
    // and loss can be checked.
    std::thread server([&] {
        Bytes all;
        for (int i = 0; i < kFrames; ++i) {
            const Bytes frame =
                framed({3, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i & 0xff)});
            all.insert(all.end(), frame.begin(), frame.end());
        }
        peer.send(all);
    });
    std::size_t mostInOneCall = 0;
    const bool all = eventually([&] {
        const std::size_t before = deliveries.size();
        proto->ReceiveAll();
        mostInOneCall = std::max(mostInOneCall, deliveries.size() - before);
        return deliveries.size() >= kFrames;
    });
    // Joined before the first ASSERT: leaving the test with a running std::thread object would
    // terminate the process.
    server.join();
    ASSERT_TRUE(all) << deliveries.size();
    EXPECT_LE(mostInOneCall, c.mostPerCall);
    ASSERT_EQ(deliveries.size(), static_cast<std::size_t>(kFrames));
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(deliveries[static_cast<std::size_t>(i)].body,
                  (Bytes{3, static_cast<std::uint8_t>(i >> 8), static_cast<std::uint8_t>(i & 0xff)}))
            << "frame " << i;
    }
    EXPECT_EQ(proto->RecvPackId(), kFrames);
    // Reaching a bound merely ends the call and does not count as a socket error.
    EXPECT_FALSE(proto->client->IsSockeException.load());
}

INSTANTIATE_TEST_SUITE_P(Bounds, ProtoFloodTest,
                         ::testing::Values(
                             // 5-byte frames: 100 frames per call at most.
                             FloodCase{"frames", 100, 0, 100},
                             // 1000 bytes, overshot by one read of 256 at most: 251 frames.
                             FloodCase{"bytes", 0, 1000, 251}, FloodCase{"defaults", 500, 256 * 1024, 500}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProtoLayerTest, AFrameWhoseBodyNeverCompletesIsFlaggedAfterTheTimeout) {
    connect();
    proto->FrameTimeout = 200;
    peer.send(framed({3, 1}) + Bytes{0, 10, 3, 1, 2});  // one whole frame, then 3 of 10 body bytes
    ASSERT_TRUE(receiveDeliveries(1));
    // An incomplete frame alone is no error; it becomes one when its time is up.
    EXPECT_FALSE(proto->client->IsSockeException.load());

    // More bytes of the frame keep it waiting, but do not start its time anew.
    peer.send({3, 4});
    ASSERT_TRUE(receiveUntil([&] { return proto->client->IsSockeException.load(); }));
    EXPECT_EQ(proto->recvLen(), 0);
    EXPECT_EQ(deliveries.size(), 1u);
    std::vector<RecordMsgVo> filed = records();
    ASSERT_EQ(filed.size(), 1u);
    EXPECT_EQ(filed[0].msgType, MsgType::SocketReceiveException);
    EXPECT_TRUE(filed[0].msg.starts_with("Receive4==Message:")) << filed[0].msg;

    // A frame that completes within the time-out is delivered as ever.
    proto->Close(true);
    proto->client->IsSockeException = false;
    proto->client->connectback = false;
    connect();
    proto->FrameTimeout = 200;
    peer.send({0, 3, 3});
    ASSERT_TRUE(receiveUntil([&] { return proto->recvLen() == 3; }));
    peer.send({7, 8});
    // `deliveries` still holds the frame from before the time-out, so the new one is the second.
    ASSERT_TRUE(receiveDeliveries(2));
    EXPECT_EQ(deliveries[1].body, (Bytes{3, 7, 8}));
    EXPECT_FALSE(proto->client->IsSockeException.load());
}

TEST_F(ProtoLayerTest, RejectsABufferSizeBelowOne) {
    EXPECT_THROW(ProtoLayer(0, {}), std::invalid_argument);
}

}  // namespace
}  // namespace qelt::test
