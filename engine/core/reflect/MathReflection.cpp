// Script and data exposure of the math value types, which live below the registry.
#include "engine/core/reflect/MathReflection.h"

#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {

// Registers what the three vector types have in common, with V deduced from the builder passed in.
// Each name is looked up in V when the template is instantiated, so a member added here has to
// exist in Vector2, Vector3 and Vector4 alike, or the file stops compiling.
template <class V>
void vectorStatics(ClassBuilder<V>& cls) {
    // The static functions are passed without a cast, so each name must stand for a single
    // function in V. A second overload would make the address ambiguous and call for a cast like
    // those below.
    cls.staticMethod("Dot", &V::dot);
    cls.staticMethod("Distance", &V::distance);
    cls.staticMethod("Lerp", &V::lerp);
    cls.staticMethod("LerpUnclamped", &V::lerpUnclamped);
    cls.staticMethod("MoveTowards", &V::moveTowards);
    cls.staticMethod("Scale", &V::scale);
    cls.staticMethod("Min", &V::min);
    cls.staticMethod("Max", &V::max);
    // The cast picks the const member that takes no argument and returns float, whatever other
    // overloads the name has. No setter is passed, unlike for eulerAngles in the Quaternion block.
    cls.property("magnitude", static_cast<float (V::*)() const>(&V::magnitude));
    cls.property("sqrMagnitude", static_cast<float (V::*)() const>(&V::sqrMagnitude));
    cls.property("normalized", &V::normalized);
    // Binds the non-const overload that returns void, so the call works on the object itself;
    // normalized above is a property read through a getter.
    cls.method("Normalize", static_cast<void (V::*)()>(&V::normalize));
    cls.method("ToString", static_cast<std::string (V::*)() const>(&V::toString));
}

}  // namespace

// The macro turns this body into a function, declares cls as its parameter and adds a static
// registrar that queues it. The body runs at a registry query, not when the registrar is built.
// Without a cls.name call the spelled type, here Vector2, supplies the script name.
QELT_REFLECT(Vector2) {
    cls.valueConstructor<>();
    cls.valueConstructor<float, float>();
    cls.field("x", &Vector2::x);
    cls.field("y", &Vector2::y);
    cls.method("Set", &Vector2::set);
    vectorStatics(cls);
    cls.staticMethod("Angle", &Vector2::angle);
    cls.staticMethod("SignedAngle", &Vector2::signedAngle);
    cls.staticMethod("Reflect", &Vector2::reflect);
    cls.staticMethod("Perpendicular", &Vector2::perpendicular);
    cls.staticMethod("ClampMagnitude", &Vector2::clampMagnitude);
    cls.constant("zero", Vector2(0, 0));
    cls.constant("one", Vector2(1, 1));
    cls.constant("up", Vector2(0, 1));
    cls.constant("down", Vector2(0, -1));
    cls.constant("left", Vector2(-1, 0));
    cls.constant("right", Vector2(1, 0));
}

QELT_REFLECT(Vector3) {
    cls.valueConstructor<>();
    // Each argument list is registered separately, so two floats and three floats are both
    // accepted. With two, the C++ constructor decides what z becomes.
    cls.valueConstructor<float, float>();
    cls.valueConstructor<float, float, float>();
    cls.field("x", &Vector3::x);
    cls.field("y", &Vector3::y);
    cls.field("z", &Vector3::z);
    cls.method("Set", &Vector3::set);
    vectorStatics(cls);
    cls.staticMethod("Cross", &Vector3::cross);
    cls.staticMethod("Angle", &Vector3::angle);
    cls.staticMethod("SignedAngle", &Vector3::signedAngle);
    cls.staticMethod("Slerp", &Vector3::slerp);
    cls.staticMethod("Project", &Vector3::project);
    cls.staticMethod("ProjectOnPlane", &Vector3::projectOnPlane);
    cls.staticMethod("Reflect", &Vector3::reflect);
    cls.staticMethod("ClampMagnitude", &Vector3::clampMagnitude);
    // These static members are read when the block runs, not while the registrar is being built.
    // That delay matters if they are initialised dynamically in another file, since the order of
    // static initialisation between files is not fixed.
    cls.constant("zero", Vector3::zero);
    cls.constant("one", Vector3::one);
    cls.constant("up", Vector3::up);
    cls.constant("down", Vector3::down);
    cls.constant("left", Vector3::left);
    cls.constant("right", Vector3::right);
    cls.constant("forward", Vector3::forward);
    cls.constant("back", Vector3::back);
}

QELT_REFLECT(Vector4) {
    cls.valueConstructor<>();
    cls.valueConstructor<float, float>();
    cls.valueConstructor<float, float, float>();
    cls.valueConstructor<float, float, float, float>();
    cls.field("x", &Vector4::x);
    cls.field("y", &Vector4::y);
    cls.field("z", &Vector4::z);
    cls.field("w", &Vector4::w);
    cls.method("Set", &Vector4::set);
    // Vector4 gets the shared names, but this block adds neither Angle nor Reflect nor
    // ClampMagnitude, which the two smaller vectors register themselves.
    vectorStatics(cls);
    cls.staticMethod("Project", &Vector4::project);
    cls.constant("zero", Vector4(0, 0, 0, 0));
    cls.constant("one", Vector4(1, 1, 1, 1));
}

QELT_REFLECT(Color) {
    cls.valueConstructor<>();
    cls.valueConstructor<float, float, float>();
    cls.valueConstructor<float, float, float, float>();
    cls.field("r", &Color::r);
    cls.field("g", &Color::g);
    cls.field("b", &Color::b);
    cls.field("a", &Color::a);
    cls.property("linear", &Color::linear);
    cls.property("gamma", &Color::gamma);
    cls.property("grayscale", &Color::grayscale);
    cls.property("maxColorComponent", &Color::maxColorComponent);
    cls.method("ToString", static_cast<std::string (Color::*)() const>(&Color::toString));
    // Color names these two itself because vectorStatics would also bring in Dot, Distance,
    // magnitude and the rest.
    cls.staticMethod("Lerp", &Color::lerp);
    cls.staticMethod("LerpUnclamped", &Color::lerpUnclamped);
    // A function pointer carries no default arguments, so the three-value form needs a lambda that
    // lets C++ fill in the remaining parameter. The next line registers the full parameter list
    // under the same script name; dropping either line loses one way of calling it.
    cls.staticMethod("HSVToRGB", [](float h, float s, float v) { return Color::HSVToRGB(h, s, v); });
    cls.staticMethod("HSVToRGB", &Color::HSVToRGB);
    cls.constant("white", Color::white);
    cls.constant("black", Color::black);
    cls.constant("red", Color::red);
    cls.constant("green", Color::green);
    cls.constant("blue", Color::blue);
    cls.constant("yellow", Color::yellow);
    cls.constant("cyan", Color::cyan);
    cls.constant("magenta", Color::magenta);
    cls.constant("gray", Color::gray);
    // Both spellings are registered, each from its own C++ constant.
    cls.constant("grey", Color::grey);
    cls.constant("clear", Color::clear);
}

QELT_REFLECT(Quaternion) {
    cls.valueConstructor<>();
    cls.valueConstructor<float, float, float, float>();
    cls.field("x", &Quaternion::x);
    cls.field("y", &Quaternion::y);
    cls.field("z", &Quaternion::z);
    cls.field("w", &Quaternion::w);
    // The getter and setter pair makes this a computed property: an assignment goes through
    // setEulerAngles rather than into a stored field, while x, y, z and w are bound directly.
    cls.property("eulerAngles", &Quaternion::eulerAngles, &Quaternion::setEulerAngles);
    cls.property("normalized", &Quaternion::normalized);
    cls.method("Set", &Quaternion::set);
    cls.method("Normalize", static_cast<void (Quaternion::*)()>(&Quaternion::normalize));
    cls.method("SetFromToRotation", &Quaternion::setFromToRotation);
    // A lambda registered as a method takes the object as its first parameter, here by non-const
    // reference because it changes q. It supplies the form with only a forward vector, leaving the
    // other parameter to its C++ default.
    cls.method("SetLookRotation", [](Quaternion& q, const Vector3& f) { q.setLookRotation(f); });
    cls.method("SetLookRotation", &Quaternion::setLookRotation);
    cls.method("ToString", static_cast<std::string (Quaternion::*)() const>(&Quaternion::toString));
    // Two overloads share one script name, so each cast selects one by its parameters: three
    // separate floats here, a single Vector3 on the next line. Without the casts the address would
    // be ambiguous.
    cls.staticMethod("Euler", static_cast<Quaternion (*)(float, float, float)>(&Quaternion::euler));
    cls.staticMethod("Euler", static_cast<Quaternion (*)(const Vector3&)>(&Quaternion::euler));
    cls.staticMethod("AngleAxis", &Quaternion::angleAxis);
    // Same arrangement as SetLookRotation, but static: the lambda has no object parameter and
    // returns a new quaternion.
    cls.staticMethod("LookRotation", [](const Vector3& f) { return Quaternion::lookRotation(f); });
    cls.staticMethod("LookRotation", &Quaternion::lookRotation);
    cls.staticMethod("FromToRotation", &Quaternion::fromToRotation);
    cls.staticMethod("Inverse", &Quaternion::inverse);
    cls.staticMethod("Slerp", &Quaternion::slerp);
    cls.staticMethod("SlerpUnclamped", &Quaternion::slerpUnclamped);
    cls.staticMethod("Lerp", &Quaternion::lerp);
    cls.staticMethod("LerpUnclamped", &Quaternion::lerpUnclamped);
    cls.staticMethod("RotateTowards", &Quaternion::rotateTowards);
    cls.staticMethod("Angle", &Quaternion::angle);
    cls.staticMethod("Dot", &Quaternion::dot);
    // The constant is whatever the default constructor produces, so changing that constructor
    // would also change what scripts get as identity.
    cls.constant("identity", Quaternion());
}

QELT_REFLECT(Matrix4x4) {
    // No constructor taking elements is registered. A matrix made this way starts from the C++
    // default and is then filled through its fields, SetRow, SetColumn or SetTRS; the static
    // methods such as TRS are the other way to get one.
    cls.valueConstructor<>();
    cls.field("m00", &Matrix4x4::m00);
    cls.field("m01", &Matrix4x4::m01);
    cls.field("m02", &Matrix4x4::m02);
    cls.field("m03", &Matrix4x4::m03);
    cls.field("m10", &Matrix4x4::m10);
    cls.field("m11", &Matrix4x4::m11);
    cls.field("m12", &Matrix4x4::m12);
    cls.field("m13", &Matrix4x4::m13);
    cls.field("m20", &Matrix4x4::m20);
    cls.field("m21", &Matrix4x4::m21);
    cls.field("m22", &Matrix4x4::m22);
    cls.field("m23", &Matrix4x4::m23);
    cls.field("m30", &Matrix4x4::m30);
    cls.field("m31", &Matrix4x4::m31);
    cls.field("m32", &Matrix4x4::m32);
    cls.field("m33", &Matrix4x4::m33);
    // These three casts pick the const overloads without parameters, which is the shape a property
    // getter needs.
    cls.property("inverse", static_cast<Matrix4x4 (Matrix4x4::*)() const>(&Matrix4x4::inverse));
    cls.property("transpose", static_cast<Matrix4x4 (Matrix4x4::*)() const>(&Matrix4x4::transpose));
    cls.property("determinant", static_cast<float (Matrix4x4::*)() const>(&Matrix4x4::determinant));
    cls.property("isIdentity", &Matrix4x4::isIdentity);
    cls.property("lossyScale", &Matrix4x4::lossyScale);
    cls.property("rotation", &Matrix4x4::rotation);
    cls.method("GetColumn", &Matrix4x4::getColumn);
    cls.method("GetRow", &Matrix4x4::getRow);
    cls.method("SetColumn", &Matrix4x4::setColumn);
    cls.method("SetRow", &Matrix4x4::setRow);
    cls.method("MultiplyPoint", &Matrix4x4::multiplyPoint);
    cls.method("MultiplyVector", &Matrix4x4::multiplyVector);
    cls.method("SetTRS", &Matrix4x4::setTRS);
    cls.method("ToString", &Matrix4x4::toString);
    cls.staticMethod("TRS", &Matrix4x4::trs);
    cls.staticMethod("Translate", &Matrix4x4::translate);
    cls.staticMethod("Rotate", &Matrix4x4::rotate);
    cls.staticMethod("Scale", &Matrix4x4::scale);
    cls.staticMethod("Perspective", &Matrix4x4::perspective);
    cls.staticMethod("Ortho", &Matrix4x4::ortho);
    cls.staticMethod("LookAt", &Matrix4x4::lookAt);
    cls.constant("identity", Matrix4x4::identity);
    // Here the default-constructed value serves as zero, whereas the Quaternion block uses its
    // default as identity. Keep the difference in mind when creating either type without
    // arguments.
    cls.constant("zero", Matrix4x4());
}

QELT_REFLECT(Rect) {
    cls.valueConstructor<>();
    cls.valueConstructor<float, float, float, float>();
    cls.field("x", &Rect::x);
    cls.field("y", &Rect::y);
    cls.field("width", &Rect::width);
    cls.field("height", &Rect::height);
    // Only x, y, width and height are bound as fields. The properties from here on go through
    // member functions, and those with a second argument can be assigned through that setter.
    cls.property("position", &Rect::position, &Rect::setPosition);
    cls.property("size", &Rect::size, &Rect::setSize);
    cls.property("center", &Rect::center, &Rect::setCenter);
    // min and max are given getters only, although the single edges xMin, yMin, xMax and yMax
    // below each have a setter.
    cls.property("min", &Rect::min);
    cls.property("max", &Rect::max);
    cls.property("xMin", &Rect::xMin, &Rect::setXMin);
    cls.property("yMin", &Rect::yMin, &Rect::setYMin);
    cls.property("xMax", &Rect::xMax, &Rect::setXMax);
    cls.property("yMax", &Rect::yMax, &Rect::setYMax);
    cls.method("Contains", static_cast<bool (Rect::*)(const Vector2&) const>(&Rect::contains));
    cls.method("Overlaps", static_cast<bool (Rect::*)(const Rect&) const>(&Rect::overlaps));
    cls.method("ToString", &Rect::toString);
    cls.staticMethod("MinMaxRect", &Rect::minMaxRect);
}

QELT_REFLECT(Bounds) {
    cls.valueConstructor<>();
    cls.valueConstructor<Vector3, Vector3>();
    cls.field("center", &Bounds::center);
    cls.field("extents", &Bounds::extents);
    cls.property("size", &Bounds::size, &Bounds::setSize);
    cls.property("min", &Bounds::min, &Bounds::setMin);
    cls.property("max", &Bounds::max, &Bounds::setMax);
    cls.method("SetMinMax", &Bounds::setMinMax);
    // The casts expose one overload each: Encapsulate takes a point and Expand a single float.
    // Another overload would need a line of its own.
    cls.method("Encapsulate", static_cast<void (Bounds::*)(const Vector3&)>(&Bounds::encapsulate));
    cls.method("Expand", static_cast<void (Bounds::*)(float)>(&Bounds::expand));
    cls.method("Contains", &Bounds::contains);
    cls.method("Intersects", &Bounds::intersects);
    cls.method("IntersectRay", static_cast<bool (Bounds::*)(const Ray&) const>(&Bounds::intersectRay));
    cls.method("SqrDistance", &Bounds::sqrDistance);
    cls.method("ClosestPoint", &Bounds::closestPoint);
    cls.method("ToString", &Bounds::toString);
}

QELT_REFLECT(Plane) {
    cls.valueConstructor<>();
    // Both two-argument constructors begin with a Vector3, so the argument count cannot tell them
    // apart; the type of the second argument, float or Vector3, does.
    cls.valueConstructor<Vector3, float>();
    cls.valueConstructor<Vector3, Vector3>();
    cls.field("normal", &Plane::normal);
    cls.field("distance", &Plane::distance);
    cls.method("GetDistanceToPoint", &Plane::getDistanceToPoint);
    cls.method("ClosestPointOnPlane", &Plane::closestPointOnPlane);
    cls.method("Raycast", &Plane::raycast);
}

QELT_REFLECT(Ray) {
    cls.valueConstructor<>();
    cls.valueConstructor<Vector3, Vector3>();
    cls.field("origin", &Ray::origin);
    cls.field("direction", &Ray::direction);
    cls.method("GetPoint", &Ray::getPoint);
}

// Called from the Registry constructor, while the static object in Registry::instance is still
// being initialised. It must therefore not call Registry::instance, directly or through a
// registration, since re-entering that initialisation is undefined behaviour.
void registerMathTypes() {
    // Referencing this object file from the registry keeps the blocks above linked in.
}

}  // namespace qelt
