#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace qelt {

// A frame that does not follow the monitor's frame layout; the receiver drops it.
class LuaMonFrameError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One client frame of the monitor protocol: a fixed 340-byte header of zero-padded text
// fields followed by one piece of the content. Shared by the monitor and by qelt-mon.
struct LuaMonFrame {
    static constexpr std::size_t TaskIdOffset = 0, TaskIdSize = 40;
    static constexpr std::size_t CommandOffset = 40, CommandSize = 10;
    static constexpr std::size_t ChunkOffset = 50, ChunkSize = 10;
    static constexpr std::size_t TotalOffset = 60, TotalSize = 10;
    static constexpr std::size_t PayloadLengthOffset = 70, PayloadLengthSize = 10;
    static constexpr std::size_t PathOffset = 80, PathSize = 260;
    static constexpr std::size_t HeaderSize = 340;
    static constexpr std::size_t MaxFrameSize = 1048576;
    static constexpr std::size_t MaxContentSize = 12582912;
    static constexpr std::size_t MaxPayloadSize = MaxFrameSize - HeaderSize;

    // Ends every message the monitor sends: "@@@", a line feed, a carriage return, "@@@".
    static constexpr std::string_view Delimiter = "@@@\n\r@@@";
    // The flow-control reply after each accepted frame (followed by the delimiter).
    static constexpr std::string_view NextTaskReply = "90@{\"command\":\"nextTask\"}";

    std::string taskId;
    std::string commandType;
    std::int64_t chunkNumber = 0;
    std::int64_t totalLength = 0;
    std::int64_t payloadLength = 0;
    std::string filePath;
    // Points into the parsed frame; valid as long as the frame's bytes are.
    std::string_view payload;

    // Reads the header of a received frame and checks every size against the frame and the limits.
    static LuaMonFrame parse(std::string_view frame);

    // Builds one frame; throws LuaMonFrameError when a field does not fit its width.
    static std::string build(std::string_view taskId, std::string_view commandType, std::int64_t chunkNumber,
                             std::int64_t totalLength, std::string_view filePath, std::string_view payload);

    // Cuts a whole content into frames of at most `maxPayload` payload bytes (at least one frame).
    static std::vector<std::string> split(std::string_view taskId, std::string_view commandType,
                                          std::string_view filePath, std::string_view content,
                                          std::size_t maxPayload = MaxPayloadSize);

    // A monitor message without its trailing delimiter.
    static std::string_view stripDelimiter(std::string_view message);

    // A field's value: its bytes up to the last non-zero byte, and at least one byte.
    static std::string_view fieldValue(std::string_view field);
};

}  // namespace qelt
