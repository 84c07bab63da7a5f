/*
 * Number codes for share outcomes and for events of the share dialog.
 */
#pragma once

namespace qelt {

// States a share reports back.
struct ShareStateCode {
    static constexpr int SHARE_SUCC = 1;
    static constexpr int SHARE_FAIL = -1;
    static constexpr int SHARE_CANCEL = -2;
    static constexpr int SHARE_DIALOG_ON_SHOW_SUCC = 2;
    // Positive does not mean success: this failure is 3, so compare with the named constants.
    static constexpr int SHARE_DIALOG_ON_SHOW_FAIL = 3;
    static constexpr int SHARE_DIALOG_ON_CANCEL_SHARE = 4;
    static constexpr int SHARE_DIALOG_ON_CLICK_SHARE_TO = 5;
};

}  // namespace qelt
