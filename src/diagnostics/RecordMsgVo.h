#pragma once

#include <string>

namespace qelt {

// One queued diagnostic record.
struct RecordMsgVo {
    std::string msg;
    int msgType = 0;

    friend bool operator==(const RecordMsgVo&, const RecordMsgVo&) = default;
};

}  // namespace qelt
