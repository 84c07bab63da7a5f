#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "engine/core/Behaviour.h"
#include "engine/core/Event.h"
#include "src/diagnostics/monitor/ClientController.h"
#include "src/diagnostics/monitor/GuardedValue.h"
#include "src/diagnostics/monitor/LogCache.h"
#include "src/diagnostics/monitor/LuaMonFrame.h"
#include "src/diagnostics/monitor/RepeatingTimer.h"
#include "src/diagnostics/monitor/Session.h"

namespace qelt {

class Application;
class WebSocketServer;

// The monitor's server side on the host's scene object: reachability probe, WebSocket server,
// clients, log forwarding with the start-up cache, one queued run per frame, announcements.
class LuaMon : public Behaviour {
    QELT_OBJECT(LuaMon)
public:
    using RunFun = std::function<std::string(const std::string& eventType, const std::string& luaPath,
                                             const std::string& luaCode,
                                             const std::shared_ptr<ClientController>& client)>;
    using LogFun = std::function<void(const std::string& logType, const std::string& logContent)>;
    using LogSettingFun = std::function<void(const std::string& type, const std::string& content)>;

    LuaMon();
    ~LuaMon() override;

    // The key the documentation names; a server beyond loopback that keeps it is open to anyone.
    static constexpr std::string_view DocumentedKey = "mutrefa";

    // Loopback unless a listen address is set: the monitor runs whatever Lua it is sent.
    std::string hostName = "127.0.0.1";
    std::string projectName = "qelt";
    int port = 51736;
    int maxPort = 51766;
    std::string key;
    bool isStealth = false;
    // The announcement travels as a plain-http query, so it carries the key only when asked to.
    bool isAnnounceKey = false;
    // Connections open or in their handshake at one time, and the time a handshake may take.
    int maxConnections = 8;
    int handshakeTimeout = 10000;  // milliseconds
    bool isEnable = false;
    bool isCacheLog = false;
    std::string cacheLogPath;
    bool isInternalNetwork = true;
    static inline const std::string delimiter{LuaMonFrame::Delimiter};
    int cacheTime = 8000;
    std::int64_t startTime = 0;
    std::string deviceName, deviceModel, deviceType;
    std::string pulseUrl;
    std::string localIp;
    std::string platform, productName;

    // Deployment settings that stand for the studio's built-in addresses. With an empty probeUrl
    // the probe fails and the monitor switches itself off.
    std::string probeUrl;     // any 2xx answer to a GET means "internal network"
    std::string gatewayHost;  // "host" or "host:port" (port 80 by default); gives the local address
    std::string registryUrl;  // "http://host:port"; announcements go to its "/pulse?ip=..."

    static ClientControllerMap clientControllers;
    static RunFun LuaMonRunFun;  // main thread only
    static GuardedValue<LogFun> LuaMonLogFun;
    static GuardedValue<LogSettingFun> LuaMonLogSetting;
    static SessionQueue queue;
    static LogCacheQueue logCache;

    static constexpr std::chrono::milliseconds PulseInterval{30000};

    // Starts the background thread that probes the network and starts the server. Does nothing
    // while an earlier start is still running or its server is serving.
    void StartWebServer();
    // Sends the whole monitor log file to every client, entry by entry, through its filter.
    static void ShowCacheLog();
    static std::string GetLogPath();
    static std::int64_t GetTimeStamp();
    std::string GetDeviceType() const;
    // Throws std::invalid_argument for text that is not Base64.
    static std::string decodeBase64(std::string_view text);

    void EchoLog(const std::string& logType, const std::string& logContent);
    static void EchoLogFun(const std::string& logType, const std::string& logContent,
                           const ClientController& client);
    // The client filter: "--@" lines always pass; "10@", "11@", "12@" when the mode holds "0", "1", "2".
    static bool PassesFilter(std::string_view logType, std::string_view logMode);

    // True for 127.0.0.0/8, ::1 and "localhost".
    static bool IsLoopback(std::string_view host);
    // The warning a server on `host` with `accessKey` deserves, or empty when it deserves none.
    static std::string ExposureWarning(std::string_view host, std::string_view accessKey);

    // The quit-time teardown: server, timer, log writer and start-up thread.
    void Shutdown();

    // The running server, or null.
    std::shared_ptr<WebSocketServer> ws() const;
    bool serverStartRunning() const { return starting_; }

protected:
    void awake() override;
    void start() override;
    void update() override;

private:
    struct StartPlan;
    void StartServer(const StartPlan& plan);
    bool StartOnPort(const StartPlan& plan, int candidate);
    void Announce(const StartPlan& plan, const std::string& address, int boundPort);
    void WriteCacheLog(const std::string& text);
    void StopThreads(bool quietly);
    // Game-independent real time from the engine's clock, for the start-up cache window.
    std::int64_t realtimeMillis() const;

    mutable std::mutex mutex_;
    std::shared_ptr<WebSocketServer> ws_;
    std::thread thread;
    RepeatingTimer timer;
    std::atomic<bool> abort_{false};
    std::atomic<bool> starting_{false};
    std::int64_t startRealtimeMillis_ = 0;
    Application* application_ = nullptr;
    EventToken quitToken_ = 0;
};

}  // namespace qelt
