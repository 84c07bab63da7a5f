/*
 * Links plug-in event names to typed handlers. forEachEvent is the one table: connect walks it to
 * request the events that have handlers, dispatch to find the handler for a message, and the
 * reflection block to offer each handler to scripts. The member pointers differ in type, so the
 * visitors are generic lambdas and the record type follows from the handler.
 */
#include "src/platform/push/TPNSMessageReceiver.h"

#include "engine/core/reflect/Registry.h"
#include "src/platform/push/PushRecordJson.h"

namespace qelt {

namespace {

// Each event's name, handler and record type, in one place for connecting, dispatching and scripts.
template <class Visit>
void forEachEvent(Visit&& visit) {
    using R = TPNSMessageReceiver;
    visit("onRegisterResult", "OnRegisterResult", &R::OnRegisterResult);
    visit("onUnregisterResult", "OnUnregisterResult", &R::OnUnregisterResult);
    visit("onSetTagResult", "OnSetTagResult", &R::OnSetTagResult);
    visit("onDeleteTagResult", "OnDeleteTagResult", &R::OnDeleteTagResult);
    visit("onSetAccountResult", "OnSetAccountResult", &R::OnSetAccountResult);
    visit("onDeleteAccountResult", "OnDeleteAccountResult", &R::OnDeleteAccountResult);
    visit("onTextMessage", "OnTextMessage", &R::OnTextMessage);
    visit("onNotificationShowedResult", "OnNotificationShowedResult", &R::OnNotificationShowedResult);
    visit("onNotificationClickedResult", "OnNotificationClickedResult", &R::OnNotificationClickedResult);
}

template <class R>
void deliver(const TPNSMessageReceiver::Handler<R>& handler, const std::string& data) {
    // Data that is not a JSON object yields null, and the handler is then not called.
    if (auto record = PushRecordJson::FromJson<R>(data)) handler(std::move(record));
}

}  // namespace

void TPNSMessageReceiver::connect(Listen listen) {
    listen_ = std::move(listen);
    if (!listen_) return;
    forEachEvent([this](const char* event, const char*, auto handler) {
        // Makes up for handlers set while listen_ was empty, when set could not ask for their
        // event.
        if (this->*handler) listen_(event);
    });
}

void TPNSMessageReceiver::dispatch(const AndroidMsg& message) const {
    forEachEvent([&](const char* event, const char*, auto handler) {
        if (message.Type == event && this->*handler) deliver(this->*handler, message.Data);
    });
}

QELT_REFLECT(TPNSMessageReceiver) {
    cls.constructor<>();
    forEachEvent([&cls](const char* event, const char* name, auto handler) {
        using H = std::remove_cvref_t<decltype(std::declval<TPNSMessageReceiver&>().*handler)>;
        // The setter goes through set, so an assignment from a script also asks for the event.
        cls.property(
            name, [handler](const TPNSMessageReceiver& r) { return r.*handler; },
            [handler, event](TPNSMessageReceiver& r, H value) { r.set(handler, event, std::move(value)); });
    });
}

}  // namespace qelt
