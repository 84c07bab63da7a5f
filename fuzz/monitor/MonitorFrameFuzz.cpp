// Monitor client frames, several to an input (cut at the message delimiter), read as the monitor
// reads them: a frame is refused or its sizes hold, it builds back to the same header, and the UTF-8
// repair of its texts gives valid UTF-8 that a second repair leaves alone.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/support/FuzzHost.h"
#include "src/diagnostics/monitor/LuaMonFrame.h"
#include "src/diagnostics/monitor/WSLua.h"

namespace {

using qelt::FuzzHost;
using qelt::LuaMonFrame;

// Independent of the repair: decodes each sequence to its code point and checks its range.
bool validUtf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const unsigned char lead = static_cast<unsigned char>(s[i]);
        // The top bits of the lead byte give the length. A stray continuation byte (0x80 to 0xBF)
        // or a lead of 0xF8 and above gets 0 and is refused below.
        std::size_t length = lead < 0x80         ? 1
                             : (lead >> 5) == 6  ? 2
                             : (lead >> 4) == 14 ? 3
                             : (lead >> 3) == 30 ? 4
                                                 : 0;
        if (length == 0 || i + length > s.size()) return false;
        // Keeps only the code point bits of the lead: the mask is 0x1F for two bytes, 0x0F for
        // three and 0x07 for four.
        std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const unsigned char c = static_cast<unsigned char>(s[i + k]);
            if ((c & 0xC0) != 0x80) return false;
            point = (point << 6) | (c & 0x3F);
        }
        // Indexed by length, the smallest code point that needs that many bytes. C0 80 decodes to
        // 0, below 0x80, so this overlong form is refused, as are surrogates and points past
        // 0x10FFFF.
        const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
        if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

void checkRepair(std::string_view text) {
    const std::string repaired = qelt::WSLua::decodeUtf8(std::string(text));
    FuzzHost::check(validUtf8(repaired));
    FuzzHost::check(qelt::WSLua::decodeUtf8(repaired) == repaired);
    if (validUtf8(text)) FuzzHost::check(repaired == text);
}

void readFrame(std::string_view frame) {
    LuaMonFrame header;
    try {
        header = LuaMonFrame::parse(frame);
    } catch (const qelt::LuaMonFrameError&) {
        return;
    }
    FuzzHost::check(frame.size() >= LuaMonFrame::HeaderSize && frame.size() <= LuaMonFrame::MaxFrameSize);
    FuzzHost::check(header.payload.size() == static_cast<std::size_t>(header.payloadLength));
    // The payload is a view into the frame, not a copy, so the frame's bytes must outlive the
    // header.
    FuzzHost::check(header.payload.data() == frame.data() + LuaMonFrame::HeaderSize);
    FuzzHost::check(header.totalLength >= 0 &&
                    static_cast<std::size_t>(header.totalLength) <= LuaMonFrame::MaxContentSize);
    checkRepair(header.taskId);
    checkRepair(header.commandType);
    checkRepair(header.filePath);
    checkRepair(header.payload);

    const std::string rebuilt = LuaMonFrame::build(header.taskId, header.commandType, header.chunkNumber,
                                                   header.totalLength, header.filePath, header.payload);
    // This parse is outside the try, so a refusal of a frame built from accepted fields ends the
    // run as a failure.
    const LuaMonFrame again = LuaMonFrame::parse(rebuilt);
    FuzzHost::check(again.taskId == header.taskId && again.commandType == header.commandType &&
                    again.chunkNumber == header.chunkNumber && again.totalLength == header.totalLength &&
                    again.filePath == header.filePath && again.payload == header.payload);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view input(reinterpret_cast<const char*>(data), size);
    checkRepair(input);
    while (true) {
        const std::size_t cut = input.find(LuaMonFrame::Delimiter);
        // A piece that ends in a delimiter keeps it for stripDelimiter to remove. The test for
        // npos matters: npos plus the delimiter size would wrap to a small number and cut the last
        // piece short.
        readFrame(LuaMonFrame::stripDelimiter(
            input.substr(0, cut == std::string_view::npos ? cut : cut + LuaMonFrame::Delimiter.size())));
        // Tested after the read, so the text behind the last delimiter is read too, even when it
        // is empty.
        if (cut == std::string_view::npos) break;
        input.remove_prefix(cut + LuaMonFrame::Delimiter.size());
    }
    return 0;
}
