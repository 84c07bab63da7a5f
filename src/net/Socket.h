#pragma once

#include <cstdint>
#include <memory>

#include "src/net/SocketLayer.h"

namespace qelt {

// The script-visible handle of the platform socket that a SocketLayer holds between Connect and
// Close (the layer's `client`). It reads the socket through its layer, so it never outlives what
// it shows: once the layer has closed the socket, the handle reports a released one (not
// connected, nothing available, no end points, handle -1).
class Socket {
public:
    Socket(const SocketLayer& owner, AddressFamily family) noexcept;
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;

    AddressFamily addressFamily() const noexcept { return family_; }
    // The socket reports itself connected (no poll, as the layer's ConnectedSimple).
    bool Connected() const;
    // Bytes received and not yet read.
    std::int32_t Available() const;
    // The peer's and the own address; none while not connected or once released.
    std::shared_ptr<IPEndPoint> RemoteEndPoint() const;
    std::shared_ptr<IPEndPoint> LocalEndPoint() const;
    // The descriptor, -1 once released.
    int Handle() const;

    // Called by the layer when it closes the socket.
    void detach() noexcept;

private:
    const SocketLayer* owner_;
    AddressFamily family_;
};

}  // namespace qelt
