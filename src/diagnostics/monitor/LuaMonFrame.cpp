/*
 * Converts between content strings and frames whose header holds each number as text in a
 * fixed-width field. Going out, split cuts the content and calls build for each piece, which
 * writes the fields into a zero-filled buffer. Coming in, parse undoes this, reading text through
 * fieldValue and numbers through parseInteger. No state is kept between calls: a frame repeats the
 * total length and carries its own chunk number. An oversized field, payload, frame or content
 * throws LuaMonFrameError.
 */
#include "src/diagnostics/monitor/LuaMonFrame.h"

#include <algorithm>
#include <charconv>
#include <limits>

namespace qelt {

namespace {

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// An integer field as the sender's runtime writes it: optional blanks around an optionally signed
// decimal number that fits 32 bits.
std::int64_t parseInteger(std::string_view field, const char* name) {
    std::string_view text = LuaMonFrame::fieldValue(field);
    while (!text.empty() && isSpace(text.front())) text.remove_prefix(1);
    while (!text.empty() && isSpace(text.back())) text.remove_suffix(1);
    // from_chars accepts a minus sign but no plus, so the plus goes first.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "12x" stops early and 2147483648 overflows, so both
    // throw. An all-zero field arrives here as one zero byte and throws too.
    if (text.empty() || ec != std::errc{} || end != text.data() + text.size())
        throw LuaMonFrameError(std::string("frame field '") + name + "' is not an integer");
    return value;
}

// Bytes after a short value are left alone, so the padding is what the buffer held, zeros in
// build. A value may fill its field completely, as no terminator is needed.
void putField(std::string& frame, std::size_t offset, std::size_t size, std::string_view value,
              const char* name) {
    if (value.size() > size)
        throw LuaMonFrameError(std::string("frame field '") + name + "' is longer than " +
                               std::to_string(size) + " bytes");
    std::copy(value.begin(), value.end(), frame.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace

std::string_view LuaMonFrame::fieldValue(std::string_view field) {
    std::size_t end = field.find_last_not_of('\0');
    // Zeros between other bytes stay. An all-zero field gives one zero byte, and an empty view
    // gives an empty one.
    return field.substr(0, end == std::string_view::npos ? std::min<std::size_t>(1, field.size()) : end + 1);
}

std::string_view LuaMonFrame::stripDelimiter(std::string_view message) {
    if (message.size() >= Delimiter.size() && message.substr(message.size() - Delimiter.size()) == Delimiter)
        message.remove_suffix(Delimiter.size());
    return message;
}

LuaMonFrame LuaMonFrame::parse(std::string_view frame) {
    if (frame.size() > MaxFrameSize) throw LuaMonFrameError("frame is larger than 1048576 bytes");
    if (frame.size() < HeaderSize) throw LuaMonFrameError("frame is shorter than its header");
    LuaMonFrame f;
    f.taskId = fieldValue(frame.substr(TaskIdOffset, TaskIdSize));
    f.commandType = fieldValue(frame.substr(CommandOffset, CommandSize));
    f.chunkNumber = parseInteger(frame.substr(ChunkOffset, ChunkSize), "chunk number");
    f.totalLength = parseInteger(frame.substr(TotalOffset, TotalSize), "total length");
    f.payloadLength = parseInteger(frame.substr(PayloadLengthOffset, PayloadLengthSize), "payload length");
    f.filePath = fieldValue(frame.substr(PathOffset, PathSize));
    // Signs are tested before the casts to unsigned below, where -1 would turn into a huge number.
    if (f.totalLength < 0 || f.payloadLength < 0) throw LuaMonFrameError("frame length is negative");
    if (static_cast<std::uint64_t>(f.totalLength) > MaxContentSize)
        throw LuaMonFrameError("content is larger than 12582912 bytes");
    // The subtraction cannot wrap, since shorter frames were refused above. With 345 bytes, a
    // payload length of 5 passes and 6 throws; bytes after the stated payload are ignored.
    if (static_cast<std::uint64_t>(f.payloadLength) > frame.size() - HeaderSize)
        throw LuaMonFrameError("payload length exceeds the frame");
    f.payload = frame.substr(HeaderSize, static_cast<std::size_t>(f.payloadLength));
    return f;
}

std::string LuaMonFrame::build(std::string_view taskId, std::string_view commandType,
                               std::int64_t chunkNumber, std::int64_t totalLength, std::string_view filePath,
                               std::string_view payload) {
    if (payload.size() > MaxPayloadSize) throw LuaMonFrameError("payload is larger than one frame");
    std::string frame(HeaderSize + payload.size(), '\0');
    putField(frame, TaskIdOffset, TaskIdSize, taskId, "task id");
    putField(frame, CommandOffset, CommandSize, commandType, "command type");
    putField(frame, ChunkOffset, ChunkSize, std::to_string(chunkNumber), "chunk number");
    putField(frame, TotalOffset, TotalSize, std::to_string(totalLength), "total length");
    putField(frame, PayloadLengthOffset, PayloadLengthSize, std::to_string(payload.size()), "payload length");
    putField(frame, PathOffset, PathSize, filePath, "file path");
    std::copy(payload.begin(), payload.end(), frame.begin() + HeaderSize);
    return frame;
}

std::vector<std::string> LuaMonFrame::split(std::string_view taskId, std::string_view commandType,
                                            std::string_view filePath, std::string_view content,
                                            std::size_t maxPayload) {
    if (content.size() > MaxContentSize) throw LuaMonFrameError("content is larger than 12582912 bytes");
    // A limit of 0 becomes 1, because an empty piece would not advance the offset and the loop
    // would not end.
    maxPayload = std::clamp<std::size_t>(maxPayload, 1, MaxPayloadSize);
    std::vector<std::string> frames;
    std::size_t offset = 0;
    std::int64_t chunk = 0;
    // Testing at the end gives empty content one frame. Ten bytes with a limit of 4 give pieces of
    // 4, 4 and 2, numbered 0 to 2, each stating total 10.
    do {
        std::string_view piece = content.substr(offset, maxPayload);
        frames.push_back(
            build(taskId, commandType, chunk++, static_cast<std::int64_t>(content.size()), filePath, piece));
        offset += piece.size();
    } while (offset < content.size());
    return frames;
}

}  // namespace qelt
