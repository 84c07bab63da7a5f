/*
 * Makes two kinds of blocking connection: a GET whose body is thrown away, and a bare TCP connect
 * that reveals which local address leads to a gateway. Both look host names up through addressesOf
 * before connecting, and that lookup lies outside their timeouts. httpGet hands the found address
 * to curl and can be stopped by the caller's flag; localAddressVia races the connect against a
 * timer on an io_context of its own.
 */
#include "src/diagnostics/monitor/MonitorNetwork.h"

#include <curl/curl.h>

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "engine/io/HostResolver.h"

namespace qelt {

namespace net = boost::asio;
using tcp = net::ip::tcp;

namespace {

std::vector<std::string> addressesOf(const std::string& host) {
    if (HostResolver::isLiteralAddress(host)) return {host};
    auto addresses = HostResolver::current()->hostAddresses(host);
    if (addresses.empty()) throw std::runtime_error("no address for " + host);
    return addresses;
}

// curl treats a smaller count than it delivered as a write error, so the full size is reported.
size_t discardBody(char*, size_t size, size_t count, void*) {
    return size * count;
}

// A non-zero result makes curl end the transfer; without a flag the request simply runs on.
int checkAbort(void* abort, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return abort && static_cast<const std::atomic<bool>*>(abort)->load() ? 1 : 0;
}

struct UrlParts {
    std::string host;
    long port = 0;
};

UrlParts urlParts(const std::string& url) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> handle(curl_url(), curl_url_cleanup);
    if (!handle || curl_url_set(handle.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        throw std::runtime_error("not a valid address: '" + url + "'");
    UrlParts parts;
    char* text = nullptr;
    if (curl_url_get(handle.get(), CURLUPART_HOST, &text, 0) == CURLUE_OK) {
        parts.host = text;
        curl_free(text);
    }
    // With CURLU_DEFAULT_PORT a URL naming no port yields its scheme's, 80 for http, which the
    // resolve entry in httpGet needs.
    if (curl_url_get(handle.get(), CURLUPART_PORT, &text, CURLU_DEFAULT_PORT) == CURLUE_OK) {
        parts.port = std::strtol(text, nullptr, 10);
        curl_free(text);
    }
    return parts;
}

}  // namespace

void MonitorNetwork::httpGet(const std::string& url, std::chrono::milliseconds timeout,
                             const std::atomic<bool>* abort) {
    if (url.empty()) throw std::runtime_error("no address is set");
    static std::once_flag curlReady;
    std::call_once(curlReady, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });

    UrlParts parts = urlParts(url);
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> resolve(nullptr, curl_slist_free_all);
    std::string host = parts.host;
    if (host.size() > 1 && host.front() == '[') host = host.substr(1, host.size() - 2);
    if (!host.empty() && !HostResolver::isLiteralAddress(host)) {
        std::string address = addressesOf(host).front();
        if (HostResolver::isIPv6Literal(address) && address.front() != '[') address = "[" + address + "]";
        // The entry has curl's form host:port:address, so a lookup of that pair finds the first
        // resolved address instead of asking DNS. The list is declared before the curl handle and
        // is therefore freed after it.
        std::string entry = host + ":" + std::to_string(parts.port) + ":" + address;
        resolve.reset(curl_slist_append(nullptr, entry.c_str()));
    }

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw std::runtime_error("cannot create a request");
    char error[CURL_ERROR_SIZE] = {};
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl.get(), CURLOPT_ERRORBUFFER, error);
    // Keeps curl from using signals, which affect the whole process and do not suit calls from
    // secondary threads.
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_PROTOCOLS_STR, "http,https");
    // An empty string turns proxies off, including those set in environment variables.
    curl_easy_setopt(curl.get(), CURLOPT_PROXY, "");
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, discardBody);
    // curl calls checkAbort only while progress reporting is on.
    curl_easy_setopt(curl.get(), CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFOFUNCTION, checkAbort);
    curl_easy_setopt(curl.get(), CURLOPT_XFERINFODATA, const_cast<std::atomic<bool>*>(abort));
    if (resolve) curl_easy_setopt(curl.get(), CURLOPT_RESOLVE, resolve.get());
    CURLcode code = curl_easy_perform(curl.get());
    if (code != CURLE_OK)
        throw std::runtime_error("GET " + url + ": " +
                                 (error[0] ? std::string(error) : curl_easy_strerror(code)));
    long status = 0;
    curl_easy_getinfo(curl.get(), CURLINFO_RESPONSE_CODE, &status);
    // Redirects have been followed by now, so this is the last answer's status; 204 passes and 404
    // throws.
    if (status < 200 || status >= 300)
        throw std::runtime_error("GET " + url + ": HTTP " + std::to_string(status));
}

std::string MonitorNetwork::localAddressVia(const std::string& gateway, std::chrono::milliseconds timeout) {
    if (gateway.empty()) throw std::runtime_error("no gateway host is set");
    std::string host = gateway;
    std::string port = "80";
    // A bracketed host may be followed by a port. Text with exactly one colon is split, so
    // "gw:8080" gives "gw" and "8080". Text with several colons is taken whole, as a bare IPv6
    // address, with port 80.
    if (!host.empty() && host.front() == '[') {
        auto close = host.find(']');
        if (close == std::string::npos) throw std::runtime_error("not a valid host: " + gateway);
        if (close + 1 < host.size() && host[close + 1] == ':') port = host.substr(close + 2);
        host = host.substr(1, close - 1);
    } else if (auto colon = host.find(':');
               colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) {
        port = host.substr(colon + 1);
        host = host.substr(0, colon);
    }
    net::io_context ioc;
    std::vector<tcp::endpoint> endpoints;
    for (const auto& address : addressesOf(host)) {
        boost::system::error_code ec;
        auto ip = net::ip::make_address(address, ec);
        if (!ec)
            endpoints.emplace_back(ip, static_cast<unsigned short>(std::strtoul(port.c_str(), nullptr, 10)));
    }
    if (endpoints.empty()) throw std::runtime_error("no address for " + host);
    tcp::socket socket(ioc);
    net::steady_timer timer(ioc, timeout);
    boost::system::error_code result = net::error::would_block;
    net::async_connect(socket, endpoints, [&](const boost::system::error_code& ec, const tcp::endpoint&) {
        result = ec;
        timer.cancel();
    });
    // When the connect finishes first, the cancel gives this handler an error and the socket stays
    // open. When the timer fires first, closing the socket ends the connect with
    // operation_aborted, reported below as a timeout.
    timer.async_wait([&](const boost::system::error_code& ec) {
        if (!ec) socket.close();
    });
    ioc.run();
    if (result)
        throw std::runtime_error(result == net::error::operation_aborted ? "connection timed out"
                                                                         : result.message());
    boost::system::error_code ec;
    std::string local = socket.local_endpoint(ec).address().to_string();
    // Must come before the close, which overwrites ec.
    if (ec) throw std::runtime_error(ec.message());
    socket.close(ec);
    return local;
}

}  // namespace qelt
