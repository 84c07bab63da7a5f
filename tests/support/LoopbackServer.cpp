/*
 * Runs an httplib server on its own thread and adds handlers for oversized bodies and held
 * requests. Handlers are registered first, then start() binds, launches the thread and waits for
 * the accept loop. The release flag is shared by the test, the handlers and stop(): once it is
 * set, held handlers return and filler bodies break off, which lets the thread be joined.
 */
#include "tests/support/LoopbackServer.h"

#include <algorithm>
#include <chrono>

namespace qelt::testing {

// http is declared before own_, so it is bound here to a member not yet constructed and must not
// be used at this point. A server passed in is only referenced and has to outlive this object.
LoopbackServer::LoopbackServer(httplib::Server* server) : http(server ? *server : own_) {}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::start() {
    // One request per connection, so that stopping never waits for an idle keep-alive client.
    http.set_keep_alive_max_count(1);
    // Binding happens on the calling thread, so port is set before the server thread starts and
    // url() is valid after start().
    port = http.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { http.listen_after_bind(); });
    // stop() is ignored until the accept loop runs, so wait for it before handing the server out.
    for (int i = 0; i < 10000 && !http.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void LoopbackServer::stop() {
    // Released before the join, which would otherwise wait for handlers still holding or sending.
    // The joinable check makes a second call harmless, as when the destructor follows an explicit
    // stop().
    release = true;
    if (thread_.joinable()) {
        http.stop();
        thread_.join();
    }
}

std::string LoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

void LoopbackServer::answerEndlessly(const std::string& path, std::atomic<std::uint64_t>* sent) {
    http.Get(path, [this, sent](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [this, sent](std::size_t, httplib::DataSink& sink) {
                                             static const std::string filler(64 * 1024, 'x');
                                             // Returning false ends the transfer, either on
                                             // release or because the client no longer takes data.
                                             if (release || !sink.write(filler.data(), filler.size()))
                                                 return false;
                                             // Counted only after a successful write. The counter
                                             // is captured as a pointer, so it must outlive the
                                             // requests.
                                             if (sent) *sent += filler.size();
                                             return true;
                                         });
    });
}

void LoopbackServer::answerWithDeclaredLength(const std::string& path, std::uint64_t length,
                                              std::atomic<std::uint64_t>* sent) {
    http.Get(path, [this, length, sent](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(static_cast<std::size_t>(length), "application/octet-stream",
                                 [this, sent](std::size_t, std::size_t left, httplib::DataSink& sink) {
                                     static const std::string filler(64 * 1024, 'y');
                                     // The last piece is cut to what remains: a length of 100000
                                     // goes out as 65536 and then 34464 bytes.
                                     std::size_t n = std::min(left, filler.size());
                                     if (release || !sink.write(filler.data(), n)) return false;
                                     if (sent) *sent += n;
                                     return true;
                                 });
    });
}

void LoopbackServer::holdUntilReleased() const {
    // Gives up after about 30 seconds, so a test that never releases cannot hold a handler
    // forever.
    for (int i = 0; i < 3000 && !release; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

}  // namespace qelt::testing
