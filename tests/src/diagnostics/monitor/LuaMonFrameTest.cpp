/*
 * Checks the monitor's binary frame format and two text helpers next to it. A frame is a 340-byte
 * header of zero-padded text fields followed by the payload; rawFrame writes one by hand so that
 * bad numbers can be fed to parse, while split and build are tested as the producing side. The
 * remaining tests cover UTF-8 decoding in WSLua and URI escaping and query lookup in UriText.
 */
#include <gtest/gtest.h>

#include <string>

#include "src/diagnostics/monitor/LuaMonFrame.h"
#include "src/diagnostics/monitor/UriText.h"
#include "src/diagnostics/monitor/WSLua.h"

using namespace qelt;

namespace {

// Pads with zero bytes, or cuts a longer value, so later fields keep their offsets.
std::string field(std::string value, std::size_t size) {
    value.resize(size, '\0');
    return value;
}

// A frame with hand-written header fields, so malformed numbers can be written too.
std::string rawFrame(std::string chunk, std::string total, std::string length, std::string payload) {
    // Widths are 40, 10, 10, 10, 10 and 260 bytes. The length field is written as given and need
    // not match the payload, which the malformed cases rely on.
    return field("task-1", 40) + field("sendFile", 10) + field(std::move(chunk), 10) +
           field(std::move(total), 10) + field(std::move(length), 10) + field("dir/a@test.lua", 260) +
           payload;
}

}  // namespace

TEST(LuaMonFrame, ReadsEveryHeaderField) {
    // Eleven bytes follow the header but the length field says 5, so parse must stop after hello.
    std::string bytes = rawFrame("2", "11", "5", "hello world");
    LuaMonFrame f = LuaMonFrame::parse(bytes);
    EXPECT_EQ(f.taskId, "task-1");
    EXPECT_EQ(f.commandType, "sendFile");
    EXPECT_EQ(f.chunkNumber, 2);
    EXPECT_EQ(f.totalLength, 11);
    EXPECT_EQ(f.payloadLength, 5);
    EXPECT_EQ(f.filePath, "dir/a@test.lua");
    EXPECT_EQ(f.payload, "hello");
}

TEST(LuaMonFrame, FieldValueEndsAtLastNonZeroByteAndKeepsOneByte) {
    // The zero inside the value survives; just the trailing padding is cut. The explicit length is
    // needed because a plain literal would end at the first zero.
    EXPECT_EQ(LuaMonFrame::fieldValue(std::string("ab\0c\0\0", 6)), std::string("ab\0c", 4));
    EXPECT_EQ(LuaMonFrame::fieldValue(std::string(10, '\0')), std::string(1, '\0'));
}

TEST(LuaMonFrame, RejectsMalformedFrames) {
    // The size cases sit one step past their limits: 339 bytes against a 340-byte header, 12582913
    // against 12 MiB (12582912), and 1048237 plus 340, which is one byte over 1 MiB.
    struct Case {
        const char* what;
        std::string frame;
    } cases[] = {
        {"chunk number not an integer", rawFrame("x1", "1", "1", "a")},
        {"empty total", rawFrame("", "1", "1", "a")},
        {"total with trailing text", rawFrame("0", "1x", "1", "a")},
        {"negative payload length", rawFrame("0", "1", "-1", "a")},
        {"payload length beyond the frame", rawFrame("0", "9", "9", "abc")},
        {"content over 12 MiB", rawFrame("0", "12582913", "1", "a")},
        {"shorter than the header", std::string(339, 'a')},
        {"frame over 1 MiB", rawFrame("0", "1048237", "1048237", std::string(1048237, 'a'))},
    };
    for (const auto& c : cases) EXPECT_THROW(LuaMonFrame::parse(c.frame), LuaMonFrameError) << c.what;
}

TEST(LuaMonFrame, AcceptsTheSenderRuntimesIntegerForms) {
    // Surrounding spaces and a leading sign are accepted. A chunk number may even be negative,
    // unlike a payload length.
    EXPECT_EQ(LuaMonFrame::parse(rawFrame(" 7 ", "+1", "1", "a")).chunkNumber, 7);
    EXPECT_EQ(LuaMonFrame::parse(rawFrame("-3", "1", "1", "a")).chunkNumber, -3);
    // The largest frame is exactly 1 MiB.
    std::string payload(LuaMonFrame::MaxPayloadSize, 'p');
    EXPECT_EQ(LuaMonFrame::parse(
                  rawFrame("0", std::to_string(payload.size()), std::to_string(payload.size()), payload))
                  .payload.size(),
              LuaMonFrame::MaxPayloadSize);
}

TEST(LuaMonFrame, SplitsContentIntoFramesThatParseBack) {
    std::string content = "print('one')\nprint('two')\n";
    // The content has 26 bytes, so a limit of 10 gives payloads of 10, 10 and 6. Each frame
    // carries the full 26 as its total.
    auto frames = LuaMonFrame::split("t", "sendFile", "x@test.lua", content, 10);
    ASSERT_EQ(frames.size(), 3u);
    std::string joined;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        LuaMonFrame f = LuaMonFrame::parse(frames[i]);
        EXPECT_EQ(f.chunkNumber, static_cast<std::int64_t>(i));
        EXPECT_EQ(f.totalLength, static_cast<std::int64_t>(content.size()));
        joined += f.payload;
    }
    EXPECT_EQ(joined, content);
    EXPECT_EQ(LuaMonFrame::split("t", "setting", "", "").size(), 1u);
    // One byte more than the path or task id field holds must throw; cutting it would send a
    // different name.
    EXPECT_THROW(LuaMonFrame::build("t", "sendFile", 0, 1, std::string(261, 'p'), "a"), LuaMonFrameError);
    EXPECT_THROW(LuaMonFrame::build(std::string(41, 't'), "sendFile", 0, 1, "p", "a"), LuaMonFrameError);
}

TEST(LuaMonFrame, DecodesUtf8ReplacingInvalidSequences) {
    // The literals around \xFF are split because a hex escape takes in following hex digits, and b
    // is one.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"print('日志')", "print('日志')"},
        {"a\xFF"
         "b",
         "a\xEF\xBF\xBD"
         "b"},
        {"\xE6\x97", "\xEF\xBF\xBD"},                              // a truncated sequence is one replacement
        {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},  // surrogates are not UTF-8
    };
    for (const auto& c : cases) EXPECT_EQ(WSLua::decodeUtf8(c.in), c.out);
}

TEST(UriText, EscapesDataAndReadsQueries) {
    EXPECT_EQ(UriText::escapeDataString("Pixel 7/Pro 日"), "Pixel%207%2FPro%20%E6%97%A5");
    EXPECT_EQ(UriText::escapeDataString("a-b_c.d~e"), "a-b_c.d~e");
    // A plus becomes a space, while %zz and the cut-off %4 are kept as they stand.
    EXPECT_EQ(UriText::unescape("a%20b+c%zz%4"), "a b c%zz%4");
    // The query is split before values are decoded, so %26 yields an ampersand inside the value
    // and does not end it.
    EXPECT_EQ(UriText::queryValue("?ip=1&key=m%26k&x", "key"), "m&k");
    EXPECT_EQ(UriText::queryValue("ip=1&x", "x"), "");
    EXPECT_EQ(UriText::queryValue("ip=1", "key"), "");
}
