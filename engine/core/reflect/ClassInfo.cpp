/*
 * Holds the runtime description of registered classes and runs reads, writes and calls on their
 * members with boxed Values. Builders fill a ClassInfo's lists first; finalize then folds them and
 * the base's table into lookup_, which the finders by name rely on. A boxed call finds the method,
 * lets MethodInfo::choose score its overloads, moves the instance pointer to the chosen overload's
 * owner and has Overload::call convert the arguments through Slots. ClassInfo owns its fields,
 * properties, methods and overloads through unique_ptr, so raw pointers to them stay valid while
 * the lists grow.
 */
#include "engine/core/reflect/ClassInfo.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "engine/core/reflect/Registry.h"
#include "engine/core/reflect/TypeTraits.h"

namespace qelt {

// ---- EnumInfo

const EnumInfo::Entry* EnumInfo::find(std::string_view valueName) const noexcept {
    // The first of two equal names wins. The result points into entries_, so a later add may
    // reallocate the vector and leave it dangling.
    for (const auto& e : entries_) {
        if (e.name == valueName) return &e;
    }
    return nullptr;
}

const EnumInfo::Entry* EnumInfo::find(std::int64_t value) const noexcept {
    // Several names may share one value; the one declared first is returned, and nameOf reports
    // that same one.
    for (const auto& e : entries_) {
        if (e.value == value) return &e;
    }
    return nullptr;
}

std::string_view EnumInfo::nameOf(std::int64_t value) const noexcept {
    const Entry* e = find(value);
    return e ? std::string_view(e->name) : std::string_view();
}

void EnumInfo::setName(std::string_view name, std::string_view fullName) {
    name_ = name;
    // Without a full name the plain name serves for both.
    fullName_ = fullName.empty() ? name : fullName;
}

void EnumInfo::add(std::string_view valueName, std::int64_t value) {
    registered_ = true;
    entries_.push_back({std::string(valueName), value});
}

// ---- Overload

Overload::Overload(const ClassInfo* owner, bool isStatic, std::vector<ParamInfo> params,
                   const TypeInfo* result, Invoker invoker, std::shared_ptr<void> target)
    : owner_(owner),
      static_(isStatic),
      params_(std::move(params)),
      result_(result),
      invoker_(invoker),
      holder_(std::move(target)),
      target_(holder_.get()) {}

namespace {

// Heap copy of a trivially copyable callable or member pointer (operator new aligns for any of them).
std::shared_ptr<void> copyBytes(const void* bytes, std::size_t size) {
    // The deleter pairs ::operator delete with the raw allocation. No destructor runs for the
    // contents, which is why they must be trivially copyable.
    std::shared_ptr<void> copy(::operator new(size == 0 ? 1 : size), [](void* p) { ::operator delete(p); });
    // memcpy must not get a null pointer even for zero bytes, so an empty target skips it.
    if (size != 0) std::memcpy(copy.get(), bytes, size);
    return copy;
}

}  // namespace

Overload::Overload(const ClassInfo* owner, bool isStatic, std::vector<ParamInfo> params,
                   const TypeInfo* result, Invoker invoker, const void* callable, std::size_t size)
    : Overload(owner, isStatic, std::move(params), result, invoker, copyBytes(callable, size)) {}

// result_ is dereferenced untested: a callable without a result needs a TypeInfo of kind Void, not
// a null pointer.
bool Overload::hasResult() const noexcept {
    return result_->kind != TypeKind::Void;
}

namespace {

// How well a boxed value fits a parameter of this type, scored as a script's value would be.
int fitScore(const ParamInfo& param, const Value& v) {
    const TypeInfo* t = param.type;
    // Zero rules the overload out, and higher numbers mean a closer match. Null scores only 1
    // where it is accepted as a pointer or C string, so an overload with a real match for that
    // argument is preferred.
    switch (t->kind) {
        case TypeKind::Bool:
            return v.isBool() ? 3 : 0;
        case TypeKind::String:
        case TypeKind::CString:
            return v.isText() ? 3 : v.isNull() ? 1 : 0;
        case TypeKind::StringView:
            return v.isText() ? 3 : 0;
        case TypeKind::Enum:
            return v.isInteger() || v.isText() ? 2 : 0;
        case TypeKind::Object:
            return v.isObject() ? 3 : v.isNull() && param.nullable ? 1 : 0;
        case TypeKind::Any:
            return 1;
        case TypeKind::Float:
        case TypeKind::Double:
            // Integers are tested first and score 2 here but 3 for an integer parameter. Given an
            // integer, f(int) therefore beats f(double); given a fractional number, the double
            // scores 3 and the int only 1.
            return v.isInteger() ? 2 : v.isNumber() ? 3 : 0;
        default: {
            if (isNumberKind(t->kind)) return v.isInteger() ? 3 : v.isNumber() ? 1 : 0;
            // For the remaining kinds the conversion itself is the test: it runs into a throwaway
            // Slot, and Overload::call repeats it later for the real argument.
            Slot probe(t);
            return t->fromValue && t->fromValue(v, probe.get()) ? 3 : 0;
        }
    }
}

// Boxed values as the chooser sees them.
class BoxedArguments final : public ArgumentFit {
public:
    explicit BoxedArguments(std::span<const Value> values) : values_(values) {}
    std::size_t count(const Overload&) const override { return values_.size(); }
    int score(const Overload& candidate, std::size_t index) const override {
        // The index is not checked here. MethodInfo::choose asks only about parameters before a
        // Rest one, and only after it has made sure that enough values were given.
        return fitScore(candidate.params()[index], values_[index]);
    }

private:
    std::span<const Value> values_;
};

}  // namespace

Value Overload::call(void* self, std::span<const Value> args) const {
    // This check also guards the args[i] accesses below: with the count accepted, each parameter
    // before a Rest one has its value.
    if (!acceptsCount(args.size())) {
        throw ReflectError("expected " + std::to_string(params_.size()) + " arguments, got " +
                           std::to_string(args.size()));
    }
    // The Slots own the converted arguments and `pointers` only refers to them. Each Slot sits on
    // the heap, so its address holds when the vector grows, and all of them live until the call
    // has returned and its result is boxed.
    std::vector<std::unique_ptr<Slot>> slots;
    std::vector<void*> pointers;
    slots.reserve(args.size());
    pointers.reserve(args.size() + 1);
    for (std::size_t i = 0; i < params_.size(); ++i) {
        const ParamInfo& p = params_[i];
        slots.push_back(std::make_unique<Slot>(p.type));
        if (p.type->kind == TypeKind::Rest) {
            auto* rest = static_cast<VarArgs*>(slots.back()->get());
            // With parameters (text, rest) and three arguments, i is 1 here and the rest receives
            // the second and third. With one argument the range is empty, and the callee gets an
            // empty list.
            rest->values.assign(args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
            pointers.push_back(rest);
            break;
        }
        if (!p.type->fromValue || !p.type->fromValue(args[i], slots.back()->get())) {
            throw ReflectError("argument " + std::to_string(i + 1) + ": expected " +
                               std::string(p.type->name) + ", got " + args[i].toString());
        }
        // The null test needs the converted pointer, so it comes after fromValue. It enforces the
        // rule for engine-object references, whose callee expects an existing object.
        if (!p.nullable && p.type->kind == TypeKind::Object && !p.type->object->load(slots.back()->get())) {
            throw ReflectError("argument " + std::to_string(i + 1) + ": " + std::string(p.type->name) +
                               " must not be null");
        }
        pointers.push_back(slots.back()->get());
    }
    // A null entry closes the list. It is pushed before data() is taken below, because a push_back
    // may move the array.
    pointers.push_back(nullptr);
    if (!hasResult()) {
        invoke(self, pointers.data(), nullptr);
        return Value();
    }
    // The result slot starts as raw storage in which the invoker constructs the value. It is
    // marked live only after invoke returns, since there is nothing to destroy if the callee
    // throws.
    Slot result(result_, Slot::Uninitialised{});
    invoke(self, pointers.data(), result.get());
    result.setLive();
    Value out;
    result_->toValue(result.get(), out);
    return out;
}

// ---- MethodInfo

MethodInfo::MethodInfo(std::string name, const ClassInfo* owner, bool isStatic)
    : name_(std::move(name)), owner_(owner), static_(isStatic) {}

const Overload* MethodInfo::withArity(std::size_t arity) const noexcept {
    // A Rest parameter counts as one here, so an overload taking (text, rest) is found under arity
    // 2.
    for (const Overload* o : overloads_) {
        if (o->arity() == arity) return o;
    }
    return nullptr;
}

// Each candidate starts at 1, so an overload without parameters can still beat the initial best of
// 0. Candidates are dropped for a wrong count, a missing instance or a single argument that scores
// 0. The strict comparison at the end keeps the earlier candidate on a tie, which makes the order
// of overloads_ significant.
const Overload* MethodInfo::choose(const ArgumentFit& args) const {
    const Overload* chosen = nullptr;
    int best = 0;
    const std::size_t omittable = args.omittable();
    for (const Overload* candidate : overloads_) {
        const std::size_t given = args.count(*candidate);
        int score = 1;
        if (candidate->isVariadic()) {
            if (!candidate->acceptsCount(given)) continue;
        } else {
            // The first test must precede the subtraction, which would wrap around in unsigned
            // arithmetic if fewer arguments were given than the arity.
            if (given < candidate->arity() || given - candidate->arity() > omittable) continue;
            // Two points per argument left out outweigh reading a null as a value. By fitScore's
            // numbers, a text and an omittable null give f(text) 1 + 2 + 3 = 6, but f(text,
            // pointer) only 1 + 3 + 1 = 5.
            score += 2 * static_cast<int>(given - candidate->arity());
        }
        if (!candidate->isStatic() && !args.takesInstance(*candidate)) continue;
        for (std::size_t i = 0; i < candidate->arity() && score > 0; ++i) {
            // Arguments taken by the Rest parameter add nothing, so an overload that names its
            // parameters wins over a variadic one: for one text, f(text) scores 4 and f(rest) 1.
            if (candidate->params()[i].type->kind == TypeKind::Rest) break;
            const int s = args.score(*candidate, i);
            // A misfit resets the score to 0, which ends the loop and can never exceed `best`.
            score = s == 0 ? 0 : score + s;
        }
        if (score > best) {
            best = score;
            chosen = candidate;
        }
    }
    return chosen;
}

const Overload* MethodInfo::resolve(std::span<const Value> args) const {
    return choose(BoxedArguments(args));
}

// `self` goes to the overload unadjusted, so it must already suit the owner of whichever overload
// is chosen. ClassInfo::call does that conversion for lookups by name.
Value MethodInfo::call(void* self, std::span<const Value> args) const {
    const Overload* o = resolve(args);
    if (!o) {
        throw ReflectError("no overload of " + std::string(owner_->name()) + "." + name_ + " takes these " +
                           std::to_string(args.size()) + " arguments");
    }
    return o->call(self, args);
}

// ---- FieldInfo

FieldInfo::FieldInfo(std::string name, const ClassInfo* owner, const TypeInfo* type, bool isStatic,
                     bool readOnly, Address address, std::shared_ptr<void> target)
    : name_(std::move(name)),
      owner_(owner),
      type_(type),
      static_(isStatic),
      readOnly_(readOnly),
      address_(address),
      holder_(std::move(target)),
      target_(holder_.get()) {}

FieldInfo::FieldInfo(std::string name, const ClassInfo* owner, const TypeInfo* type, bool isStatic,
                     bool readOnly, Address address, const void* target, std::size_t size)
    : FieldInfo(std::move(name), owner, type, isStatic, readOnly, address, copyBytes(target, size)) {}

Value FieldInfo::get(void* self) const {
    Value out;
    type_->toValue(address(self), out);
    return out;
}

void FieldInfo::set(void* self, const Value& value) const {
    if (readOnly_) throw ReflectError(std::string(owner_->name()) + "." + name_ + " is read-only");
    // Convert into a temporary first so that a value that does not fit leaves the field unchanged.
    // Starting from the current value lets a partial table ({x = 1}) change only what it names.
    Slot temp(type_);
    // The copy is skipped for a type without one; the next test then rejects the write, because
    // the final store needs copy as well.
    if (type_->copy) type_->copy(temp.get(), address(self));
    if (!type_->fromValue || !type_->copy || !type_->fromValue(value, temp.get())) {
        throw ReflectError(std::string(owner_->name()) + "." + name_ + ": expected " +
                           std::string(type_->name) + ", got " + value.toString());
    }
    type_->copy(address(self), temp.get());
}

// ---- PropertyInfo

PropertyInfo::PropertyInfo(std::string name, const ClassInfo* owner, const TypeInfo* type, bool isStatic,
                           const Overload* getter, const Overload* setter)
    : name_(std::move(name)),
      owner_(owner),
      type_(type),
      static_(isStatic),
      getter_(getter),
      setter_(setter) {}

Value PropertyInfo::get(void* self) const {
    if (!getter_) throw ReflectError(std::string(owner_->name()) + "." + name_ + " is write-only");
    // A getter takes no parameters, so the empty list passes the count check in Overload::call.
    return getter_->call(self, {});
}

void PropertyInfo::set(void* self, const Value& value) const {
    if (!setter_) throw ReflectError(std::string(owner_->name()) + "." + name_ + " is read-only");
    // The span views the caller's value as a list of one, without copying it.
    setter_->call(self, std::span<const Value>(&value, 1));
}

// ---- ClassInfo

ClassInfo::ClassInfo(const std::type_info& type, Holding holding, std::string_view defaultName)
    : cppType_(&type), holding_(holding) {
    // With no default name given, the name is derived from the C++ type; a later setName from a
    // builder replaces it.
    setName(defaultName.empty() ? reflect_detail::cppTypeName(type) : defaultName, {});
}

void ClassInfo::setName(std::string_view name, std::string_view scriptNamespace) {
    name_ = name;
    namespace_ = scriptNamespace;
    fullName_ = namespace_.empty() ? name_ : namespace_ + "." + name_;
}

void ClassInfo::setBase(const ClassInfo* base, void* (*toBase)(void*)) {
    base_ = base;
    toBase_ = toBase;
}

// The walk starts at this class, so a class counts as deriving from itself, and null is never
// matched.
bool ClassInfo::derivesFrom(const ClassInfo* other) const noexcept {
    for (const ClassInfo* c = this; c; c = c->base_) {
        if (c == other) return true;
    }
    return false;
}

void* ClassInfo::toBase(void* self, const ClassInfo* target) const noexcept {
    // Members of engine objects take the Object* whatever their class, so there is nothing to
    // convert.
    if (holding_ == Holding::Object) return self;
    // Each class knows only the step to its direct base, so the steps are chained. For C deriving
    // from B and B from A, reaching A applies C's step and then B's. A target equal to this class
    // leaves the pointer as it is, and so does a class without a step function.
    for (const ClassInfo* c = this; c && c != target; c = c->base_) {
        if (c->toBase_) self = c->toBase_(self);
    }
    return self;
}

FieldInfo& ClassInfo::addField(std::unique_ptr<FieldInfo> field) {
    fields_.push_back(std::move(field));
    return *fields_.back();
}

PropertyInfo& ClassInfo::addProperty(std::unique_ptr<PropertyInfo> property) {
    properties_.push_back(std::move(property));
    return *properties_.back();
}

// Takes ownership of the overload and files it under its method. The returned reference stays
// valid as more are added, because overloads_ holds pointers; properties and default-argument
// overloads depend on this.
Overload& ClassInfo::addOverload(std::string_view method, bool isStatic, std::unique_ptr<Overload> overload) {
    overloads_.push_back(std::move(overload));
    Overload& added = *overloads_.back();
    if (method.empty()) return added;  // a property accessor
    // A static and an instance method of one name get separate MethodInfo records here; finalize
    // joins them for lookup by name.
    auto it = std::find_if(methods_.begin(), methods_.end(),
                           [&](const auto& m) { return m->name() == method && m->isStatic() == isStatic; });
    if (it == methods_.end()) {
        methods_.push_back(std::make_unique<MethodInfo>(std::string(method), this, isStatic));
        it = methods_.end() - 1;
    }
    (*it)->add(&added);
    return added;
}

Overload& ClassInfo::addConstructor(std::unique_ptr<Overload> overload) {
    overloads_.push_back(std::move(overload));
    // Created on first use, so that constructors() stays null for a class without any. The record
    // is kept out of methods_, so finalize does not enter it in lookup_ and derived classes do not
    // inherit it.
    if (!constructors_) constructors_ = std::make_unique<MethodInfo>("new", this, true);
    constructors_->add(overloads_.back().get());
    return *overloads_.back();
}

void ClassInfo::addEnum(const EnumInfo* info) {
    enums_.push_back(info);
}

void ClassInfo::addNested(const ClassInfo* nested) {
    nested_.push_back(nested);
}

const std::vector<const ClassInfo*>& ClassInfo::nestedClasses() const {
    ensureReady();
    return nested_;
}

void ClassInfo::ensureReady() const {
    // The acquire load pairs with the release store at the end of finalize: a thread that sees
    // true also sees the completed tables. Otherwise the registry is asked to finish its work
    // before the caller reads the lists.
    if (!finalized_.load(std::memory_order_acquire)) Registry::instance().ensureReady();
}

const std::vector<std::unique_ptr<FieldInfo>>& ClassInfo::fields() const {
    ensureReady();
    return fields_;
}

const std::vector<std::unique_ptr<PropertyInfo>>& ClassInfo::properties() const {
    ensureReady();
    return properties_;
}

const std::vector<std::unique_ptr<MethodInfo>>& ClassInfo::methods() const {
    ensureReady();
    return methods_;
}

const std::vector<const EnumInfo*>& ClassInfo::enums() const {
    ensureReady();
    return enums_;
}

const MethodInfo* ClassInfo::constructors() const {
    ensureReady();
    return constructors_.get();
}

std::vector<const FieldInfo*> ClassInfo::allFields() const {
    ensureReady();
    std::vector<const FieldInfo*> all;
    // Reading the bases' fields_ directly is fine after the check above, as finalize completes a
    // base before the class itself. A field that shares its name with an inherited one does not
    // hide it here; both are listed.
    for (const ClassInfo* c = this; c; c = c->base_) {
        for (const auto& f : c->fields_) {
            if (!f->isStatic()) all.push_back(f.get());
        }
    }
    return all;
}

// Builds lookup_ from the own members and then the base's table. try_emplace keeps the existing
// entry, so the order of the loops sets the priority for equal names: field, property, method,
// enum, nested class, and last the inherited members. The code reads the raw lists, because the
// public accessors would call ensureReady while this class is still unfinished.
void ClassInfo::finalize() {
    // Makes repeated calls harmless, as happens when several classes share a base and each
    // finalizes it.
    if (finalized_.load(std::memory_order_acquire)) return;
    // The base must be complete first, because its lookup_ is copied below.
    if (base_) const_cast<ClassInfo*>(base_)->finalize();
    // Full names are rebuilt here because the class may have been renamed after its enums were
    // added.
    for (const EnumInfo* e : enums_) {
        const_cast<EnumInfo*>(e)->setName(e->name(), fullName_ + "." + std::string(e->name()));
    }
    lookup_.clear();
    merged_.clear();
    for (const auto& f : fields_)
        lookup_.try_emplace(std::string(f->name()), Member{MemberKind::Field, f.get()});
    for (const auto& p : properties_) {
        lookup_.try_emplace(std::string(p->name()), Member{MemberKind::Property, p.get()});
    }
    for (const auto& m : methods_) {
        auto [it, inserted] =
            lookup_.try_emplace(std::string(m->name()), Member{MemberKind::Method, m.get()});
        if (!inserted && it->second.kind == MemberKind::Method) {
            // An instance and a static method of one name: one list, instance overloads first.
            auto merged = std::make_unique<MethodInfo>(std::string(m->name()), this, false);
            for (const Overload* o : it->second.method()->overloads()) merged->add(o);
            for (const Overload* o : m->overloads()) merged->add(o);
            // Only the lookup entry is redirected. methods_ keeps the separate records, so
            // methods() still lists the static and the instance method apart.
            it->second.info = merged.get();
            merged_.push_back(std::move(merged));
        }
    }
    for (const EnumInfo* e : enums_) lookup_.try_emplace(std::string(e->name()), Member{MemberKind::Enum, e});
    for (const ClassInfo* n : nested_)
        lookup_.try_emplace(std::string(n->name()), Member{MemberKind::Class, n});
    if (base_) {
        // The base's table already contains what it inherited, so one level is enough. If C, B and
        // A all declare f, B's entry lists B's and A's overloads, and C's becomes C, B, A. As
        // choose favours the earlier one on a tie, the most derived overload wins.
        for (const auto& [name, member] : base_->lookup_) {
            auto [it, inserted] = lookup_.try_emplace(name, member);
            // Overloads are joined only when both members are methods. An own member of another
            // kind hides the base's entry completely, and an own method hides an inherited field
            // or property.
            if (!inserted && it->second.kind == MemberKind::Method && member.kind == MemberKind::Method) {
                // Own overloads first, then the base's ones of the same name.
                auto merged = std::make_unique<MethodInfo>(name, this, it->second.method()->isStatic());
                for (const Overload* o : it->second.method()->overloads()) merged->add(o);
                for (const Overload* o : member.method()->overloads()) merged->add(o);
                // The merged record names this class as owner, but each Overload keeps its own.
                // That is why ClassInfo::call converts the instance by the overload's owner.
                it->second.info = merged.get();
                merged_.push_back(std::move(merged));
            }
        }
    }
    // This must stay the last step: readers skip all waiting once they see the flag.
    finalized_.store(true, std::memory_order_release);
}

const ClassInfo::MemberTable& ClassInfo::members() const {
    ensureReady();
    return lookup_;
}

Member ClassInfo::find(std::string_view name) const {
    ensureReady();
    auto it = lookup_.find(name);
    // An unknown name gives a Member of kind None, whose typed accessors return null; findField
    // and its siblings rely on that and also give null for a member of another kind.
    return it == lookup_.end() ? Member{} : it->second;
}

const FieldInfo* ClassInfo::findField(std::string_view name) const {
    return find(name).field();
}

const PropertyInfo* ClassInfo::findProperty(std::string_view name) const {
    return find(name).property();
}

const MethodInfo* ClassInfo::findMethod(std::string_view name) const {
    return find(name).method();
}

const Overload* ClassInfo::findTextMethod(std::string_view name) const {
    const MethodInfo* m = findMethod(name);
    if (!m) return nullptr;
    for (const Overload* o : m->overloads()) {
        // A method with just a Rest parameter also has arity 1, but the kind test below turns it
        // away.
        if (o->arity() != 1) continue;
        TypeKind k = o->params()[0].type->kind;
        if (k == TypeKind::String || k == TypeKind::StringView || k == TypeKind::CString) return o;
    }
    return nullptr;
}

Value ClassInfo::get(void* self, std::string_view member) const {
    Member m = find(member);
    // Inherited members expect a pointer to the class that declared them, so `self` is converted
    // to the member's owner first.
    if (const FieldInfo* f = m.field()) return f->get(toBase(self, f->owner()));
    if (const PropertyInfo* p = m.property()) return p->get(toBase(self, p->owner()));
    throw ReflectError(std::string(name_) + " has no field or property " + std::string(member));
}

void ClassInfo::set(void* self, std::string_view member, const Value& value) const {
    Member m = find(member);
    if (const FieldInfo* f = m.field()) return f->set(toBase(self, f->owner()), value);
    if (const PropertyInfo* p = m.property()) return p->set(toBase(self, p->owner()), value);
    throw ReflectError(std::string(name_) + " has no field or property " + std::string(member));
}

Value ClassInfo::call(void* self, std::string_view method, std::span<const Value> args) const {
    const MethodInfo* m = findMethod(method);
    if (!m) throw ReflectError(std::string(name_) + " has no method " + std::string(method));
    // Resolved here instead of through MethodInfo::call, because the owner to convert `self` to is
    // known only once the overload is chosen.
    const Overload* o = m->resolve(args);
    if (!o) {
        throw ReflectError("no overload of " + std::string(name_) + "." + std::string(method) +
                           " takes these " + std::to_string(args.size()) + " arguments");
    }
    return o->call(o->isStatic() ? nullptr : toBase(self, o->owner()), args);
}

void ClassInfo::setComponentFactory(ComponentFactory create, std::string_view cppName) {
    componentFactory_ = create;
    componentCppName_ = cppName;
}

void ClassInfo::addRequiredComponent(const ClassInfo* required) {
    // Null and repeated requirements are ignored; the rest keep the order in which they were
    // added.
    if (required && std::find(required_.begin(), required_.end(), required) == required_.end())
        required_.push_back(required);
}

const std::string& ClassInfo::keepText(std::string_view text) {
    // Each text gets its own heap string, so references handed out earlier survive when texts_
    // grows.
    texts_.push_back(std::make_unique<std::string>(text));
    return *texts_.back();
}

}  // namespace qelt
