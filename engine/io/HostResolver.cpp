/*
 * Turns host names into numeric addresses through one process-wide resolver that can be swapped at
 * run time. current() creates the system resolver on first use and hands out shared ownership, so
 * a replaced resolver lives until its last user lets go. An empty answer means the name has no
 * addresses, while HostResolveError means the lookup itself failed.
 */
#include "engine/io/HostResolver.h"
#include "engine/core/Text.h"

#include <cctype>
#include <string_view>

#include <arpa/inet.h>
#include <netdb.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstring>

namespace qelt {

namespace {

// Guards only the pointer below; lookups run outside this lock.
std::mutex currentMutex;
std::shared_ptr<HostResolver> currentResolver;

// Turns "[::1]" into "::1", since inet_pton and getaddrinfo do not accept the brackets used in
// URLs.
std::string stripBrackets(const std::string& host) {
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']') return host.substr(1, host.size() - 2);
    return host;
}

}  // namespace

std::shared_ptr<HostResolver> HostResolver::current() {
    std::lock_guard lock(currentMutex);
    if (!currentResolver) currentResolver = std::make_shared<SystemHostResolver>();
    return currentResolver;
}

void HostResolver::setCurrent(std::shared_ptr<HostResolver> resolver) {
    std::lock_guard lock(currentMutex);
    currentResolver = resolver ? std::move(resolver) : std::make_shared<SystemHostResolver>();
}

bool HostResolver::isIPv6Literal(const std::string& host) {
    in6_addr address{};
    return inet_pton(AF_INET6, stripBrackets(host).c_str(), &address) == 1;
}

bool HostResolver::isLiteralAddress(const std::string& host) {
    in_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 || isIPv6Literal(host);
}

bool HostResolver::isReservedInvalidName(const std::string& host) {
    std::string name = host;
    // One trailing root dot is dropped, so "Foo.INVALID." also matches.
    if (!name.empty() && name.back() == '.') name.pop_back();
    name = text::toLowerAscii(name);
    constexpr std::string_view tld = "invalid";
    if (name == tld) return true;
    // The dot before the suffix is required: "a.invalid" matches, "notinvalid" does not.
    return name.size() > tld.size() && name.ends_with(tld) && name[name.size() - tld.size() - 1] == '.';
}

std::vector<std::string> SystemHostResolver::hostAddresses(const std::string& host) {
    if (isReservedInvalidName(host)) return {};
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Without a fixed socket type, getaddrinfo may list the same address once per type.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    int rc = getaddrinfo(stripBrackets(host).c_str(), nullptr, &hints, &found);
    // Nothing was allocated on these paths, so there is no list to free.
    if (rc == EAI_NONAME || rc == EAI_NODATA) return {};
    if (rc != 0) throw HostResolveError(gai_strerror(rc));
    std::vector<std::string> out;
    for (addrinfo* it = found; it; it = it->ai_next) {
        char text[INET6_ADDRSTRLEN] = {};
        const void* raw =
            it->ai_family == AF_INET
                ? static_cast<const void*>(&reinterpret_cast<sockaddr_in*>(it->ai_addr)->sin_addr)
                : static_cast<const void*>(&reinterpret_cast<sockaddr_in6*>(it->ai_addr)->sin6_addr);
        if ((it->ai_family == AF_INET || it->ai_family == AF_INET6) &&
            inet_ntop(it->ai_family, raw, text, sizeof text)) {
            if (std::find(out.begin(), out.end(), text) == out.end()) out.emplace_back(text);
        }
    }
    freeaddrinfo(found);
    return out;
}

StaticHostResolver::StaticHostResolver(std::map<std::string, std::vector<std::string>> table)
    : table_(std::move(table)) {}

void StaticHostResolver::add(const std::string& host, std::vector<std::string> addresses) {
    std::lock_guard lock(mutex_);
    table_[host] = std::move(addresses);
    // Giving a host addresses lifts an earlier addFailure.
    failures_.erase(host);
}

void StaticHostResolver::addFailure(const std::string& host) {
    std::lock_guard lock(mutex_);
    failures_[host] = true;
}

std::vector<std::string> StaticHostResolver::hostAddresses(const std::string& host) {
    std::lock_guard lock(mutex_);
    // Failures are checked first, so they hide a table entry without removing it. Names must match
    // exactly, including case.
    if (failures_.count(host)) throw HostResolveError("lookup of " + host + " failed");
    if (auto it = table_.find(host); it != table_.end()) return it->second;
    if (host == "localhost") return {"127.0.0.1"};
    return {};
}

// The previous resolver is saved in the initializer, before the body replaces it. Nested scopes
// must end in reverse order for the right one to come back.
ScopedHostResolver::ScopedHostResolver(std::shared_ptr<HostResolver> resolver)
    : previous_(HostResolver::current()) {
    HostResolver::setCurrent(std::move(resolver));
}

ScopedHostResolver::~ScopedHostResolver() {
    HostResolver::setCurrent(std::move(previous_));
}

}  // namespace qelt
