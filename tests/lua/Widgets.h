/*
 * Declares classes whose members span the kinds a script binding has to carry: numbers, strings,
 * an enum, math values, containers, a callback, an event and pointers. Widget holds most of them
 * and owns its children and one Note, while Gadget derives from it to exercise inheritance. Note
 * is shared through shared_ptr, and Sdk has static members only. Pointers returned by Widget's
 * methods are borrowed, so the widget or another owner must outlive their use.
 */
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/Event.h"
#include "engine/core/Object.h"
#include "engine/math/Color.h"
#include "engine/math/Vector3.h"

namespace qelt::test {

// Declared early because Widget names Note in a pointer and a shared_ptr, neither of which needs
// the full type here.
struct Note;

// Engine objects and records that the binding tests reach from scripts.
class Widget : public Object {
    QELT_OBJECT(Widget)
public:
    // The gap in the values keeps position and value apart: Angry is second in the list but has
    // the value 5.
    enum class Mood { Calm = 0, Angry = 5, Sleepy = 6 };

    explicit Widget(std::string name = "widget");

    int Level = 1;
    std::string Tag = "t";
    float Speed = 0.5f;
    Mood Feeling = Mood::Calm;
    Vector3 Offset{1, 2, 3};
    Color Tint{1, 1, 1, 1};
    std::vector<int> Items;
    std::map<std::string, int> Scores;
    std::function<int(int)> Transform;
    Event<int> Clicked;
    // Not owned; buddy() and setBuddy() work on this same pointer.
    Widget* Partner = nullptr;
    bool Visible = true;

    static std::string Prefix;
    static int Created;
    static constexpr int TickCount = 100;

    float intensity() const { return intensity_; }
    // Clamps at the lower end only: -2 is stored as 0, while 3 stays 3.
    void setIntensity(float v) { intensity_ = v < 0 ? 0 : v; }
    static int count() { return Created; }
    int strict() const { return strict_; }
    void setStrict(int v);
    Vector3 home() const { return Offset; }
    Widget* buddy() const { return Partner; }
    void setBuddy(Widget* w) { Partner = w; }

    // The overloads give different results, which shows the one chosen: with the default Level and
    // Tag, Add(2) is 3, Add(2, 3) is 5, Add("x") is "tx" and Add(2.0) is 20.
    int Add(int a) { return Level + a; }
    int Add(int a, int b) { return a + b; }
    std::string Add(const std::string& s) { return Tag + s; }
    double Add(double a) { return a * 10; }
    void Fill(Vector3& out) const { out = Offset; }
    bool TryGet(int key, int& value) const;
    Widget* MakeChild(const std::string& name);
    // Null means either an index out of range or a child already destroyed.
    Widget* Child(int index) const {
        return index >= 0 && index < (int)children_.size() ? children_[index].get() : nullptr;
    }
    void DestroyChild(int index);
    void Throw(const std::string& message) const;
    // Returns -1 when no Transform is set, so a callback that itself returns -1 looks the same.
    int CallTransform(int v) const { return Transform ? Transform(v) : -1; }
    void Click(int v) { Clicked.invoke(v); }
    std::vector<std::uint8_t> Echo(const std::vector<std::uint8_t>& bytes) const { return bytes; }
    std::vector<int> Doubled() const;
    static int Twice(int v) { return v * 2; }
    // A record owned by the widget, handed out by plain pointer.
    Note* Pinned() const { return pinned_.get(); }

    void destroy() { destroyImmediate(this); }

private:
    float intensity_ = 1.0f;
    int strict_ = 0;
    // Slots of destroyed children stay as null, so the size never shrinks and must not be read as
    // the number of living children.
    std::vector<std::unique_ptr<Widget>> children_;
    std::shared_ptr<Note> pinned_;
};

class Gadget : public Widget {
    QELT_OBJECT(Gadget)
public:
    using Widget::Widget;
    std::string Describe() const { return name() + ":" + std::to_string(Level); }
    // Hides Widget's Add overloads for C++ calls made on a Gadget; they are still reachable
    // through a Widget reference.
    int Add(int a, int b, int c) { return a + b + c; }
};

// A shared record (a plain field holder exchanged with scripts).
struct Note {
    // Scripts construct it from (text, weight); spelled out, as not every compiler builds an aggregate from
    // parentheses.
    Note() = default;
    Note(std::string text, int weight) : text(std::move(text)), weight(weight) {}

    std::string text = "note";
    int weight = 0;
    // Replies are co-owned, so notes that refer to each other in a circle keep one another alive.
    std::vector<std::shared_ptr<Note>> replies;
    int Weigh(int by) const { return weight * by; }
};

// A class reached under a dotted namespace.
struct Sdk {
    static std::string Version;
    static std::string Echo(const std::string& s) { return "sdk:" + s; }
};

}  // namespace qelt::test
