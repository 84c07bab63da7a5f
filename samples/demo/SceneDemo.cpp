// The smallest real run of the engine core: a scene with a few behaviours, a routine that waits
// in game time, at the end of a frame and on a condition, a destroy, and a quit.
#include <cstdio>
#include <memory>
#include <string>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"

namespace qelt::demo {

std::string stamp() {
    char buf[48];
    std::snprintf(buf, sizeof buf, "[frame %d, t=%.2f]", Time::current().frameCount(),
                  Time::current().time());
    return buf;
}

void say(const std::string& line) {
    Console::current().log(stamp() + " " + line);
}

// Counts its updates and moves along x, so the spawner has something to wait for.
class Ticker : public Behaviour {
    QELT_OBJECT(Ticker)
public:
    int ticks = 0;

protected:
    void awake() override { say(name() + ": awake"); }
    void onEnable() override { say(name() + ": onEnable"); }
    void start() override { say(name() + ": start"); }
    void update() override {
        ++ticks;
        transform()->translate({1, 0, 0});
        say(name() + ": update " + std::to_string(ticks) +
            ", x=" + std::to_string(transform()->position().x));
    }
    void onDisable() override { say(name() + ": onDisable"); }
    void onDestroy() override { say(name() + ": onDestroy"); }
};

class Spawner : public Behaviour {
    QELT_OBJECT(Spawner)
protected:
    void awake() override { say("spawner: awake"); }
    void start() override {
        say("spawner: start, making a ticker");
        ticker_ = GameObject::create("ticker")->addComponent<Ticker>();
        startCoroutine(script(this));
    }
    void onApplicationQuit() override { say("spawner: onApplicationQuit"); }

private:
    static Routine script(Spawner* self) {
        say("routine: waiting 0.25 s of game time");
        co_await WaitForSeconds(0.25);
        say("routine: 0.25 s later");
        co_await WaitForEndOfFrame{};
        say("routine: at the end of the frame");
        Ref<Ticker> ticker = self->ticker_;
        co_await WaitUntil([ticker] { return ticker && ticker->ticks >= 5; });
        say("routine: the ticker has ticked 5 times; destroying it");
        destroy(ticker->gameObject());
        co_await nextFrame();
        say(std::string("routine: ticker is ") + (ticker.isNull() ? "gone" : "still there"));
        Application::current().quit(0);
    }

    Ref<Ticker> ticker_;
};

}  // namespace qelt::demo

int main() {
    using namespace qelt;
    auto clock = std::make_unique<ManualClock>();
    Engine engine(std::move(clock));
    engine.application().setTargetFrameRate(10);  // paced on the manual clock: 0.1 s per frame, instantly
    engine.application().quitting.add([] { demo::say("application: quitting"); });
    GameObject::create("spawner")->addComponent<demo::Spawner>();
    const int code = engine.frameLoop().run(100);
    demo::say("run ended with exit code " + std::to_string(code));
    return code;
}
