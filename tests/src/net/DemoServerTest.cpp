/*
 * Runs a ProtoLayer over loopback against a DemoGameServer living in the same process. Each test
 * starts with handshake, which connects, sends the first packet and polls until the whole reply is
 * there. After that receiveUntil keeps calling ReceiveAll, the listeners installed by NetFixture
 * fill `deliveries`, and deliveredTo picks out the messages of one listener and type. The
 * reconnect test relies on Close(false), which drops the connection but keeps the message
 * counters.
 */
#include "tests/src/net/NetFixture.h"

#include "tools/demo-server/DemoGameServer.h"

namespace qelt::test {
namespace {

// Reads four bytes with no bounds check, so `bytes` must hold at least at + 4 of them. Each byte
// is widened before the shift; 0, 0, 1, 2 gives 258.
std::uint32_t bigEndian32(const Bytes& bytes, std::size_t at) {
    return (std::uint32_t{bytes[at]} << 24) | (std::uint32_t{bytes[at + 1]} << 16) |
           (std::uint32_t{bytes[at + 2]} << 8) | std::uint32_t{bytes[at + 3]};
}

// The type byte, then the session with its high byte first, the order bigEndian32 reads: session
// 258 becomes 0, 0, 1, 2.
Bytes sessionBody(std::uint8_t type, std::uint32_t session) {
    return {type, static_cast<std::uint8_t>(session >> 24), static_cast<std::uint8_t>(session >> 16),
            static_cast<std::uint8_t>(session >> 8), static_cast<std::uint8_t>(session)};
}

// The calling order a game script follows, against the demo server running in this process.
class DemoServerTest : public NetFixture {
protected:
    void SetUp() override {
        NetFixture::SetUp();
        // The options ask for port 0, so the port to connect to is known only from what start
        // returns.
        port = server.start();
    }

    void TearDown() override {
        proto.Close(true);
        server.stop();
        NetFixture::TearDown();
    }

    // Connects, sends the connect (or reconnect) packet and waits for the reply frame.
    Bytes handshake(const Bytes& packet, bool reconnect = false) {
        // Cleared so that the wait below cannot be satisfied by an earlier attempt; the reconnect
        // test calls this three times on one layer.
        proto.client->connectback = false;
        proto.client->Connect("127.0.0.1", port);
        EXPECT_TRUE(eventually([&] { return proto.client->connectback.load(); }));
        EXPECT_TRUE(proto.client->connectbackResult.load());
        reconnect ? proto.DoReconnect(framed(packet)) : proto.DoConnect(framed(packet));
        std::optional<Bytes> reply;
        // A result of 2 means the reply is complete. These are EXPECTs because an ASSERT cannot be
        // used in a function returning a value; after a time-out the caller gets an empty reply,
        // which its size check then reports.
        EXPECT_TRUE(eventually([&] {
            return (reconnect ? proto.DoCheckReconnectBack(reply) : proto.DoCheckConnectBack(reply)) == 2;
        }));
        return reply.value_or(Bytes{});
    }

    bool receiveUntil(const std::function<bool()>& done) {
        return eventually([&] {
            proto.ReceiveAll();
            return done();
        });
    }

    std::vector<Delivery> deliveredTo(const std::string& listener, std::uint8_t type) const {
        std::vector<Delivery> out;
        for (const Delivery& d : deliveries)
            if (d.listener == listener && !d.body.empty() && d.body[0] == type) out.push_back(d);
        return out;
    }

    DemoGameServer server{DemoServerOptions{"127.0.0.1", 0, std::chrono::milliseconds(20)}};
    std::uint16_t port = 0;
    ProtoLayer proto{1024, framed({DemoProtocol::Ping})};
};

TEST_F(DemoServerTest, AConnectPacketIsAnsweredWithASession) {
    Bytes reply = handshake({DemoProtocol::Connect});
    // Two length bytes holding 6, then the type, the status and a four-byte session number.
    ASSERT_EQ(reply.size(), 8u);
    EXPECT_EQ(reply[0], 0);
    EXPECT_EQ(reply[1], 6);
    EXPECT_EQ(reply[2], DemoProtocol::Connect);
    EXPECT_EQ(reply[3], DemoProtocol::StatusOk);
    EXPECT_GT(bigEndian32(reply, 4), 0u);
}

TEST_F(DemoServerTest, PingsAreAnsweredWithPongsAndMessagesWithEchoes) {
    handshake({DemoProtocol::Connect});
    proto.SendHeartbeat();
    proto.SendBytes(framed(text(DemoProtocol::Buff, "hello")));
    ASSERT_TRUE(receiveUntil([&] { return !deliveredTo("toc", DemoProtocol::Pong).empty(); }));
    ASSERT_TRUE(receiveUntil([&] {
        for (const Delivery& d : deliveredTo("toc", DemoProtocol::Buff))
            if (d.body == text(DemoProtocol::Buff, "echo:hello")) return true;
        return false;
    }));
    // The text message counts and the heartbeat does not.
    EXPECT_EQ(proto.SendPackID, 1);
}

TEST_F(DemoServerTest, PushedJsonReachesTheScriptOnlyOnceListenedTo) {
    handshake({DemoProtocol::Connect});
    // A second type 3 message means the first push has been read completely, its type 4 message
    // included, so the empty list below is due to the filter and not to timing.
    ASSERT_TRUE(receiveUntil([&] { return deliveredTo("toc", DemoProtocol::Buff).size() >= 2; }));
    EXPECT_TRUE(deliveredTo("all", DemoProtocol::Json).empty());
    // Each push is one message of type 3 and one of type 4; both count.
    EXPECT_GE(proto.RecvPackId(), 3);

    // The list is consulted for each arriving frame, so the change takes effect on the open
    // connection.
    CProto::ListenTypes.push_back(DemoProtocol::Json);
    ASSERT_TRUE(receiveUntil([&] { return !deliveredTo("all", DemoProtocol::Json).empty(); }));
    Bytes json = deliveredTo("all", DemoProtocol::Json).front().body;
    EXPECT_TRUE(std::string(json.begin() + 1, json.end()).starts_with("{\"tick\":"));
}

TEST_F(DemoServerTest, ABurstArrivesWholeAndInOrder) {
    handshake({DemoProtocol::Connect});
    proto.SendBytes(framed(text(DemoProtocol::Buff, "burst 300")));
    // The server's regular pushes are of type 3 too and mix with the burst, hence the filter on
    // the text.
    auto bursts = [&] {
        std::vector<std::string> out;
        for (const Delivery& d : deliveredTo("toc", DemoProtocol::Buff)) {
            std::string body(d.body.begin() + 1, d.body.end());
            if (body.starts_with("burst ")) out.push_back(body);
        }
        return out;
    };
    ASSERT_TRUE(receiveUntil([&] { return bursts().size() == 300; }));
    std::vector<std::string> got = bursts();
    EXPECT_EQ(got.front(), "burst 1/300");
    EXPECT_EQ(got[149], "burst 150/300");
    EXPECT_EQ(got.back(), "burst 300/300");
}

TEST_F(DemoServerTest, AReconnectResumesTheSessionAndKeepsTheCounters) {
    Bytes reply = handshake({DemoProtocol::Connect});
    const std::uint32_t session = bigEndian32(reply, 4);
    proto.SendBytes(framed(text(DemoProtocol::Buff, "one")));
    proto.SendBytes(framed(text(DemoProtocol::Buff, "two")));
    ASSERT_TRUE(receiveUntil([&] { return deliveredTo("toc", DemoProtocol::Buff).size() >= 2; }));
    const std::int32_t received = proto.RecvPackId();

    // With false the two counters survive the close, which a resumed session needs; true would set
    // them back to zero.
    proto.Close(false);
    Bytes resumed = handshake(sessionBody(DemoProtocol::Reconnect, session), true);
    ASSERT_EQ(resumed.size(), 8u);
    EXPECT_EQ(resumed[2], DemoProtocol::Reconnect);
    EXPECT_EQ(resumed[3], DemoProtocol::StatusOk);
    // In a reconnect reply the last four bytes carry a message count instead of a session: 2, for
    // "one" and "two".
    EXPECT_EQ(bigEndian32(resumed, 4), 2u);
    EXPECT_EQ(proto.SendPackID, 2);
    // Still the old value, because the handshake reply is not counted as a received message.
    EXPECT_EQ(proto.RecvPackId(), received);

    proto.Close(false);
    Bytes unknown = handshake(sessionBody(DemoProtocol::Reconnect, session + 100), true);
    ASSERT_EQ(unknown.size(), 8u);
    EXPECT_EQ(unknown[3], DemoProtocol::StatusUnknownSession);
}

TEST_F(DemoServerTest, TheServerClosingIsSeenAsASocketException) {
    handshake({DemoProtocol::Connect});
    proto.SendBytes(framed(text(DemoProtocol::Buff, "close")));
    ASSERT_TRUE(receiveUntil([&] { return proto.client->IsSockeException.load(); }));
    EXPECT_FALSE(proto.client->Connected());
    // An orderly close by the server raises the flag but files no record.
    EXPECT_TRUE(records().empty());
}

}  // namespace
}  // namespace qelt::test
