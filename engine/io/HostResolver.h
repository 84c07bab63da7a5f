#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

namespace qelt {

// A lookup that could not be made at all (as opposed to a name that has no addresses).
class HostResolveError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Name resolution behind one replaceable, process-wide instance, so that web requests and sockets
// can be pointed at loopback servers in tests and never ask the machine's resolver.
// Implementations must be callable from any thread.
class HostResolver {
public:
    virtual ~HostResolver() = default;

    // Numeric addresses (IPv4 dotted or IPv6 text) of `host`, in the resolver's order; empty when the
    // name has none. Throws HostResolveError when the lookup fails.
    virtual std::vector<std::string> hostAddresses(const std::string& host) = 0;

    // The host entry lookup; by default the same answer as hostAddresses.
    virtual std::vector<std::string> hostEntry(const std::string& host) { return hostAddresses(host); }

    // True for the machine's own resolver: web requests then let libcurl resolve asynchronously
    // instead of blocking on this interface.
    virtual bool isSystemResolver() const { return false; }

    // The instance in use (the system resolver unless replaced).
    static std::shared_ptr<HostResolver> current();
    // Replaces the process-wide instance; nullptr restores the system resolver.
    static void setCurrent(std::shared_ptr<HostResolver> resolver);

    // True when `host` is a literal IPv4 or IPv6 address (brackets allowed around IPv6).
    static bool isLiteralAddress(const std::string& host);
    // Names under the reserved top-level domain "invalid" never resolve (RFC 6761): they are answered
    // negatively at once, without asking any name server.
    static bool isReservedInvalidName(const std::string& host);
    static bool isIPv6Literal(const std::string& host);
};

// The machine's resolver (getaddrinfo).
class SystemHostResolver : public HostResolver {
public:
    std::vector<std::string> hostAddresses(const std::string& host) override;
    bool isSystemResolver() const override { return true; }
};

// A fixed table of names, for tests and for pinning hosts; unknown names have no addresses.
// "localhost" answers 127.0.0.1 unless the table says otherwise.
class StaticHostResolver : public HostResolver {
public:
    StaticHostResolver() = default;
    explicit StaticHostResolver(std::map<std::string, std::vector<std::string>> table);

    void add(const std::string& host, std::vector<std::string> addresses);
    // Makes every lookup of `host` fail with HostResolveError.
    void addFailure(const std::string& host);

    std::vector<std::string> hostAddresses(const std::string& host) override;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::vector<std::string>> table_;
    std::map<std::string, bool> failures_;
};

// Installs a resolver for the lifetime of the scope and puts the previous one back.
class ScopedHostResolver {
public:
    explicit ScopedHostResolver(std::shared_ptr<HostResolver> resolver);
    ~ScopedHostResolver();
    ScopedHostResolver(const ScopedHostResolver&) = delete;
    ScopedHostResolver& operator=(const ScopedHostResolver&) = delete;

private:
    std::shared_ptr<HostResolver> previous_;
};

}  // namespace qelt
