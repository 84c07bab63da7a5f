/*
 * Supplies the out-of-line members of the test classes and registers their fields, properties,
 * methods and constructors by name, one QELT_REFLECT block per class. Gadget builds on Widget's
 * registration and Widget on Object's, so a block lists just what its own class adds. A member
 * that has no line here is plain C++ and is not registered. The static strings and the Created
 * counter live as long as the process, so a value changed by one test is still there for the next.
 */
#include "tests/lua/Widgets.h"

#include <stdexcept>

#include "engine/core/reflect/Registry.h"

namespace qelt::test {

std::string Widget::Prefix = "w-";
int Widget::Created = 0;
std::string Sdk::Version = "1.0";

bool Widget::TryGet(int key, int& value) const {
    // On a miss value is left untouched, so callers must check the result first. With three items,
    // keys 0 to 2 succeed while -1 and 3 fail.
    if (key < 0 || key >= (int)Items.size()) return false;
    value = Items[key];
    return true;
}

Widget::Widget(std::string name) : Object(std::move(name)), pinned_(std::make_shared<Note>()) {
    pinned_->text = "pinned";
}

// The parent keeps ownership through children_ and the caller gets a borrowed pointer, good until
// DestroyChild or the parent's end. Created counts calls to this method; the constructor does not
// raise it.
Widget* Widget::MakeChild(const std::string& name) {
    ++Created;
    children_.push_back(std::make_unique<Widget>(name));
    return children_.back().get();
}

void Widget::DestroyChild(int index) {
    // Empties the slot instead of erasing it, so the other children keep their indexes. Repeating
    // the call or passing an index out of range does nothing.
    if (index >= 0 && index < (int)children_.size()) children_[index].reset();
}

void Widget::setStrict(int v) {
    // Throws before the assignment, so a refused value leaves strict_ as it was.
    if (v < 0) throw std::invalid_argument("Strict takes no negative value");
    strict_ = v;
}

void Widget::Throw(const std::string& message) const {
    throw std::runtime_error(message);
}

std::vector<int> Widget::Doubled() const {
    std::vector<int> out;
    for (int i : Items) out.push_back(i * 2);
    return out;
}

QELT_REFLECT(Widget) {
    cls.base<Object>();
    cls.enumeration<Widget::Mood>(
        "Mood",
        {{"Calm", Widget::Mood::Calm}, {"Angry", Widget::Mood::Angry}, {"Sleepy", Widget::Mood::Sleepy}});
    cls.field("Level", &Widget::Level);
    cls.field("Tag", &Widget::Tag);
    cls.field("Speed", &Widget::Speed);
    cls.field("Feeling", &Widget::Feeling);
    cls.field("Offset", &Widget::Offset);
    cls.field("Tint", &Widget::Tint);
    cls.field("Items", &Widget::Items);
    cls.field("Scores", &Widget::Scores);
    cls.field("Transform", &Widget::Transform);
    cls.field("Clicked", &Widget::Clicked);
    cls.field("Partner", &Widget::Partner);
    cls.field("Visible", &Widget::Visible);
    // Longer than the strings Lua interns, so assignments cannot find it by the name's identity.
    cls.field("LevelUnderANameLongerThanFortyCharactersForSure", &Widget::Level);
    cls.staticField("Prefix", &Widget::Prefix);
    cls.constant("TickCount", Widget::TickCount);
    cls.property("Intensity", &Widget::intensity, &Widget::setIntensity);
    cls.staticProperty("Count", &Widget::count);
    cls.property("Strict", &Widget::strict, &Widget::setStrict);
    // Registered with a getter alone, unlike Buddy below, which also names a setter.
    cls.property("Home", &Widget::home);
    cls.property("Buddy", &Widget::buddy, &Widget::setBuddy);
    // Each cast picks one overload; a bare &Widget::Add would be ambiguous.
    cls.method("Add", static_cast<int (Widget::*)(int)>(&Widget::Add));
    cls.method("Add", static_cast<int (Widget::*)(int, int)>(&Widget::Add));
    cls.method("Add", static_cast<std::string (Widget::*)(const std::string&)>(&Widget::Add));
    cls.method("Add", static_cast<double (Widget::*)(double)>(&Widget::Add));
    cls.method("Fill", &Widget::Fill);
    cls.method("TryGet", &Widget::TryGet);
    cls.method("MakeChild", &Widget::MakeChild);
    cls.method("Child", &Widget::Child);
    cls.method("DestroyChild", &Widget::DestroyChild);
    cls.method("Throw", &Widget::Throw);
    cls.method("CallTransform", &Widget::CallTransform);
    cls.method("Click", &Widget::Click);
    cls.method("Echo", &Widget::Echo);
    cls.method("Doubled", &Widget::Doubled);
    cls.staticMethod("Twice", &Widget::Twice);
    cls.method("Pinned", &Widget::Pinned);
}

QELT_REFLECT(Gadget) {
    cls.base<Widget>();
    cls.method("Describe", &Gadget::Describe);
    // Just the three-argument form is listed, as the other overloads are registered with Widget.
    cls.method("Add", static_cast<int (Gadget::*)(int, int, int)>(&Gadget::Add));
}

QELT_REFLECT(Note) {
    cls.constructor<>();
    cls.constructor<std::string, int>();
    cls.field("text", &Note::text);
    cls.field("weight", &Note::weight);
    cls.field("replies", &Note::replies);
    cls.method("Weigh", &Note::Weigh);
}

QELT_REFLECT(Sdk) {
    cls.name("VeySDK", "Framework.SDK");
    cls.staticField("Version", &Sdk::Version);
    cls.staticMethod("Echo", &Sdk::Echo);
}

}  // namespace qelt::test
