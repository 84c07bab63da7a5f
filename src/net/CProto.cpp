/*
 * Cuts length-prefixed frames from the front of a receive buffer and passes their bodies to
 * listeners. BytesToProto asks UnWrapperBytes whether a whole frame is there, copies the body out,
 * compacts the buffer and then delivers. Settings and listeners are process-wide state that the
 * scripts can change.
 */
#include "src/net/CProto.h"

#include <algorithm>
#include <cstring>

#include "engine/assets/Bytes.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

// A type missing from ListenTypes is dropped silently, yet deliver still returns it to the caller.
void CProto::deliverListened(std::span<const std::uint8_t> body, std::int32_t type, std::uint8_t socketType) {
    if (std::find(ListenTypes.begin(), ListenTypes.end(), type) != ListenTypes.end() &&
        ProtoLayer::Listener.ListenerAllToc)
        ProtoLayer::Listener.ListenerAllToc(body, socketType);
}

std::int32_t CProto::UnWrapperBytes(std::span<const std::uint8_t> buffer, std::int32_t recvLen) {
    if (recvLen <= PackHeadSize || buffer.size() < static_cast<std::size_t>(recvLen)) return -1;
    std::int64_t total = announcedFrameLength(buffer.first(static_cast<std::size_t>(recvLen)));
    // Past this check total is at most recvLen, so the narrowing below cannot overflow. With a
    // 2-byte head, bytes 00 03 and recvLen 5 give total 5 and result 3; with recvLen 4 the result
    // is -1.
    if (total < 0 || recvLen < total) return -1;
    return static_cast<std::int32_t>(total - PackHeadSize);
}

std::int32_t CProto::BytesToProto(std::span<std::uint8_t> buffer, std::uint8_t socketType,
                                  std::int32_t& recvLen) {
    const std::int32_t length = UnWrapperBytes(buffer, recvLen);
    if (length < 0) return PType_None;
    const std::size_t head = static_cast<std::size_t>(PackHeadSize);
    // The copy must come before the move below, which overwrites these bytes.
    std::vector<std::uint8_t> body(buffer.begin() + static_cast<std::ptrdiff_t>(head),
                                   buffer.begin() + static_cast<std::ptrdiff_t>(head + length));
    recvLen -= length + PackHeadSize;
    // The regions may overlap, hence memmove. With head 2, length 3 and recvLen 9, the 4 bytes
    // from offset 5 move to offset 0. Buffer and count are already updated when a listener runs.
    std::memmove(buffer.data(), buffer.data() + head + length, static_cast<std::size_t>(recvLen));
    if (body.empty()) return PType_Empty;
    return deliver(body, socketType);
}

QELT_REFLECT(CProto) {
    cls.staticField("PType_None", &CProto::PType_None);
    cls.staticField("PType_Connect", &CProto::PType_Connect);
    cls.staticField("PType_Buff", &CProto::PType_Buff);
    cls.staticField("PType_Json", &CProto::PType_Json);
    cls.staticField("PType_Ping", &CProto::PType_Ping);
    cls.staticField("PType_Pong", &CProto::PType_Pong);
    cls.staticField("PackHeadSize", &CProto::PackHeadSize);
    cls.staticField("ListenTypes", &CProto::ListenTypes);
    cls.constant("PType_Empty", CProto::PType_Empty);
    cls.staticMethod("UnWrapperBytes", [](const Bytes& buffer, std::int32_t recvLen) {
        return CProto::UnWrapperBytes(buffer, recvLen);
    });
    // The compacted buffer and the new count come back to scripts as second and third results.
    cls.staticMethod("BytesToProto", [](Bytes& buffer, std::uint8_t socketType, std::int32_t& recvLen) {
        return CProto::BytesToProto(buffer, socketType, recvLen);
    });
}

}  // namespace qelt
