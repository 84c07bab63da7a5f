/*
 * Checks the base object class and its Ref handle without an engine. An object can be marked
 * destroyed while its memory is still valid, or its C++ lifetime can end; Ref must report null in
 * both cases and throw when it is used.
 */
#include "engine/core/Object.h"

#include <gtest/gtest.h>

namespace qelt {
namespace {

class Probe : public Object {
    QELT_OBJECT(Probe)
public:
    explicit Probe(std::string name) : Object(std::move(name)) {}
    // Makes the marking step callable from a test; the object itself stays in memory.
    void destroy() { markDestroyed(); }
};

TEST(Object, HasUniqueIdsAndName) {
    Probe a("a"), b("b");
    EXPECT_NE(a.instanceId(), b.instanceId());
    EXPECT_EQ(a.name(), "a");
    a.setName("renamed");
    EXPECT_EQ(a.name(), "renamed");
}

TEST(Object, DestroyedObjectIsTestableAndUseIsACheckedError) {
    Probe p("p");
    Ref<Probe> ref(&p);
    EXPECT_FALSE(Object::isNull(&p));
    EXPECT_EQ(ref.get(), &p);
    p.destroy();
    EXPECT_TRUE(p.isDestroyed());
    EXPECT_TRUE(Object::isNull(&p));
    EXPECT_TRUE(ref.isNull());
    // Null and empty differ: the Ref still points at an object, but that object is destroyed.
    EXPECT_FALSE(ref.empty());
    EXPECT_THROW(p.name(), DestroyedObjectError);
    try {
        (void)ref->instanceId();
        FAIL() << "expected DestroyedObjectError";
    } catch (const DestroyedObjectError& e) {
        // The message names the class, which needs no access to the destroyed object's name.
        EXPECT_NE(std::string(e.what()).find("'Probe'"), std::string::npos);
    }
}

TEST(Object, RefOutlivesTheObject) {
    Ref<Probe> ref;
    {
        Probe p("gone");
        // The Ref does not keep the object alive. When the block ends it must notice this, and
        // even getEvenIfDestroyed has nothing left to return.
        ref = &p;
    }
    EXPECT_TRUE(ref.isNull());
    EXPECT_EQ(ref.getEvenIfDestroyed(), nullptr);
    EXPECT_THROW(*ref, DestroyedObjectError);
}

}  // namespace
}  // namespace qelt
