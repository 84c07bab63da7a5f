#pragma once

#include <functional>
#include <string>

namespace qelt {

class WebForm;

// Posts newcomer funnel events (one event number per step of a new player's first play) as a signed
// form to the build's event address. Main thread only.
class NewerEventMgr {
public:
    // The event service's application key, mixed into the signature; a deployment setting.
    static inline std::string key = "5f0c3a9e7d21b46c8e93a1f07b2d64ce";
    static inline std::string game = "qelt";
    static inline std::string platform;
    static inline std::string server = "0";
    static inline std::string version = "1.0";
    static inline std::string channel;
    static inline std::string device;
    static inline std::string role_id = "0";
    static inline std::string account_name;
    static inline std::string user_ip;
    static inline std::string did;
    static inline std::string game_version;
    static inline std::string os;
    static inline std::string os_version;
    static inline std::string device_name;
    static inline std::string screen;
    static inline std::string mno;
    static inline std::string nm;

    // The launcher's form post (UpdateWork.WebPost), bound by the launcher; the reply is not used.
    // Unbound, the form is posted here directly, fire and forget.
    static inline std::function<void(const std::string& url, const WebForm& form)> WebPost;

    static void Send(int eventId);
    // platform = the server list's file name without folder, extension and "qelt_".
    static void FindRegionName(const std::string& serverlist);
    static void AddField(WebForm& form, const std::string& fieldName, const std::string& value);

    // Upper-case hexadecimal MD5 of the time, the version and the key.
    static std::string Flag(long long time);
};

}  // namespace qelt
