/*
 * Reads, compares and prints the variant behind Value. The accessors fetch the stored alternative
 * and throw std::logic_error when it does not fit, so callers check the kind first or accept the
 * throw. Sorting, equality and printing branch on the kind and then use those same accessors.
 * Arrays and tables sit behind shared pointers, so copies of a Value share one container, and the
 * references returned here point into it.
 */
#include "engine/core/reflect/Value.h"

#include <fmt/format.h>

#include <cmath>
#include <stdexcept>

namespace qelt {

namespace {
[[noreturn]] void wrongKind(const char* wanted) {
    throw std::logic_error(std::string("value is not ") + wanted);
}
}  // namespace

bool Value::asBool() const {
    if (auto* b = std::get_if<bool>(&data_)) return *b;
    wrongKind("a bool");
}

// Takes either number alternative; a double loses its fraction toward zero, so 2.9 gives 2 and
// -2.9 gives -2.
std::int64_t Value::asInteger() const {
    if (auto* i = std::get_if<std::int64_t>(&data_)) return *i;
    if (auto* d = std::get_if<double>(&data_)) return static_cast<std::int64_t>(*d);
    wrongKind("a number");
}

double Value::asNumber() const {
    if (auto* d = std::get_if<double>(&data_)) return *d;
    if (auto* i = std::get_if<std::int64_t>(&data_)) return static_cast<double>(*i);
    wrongKind("a number");
}

const std::string& Value::asText() const {
    if (auto* s = std::get_if<std::string>(&data_)) return *s;
    wrongKind("a text");
}

const Value::Array& Value::asArray() const {
    if (auto* a = std::get_if<std::shared_ptr<Array>>(&data_)) return **a;
    wrongKind("an array");
}

const Value::Table& Value::asTable() const {
    if (auto* t = std::get_if<std::shared_ptr<Table>>(&data_)) return **t;
    wrongKind("a table");
}

Object* Value::asObject() const {
    if (auto* r = std::get_if<Ref<Object>>(&data_)) return r->get();
    // A null Value counts as an absent object here, whereas asRef() throws for it because there is
    // no Ref to return.
    if (isNull()) return nullptr;
    wrongKind("an object");
}

const Ref<Object>& Value::asRef() const {
    if (auto* r = std::get_if<Ref<Object>>(&data_)) return *r;
    wrongKind("an object");
}

const Value::Boxed& Value::asBoxed() const {
    if (auto* b = std::get_if<Boxed>(&data_)) return *b;
    wrongKind("a boxed value");
}

// Scans in stored order, so the first of several equal keys wins. The pointer leads into the
// table's own storage and is valid while that table stays alive and unchanged.
const Value* Value::find(std::string_view key) const {
    if (!isTable()) return nullptr;
    for (const auto& [k, v] : asTable()) {
        if (k == key) return &v;
    }
    return nullptr;
}

namespace {
int rank(Value::Kind kind) {
    switch (kind) {
        case Value::Kind::Null:
            return 0;
        case Value::Kind::Bool:
            return 1;
        case Value::Kind::Integer:
        // Both number kinds share a rank so that compare() goes on to their values instead of
        // ordering them by kind.
        case Value::Kind::Number:
            return 2;
        case Value::Kind::Text:
            return 3;
        default:
            return 4;
    }
}
}  // namespace

int Value::compare(const Value& a, const Value& b) {
    int ra = rank(a.kind());
    int rb = rank(b.kind());
    if (ra != rb) return ra < rb ? -1 : 1;
    switch (ra) {
        case 1:
            return static_cast<int>(a.asBool()) - static_cast<int>(b.asBool());
        case 2:
            if (a.isInteger() && b.isInteger()) {
                return a.asInteger() < b.asInteger() ? -1 : a.asInteger() > b.asInteger() ? 1 : 0;
            } else {
                // A mixed pair meets as doubles: integer 3 against 2.5 becomes 3.0 against 2.5 and
                // yields 1.
                double x = a.asNumber();
                double y = b.asNumber();
                return x < y ? -1 : x > y ? 1 : 0;
            }
        case 3: {
            int c = a.asText().compare(b.asText());
            return c < 0 ? -1 : c > 0 ? 1 : 0;
        }
        default:
            // Two nulls, or two values of rank 4, end here, so a result of 0 does not imply that
            // operator== holds.
            return 0;
    }
}

bool operator==(const Value& a, const Value& b) {
    // Must precede the kind check, or integer 2 and number 2.0 would be unequal.
    if (a.isNumber() && b.isNumber()) {
        if (a.isInteger() && b.isInteger()) return a.asInteger() == b.asInteger();
        return a.asNumber() == b.asNumber();
    }
    if (a.kind() != b.kind()) return false;
    switch (a.kind()) {
        case Value::Kind::Null:
            return true;
        case Value::Kind::Bool:
            return a.asBool() == b.asBool();
        case Value::Kind::Text:
            return a.asText() == b.asText();
        case Value::Kind::Array:
            return a.asArray() == b.asArray();
        case Value::Kind::Table:
            // Entries are compared pairwise in order, so the same keys in another order make
            // unequal tables.
            return a.asTable() == b.asTable();
        case Value::Kind::Object:
            return a.asRef() == b.asRef();
        case Value::Kind::Boxed:
            // Compares pointers, not contents: two box() calls on equal values differ, while
            // copies of one boxed Value match.
            return a.asBoxed().data == b.asBoxed().data;
        default:
            return false;
    }
}

std::string Value::toString() const {
    switch (kind()) {
        case Kind::Null:
            return "null";
        case Kind::Bool:
            return asBool() ? "true" : "false";
        case Kind::Integer:
            return std::to_string(asInteger());
        case Kind::Number:
            return fmt::format("{}", asNumber());
        case Kind::Text:
            return asText();
        case Kind::Array: {
            std::string s = "[";
            for (const auto& v : asArray()) s += (s.size() > 1 ? "," : "") + v.toString();
            return s + "]";
        }
        case Kind::Table: {
            std::string s = "{";
            for (const auto& [k, v] : asTable()) s += (s.size() > 1 ? "," : "") + k + "=" + v.toString();
            return s + "}";
        }
        case Kind::Object: {
            Object* o = asObject();
            return o ? std::string(o->typeName()) : "null";
        }
        case Kind::Boxed:
            return "<" + std::string(asBoxed().type ? asBoxed().type->name : "?") + ">";
    }
    return {};
}

}  // namespace qelt
