#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "src/platform/push/AndroidMsg.h"
#include "src/platform/push/CommonCallbackParam.h"
#include "src/platform/push/TextMessageParam.h"
#include "src/platform/push/XGPushClickedResult.h"
#include "src/platform/push/XGPushRegisterResult.h"
#include "src/platform/push/XGPushShowedResult.h"

namespace qelt {

// The handlers of push events. Setting a handler that is still empty first asks the plug-in to
// deliver that event (through `listen`, which the proxy connects), so each event is asked for once.
class TPNSMessageReceiver {
public:
    template <class R>
    using Handler = std::function<void(std::shared_ptr<R>)>;
    // Called with the event name when a first handler for it is set.
    using Listen = std::function<void(const std::string& eventName)>;

    Handler<XGPushRegisterResult> OnRegisterResult;
    Handler<CommonCallbackParam> OnUnregisterResult;
    Handler<CommonCallbackParam> OnSetTagResult;
    Handler<CommonCallbackParam> OnDeleteTagResult;
    Handler<CommonCallbackParam> OnSetAccountResult;
    Handler<CommonCallbackParam> OnDeleteAccountResult;
    Handler<TextMessageParam> OnTextMessage;
    Handler<XGPushShowedResult> OnNotificationShowedResult;
    Handler<XGPushClickedResult> OnNotificationClickedResult;

    // Sets a handler, asking for its event first when the handler was empty.
    template <class R>
    void set(Handler<R> TPNSMessageReceiver::*handler, std::string_view eventName, Handler<R> value) {
        if (!(this->*handler) && value && listen_) listen_(std::string(eventName));
        this->*handler = std::move(value);
    }

    // Connects the receiver to a proxy, asking at once for the events that already have handlers.
    void connect(Listen listen);
    // Reads the event's record by its type and calls the matching handler, if set; other types are ignored.
    void dispatch(const AndroidMsg& message) const;

private:
    Listen listen_;
};

}  // namespace qelt
