#pragma once

namespace qelt {

// Outcomes of the SDK's image check.
struct ImageStateCode {
    static constexpr int CHECK_PASS = 1;
    static constexpr int NOT_CHECK = 0;
    static constexpr int CHECK_NOT_PASS = -1;
    static constexpr int PARAM_ERROR = -2;
    static constexpr int TIMEOUT = -3;
};

}  // namespace qelt
