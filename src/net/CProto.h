#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "src/net/ProtoLayer.h"

namespace qelt {

// The framing of the game servers' messages: a big-endian body length of PackHeadSize bytes, then the body,
// whose first byte is the message type. Process-wide; the scripts may change every value, and each is read
// at every use.
class CProto {
public:
    static inline std::int32_t PType_None = -1;
    static inline std::int32_t PType_Connect = 2;
    static inline std::int32_t PType_Buff = 3;
    static inline std::int32_t PType_Json = 4;
    static inline std::int32_t PType_Ping = 5;
    static inline std::int32_t PType_Pong = 6;
    static inline std::int32_t PackHeadSize = 2;
    // Further types delivered to the "all" listener.
    static inline std::vector<std::int32_t> ListenTypes;

    // What BytesToProto returns for a frame whose body is empty: it carries no type and is not delivered.
    static constexpr std::int32_t PType_Empty = -2;
    // The widest length field the parser reads; a wider setting never yields a frame.
    static constexpr std::int32_t MaxHeadSize = 8;

    // The body length of the complete frame that starts the buffer, or -1.
    static std::int32_t UnWrapperBytes(std::span<const std::uint8_t> buffer, std::int32_t recvLen);
    // Removes the first complete frame from the buffer (moving the rest to the front) and delivers it.
    // The frame's type, PType_Empty, or PType_None when no complete frame starts the buffer.
    static std::int32_t BytesToProto(std::span<std::uint8_t> buffer, std::uint8_t socketType,
                                     std::int32_t& recvLen);

    // Total length (length field included) of the frame announced at the start of `pending`, or -1 while its
    // length field and first body byte have not all arrived.
    static std::int64_t announcedFrameLength(std::span<const std::uint8_t> pending) {
        const std::int32_t head = PackHeadSize;
        if (head == 2) [[likely]]
            return pending.size() <= 2 ? -1 : ((std::int64_t{pending[0]} << 8) | pending[1]) + 2;
        if (head < 1 || head > MaxHeadSize || pending.size() <= static_cast<std::size_t>(head)) return -1;
        std::uint64_t length = 0;
        for (std::int32_t i = 0; i < head; ++i) length = length * 256 + pending[static_cast<std::size_t>(i)];
        // Beyond any buffer that could hold it; callers compare it with their capacity.
        if (length > static_cast<std::uint64_t>(INT64_MAX / 2)) return INT64_MAX / 2;
        return static_cast<std::int64_t>(length) + head;
    }

    // Hands one non-empty body to the listener its type is routed to; returns the type.
    static std::int32_t deliver(std::span<const std::uint8_t> body, std::uint8_t socketType) {
        const std::int32_t type = body[0];
        if (type == PType_Buff || type == PType_Pong) {
            if (ProtoLayer::Listener.ListenerToc) ProtoLayer::Listener.ListenerToc(body, socketType);
        } else {
            deliverListened(body, type, socketType);
        }
        return type;
    }

private:
    static void deliverListened(std::span<const std::uint8_t> body, std::int32_t type,
                                std::uint8_t socketType);
};

}  // namespace qelt
