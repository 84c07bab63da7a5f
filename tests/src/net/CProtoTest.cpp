/*
 * Feeds byte buffers to the packet parser and checks which frames it recognises, what it removes
 * from the buffer and who receives the body. A frame is a big-endian length field followed by that
 * many bytes, and the first byte of the body is its type. The parser's settings are static members
 * that a test changes before parsing, while the fixture records deliveries for comparison.
 */
#include "tests/src/net/NetFixture.h"

namespace qelt::test {
namespace {

class CProtoTest : public NetFixture {};

struct UnwrapCase {
    const char* name;
    Bytes buffer;
    std::int32_t recvLen;
    std::int32_t expected;
};

// The result is the body length of the first frame, or -1 while it is incomplete. Both recvLen and
// the real buffer size limit what may be read. A zero length is reported only once a further byte
// has arrived.
TEST_F(CProtoTest, UnWrapperBytesFindsOnlyCompleteFrames) {
    // 256 is the smallest length that needs the high byte: the field reads 1, 0.
    Bytes long256 = framed(Bytes(256, 7));
    const std::vector<UnwrapCase> cases = {
        {"empty", {}, 0, -1},
        {"complete", {0, 3, 3, 0x41, 0x42}, 5, 3},
        {"body missing a byte", {0, 3, 3, 0x41}, 4, -1},
        {"length field only", {0, 3}, 2, -1},
        {"empty body alone is not yet a frame", {0, 0}, 2, -1},
        {"empty body followed by a byte", {0, 0, 7}, 3, 0},
        {"buffer shorter than recvLen", {0, 1, 3}, 5, -1},
        {"recvLen short of the bytes", {0, 3, 3, 0x41, 0x42}, 4, -1},
        {"high length byte", long256, static_cast<std::int32_t>(long256.size()), 256},
    };
    for (const UnwrapCase& c : cases)
        EXPECT_EQ(CProto::UnWrapperBytes(c.buffer, c.recvLen), c.expected) << c.name;
}

// The frames take 5 and 4 bytes. Taking the first moves the second to the front and lowers recvLen
// from 9 to 4; only those bytes are compared. The 9 passed in comes back unchanged in each
// delivery.
TEST_F(CProtoTest, BytesToProtoTakesTheFirstFrameAndCompactsTheBuffer) {
    Bytes buffer = framed({3, 0x41, 0x42}) + framed({6, 1});
    std::int32_t recvLen = static_cast<std::int32_t>(buffer.size());

    EXPECT_EQ(CProto::BytesToProto(buffer, 9, recvLen), 3);
    EXPECT_EQ(recvLen, 4);
    EXPECT_EQ(Bytes(buffer.begin(), buffer.begin() + 4), (Bytes{0, 2, 6, 1}));
    EXPECT_EQ(CProto::BytesToProto(buffer, 9, recvLen), 6);
    EXPECT_EQ(recvLen, 0);
    EXPECT_EQ(CProto::BytesToProto(buffer, 9, recvLen), CProto::PType_None);

    EXPECT_EQ(deliveries, (std::vector<Delivery>{{"toc", {3, 0x41, 0x42}, 9}, {"toc", {6, 1}, 9}}));
}

struct RouteCase {
    std::uint8_t type;
    std::vector<std::int32_t> listenTypes;
    const char* listener;  // nullptr: delivered to nobody
};

// Types 3 and 6 go to "toc" even when 3 is also listed in ListenTypes; the other types reach "all"
// only if listed. A frame nobody wants is still consumed, so it cannot block the ones behind it.
TEST_F(CProtoTest, TypesAreRoutedToTheirListener) {
    const std::vector<RouteCase> cases = {
        {3, {}, "toc"},  {6, {}, "toc"},  {5, {}, nullptr}, {4, {}, nullptr},
        {4, {4}, "all"}, {5, {5}, "all"}, {3, {3}, "toc"},  {200, {7, 200}, "all"},
    };
    for (const RouteCase& c : cases) {
        deliveries.clear();
        CProto::ListenTypes = c.listenTypes;
        Bytes buffer = framed({c.type, 1, 2});
        std::int32_t recvLen = static_cast<std::int32_t>(buffer.size());
        EXPECT_EQ(CProto::BytesToProto(buffer, 0, recvLen), c.type);
        EXPECT_EQ(recvLen, 0) << "type " << int(c.type);
        if (c.listener == nullptr)
            EXPECT_TRUE(deliveries.empty()) << "type " << int(c.type);
        else
            EXPECT_EQ(deliveries, (std::vector<Delivery>{{c.listener, {c.type, 1, 2}, 0}}))
                << "type " << int(c.type);
    }
}

TEST_F(CProtoTest, AnEmptyBodyIsConsumedAndNotDelivered) {
    Bytes buffer = Bytes{0, 0} + framed({3, 9});
    std::int32_t recvLen = static_cast<std::int32_t>(buffer.size());
    EXPECT_EQ(CProto::BytesToProto(buffer, 0, recvLen), CProto::PType_Empty);
    // The two length bytes are gone, leaving the 4 bytes of the next frame.
    EXPECT_EQ(recvLen, 4);
    EXPECT_TRUE(deliveries.empty());
    EXPECT_EQ(CProto::BytesToProto(buffer, 0, recvLen), 3);
}

TEST_F(CProtoTest, TheLengthFieldWidthIsReadAtEveryUse) {
    CProto::PackHeadSize = 4;
    Bytes buffer{0, 0, 0, 2, 3, 0x41};
    // Four bytes 0, 0, 0, 2 give a length of 2; a width of two would have read 0 here.
    EXPECT_EQ(CProto::UnWrapperBytes(buffer, 6), 2);

    // A width the parser cannot read never yields a frame (and never loops on zero-length ones).
    for (std::int32_t width : {0, -1, 9}) {
        CProto::PackHeadSize = width;
        std::int32_t recvLen = 6;
        EXPECT_EQ(CProto::BytesToProto(buffer, 0, recvLen), CProto::PType_None) << width;
        // Nothing was consumed, so the bytes stay in place.
        EXPECT_EQ(recvLen, 6);
    }
}

}  // namespace
}  // namespace qelt::test
