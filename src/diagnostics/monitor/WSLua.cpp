/*
 * Reassembles the frames of one connection into whole contents and acts on them. onMessage hands
 * each frame to receiveFrame, which collects payloads per task id until the announced total is
 * reached; dispatch then applies a setting at once or parks a file in ready_. Only after the
 * flow-control reply has been queued does onMessage move that file to LuaMon::queue. The
 * connection events keep the entry in LuaMon::clientControllers that dispatch and applySetting
 * look up by id.
 */
#include "src/diagnostics/monitor/WSLua.h"

#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/Engine.h"
#include "src/diagnostics/monitor/ClientController.h"
#include "src/diagnostics/monitor/LuaMon.h"
#include "src/diagnostics/monitor/LuaMonFrame.h"

namespace qelt {

namespace {

// Returns at least one piece, even for an empty text, which is why applySetting may read pieces[0]
// unchecked.
std::vector<std::string> splitAt(const std::string& text, char separator) {
    std::vector<std::string> pieces;
    std::size_t start = 0;
    while (true) {
        std::size_t at = text.find(separator, start);
        // Without a further separator `at` is npos, and the huge count makes substr take the rest.
        pieces.push_back(text.substr(start, at - start));
        if (at == std::string::npos) break;
        start = at + 1;
    }
    return pieces;
}

// Length of the valid UTF-8 sequence at `i`, or 0 with `skip` set to its longest valid prefix.
std::size_t validSequence(std::string_view s, std::size_t i, std::size_t& skip) {
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char lead = byte(i);
    skip = 1;
    if (lead < 0x80) return 1;
    std::size_t need;
    unsigned char lo = 0x80, hi = 0xBF;
    // lo and hi narrow only the second byte: after E0 they shut out overlong forms, after ED
    // surrogates, after F4 values above U+10FFFF. C0, C1 and F5 to FF can start no sequence and
    // return 0 with skip 1.
    if (lead >= 0xC2 && lead <= 0xDF)
        need = 1;
    else if (lead == 0xE0)
        need = 2, lo = 0xA0;
    else if (lead >= 0xE1 && lead <= 0xEC)
        need = 2;
    else if (lead == 0xED)
        need = 2, hi = 0x9F;
    else if (lead >= 0xEE && lead <= 0xEF)
        need = 2;
    else if (lead == 0xF0)
        need = 3, lo = 0x90;
    else if (lead >= 0xF1 && lead <= 0xF3)
        need = 3;
    else if (lead == 0xF4)
        need = 3, hi = 0x8F;
    else
        return 0;
    for (std::size_t k = 1; k <= need; ++k) {
        // A sequence cut off by the end of the text keeps the skip reached so far: a final E4 BD
        // gives skip 2 and so one replacement character, not two.
        if (i + k >= s.size()) return 0;
        unsigned char c = byte(i + k);
        if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF)) return 0;
        skip = k + 1;
    }
    return need + 1;
}

// Connection events may come while the engine is being torn down; they are then not written.
void consoleLine(LogType type, const std::string& text) {
    if (Engine* engine = Engine::currentOrNull()) engine->console().write(type, text);
}

}  // namespace

std::string WSLua::decodeUtf8(std::string text) {
    std::string_view bytes = text;
    std::size_t i = 0, skip = 0;
    while (i < bytes.size()) {
        // Scripts are mostly ASCII: pass eight such bytes at a time.
        while (i + 8 <= bytes.size()) {
            // memcpy reads the word at whatever alignment `i` has; a set top bit in one of its
            // bytes means non-ASCII.
            std::uint64_t word;
            std::memcpy(&word, bytes.data() + i, 8);
            if (word & 0x8080808080808080ULL) break;
            i += 8;
        }
        if (i == bytes.size()) break;
        std::size_t n = validSequence(bytes, i, skip);
        if (n == 0) break;
        i += n;
    }
    // Valid text goes back as it came; the copy below is only made from the first bad byte on.
    if (i == bytes.size()) return text;
    std::string out(bytes.substr(0, i));
    while (i < bytes.size()) {
        std::size_t n = validSequence(bytes, i, skip);
        if (n) {
            out.append(bytes.substr(i, n));
            i += n;
        } else {
            // The UTF-8 form of U+FFFD. skip is at least 1, so the loop advances on every bad
            // byte.
            out.append("\xEF\xBF\xBD");
            i += skip;
        }
    }
    return out;
}

void WSLua::onOpen() {
    consoleLine(LogType::Log, "LuaMon：连接了 -> " + id());
    consoleLine(LogType::Log, "LuaMon：连接数 -> " + std::to_string(server().connectionCount()));
    LuaMon::clientControllers.add(std::make_shared<ClientController>(id(), server().weak_from_this()));
}

void WSLua::onClose() {
    consoleLine(LogType::Log, "LuaMon：断开了 -> " + id());
    LuaMon::clientControllers.remove(id());
}

void WSLua::onError(const std::string& message) {
    consoleLine(LogType::Error, "LuaMon：出错了 -> " + message);
    LuaMon::clientControllers.remove(id());
}

void WSLua::onMessage(std::string_view data, bool) {
    // Clears what an earlier frame may have left, so that only a file completed by this frame is
    // pushed below.
    ready_.reset();
    try {
        receiveFrame(data);
    } catch (const std::exception& e) {
        // The frame is dropped without a flow-control reply, but the connection and its client
        // stay, so that the tool can go on with a well-formed frame.
        consoleLine(LogType::Error, "LuaMon：出错了 -> " + std::string(e.what()));
        return;
    }
    // Each accepted frame is answered, also one that completes nothing.
    send(std::string(LuaMonFrame::NextTaskReply) + LuaMon::delimiter);
    if (ready_) LuaMon::queue.push(std::move(*ready_));
    ready_.reset();
}

void WSLua::receiveFrame(std::string_view frame) {
    LuaMonFrame header = LuaMonFrame::parse(frame);
    // A new task id discards whatever was collected for the previous one. The path is taken from
    // the first frame of a task, the command type from the frame that completes it.
    if (!hasTask_ || header.taskId != currentTaskId) {
        hasTask_ = true;
        totalCount = 0;
        currentTaskId = header.taskId;
        currentTaskFilePath = decodeUtf8(header.filePath);
        dispatched_ = false;
        result = std::string();
        result.reserve(static_cast<std::size_t>(header.totalLength));
    }
    // Checked before adding, so a refused frame leaves the count unchanged.
    if (totalCount + header.payload.size() > LuaMonFrame::MaxContentSize)
        throw LuaMonFrameError("content is larger than 12582912 bytes");
    totalCount += header.payload.size();
    // Frames of a task whose content already went out only count: it cannot complete again.
    if (dispatched_) return;
    result.append(header.payload);
    // Both sides count raw payload bytes, before UTF-8 decoding: with a total of 10, payloads of 6
    // and 4 bytes complete the task on the second frame.
    if (static_cast<std::size_t>(header.totalLength) == totalCount) {
        dispatched_ = true;
        dispatch(decodeUtf8(header.commandType), currentTaskFilePath, decodeUtf8(std::move(result)));
        result = std::string();
    }
}

void WSLua::dispatch(const std::string& commandType, const std::string& path, std::string content) {
    if (commandType == "setting") {
        applySetting(content);
        return;
    }
    std::string eventType;
    if (commandType == "sendFile")
        eventType = "change";
    else if (commandType == "removeFile")
        eventType = "remove";
    else {
        consoleLine(LogType::Warning, "LuaMon：未知的指令类型 -> " + commandType);
        return;
    }
    // An empty content queues nothing, for removeFile as well; onMessage then just sends its
    // reply.
    if (content.empty()) return;
    auto client = LuaMon::clientControllers.find(id());
    // The entry may already have been removed, for example by onError; the session then gets a
    // controller of its own.
    if (!client) client = std::make_shared<ClientController>(id(), server().weak_from_this());
    ready_ = Session{std::move(eventType), path, std::move(content), std::move(client)};
}

void WSLua::applySetting(const std::string& content) {
    std::vector<std::string> pieces = splitAt(content, '=');
    if (pieces[0] == "--log") {
        // A bare "--log" selects "01234", while "--log=" has a second, empty piece and passes an
        // empty mode on.
        std::string mode = pieces.size() > 1 ? pieces[1] : "01234";
        if (auto client = LuaMon::clientControllers.find(id())) client->setLogMode(mode);
        if (auto handler = LuaMon::LuaMonLogSetting.get()) handler("--log", mode);
    } else if (pieces[0] == "--hotload") {
        if (auto client = LuaMon::clientControllers.find(id())) client->hotload = true;
    } else {
        consoleLine(LogType::Warning, "LuaMon：未处理的设置指令 -> " + content);
    }
}

}  // namespace qelt
