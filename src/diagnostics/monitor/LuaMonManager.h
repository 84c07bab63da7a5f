#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Console.h"
#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "src/diagnostics/monitor/LuaMon.h"

namespace qelt {

class Application;
class ClientController;
class GameObject;
namespace lua {
class LuaEnv;
struct EnvState;
}  // namespace lua

// Wires the monitor into the Lua host: runs received code in the host's environment, turns
// engine log messages into monitor log lines and reports log-type settings.
class LuaMonManager {
public:
    static inline Ref<LuaMon> luamon;
    static inline lua::LuaEnv* _luaEnv = nullptr;

    // Settings applied to the component by Init.
    static inline std::string GameTitle = "qelt";                // sent as the project name
    static inline std::string AccessKey{LuaMon::DocumentedKey};  // a connecting tool must present it
    static inline std::string ListenAddress;     // empty: loopback only (see LuaMon::hostName)
    static inline bool AnnounceKey = false;      // see LuaMon::isAnnounceKey
    static inline int MaxConnections = 8;        // see LuaMon::maxConnections
    static inline int HandshakeTimeout = 10000;  // milliseconds, see LuaMon::handshakeTimeout
    static inline std::string ProbeUrl;          // see LuaMon::probeUrl
    static inline std::string GatewayHost;       // see LuaMon::gatewayHost
    static inline std::string RegistryUrl;       // see LuaMon::registryUrl

    static void Init(GameObject* mountObject, lua::LuaEnv& luaEnv);
    static void StartWebServer();
    static void ProcessExceptionReport(const std::string& message, const std::string& stackTrace,
                                       LogType type);
    static std::string LuaMonRunFun(const std::string& eventType, const std::string& luaPath,
                                    const std::string& luaCode,
                                    const std::shared_ptr<ClientController>& client);
    static void LuaMonLogSetting(const std::string& type, const std::string& content);

    // The scripts' source folder of the development layout: the data folder followed directly by
    // "../../GameLua/".
    static std::string SourceRoot();
    // Runs a chunk named "chunk" in the host's environment; the text forms of what it returned.
    static std::vector<std::string> RunChunk(std::string_view code);

private:
    static inline std::shared_ptr<lua::EnvState> envState_;
    static inline Application* subscribedTo_ = nullptr;
    static inline EventToken logToken_ = 0;
};

}  // namespace qelt
