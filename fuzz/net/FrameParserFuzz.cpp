// Feeds arbitrary byte streams, cut into arbitrary reads, through the frame parser the way the protocol
// layer does, and traps on any frame or buffer state that breaks the framing's rules.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "src/net/CProto.h"
#include "src/net/ProtoLayer.h"

namespace {

constexpr std::size_t Capacity = 64 * 16;

void check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    // Mostly the widths in use, sometimes one the parser must refuse.
    const std::int32_t widths[] = {2, 2, 2, 1, 3, 4, 8, 0, -1, 9};
    qelt::CProto::PackHeadSize = widths[data[0] % 10];
    qelt::CProto::ListenTypes = {data[1]};
    const std::uint8_t readSizeSeed = data[2];
    data += 3;
    size -= 3;

    std::size_t delivered = 0;
    std::size_t deliveredBytes = 0;
    auto count = [&](std::span<const std::uint8_t> body, int socketType) {
        check(!body.empty());
        check(socketType == 5);
        ++delivered;
        deliveredBytes += body.size();
    };
    qelt::ProtoLayer::Listener.ListenerToc = count;
    qelt::ProtoLayer::Listener.ListenerAllToc = count;

    std::vector<std::uint8_t> buffer(Capacity, 0);
    std::int32_t recvLen = 0;
    std::size_t offset = 0;
    std::size_t consumed = 0;
    std::size_t step = 1 + readSizeSeed % 64;
    while (offset < size) {
        const std::size_t room = Capacity - static_cast<std::size_t>(recvLen);
        const std::size_t read = std::min({step, size - offset, room});
        if (read == 0) break;  // an unparseable frame fills the buffer: the protocol layer refuses it instead
        std::memcpy(buffer.data() + recvLen, data + offset, read);
        offset += read;
        recvLen += static_cast<std::int32_t>(read);
        step = 1 + (step * 7 + read) % 97;

        for (;;) {
            const std::int32_t before = recvLen;
            const std::int32_t length = qelt::CProto::UnWrapperBytes(buffer, recvLen);
            const std::int32_t type = qelt::CProto::BytesToProto(buffer, 5, recvLen);
            if (type == qelt::CProto::PType_None) {
                check(length == -1);
                check(recvLen == before);
                break;
            }
            check(length >= 0);
            check(recvLen == before - length - qelt::CProto::PackHeadSize);
            check(recvLen >= 0);
            check(type == qelt::CProto::PType_Empty ? length == 0 : (type >= 0 && type <= 255));
            consumed += static_cast<std::size_t>(before - recvLen);
        }
    }
    check(consumed + static_cast<std::size_t>(recvLen) == offset);
    check(deliveredBytes <= consumed);
    (void)delivered;
    qelt::ProtoLayer::Listener = {};
    return 0;
}
