#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "src/diagnostics/monitor/Session.h"
#include "src/diagnostics/monitor/WebSocketServer.h"

namespace qelt {

// The monitor's service for one connection at "/lua": reassembles frames into contents and
// dispatches settings and files. Runs on the server's threads.
class WSLua : public WebSocketBehavior {
public:
    void onOpen() override;
    // Takes one frame; a frame that breaks the layout or the limits is dropped without a reply.
    void onMessage(std::string_view data, bool binary) override;
    void onClose() override;
    void onError(const std::string& message) override;

    // Invalid UTF-8 sequences become U+FFFD, as a UTF-8 decoder does.
    static std::string decodeUtf8(std::string bytes);

private:
    // Appends the frame's payload and dispatches the content once it is complete; throws
    // LuaMonFrameError for a frame to drop.
    void receiveFrame(std::string_view frame);
    void dispatch(const std::string& commandType, const std::string& path, std::string content);
    void applySetting(const std::string& content);

    bool hasTask_ = false;
    bool dispatched_ = false;
    std::string currentTaskId;
    std::string currentTaskFilePath;
    std::string result;
    std::size_t totalCount = 0;
    // A completed file waits here until its flow-control reply is queued, so that the reply of
    // its run can never overtake it.
    std::optional<Session> ready_;
};

}  // namespace qelt
