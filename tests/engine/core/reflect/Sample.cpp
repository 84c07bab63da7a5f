/*
 * Registers the sample classes the registry tests run against. Each block fills a builder named
 * cls with fields, methods and constructors, and the names given as text are the ones the tests
 * look up. The order of the field calls is the order in which fields are listed.
 */
#include "tests/engine/core/reflect/Sample.h"

#include "engine/core/reflect/Registry.h"

namespace qelt::sample {

std::string Lamp::SecretKey = "Tb7qLw2XcuVn9Rd";

QELT_REFLECT(Thing) {
    cls.field("Level", &Thing::Level);
    cls.field("Tag", &Thing::Tag);
    cls.method("BaseValue", &Thing::baseValue);
}

QELT_REFLECT(Lamp) {
    // This link is what makes Level, Tag and BaseValue reachable through Lamp.
    cls.base<Thing>();
    cls.field("Length", &Lamp::Length);
    cls.field("Flag", &Lamp::Flag);
    cls.field("Mood", &Lamp::Mood);
    cls.field("LightColor", &Lamp::LightColor);
    cls.field("Offset", &Lamp::Offset);
    cls.field("Other", &Lamp::Other);
    cls.field("Counts", &Lamp::Counts);
    cls.field("Weights", &Lamp::Weights);
    cls.field("OnScale", &Lamp::OnScale);
    cls.staticField("SecretKey", &Lamp::SecretKey);
    cls.constant("TickCount", Lamp::TickCount);
    cls.property("Intensity", &Lamp::intensity, &Lamp::setIntensity);
    // Add is overloaded, so each cast is needed to choose which member function the pointer means.
    cls.method("Add", static_cast<int (Lamp::*)(int)>(&Lamp::Add));
    cls.method("Add", static_cast<int (Lamp::*)(int, int)>(&Lamp::Add));
    cls.method("Add", static_cast<std::string (Lamp::*)(const std::string&)>(&Lamp::Add));
    cls.method("Fill", &Lamp::Fill);
    cls.method("OnMessage", &Lamp::OnMessage);
    // A lambda can stand in for a member function when its first parameter is the object.
    cls.method("Describe", [](const Lamp& l) { return l.name() + ":" + std::to_string(l.Level); });
    cls.staticMethod("Twice", &Lamp::Twice);
    cls.enumeration<sample::Mood>("Mood",
                                  {{"Calm", Mood::Calm}, {"Angry", Mood::Angry}, {"Sleepy", Mood::Sleepy}});
}

QELT_REFLECT(Record) {
    cls.name("Record", "Sample.Data");
    cls.constructor<>();
    cls.constructor<std::string, float>();
    cls.field("name", &Record::name);
    cls.field("last_time", &Record::last_time);
    cls.field("children", &Record::children);
}

}  // namespace qelt::sample
