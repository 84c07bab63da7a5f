#pragma once

#include <string>

namespace qelt {

// The values of one record as the diagnostic sender posts them.
struct ApmRecord {
    std::string apiUrl;
    int code = 0;
    int server_id = 0;
    std::string uid = "0";
    std::string code_msg;
    std::string did;
    std::string device;
    std::string device_name;
    std::string game_version;
    std::string os;
    std::string os_version;
    std::string Mno;
    std::string Nm;
    std::string channel;
    std::string geo;
    int f_code = 0;
};

}  // namespace qelt
