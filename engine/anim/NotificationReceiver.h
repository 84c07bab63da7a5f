#pragma once

#include <functional>
#include <memory>
#include <string>

#include "engine/anim/PlayableHandle.h"
#include "engine/core/Object.h"

namespace qelt {

// A message pushed through an animation output, named by its id.
class Notification {
public:
    Notification() = default;
    explicit Notification(std::string id_) : id(std::move(id_)) {}
    std::string id;
};

// Receives the notifications pushed through the outputs it is added to; scripts set OnNotify.
class NotificationReceiver {
public:
    using Handler = std::function<void(PlayableHandle origin, std::shared_ptr<Notification> notification,
                                       Object* context)>;

    Handler OnNotify;

    void notify(const PlayableHandle& origin, const std::shared_ptr<Notification>& notification,
                Object* context) const {
        if (OnNotify) {
            Handler handler = OnNotify;  // a copy: the handler may replace itself
            handler(origin, notification, context);
        }
    }
};

}  // namespace qelt
