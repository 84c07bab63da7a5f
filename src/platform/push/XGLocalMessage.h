/*
 * Plain data for one locally scheduled notification, with 27 fields that start at zero or empty,
 * so a default-made message holds no indeterminate value.
 */
#pragma once

#include <cstdint>
#include <string>

namespace qelt {

// A notification the application schedules on the device itself.
struct XGLocalMessage {
    int type = 0;
    std::string title;
    std::string content;
    // Date, hour and minute are texts, so a leading zero as in "05" is kept.
    std::string date;
    std::string hour;
    std::string min;
    std::int64_t builderId = 0;
    int action_type = 0;
    std::string activity;
    std::string url;
    std::string intent;
    std::string packageName;
    std::string packageDownloadUrl;
    int style_id = 0;
    std::string ring_raw;
    int ring = 0;
    int lights = 0;
    int vibrate = 0;
    std::int64_t expirationTimeMs = 0;
    std::string icon_res;
    int icon_type = 0;
    std::string small_icon;
    int nsModel = 0;
    std::int64_t msgId = 0;
    int notificationId = 0;
    std::int64_t busiMsgId = 0;
    std::string customContent;
};

}  // namespace qelt
