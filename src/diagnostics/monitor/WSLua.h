#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "src/diagnostics/monitor/WebSocketServer.h"

namespace qelt {

// The monitor's service for one connection at "/lua": reassembles frames into contents and
// dispatches settings and files. Runs on the server's threads.
class WSLua : public WebSocketBehavior {
public:
    void onOpen() override;
    void onMessage(std::string_view data, bool binary) override;
    void onClose() override;
    void onError(const std::string& message) override;

    // Takes one frame: throws LuaMonFrameError for a frame to drop, else appends its payload and
    // dispatches the content once it is complete.
    void receiveFrame(std::string_view frame);

    // Invalid UTF-8 sequences become U+FFFD, as a UTF-8 decoder does.
    static std::string decodeUtf8(std::string_view bytes);

private:
    void dispatch(const std::string& commandType, const std::string& path, std::string content);
    void applySetting(const std::string& content);

    bool hasTask_ = false;
    std::string currentTaskId;
    std::string currentTaskFilePath;
    std::string result;
    std::size_t totalCount = 0;
};

} // namespace qelt
