#include "src/net/Socket.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

std::shared_ptr<IPEndPoint> shared(std::optional<IPEndPoint> endPoint) {
    return endPoint ? std::make_shared<IPEndPoint>(std::move(*endPoint)) : nullptr;
}

}  // namespace

// Out of line, so that the layer's use of the handle keeps this file, and the handle's script
// registration below, in every program that links the layer.
Socket::Socket(const SocketLayer& owner, AddressFamily family) noexcept : owner_(&owner), family_(family) {}

void Socket::detach() noexcept {
    owner_ = nullptr;
}

bool Socket::Connected() const {
    return owner_ && owner_->ConnectedSimple();
}

std::int32_t Socket::Available() const {
    return owner_ ? owner_->availableBytes() : 0;
}

std::shared_ptr<IPEndPoint> Socket::RemoteEndPoint() const {
    return owner_ ? shared(owner_->endPointOf(true)) : nullptr;
}

std::shared_ptr<IPEndPoint> Socket::LocalEndPoint() const {
    return owner_ ? shared(owner_->endPointOf(false)) : nullptr;
}

int Socket::Handle() const {
    return owner_ ? owner_->descriptor() : -1;
}

QELT_REFLECT(Socket) {
    cls.property("AddressFamily", &Socket::addressFamily);
    cls.property("Connected", &Socket::Connected);
    cls.property("Available", &Socket::Available);
    cls.property("RemoteEndPoint", &Socket::RemoteEndPoint);
    cls.property("LocalEndPoint", &Socket::LocalEndPoint);
    cls.property("Handle", &Socket::Handle);
}

}  // namespace qelt
