/*
 * Reassembles length-prefixed frames from the socket's byte stream and hands their bodies to
 * CProto::deliver. Bytes enter through RecvBytes, behind the pending ones, and leave as frames
 * through the loop of ReceiveAll, through TryRecv, or through the handshake checks, which return
 * the frame to the caller instead. The pending bytes are the recvLen_ bytes from head_ on, and
 * changes_ lets the frame loop notice that a listener has altered this state. A refused or stalled
 * frame sets broken_, which stops reads until DoConnect or Close clears it.
 */
#include "src/net/ProtoLayer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include <fmt/format.h>

#include "engine/core/reflect/Registry.h"
#include "src/diagnostics/MsgType.h"
#include "src/net/CProto.h"

namespace qelt {

namespace {

// With a bufferSize of 1024 the buffer holds 64 * 1024 = 65536 bytes, which is also the longest
// frame that can be accepted.
constexpr std::size_t ReadsPerBuffer = 64;

std::int32_t checkedBufferSize(std::int32_t bufferSize) {
    if (bufferSize < 1) throw std::invalid_argument("ProtoLayer: bufferSize must be at least 1");
    return bufferSize;
}

}  // namespace

ProtoLayer::ProtoLayer(std::int32_t bufferSize, Bytes heartPack)
    : _bufferSize(checkedBufferSize(bufferSize)),
      client(std::make_shared<SocketLayer>()),
      _heartPack(std::move(heartPack)),
      recvBuf_(ReadsPerBuffer * static_cast<std::size_t>(bufferSize)) {
    client->SocketNameType = SocketNameType;
}

std::size_t ProtoLayer::pendingLength() const {
    // recvLen is a script-writable field: never let it reach past the buffer.
    if (recvLen_ <= 0) return 0;
    // head_ stays within the buffer, so the subtraction cannot wrap. With 65536 bytes, head_ at
    // 65000 and recvLen_ set to 1000, the result is 536.
    return std::min(static_cast<std::size_t>(recvLen_), recvBuf_.size() - head_);
}

// The bytes themselves stay; with both positions at 0 the next read overwrites them. Raising
// changes_ makes a frame loop that is running around a listener drop its cached positions.
void ProtoLayer::emptyBuffer() {
    recvLen_ = 0;
    head_ = 0;
    stalledSince_.reset();
    ++changes_;
}

void ProtoLayer::compact() {
    if (head_ == 0) return;
    const std::size_t pending = pendingLength();
    std::memmove(recvBuf_.data(), recvBuf_.data() + head_, pending);
    head_ = 0;
    ++changes_;
}

void ProtoLayer::setRecvLen(std::int32_t value) noexcept {
    recvLen_ = value;
    ++changes_;
}

void ProtoLayer::setRecvPackId(std::int32_t value) noexcept {
    RecvPackId_ = value;
    ++changes_;
}

std::span<std::uint8_t> ProtoLayer::recvBuf() {
    compact();
    return recvBuf_;
}

void ProtoLayer::SetType(std::uint8_t socketNameType) {
    SocketNameType = socketNameType;
    client->SocketNameType = socketNameType;
}

void ProtoLayer::DoConnect(std::span<const std::uint8_t> connectBytes) {
    emptyBuffer();
    broken_ = false;
    client->SendBytes(connectBytes);
}

void ProtoLayer::DoReconnect(std::span<const std::uint8_t> connectBytes) {
    DoConnect(connectBytes);
}

// A negative total, which takeFrame treats as no frame yet, passes, as does one equal to the
// buffer size: with 65536 bytes, 65536 is accepted and 65537 refused.
bool ProtoLayer::refuseOversizedFrame() {
    const std::size_t pending = pendingLength();
    const std::int64_t total = CProto::announcedFrameLength({recvBuf_.data() + head_, pending});
    if (total <= static_cast<std::int64_t>(recvBuf_.size())) return false;
    broken_ = true;
    emptyBuffer();
    client->IsSockeException.store(true);
    SocketLayer::SendAPM(fmt::format("Receive3==Message:{0} Stack:{1}",
                                     fmt::format("a frame of {} bytes exceeds the receive buffer of {} bytes",
                                                 total, recvBuf_.size()),
                                     "at ProtoLayer.RecvBytes"),
                         MsgType::SocketReceiveException, false);
    return true;
}

std::int32_t ProtoLayer::RecvBytes() {
    // Taking frames may move head_ to a header that no read has checked, so the length is tested
    // before reading as well as after.
    if (broken_ || refuseOversizedFrame()) return 0;
    const std::size_t readSize = static_cast<std::size_t>(_bufferSize);
    const std::size_t pending = pendingLength();
    // An emptied buffer restarts at the front without copying. Otherwise the bytes move only when
    // a full read does not fit behind them: with reads of 1024 in 65536 bytes, head_ 60000 and
    // 5000 pending reach 66024, so compact runs.
    if (pending == 0 && head_ != 0) {
        head_ = 0;
        ++changes_;
    } else if (head_ + pending + readSize > recvBuf_.size()) {
        compact();
    }
    // Only a buffer filled by reads that nobody parsed leaves less than one read of room.
    const std::size_t room = std::min(readSize, recvBuf_.size() - head_ - pending);
    if (room == 0) return 0;

    const std::int32_t count = client->Receive({recvBuf_.data() + head_ + pending, room});
    if (count > 0) {
        // Built from the clamped length, since the field itself may hold a value a script wrote.
        recvLen_ = static_cast<std::int32_t>(pending + static_cast<std::size_t>(count));
        ++changes_;
        refuseOversizedFrame();
    }
    return count;
}

ProtoLayer::Frame ProtoLayer::takeFrame() {
    const std::size_t pending = pendingLength();
    if (pending == 0) return {CProto::PType_None, false};
    const std::uint8_t* start = recvBuf_.data() + head_;
    const std::int64_t total = CProto::announcedFrameLength({start, pending});
    // A frame still missing bytes stays where it is. With 100 bytes pending, a total of 40 is
    // taken and leaves 60; a total of 120 is not.
    if (total < 0 || static_cast<std::size_t>(total) > pending) return {CProto::PType_None, false};

    const std::size_t frameSize = static_cast<std::size_t>(total);
    const std::span<const std::uint8_t> body(start + CProto::PackHeadSize, start + frameSize);
    // The layer is consistent before the listener runs: it may send, read or close.
    recvLen_ = static_cast<std::int32_t>(pending - frameSize);
    head_ = recvLen_ == 0 ? 0 : head_ + frameSize;
    ++changes_;
    if (body.empty()) return {CProto::PType_Empty, true};
    return {CProto::deliver(body, SocketNameType), true};
}

// Leaves RecvPackId_ alone: frames taken this way are delivered but not counted.
std::int32_t ProtoLayer::TryRecv() {
    Frame frame = takeFrame();
    return frame.taken ? frame.type : CProto::PType_None;
}

std::int32_t ProtoLayer::drainFrames(std::int32_t maxFrames) {
    std::uint8_t* const buffer = recvBuf_.data();
    // Kept in registers and written through before every delivery, so that a listener sees a consistent
    // layer; taken back from the fields only when a listener has changed them.
    std::size_t head = head_;
    std::size_t pending = pendingLength();
    std::int32_t received = RecvPackId_;
    std::uint32_t seen = changes_;
    bool took = false;
    std::int32_t count = 0;
    for (; count < maxFrames; ++count) {
        const std::uint8_t* start = buffer + head;
        const std::int64_t total = CProto::announcedFrameLength({start, pending});
        if (total < 0 || static_cast<std::size_t>(total) > pending) [[unlikely]]
            break;
        const std::size_t frameSize = static_cast<std::size_t>(total);
        const std::size_t bodyStart = static_cast<std::size_t>(CProto::PackHeadSize);
        head += frameSize;
        pending -= frameSize;
        recvLen_ = static_cast<std::int32_t>(pending);
        head_ = head;
        took = true;
        // A frame without a body counts towards maxFrames, but is neither delivered nor added to
        // RecvPackId_.
        if (frameSize == bodyStart) [[unlikely]]
            continue;
        const std::int32_t type = CProto::deliver({start + bodyStart, start + frameSize}, SocketNameType);
        // A listener that sets RecvPackId to 10 is respected: its own frame then makes it 11.
        if (changes_ != seen) [[unlikely]] {
            seen = changes_;
            head = head_;
            pending = pendingLength();
            received = RecvPackId_;
        }
        if (type != CProto::PType_Pong && type != CProto::PType_Ping) [[likely]]
            RecvPackId_ = ++received;
    }
    // A frame loop running inside a listener tells the one around it.
    if (took) {
        ++changes_;
        // A taken frame is progress, so the wait for an incomplete one is timed afresh.
        stalledSince_.reset();
    }
    return count;
}

void ProtoLayer::ReceiveAll() {
    std::int32_t framesLeft = MaxFramesPerReceive > 0 ? MaxFramesPerReceive : INT32_MAX;
    std::int64_t bytesLeft = MaxBytesPerReceive > 0 ? MaxBytesPerReceive : INT64_MAX;
    // Frames carried over from the last call go first, so that nothing is reordered.
    framesLeft -= drainFrames(framesLeft);
    // The byte bound is tested before a read, so the last one may pass it: with 262144 bytes and
    // full reads of 1000, 262 reads leave 144 and a 263rd still runs. Leaving by a bound skips the
    // stall check, since the socket may hold the missing bytes.
    while (framesLeft > 0 && bytesLeft > 0) {
        const std::int32_t count = RecvBytes();
        if (count <= 0) {
            // The socket has nothing more: a frame still incomplete now waits on the peer alone.
            checkStalledFrame();
            return;
        }
        bytesLeft -= count;
        framesLeft -= drainFrames(framesLeft);
    }
}

void ProtoLayer::checkStalledFrame() {
    const std::size_t pending = pendingLength();
    if (broken_ || pending == 0 || FrameTimeout <= 0) {
        stalledSince_.reset();
        return;
    }
    // The first call that finds the frame waiting starts the clock, and a later one compares. With
    // 30000, 29999 ms still pass and 30000 ms break the connection. More bytes of the same frame
    // do not restart it.
    const auto now = std::chrono::steady_clock::now();
    if (!stalledSince_) {
        stalledSince_ = now;
        return;
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(now - *stalledSince_).count();
    if (waited < FrameTimeout) return;
    broken_ = true;
    stalledSince_.reset();
    emptyBuffer();
    client->IsSockeException.store(true);
    SocketLayer::SendAPM(
        fmt::format("Receive4==Message:{0} Stack:{1}",
                    fmt::format("a frame stayed incomplete with {} of its bytes for {} ms", pending, waited),
                    "at ProtoLayer.ReceiveAll"),
        MsgType::SocketReceiveException, false);
}

std::int32_t ProtoLayer::checkBack(std::optional<Bytes>& recConnectPack, bool freshConnection) {
    recConnectPack.reset();
    // The count is ignored, because the reply may already be complete in the buffer from an
    // earlier read.
    RecvBytes();
    const std::size_t pending = pendingLength();
    const std::uint8_t* start = recvBuf_.data() + head_;
    const std::int32_t length = CProto::UnWrapperBytes({start, pending}, static_cast<std::int32_t>(pending));
    // Runs whether or not a reply has arrived, so each poll of a fresh connection holds the
    // counter at 0.
    if (freshConnection) setRecvPackId(0);
    if (length < 0) return 0;
    // UnWrapperBytes gives the length without the head, so the head is added to cover the frame.
    // The copy is needed because later reads reuse these bytes; what follows the reply stays
    // pending for ReceiveAll.
    const std::size_t frameSize =
        static_cast<std::size_t>(length) + static_cast<std::size_t>(CProto::PackHeadSize);
    recConnectPack.emplace(start, start + frameSize);
    recvLen_ = static_cast<std::int32_t>(pending - frameSize);
    head_ = recvLen_ == 0 ? 0 : head_ + frameSize;
    ++changes_;
    return 2;
}

std::int32_t ProtoLayer::DoCheckConnectBack(std::optional<Bytes>& recConnectPack) {
    return checkBack(recConnectPack, true);
}

std::int32_t ProtoLayer::DoCheckReconnectBack(std::optional<Bytes>& recConnectPack) {
    return checkBack(recConnectPack, false);
}

std::int32_t ProtoLayer::SendBytes(std::optional<std::span<const std::uint8_t>> bytes) {
    if (!bytes) return 0;
    // Counted before the hand-over, whether or not the socket is connected: from 4, the call
    // returns 5.
    ++SendPackID;
    client->SendBytesAsync(*bytes);
    return SendPackID;
}

void ProtoLayer::SendHeartbeat() {
    client->SendBytesAsync(_heartPack);
}

void ProtoLayer::Close(bool resetConnect) {
    client->Close();
    emptyBuffer();
    // Lets the next connection read again after an oversized or stalled frame ended this one.
    broken_ = false;
    if (resetConnect) {
        SendPackID = 0;
        setRecvPackId(0);
    }
}

namespace {

// The out value of a handshake check, as scripts receive it: the reply frame or nil.
std::int32_t checkBackFor(ProtoLayer& layer, Value& recConnectPack, bool reconnect) {
    std::optional<Bytes> reply;
    const std::int32_t result =
        reconnect ? layer.DoCheckReconnectBack(reply) : layer.DoCheckConnectBack(reply);
    recConnectPack = reply ? Value(std::string(reply->begin(), reply->end())) : Value();
    return result;
}

}  // namespace

QELT_REFLECT(ProtoLayer) {
    cls.constructor<std::int32_t, Bytes>();
    cls.property("_bufferSize", [](const ProtoLayer& p) { return p._bufferSize; });
    cls.property("client", [](const ProtoLayer& p) { return p.client; });
    // Scripts get a copy of the whole buffer, so writing to it does not reach the layer; the
    // getter also moves the pending bytes to the front.
    cls.property("recvBuf", [](ProtoLayer& p) {
        std::span<std::uint8_t> buffer = p.recvBuf();
        return Bytes(buffer.begin(), buffer.end());
    });
    cls.property("recvLen", &ProtoLayer::recvLen, &ProtoLayer::setRecvLen);
    cls.field("SendPackID", &ProtoLayer::SendPackID);
    cls.property("RecvPackId", &ProtoLayer::RecvPackId, &ProtoLayer::setRecvPackId);
    cls.property("_heartPack", [](const ProtoLayer& p) { return p._heartPack; });
    cls.field("SocketNameType", &ProtoLayer::SocketNameType);
    cls.field("MaxFramesPerReceive", &ProtoLayer::MaxFramesPerReceive);
    cls.field("MaxBytesPerReceive", &ProtoLayer::MaxBytesPerReceive);
    cls.field("FrameTimeout", &ProtoLayer::FrameTimeout);

    cls.method("SetType", &ProtoLayer::SetType);
    cls.method("DoConnect", [](ProtoLayer& p, const Bytes& bytes) { p.DoConnect(bytes); });
    cls.method("DoReconnect", [](ProtoLayer& p, const Bytes& bytes) { p.DoReconnect(bytes); });
    cls.method("DoCheckConnectBack",
               [](ProtoLayer& p, Value& reply) { return checkBackFor(p, reply, false); });
    cls.method("DoCheckReconnectBack",
               [](ProtoLayer& p, Value& reply) { return checkBackFor(p, reply, true); });
    cls.method("ReceiveAll", &ProtoLayer::ReceiveAll);
    cls.method("RecvBytes", &ProtoLayer::RecvBytes);
    cls.method("TryRecv", &ProtoLayer::TryRecv);
    cls.method("SendBytes", [](ProtoLayer& p) { return p.SendBytes(std::nullopt); });
    cls.method("SendBytes", [](ProtoLayer& p, const Bytes& bytes) { return p.SendBytes(bytes); });
    cls.method("SendHeartbeat", &ProtoLayer::SendHeartbeat);
    cls.method("Close", &ProtoLayer::Close);
    cls.staticMethod("Destroy", &ProtoLayer::Destroy);
}

}  // namespace qelt
