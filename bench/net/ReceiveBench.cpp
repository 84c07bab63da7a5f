// Frames per second through ProtoLayer::ReceiveAll with a C++ listener and with a Lua listener (a script
// "ListenerToc" that counts, called through the same typed hook the Lua host uses), against plain recv and
// parse of the same stream in a tight loop. Each iteration writes one block of frames into two loopback
// connections (not timed), then drains one with the protocol layer and the other with the plain loop, in
// alternating order, timing each. The machine is shared with builds, so the figures are medians over the
// iterations: of each reader's times, and of the ratio of the two times within an iteration.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include "lua/LuaEnv.h"
#include "src/diagnostics/DiagnosticsSettings.h"
#include "src/net/ProtoLayer.h"

namespace {

using qelt::Bytes;
using Clock = std::chrono::steady_clock;

constexpr std::size_t BlockBytes = 128 * 1024;
constexpr std::int32_t ReadSize = 4096;

// The frames of one block: type 3, every body byte set.
Bytes makeBlock(std::size_t frameSize, std::size_t& frames) {
    Bytes block;
    frames = BlockBytes / frameSize;
    const std::size_t body = frameSize - 2;
    for (std::size_t i = 0; i < frames; ++i) {
        block.push_back(static_cast<std::uint8_t>(body >> 8));
        block.push_back(static_cast<std::uint8_t>(body & 0xff));
        block.push_back(3);
        for (std::size_t k = 1; k < body; ++k) block.push_back(static_cast<std::uint8_t>(i + k));
    }
    return block;
}

class Loopback {
public:
    Loopback() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 4) != 0)
            throw std::runtime_error("cannot listen on loopback");
        socklen_t length = sizeof address;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    ~Loopback() {
        if (writer_ >= 0) ::close(writer_);
        ::close(listener_);
    }

    std::uint16_t port() const { return port_; }

    void acceptWriter() {
        writer_ = ::accept(listener_, nullptr, nullptr);
        int size = 1 << 20;
        ::setsockopt(writer_, SOL_SOCKET, SO_SNDBUF, &size, sizeof size);
    }

    void write(const Bytes& bytes) {
        std::size_t sent = 0;
        while (sent < bytes.size()) {
            ssize_t n = ::send(writer_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
            if (n <= 0) throw std::runtime_error("send failed");
            sent += static_cast<std::size_t>(n);
        }
    }

private:
    int listener_ = -1;
    int writer_ = -1;
    std::uint16_t port_ = 0;
};

// What both readers do with a frame: count it and look at its type and last byte.
struct Sink {
    std::size_t frames = 0;
    std::uint64_t checksum = 0;

    void take(const std::uint8_t* body, std::size_t length) {
        ++frames;
        checksum += body[0] + body[length - 1];
    }
};

// Plain recv into one buffer and a parse loop that hands each body straight to the sink.
class PlainReader {
public:
    explicit PlainReader(std::uint16_t port) : buffer_(64 * ReadSize) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("cannot connect");
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    ~PlainReader() { ::close(fd_); }

    void drain(Sink& sink, std::size_t target) {
        while (sink.frames < target) {
            ssize_t n = ::recv(fd_, buffer_.data() + pending_, ReadSize, 0);
            if (n <= 0) throw std::runtime_error("recv failed");
            pending_ += static_cast<std::size_t>(n);
            std::size_t at = 0;
            while (pending_ - at > 2) {
                const std::size_t length = (std::size_t{buffer_[at]} << 8) | buffer_[at + 1];
                if (pending_ - at - 2 < length) break;
                sink.take(buffer_.data() + at + 2, length);
                at += 2 + length;
            }
            std::memmove(buffer_.data(), buffer_.data() + at, pending_ - at);
            pending_ -= at;
        }
    }

private:
    int fd_ = -1;
    std::vector<std::uint8_t> buffer_;
    std::size_t pending_ = 0;
};

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

// range(0): frame size; range(1): 0 for the C++ listener, 1 for the Lua listener.
void ReceiveAllAgainstPlainLoop(benchmark::State& state) {
    qelt::DiagnosticsSettings::IsShowLog = false;
    const bool luaListener = state.range(1) != 0;
    std::size_t framesPerBlock = 0;
    const Bytes block = makeBlock(static_cast<std::size_t>(state.range(0)), framesPerBlock);

    Loopback layerStream;
    qelt::ProtoLayer proto(ReadSize, {});
    proto.client->Connect("127.0.0.1", layerStream.port());
    layerStream.acceptWriter();
    while (!proto.client->connectback.load()) std::this_thread::yield();
    if (!proto.client->connectbackResult.load()) {
        state.SkipWithError("the protocol layer could not connect");
        return;
    }

    Loopback plainStream;
    PlainReader plain(plainStream.port());
    plainStream.acceptWriter();

    Sink layerSink;
    Sink plainSink;
    qelt::lua::LuaEnv env;
    using TocHook = qelt::lua::Hook<void(std::span<const std::uint8_t>, int)>;
    TocHook luaToc;
    if (luaListener) {
        // The script sees each body as a Lua string and counts it; the checksum is kept on the C++ side.
        env.doString("frames = 0\nfunction ListenerToc(bytes, socketType) frames = frames + 1 end", "bench");
        luaToc = env.hook<void(std::span<const std::uint8_t>, int)>("ListenerToc");
        qelt::ProtoLayer::Listener.ListenerToc = [&layerSink, &luaToc](std::span<const std::uint8_t> body,
                                                                       int socketType) {
            luaToc(body, socketType);
            layerSink.take(body.data(), body.size());
        };
    } else {
        qelt::ProtoLayer::Listener.ListenerToc = [&layerSink](std::span<const std::uint8_t> body, int) {
            layerSink.take(body.data(), body.size());
        };
    }

    std::vector<double> layerSeconds;
    std::vector<double> plainSeconds;
    bool layerFirst = true;
    for (auto _ : state) {
        layerStream.write(block);
        plainStream.write(block);
        auto timeLayer = [&] {
            const std::size_t target = layerSink.frames + framesPerBlock;
            const auto start = Clock::now();
            while (layerSink.frames < target) proto.ReceiveAll();
            layerSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        };
        auto timePlain = [&] {
            const auto start = Clock::now();
            plain.drain(plainSink, plainSink.frames + framesPerBlock);
            plainSeconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
        };
        if (layerFirst) {
            timeLayer();
            timePlain();
        } else {
            timePlain();
            timeLayer();
        }
        layerFirst = !layerFirst;
        state.SetIterationTime(layerSeconds.back());
    }
    benchmark::DoNotOptimize(layerSink.checksum + plainSink.checksum);
    if (layerSink.checksum != plainSink.checksum) state.SkipWithError("the two readers saw different frames");

    // Each iteration's two times were taken moments apart, so their ratio is the least disturbed figure.
    std::vector<double> ratios;
    for (std::size_t i = 0; i < layerSeconds.size(); ++i) ratios.push_back(plainSeconds[i] / layerSeconds[i]);
    state.counters["layer_frames_per_s"] = static_cast<double>(framesPerBlock) / median(layerSeconds);
    state.counters["plain_frames_per_s"] = static_cast<double>(framesPerBlock) / median(plainSeconds);
    state.counters["ratio"] = median(ratios);
    if (luaListener && env.evaluate<double>("return frames") != static_cast<double>(layerSink.frames))
        state.SkipWithError("the script counted a different number of frames");
    qelt::ProtoLayer::Listener = {};
    proto.Close(true);
}

}  // namespace

BENCHMARK(ReceiveAllAgainstPlainLoop)
    ->ArgNames({"frame", "lua"})
    ->ArgsProduct({{16, 512}, {0, 1}})
    ->UseManualTime()
    ->MinTime(2.0);

BENCHMARK_MAIN();
