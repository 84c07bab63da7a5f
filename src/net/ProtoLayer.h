#pragma once

#include <chrono>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <type_traits>

#include "engine/assets/Bytes.h"
#include "src/net/SocketLayer.h"

namespace qelt {

// A copyable callable taking one frame body and the socket tag. Like std::function, but it passes the body
// in registers: it runs once per received frame.
class FrameCallback {
public:
    FrameCallback() = default;
    FrameCallback(std::nullptr_t) {}
    template <class F>
    requires std::is_invocable_v < F&, std::span<const std::uint8_t>,
    int > &&(!std::is_same_v<std::decay_t<F>, FrameCallback>)FrameCallback(F callable)
        : target_(std::make_shared<F>(std::move(callable))),
    call_([](void* target, std::span<const std::uint8_t> body, int socketType) {
        (*static_cast<F*>(target))(body, socketType);
    }) {}

    explicit operator bool() const noexcept { return call_ != nullptr; }
    void operator()(std::span<const std::uint8_t> body, int socketType) const {
        call_(target_.get(), body, socketType);
    }

private:
    std::shared_ptr<void> target_;
    void (*call_)(void*, std::span<const std::uint8_t>, int) = nullptr;
};

// Where received messages go: the Lua host installs its ListenerToc and ListenerAllToc here.
// `body` is the frame without its length field (the type byte first). It stays valid while the listener
// runs and until the listener calls back into the protocol layer; keep a copy to hold it longer.
struct ProtoListener {
    FrameCallback ListenerToc;
    FrameCallback ListenerAllToc;
};

// Turns the byte stream of one connection into frames and delivers each to the scripts' listeners;
// carries the connect and reconnect handshakes, the heartbeat and the message counters.
// Everything runs on the caller's thread, the deliveries included.
class ProtoLayer {
public:
    static inline ProtoListener Listener;

    // Throws std::invalid_argument when bufferSize is below 1.
    ProtoLayer(std::int32_t bufferSize, Bytes heartPack);
    ProtoLayer(const ProtoLayer&) = delete;
    ProtoLayer& operator=(const ProtoLayer&) = delete;

    const std::int32_t _bufferSize;
    // Lives as long as this layer at least; shared so that scripts may hold it.
    const std::shared_ptr<SocketLayer> client;
    std::int32_t SendPackID = 0;
    const Bytes _heartPack;
    std::uint8_t SocketNameType = 0;
    // Bounds of one ReceiveAll call, so that a server that keeps sending cannot hold up the frame:
    // what is left waits in the buffer or on the socket for the next call. 0 or less lifts a bound.
    std::int32_t MaxFramesPerReceive = 500;
    std::int32_t MaxBytesPerReceive = 256 * 1024;
    // Milliseconds a started frame may wait for the rest of its bytes while the socket has nothing more;
    // past it the connection is flagged broken (IsSockeException and a receive record). 0 or less: no limit.
    std::int32_t FrameTimeout = 30000;

    // The reassembly buffer of 64 reads, with its pending bytes moved to the front.
    std::span<std::uint8_t> recvBuf();
    // Count of received bytes not yet taken as frames; they are the first bytes of recvBuf().
    std::int32_t recvLen() const noexcept { return recvLen_; }
    void setRecvLen(std::int32_t value) noexcept;
    // Frames received through ReceiveAll, ping and pong frames aside.
    std::int32_t RecvPackId() const noexcept { return RecvPackId_; }
    void setRecvPackId(std::int32_t value) noexcept;

    void SetType(std::uint8_t socketNameType);
    // Empties the reassembly buffer, then sends connectBytes with the blocking send.
    void DoConnect(std::span<const std::uint8_t> connectBytes);
    void DoReconnect(std::span<const std::uint8_t> connectBytes);
    // 2 with the whole first frame (length field included) in recConnectPack, or 0 while none is complete.
    std::int32_t DoCheckConnectBack(std::optional<Bytes>& recConnectPack);
    // As DoCheckConnectBack, but keeps RecvPackId (a resumed connection).
    std::int32_t DoCheckReconnectBack(std::optional<Bytes>& recConnectPack);

    // Reads what is waiting on the socket and delivers the complete frames in arrival order, within
    // MaxFramesPerReceive and MaxBytesPerReceive.
    void ReceiveAll();
    // One socket read of at most _bufferSize bytes, straight into the reassembly buffer behind the pending
    // bytes; the count of bytes read.
    std::int32_t RecvBytes();
    // Takes and delivers at most one frame: its type, CProto::PType_Empty, or CProto::PType_None.
    std::int32_t TryRecv();

    // No bytes: 0. Otherwise counts the message, starts its asynchronous send and returns the new count.
    std::int32_t SendBytes(std::optional<std::span<const std::uint8_t>> bytes);
    void SendHeartbeat();
    // Closes the socket and empties the buffer; resetConnect also returns both counters to 0.
    void Close(bool resetConnect);
    static void Destroy() {}

private:
    struct Frame {
        std::int32_t type;
        bool taken;
    };

    std::size_t pendingLength() const;
    void emptyBuffer();
    void compact();
    // Takes the first complete frame, delivering it when its type is routed to a listener.
    Frame takeFrame();
    // Takes up to maxFrames complete frames, counting those that are neither ping nor pong; how many it took.
    std::int32_t drainFrames(std::int32_t maxFrames);
    // Flags a connection whose pending frame has waited for its bytes longer than FrameTimeout.
    void checkStalledFrame();
    std::int32_t checkBack(std::optional<Bytes>& recConnectPack, bool freshConnection);
    // A frame longer than the whole reassembly buffer can never be assembled: the connection is broken.
    bool refuseOversizedFrame();

    Bytes recvBuf_;
    std::int32_t recvLen_ = 0;
    std::int32_t RecvPackId_ = 0;
    // Counts the changes to the buffer position and the counters made by anything but the frame loop, which
    // so learns after each delivery whether the listener has touched them.
    std::uint32_t changes_ = 0;
    // Where the pending bytes start; frames are taken by moving it, and the bytes go to the front only when
    // a read needs the room or someone looks at the buffer.
    std::size_t head_ = 0;
    // Set by an oversized or stalled frame; nothing more is read from that connection.
    bool broken_ = false;
    // When the pending incomplete frame was first seen waiting on an idle socket; empty while none waits.
    std::optional<std::chrono::steady_clock::time_point> stalledSince_;
};

}  // namespace qelt
