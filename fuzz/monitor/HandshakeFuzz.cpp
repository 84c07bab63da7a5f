// The opening request of a monitor connection, read with the same parser and limits as the server,
// then the key lookup that runs before the key is compared: path and query parsing never fault, a
// header key wins over the query, and percent-encoding of any text reads back unchanged.
#include <string>
#include <string_view>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket/rfc6455.hpp>

#include "fuzz/support/FuzzHost.h"
#include "src/diagnostics/monitor/UriText.h"
#include "src/diagnostics/monitor/WebSocketServer.h"

namespace http = boost::beast::http;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using qelt::FuzzHost;
    using qelt::UriText;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    FuzzHost::check(UriText::unescape(UriText::escapeDataString(input)) == input);
    (void)UriText::queryValue(input, "key");

    http::request_parser<http::empty_body> parser;
    parser.header_limit(8192);
    parser.body_limit(0);
    boost::beast::error_code ec;
    std::size_t offset = 0;
    while (!parser.is_done() && offset < size) {
        const std::size_t used = parser.put(boost::asio::buffer(data + offset, size - offset), ec);
        if (ec || used == 0) break;
        offset += used;
    }
    if (ec || !parser.is_header_done()) return 0;
    const auto& request = parser.get();
    const std::string_view target(request.target().data(), request.target().size());
    (void)boost::beast::websocket::is_upgrade(request);
    const std::string_view path = target.substr(0, target.find('?'));
    FuzzHost::check(path.size() <= target.size());
    const auto header = request.find("X-LuaMon-Key");
    const std::string_view headerKey = header == request.end()
                                           ? std::string_view{}
                                           : std::string_view(header->value().data(), header->value().size());
    const std::string key = qelt::WebSocketServer::presentedKey(target, headerKey);
    if (!headerKey.empty())
        FuzzHost::check(key == headerKey);
    else if (target.find('?') == std::string_view::npos)
        FuzzHost::check(key.empty());
    return 0;
}
