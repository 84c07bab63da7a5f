/*
 * Common ground for the network tests: helpers that build frames byte by byte, and a fixture that
 * resets the static settings and captures what the layer delivers. A frame is a two-byte length
 * followed by a body whose first byte is the message type. A fixture deriving from NetFixture must
 * call its SetUp before changing any setting of its own, since SetUp overwrites them.
 */
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/io/HostResolver.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/diagnostics/FirstRecordMsg.h"
#include "src/net/CProto.h"
#include "src/net/ProtoLayer.h"
#include "src/net/SocketLayer.h"
#include "tests/support/LoopbackPeer.h"
#include "tests/support/LoopbackPorts.h"

namespace qelt::test {

using testing::eventually;
using testing::LoopbackPeer;

using Bytes = std::vector<std::uint8_t>;

struct Delivery {
    std::string listener;  // "toc" or "all"
    Bytes body;
    int socketType = 0;

    friend bool operator==(const Delivery&, const Delivery&) = default;
};

// Used by GoogleTest when a comparison fails: {"toc", {3, 65}, 7} prints as "toc(7): 3 65". The
// cast keeps the bytes from being printed as characters.
inline std::ostream& operator<<(std::ostream& out, const Delivery& d) {
    out << d.listener << "(" << d.socketType << "):";
    for (std::uint8_t b : d.body) out << ' ' << static_cast<int>(b);
    return out;
}

inline Bytes text(std::uint8_t type, std::string_view payload) {
    Bytes body{type};
    body.insert(body.end(), payload.begin(), payload.end());
    return body;
}

// One frame around `body`: the 2-byte big-endian length, then the body.
inline Bytes framed(const Bytes& body) {
    // A body of 258 bytes gets the length bytes 1 and 2. The field has 16 bits, so a body may have
    // 65535 bytes at most.
    Bytes out(body.size() + 2);
    out[0] = static_cast<std::uint8_t>(body.size() >> 8);
    out[1] = static_cast<std::uint8_t>(body.size() & 0xff);
    std::copy(body.begin(), body.end(), out.begin() + 2);
    return out;
}

// Bytes is an alias of a std type, so argument-dependent lookup does not find this operator; it is
// visible only to code within this namespace.
inline Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// Fresh process-wide state for every test: an empty record queue, the default framing, captured deliveries
// and a resolver that knows only the names a test adds.
class NetFixture : public ::testing::Test {
protected:
    void SetUp() override {
        FirstRecordMsg::ResetState();
        DiagnosticsSettings::IsShowLog = false;
        SocketLayer::IsSendApm = true;
        CProto::PackHeadSize = 2;
        CProto::ListenTypes.clear();
        // The body arrives as a view, so it is copied to outlive the call.
        ProtoLayer::Listener.ListenerToc = [this](std::span<const std::uint8_t> body, int socketType) {
            deliveries.push_back({"toc", Bytes(body.begin(), body.end()), socketType});
        };
        ProtoLayer::Listener.ListenerAllToc = [this](std::span<const std::uint8_t> body, int socketType) {
            deliveries.push_back({"all", Bytes(body.begin(), body.end()), socketType});
        };
    }

    void TearDown() override {
        // The listeners are static but capture this fixture, so they must go before it is
        // destroyed.
        ProtoLayer::Listener = {};
        CProto::ListenTypes.clear();
        SocketLayer::IsSendApm = true;
    }

    static std::vector<RecordMsgVo> records() { return FirstRecordMsg::msgCacheList(); }

    static bool connectEnded(const SocketLayer& layer) { return layer.connectback.load(); }

    std::shared_ptr<StaticHostResolver> names = std::make_shared<StaticHostResolver>();
    ScopedHostResolver scopedNames{names};
    std::vector<Delivery> deliveries;
};

}  // namespace qelt::test
