#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace qelt::sample {

enum class Mood { Calm, Angry = 5, Sleepy };

// A small engine object with a base, as a component would be registered.
class Thing : public Object {
    QELT_OBJECT(Thing)
public:
    explicit Thing(std::string name = {}) : Object(std::move(name)) {}
    void destroy() { markDestroyed(); }

    int Level = 1;
    std::string Tag = "t";

    int baseValue() const { return Level * 10; }
};

class Lamp : public Thing {
    QELT_OBJECT(Lamp)
public:
    using Thing::Thing;

    float Length = 2.5f;
    bool Flag = true;
    sample::Mood Mood = sample::Mood::Calm;
    Color LightColor{1, 1, 1, 1};
    Vector3 Offset{-10, -5, 10};
    Thing* Other = nullptr;
    std::vector<int> Counts;
    std::map<std::string, float> Weights;
    std::function<int(int)> OnScale;

    static std::string SecretKey;
    static constexpr int TickCount = 100;

    float intensity() const { return intensity_; }
    void setIntensity(float v) { intensity_ = v < 0 ? 0 : v; }

    int Add(int a) { return Level + a; }
    int Add(int a, int b) { return a + b; }
    std::string Add(const std::string& a) { return Tag + a; }
    void Fill(Vector3& out) const { out = Offset; }
    void OnMessage(const std::string& text) { messages.push_back(text); }
    static int Twice(int v) { return v * 2; }

    std::vector<std::string> messages;

private:
    float intensity_ = 1.0f;
};

// A shared record, like the plain field holders exchanged with scripts.
struct Record {
    // Built from (name, last_time) by its registration; spelled out, as not every compiler builds an
    // aggregate from parentheses.
    Record() = default;
    Record(std::string name, float lastTime) : name(std::move(name)), last_time(lastTime) {}

    std::string name = "default";
    float last_time = 10.0f;
    std::vector<std::shared_ptr<Record>> children;
};

}  // namespace qelt::sample
