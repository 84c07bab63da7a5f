/*
 * Connects to a monitored client over WebSocket and turns asynchronous Beast operations into
 * blocking calls with a time-out. connect, receive and close each start an operation whose handler
 * sets a local done flag, then let Impl::runFor drive the io_context until that flag is set or the
 * deadline passes. The open flag is set only after a complete handshake and cleared once the
 * stream can no longer be used, so close knows whether a closing handshake makes sense. connect
 * must succeed before frames are sent or received.
 */
#include "tools/qelt-mon/MonClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/websocket.hpp>

#include "src/diagnostics/monitor/LuaMonFrame.h"
#include "src/diagnostics/monitor/UriText.h"

namespace qelt {

namespace beast = boost::beast;
namespace http = beast::http;
namespace websocket = beast::websocket;
namespace net = boost::asio;
using tcp = net::ip::tcp;

struct MonClient::Impl {
    net::io_context ioc;
    websocket::stream<beast::tcp_stream> ws{ioc};
    beast::flat_buffer buffer;
    bool open = false;

    // Runs the pending operation until it is done; when the time-out passes first, cancels it and
    // lets it finish with the cancellation. No timer is involved, so nothing outlives the call.
    bool runFor(std::chrono::milliseconds timeout, bool& done) {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        // An io_context that ran out of work stays stopped until restarted, and would then run no
        // handler for the new operation.
        ioc.restart();
        while (!done) {
            if (ioc.run_one_until(deadline) == 0) break;
        }
        if (done) return true;
        beast::error_code ignored;
        beast::get_lowest_layer(ws).socket().cancel(ignored);
        ioc.restart();
        // The handlers write to locals of the calling method through references, so this must not
        // return before the cancelled operation has reported back.
        while (!done && ioc.run_one()) {
        }
        return false;
    }
};

MonClient::MonClient() : impl_(std::make_unique<Impl>()) {}

MonClient::~MonClient() {
    close();
}

void MonClient::connect(const std::string& host, int port, const std::string& key,
                        std::chrono::milliseconds timeout) {
    using Kind = MonClientError::Kind;
    const std::string where = host + ":" + std::to_string(port);
    beast::error_code ec;
    tcp::resolver resolver(impl_->ioc);
    // The lookup is synchronous and lies outside the time-out. Connect and handshake each get the
    // full time-out: with 3 seconds, the two together may take 6.
    auto endpoints = resolver.resolve(host, std::to_string(port), ec);
    if (ec) throw MonClientError(Kind::Other, "cannot resolve " + host + ": " + ec.message());

    bool done = false;
    beast::get_lowest_layer(impl_->ws).expires_after(timeout);
    beast::get_lowest_layer(impl_->ws).async_connect(endpoints,
                                                     [&](beast::error_code e, const tcp::endpoint&) {
                                                         ec = e;
                                                         done = true;
                                                     });
    impl_->runFor(timeout, done);
    if (ec == net::error::connection_refused)
        throw MonClientError(Kind::NothingListening, "nothing is listening at " + where);
    // The stream's own timer reports timeout, while the cancel in runFor reports
    // operation_aborted; either may come first.
    if (ec == beast::error::timeout || ec == net::error::operation_aborted)
        throw MonClientError(Kind::TimedOut, "no answer from " + where);
    if (ec) throw MonClientError(Kind::Other, "cannot connect to " + where + ": " + ec.message());

    // Without this the connect deadline would stay armed and end later reads and writes. The
    // WebSocket layer gets its own time-out settings below.
    beast::get_lowest_layer(impl_->ws).expires_never();
    // Frames go out in several writes and each waits for its reply: no coalescing delay.
    beast::get_lowest_layer(impl_->ws).socket().set_option(tcp::no_delay(true), ec);
    impl_->ws.set_option(websocket::stream_base::timeout::suggested(beast::role_type::client));
    // A larger message, above 67,108,864 bytes, makes the read fail, which receive reports as
    // Lost.
    impl_->ws.read_message_max(64 * 1024 * 1024);
    websocket::response_type response;
    // Still true from the connect; left so, runFor would return at once with the handshake
    // pending.
    done = false;
    // The key is escaped because a raw & or # in it would cut the query value short.
    impl_->ws.async_handshake(response, where, "/lua?key=" + UriText::escapeDataString(key),
                              [&](beast::error_code e) {
                                  ec = e;
                                  done = true;
                              });
    if (!impl_->runFor(timeout, done))
        throw MonClientError(Kind::TimedOut, "no handshake answer from " + where);
    if (ec) {
        if (response.result() == http::status::forbidden)
            throw MonClientError(Kind::WrongKey, "the client at " + where + " refused the key (wrong key)");
        if (response.result_int() != 0)
            throw MonClientError(Kind::Refused, "the client at " + where + " refused the connection: HTTP " +
                                                    std::to_string(response.result_int()) + " " +
                                                    response.body());
        throw MonClientError(Kind::Other, "handshake with " + where + " failed: " + ec.message());
    }
    impl_->ws.binary(true);
    // Each write then leaves as one WebSocket frame instead of being split up.
    impl_->ws.auto_fragment(false);
    impl_->open = true;
}

void MonClient::sendFrame(std::string_view frame) {
    beast::error_code ec;
    impl_->ws.write(net::buffer(frame.data(), frame.size()), ec);
    if (ec)
        throw MonClientError(MonClientError::Kind::Lost, "connection lost while sending: " + ec.message());
}

std::optional<std::string> MonClient::receive(std::chrono::milliseconds timeout) {
    beast::error_code ec;
    bool done = false;
    impl_->ws.async_read(impl_->buffer, [&](beast::error_code e, std::size_t) {
        ec = e;
        done = true;
    });
    if (!impl_->runFor(timeout, done)) {
        // The cancelled read leaves the stream unusable, so a time-out ends the connection.
        impl_->open = false;
        return std::nullopt;
    }
    // A normal close by the other end also arrives as an error code, so it is thrown as Lost too.
    if (ec) {
        impl_->open = false;
        throw MonClientError(MonClientError::Kind::Lost, "connection closed: " + ec.message());
    }
    std::string message = beast::buffers_to_string(impl_->buffer.data());
    // The buffer lives on between calls and reads append to it; unconsumed, this message would be
    // returned again in front of the next one.
    impl_->buffer.consume(impl_->buffer.size());
    return std::string(LuaMonFrame::stripDelimiter(message));
}

// Does nothing after a failed connect or a timed-out receive. Otherwise it waits about two seconds
// at most for the other end to answer the close.
void MonClient::close() {
    if (!impl_->open) return;
    impl_->open = false;
    bool done = false;
    impl_->ws.async_close(websocket::close_code::normal, [&](beast::error_code) { done = true; });
    impl_->runFor(std::chrono::seconds(2), done);
}

}  // namespace qelt
