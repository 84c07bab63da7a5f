// GameObjectTemplate::instantiate and the component types templates may hold; kept apart from the
// template's storage and script registration in GameObjectTemplate.cpp.
#include "engine/assets/GameObjectTemplate.h"

#include "engine/core/Behaviour.h"
#include "engine/core/Component.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/math/Quaternion.h"
#include "engine/math/Vector2.h"
#include "engine/math/Vector3.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace qelt {

namespace {

using Json = nlohmann::ordered_json;

// Keeps the assets an instance refers to alive for as long as the instance exists.
class TemplateAssets final : public Component {
    QELT_OBJECT(TemplateAssets)
public:
    std::vector<std::shared_ptr<Asset>> assets;
};

// Only an array of exactly three numbers counts; [1, 2] or {"x": 1} gives nullopt, and place()
// then hands the key to the registry instead.
std::optional<Vector3> vector3Of(const Json& v) {
    if (v.is_array() && v.size() == 3 && v[0].is_number() && v[1].is_number() && v[2].is_number())
        return Vector3(v[0].get<float>(), v[1].get<float>(), v[2].get<float>());
    return std::nullopt;
}

std::optional<Vector2> vector2Of(const Json& v) {
    if (v.is_array() && v.size() == 2 && v[0].is_number() && v[1].is_number())
        return Vector2(v[0].get<float>(), v[1].get<float>());
    return std::nullopt;
}

// A value of another type counts as absent: "active": 0 yields the fallback, not false.
bool boolOf(const Json& node, const char* key, bool fallback) {
    auto it = node.find(key);
    return it != node.end() && it->is_boolean() ? it->get<bool>() : fallback;
}

// One instantiation: builds the whole tree inactive, then sets the fields (so references may point
// anywhere in it), then activates the root.
class Builder {
public:
    // Both references are kept, so the asset map and the error text must outlive the builder;
    // instantiate() uses it within a single call.
    Builder(const GameObjectTemplate::Assets& assets, std::string& errors)
        : assets_(assets), errors_(errors) {}

    // The phases must stay in this order: create() and buildChildren() fill objects_, components_
    // and pending_, and only then are fields applied, so a "$ref" in the first object can reach
    // the last one. Null means nothing was kept; a returned root may still have left notes in the
    // error text.
    GameObject* build(const Json& node, const std::string& defaultName, Transform* parent) {
        try {
            root_ = create(node, defaultName, parent, "");
            if (!root_) return nullptr;
            // create() can return an object and still have cleared ok_, as with an unknown
            // component type. The object is returned all the same so that root_ is set and fail()
            // can destroy it.
            if (!ok_ || !buildChildren(node, root_, "")) return fail();
            for (const auto& pending : pending_) applyFields(pending);
        } catch (const std::exception& e) {
            // Errors in single fields are caught in applyFields(), so a standard exception
            // arriving here comes from building the tree and ends the instantiation.
            note(e.what());
            return fail();
        }
        // The whole asset map is kept, not just the names that were used, because a field may hold
        // only a Ref, which does not keep its asset alive.
        if (!assets_.empty()) {
            auto* keeper = root_->addComponent<TemplateAssets>();
            for (const auto& [name, asset] : assets_) keeper->assets.push_back(asset);
        }
        // This comes last because activation may wake the components, which must find their fields
        // set and the assets held.
        root_->setActive(boolOf(node, "active", true));
        return root_;
    }

private:
    // The target's fields wait here until the tree is complete. The JSON is pointed to, not
    // copied: it lies in the document parsed by instantiate() or in kept_, and both last until
    // build() returns.
    struct PendingFields {
        Object* target;
        const ClassInfo* info;
        const Json* fields;
        std::string where;
    };

    // Destroying the root takes the partly built tree with it; root_ is null when the template
    // node was rejected before an object was made.
    GameObject* fail() {
        if (root_) destroyImmediate(root_);
        root_ = nullptr;
        return nullptr;
    }

    // Joins messages with "; ", so "a" followed by "b" reads "a; b". A note alone does not stop
    // the build; clearing ok_ or returning false does.
    void note(const std::string& text) { errors_ += (errors_.empty() ? "" : "; ") + text; }

    // Makes one object without its children and queues its fields. Null is returned only for a
    // node that is not a JSON object; other fatal errors clear ok_ and still return the object, so
    // callers must check both.
    GameObject* create(const Json& node, const std::string& defaultName, Transform* parent,
                       const std::string& path) {
        if (!node.is_object()) {
            note("object at '" + path + "' is not a JSON object");
            ok_ = false;
            return nullptr;
        }
        auto nameIt = node.find("name");
        std::string name =
            nameIt != node.end() && nameIt->is_string() ? nameIt->get<std::string>() : defaultName;
        GameObject* object = boolOf(node, "rect", false) ? GameObject::createWithRectTransform(name, parent)
                                                         : GameObject::create(name, parent);
        // Nothing may wake up before the fields are set.
        if (path.empty()) object->setActive(false);
        // Siblings of the same name share a path, and the later one replaces the earlier as the
        // target of a "$ref".
        objects_[path] = object;
        if (auto it = node.find("layer"); it != node.end() && it->is_number_integer())
            object->setLayer(it->get<int>());
        if (auto it = node.find("tag"); it != node.end() && it->is_string())
            object->setTag(it->get<std::string>());
        if (auto it = node.find("transform"); it != node.end()) place(*object, *it, path);
        if (auto it = node.find("components"); it != node.end()) {
            if (!it->is_array()) {
                note("components of '" + path + "' are not a list");
                ok_ = false;
                return object;
            }
            // The loop goes on after a bad entry, so one attempt names the other bad components of
            // this object too.
            for (const auto& entry : *it) addComponent(*object, entry, path);
        }
        return object;
    }

    // Walks depth first, so a child's whole subtree exists before its next sibling is created. The
    // first fatal error stops the walk at every level.
    bool buildChildren(const Json& node, GameObject* object, const std::string& path) {
        auto it = node.find("children");
        if (it == node.end()) return ok_;
        if (!it->is_array()) {
            note("children of '" + path + "' are not a list");
            return false;
        }
        for (const auto& child : *it) {
            // A child that is not an object gets the default name here, and create() then reports
            // it and fails the build.
            auto nameIt = child.is_object() ? child.find("name") : child.end();
            std::string name =
                nameIt != child.end() && nameIt->is_string() ? nameIt->get<std::string>() : "GameObject";
            // Paths leave out the root's name: a child "Panel" of the root is "Panel", and its
            // child "Title" is "Panel/Title", the form a "$ref" uses.
            std::string childPath = path.empty() ? name : path + "/" + name;
            GameObject* created = create(child, name, object->transform(), childPath);
            if (!created || !ok_ || !buildChildren(child, created, childPath)) return false;
            // Only inactive children need a call, since the inactive root already holds the tree
            // back; the root's own flag is read in build().
            if (!boolOf(child, "active", true)) created->setActive(false);
        }
        return ok_;
    }

    // Well-formed placement keys go straight to the setters, in document order, which ordered_json
    // preserves. Everything else is collected in `rest` for the registry, including a known key in
    // another form, such as localPosition as {"x": 1}, and anchor keys on a plain Transform.
    // Problems here are noted without failing the build.
    void place(GameObject& object, const Json& transform, const std::string& path) {
        if (!transform.is_object()) return note("transform of '" + path + "' is not a JSON object");
        Transform* t = object.transform();
        auto* rect = dynamic_cast<RectTransform*>(t);
        Json rest = Json::object();
        for (const auto& [key, value] : transform.items()) {
            if (key == "localPosition" && vector3Of(value))
                t->setLocalPosition(*vector3Of(value));
            else if (key == "localEulerAngles" && vector3Of(value))
                t->setLocalEulerAngles(*vector3Of(value));
            else if (key == "localScale" && vector3Of(value))
                t->setLocalScale(*vector3Of(value));
            else if (key == "localRotation" && value.is_array() && value.size() == 4 &&
                     value[0].is_number() && value[1].is_number() && value[2].is_number() &&
                     value[3].is_number())
                t->setLocalRotation(Quaternion(value[0].get<float>(), value[1].get<float>(),
                                               value[2].get<float>(), value[3].get<float>()));
            else if (rect && key == "anchorMin" && vector2Of(value))
                rect->setAnchorMin(*vector2Of(value));
            else if (rect && key == "anchorMax" && vector2Of(value))
                rect->setAnchorMax(*vector2Of(value));
            else if (rect && key == "pivot" && vector2Of(value))
                rect->setPivot(*vector2Of(value));
            else if (rect && key == "sizeDelta" && vector2Of(value))
                rect->setSizeDelta(*vector2Of(value));
            else if (rect && key == "anchoredPosition" && vector2Of(value))
                rect->setAnchoredPosition(*vector2Of(value));
            else if (rect && key == "offsetMin" && vector2Of(value))
                rect->setOffsetMin(*vector2Of(value));
            else if (rect && key == "offsetMax" && vector2Of(value))
                rect->setOffsetMax(*vector2Of(value));
            else
                rest[key] = value;
        }
        if (rest.empty()) return;
        const ClassInfo* info = Registry::instance().classOf(*t);
        if (!info)
            return note("transform of '" + path + "': no registered members for " + rest.begin().key());
        // `rest` is local but its fields are applied much later, so it moves to the heap, where
        // its address stays fixed while kept_ grows.
        kept_.push_back(std::make_unique<Json>(std::move(rest)));
        pending_.push_back({t, info, kept_.back().get(), path + " transform"});
    }

    // A missing or unknown type fails the whole instance, whereas a component the object refuses
    // is noted and left out.
    void addComponent(GameObject& object, const Json& entry, const std::string& path) {
        if (!entry.is_object() || !entry.contains("type") || !entry["type"].is_string()) {
            note("component of '" + path + "' has no type");
            ok_ = false;
            return;
        }
        std::string typeName = entry["type"];
        const ClassInfo* type = Registry::instance().findComponentType(typeName);
        if (!type) {
            note("unknown component type " + typeName + " on '" + path + "'");
            ok_ = false;
            return;
        }
        Component* component = object.addComponent(type->componentFactory()());
        if (!component) {
            note("cannot add " + typeName + " to '" + path + "'");
            return;
        }
        // Kept in the order added, because reference() returns the first match.
        components_[path].push_back(component);
        if (auto* behaviour = dynamic_cast<Behaviour*>(component);
            behaviour && entry.contains("enabled") && entry["enabled"].is_boolean())
            behaviour->setEnabled(entry["enabled"].get<bool>());
        // The pointer goes into the parsed document, which must not be changed before the fields
        // are applied.
        if (auto it = entry.find("fields"); it != entry.end() && it->is_object())
            pending_.push_back({component, type, &*it, path + " " + typeName});
    }

    // Each member has its own try block, so one that throws is noted, as in "Panel/Title
    // Text.color: reason", and the remaining members are still set.
    void applyFields(const PendingFields& pending) {
        for (const auto& [member, value] : pending.fields->items()) {
            try {
                // Fields that own their object (clips, state machines) take the asset itself, not a
                // reference.
                const FieldInfo* field = pending.info->findField(member);
                const TypeInfo* type = field ? field->type() : nullptr;
                // For a list the element type decides: a list of shared clips needs shared
                // pointers just as a single clip field does.
                if (type && type->element) type = type->element;
                // Must be set before toValue() runs, since reference() reads it, possibly several
                // levels down in nested arrays. An unknown field leaves it false.
                sharedAssets_ = type && type->kind == TypeKind::Shared;
                pending.info->set(pending.target, member, toValue(value, pending.where));
            } catch (const std::exception& e) {
                note(pending.where + "." + member + ": " + e.what());
            }
        }
    }

    // Turns a reference object into a value, with "$asset" taking precedence if both keys are
    // present. A target that cannot be found is noted and gives an empty value, which
    // applyFields() still passes on to the field.
    Value reference(const Json& node, const std::string& where) {
        if (auto it = node.find("$asset"); it != node.end() && it->is_string()) {
            auto found = assets_.find(it->get<std::string>());
            if (found == assets_.end() || !found->second) {
                note(where + ": missing asset " + it->get<std::string>());
                return Value();
            }
            if (sharedAssets_) return Value::box(std::shared_ptr<Object>(found->second));
            return Value(Ref<Object>(found->second.get()));
        }
        auto refIt = node.find("$ref");
        if (refIt == node.end() || !refIt->is_string()) {
            note(where + ": a reference needs a \"$ref\" path or an \"$asset\" name");
            return Value();
        }
        std::string path = *refIt;
        // Both "" and "." name the root.
        GameObject* object = path.empty() || path == "." ? root_ : nullptr;
        if (!object) {
            auto it = objects_.find(path);
            object = it == objects_.end() ? nullptr : it->second;
        }
        if (!object) {
            note(where + ": no object at '" + path + "'");
            return Value();
        }
        auto typeIt = node.find("component");
        if (typeIt == node.end() || !typeIt->is_string()) return Value(Ref<Object>(object));
        std::string typeName = *typeIt;
        // An object's transform comes with it and is not in components_, so it is answered
        // directly; either name returns whichever kind the object has.
        if (typeName == "Transform" || typeName == "RectTransform")
            return Value(Ref<Object>(object->transform()));
        const ClassInfo* type = Registry::instance().findComponentType(typeName);
        for (Component* component : components_[path.empty() || path == "." ? "" : path]) {
            const ClassInfo* info = Registry::instance().classOf(*component);
            // A registered type also matches components derived from it, so naming a base class
            // works. An unregistered name must equal the component's own type name.
            if (type ? info && info->derivesFrom(type) : component->typeName() == typeName)
                return Value(Ref<Object>(component));
        }
        note(where + ": no " + typeName + " on '" + path + "'");
        return Value();
    }

    // Converts JSON by its shape alone, without looking at the field's type: [1, 0, 0] becomes an
    // array of three integers, and fitting it to a vector or colour is left to the registry's
    // set().
    Value toValue(const Json& node, const std::string& where) {
        switch (node.type()) {
            case Json::value_t::null:
                return Value();
            case Json::value_t::boolean:
                return Value(node.get<bool>());
            case Json::value_t::number_integer:
                return Value(node.get<std::int64_t>());
            case Json::value_t::number_unsigned:
                // The parser stores non-negative integers as unsigned, so a plain 5 arrives here
                // and -5 in the case above; both end up as the same signed type.
                return Value(static_cast<std::int64_t>(node.get<std::uint64_t>()));
            case Json::value_t::number_float:
                return Value(node.get<double>());
            case Json::value_t::string:
                return Value(node.get<std::string>());
            case Json::value_t::array: {
                Value::Array items;
                for (const auto& item : node) items.push_back(toValue(item, where));
                return Value(std::move(items));
            }
            case Json::value_t::object: {
                // Either key makes the object a reference, and its other keys are then not
                // converted as table entries.
                if (node.contains("$ref") || node.contains("$asset")) return reference(node, where);
                Value::Table table;
                for (const auto& [key, value] : node.items()) table.emplace_back(key, toValue(value, where));
                return Value(std::move(table));
            }
            default:
                return Value();
        }
    }

    const GameObjectTemplate::Assets& assets_;
    std::string& errors_;
    GameObject* root_ = nullptr;
    // Once false it stays false, and the instance is thrown away.
    bool ok_ = true;
    bool sharedAssets_ = false;  // the field being set holds its assets by shared pointer
    // Keyed by path below the root, with the root itself under "".
    std::map<std::string, GameObject*> objects_;
    std::map<std::string, std::vector<Component*>> components_;
    std::vector<PendingFields> pending_;
    std::vector<std::unique_ptr<Json>> kept_;
};

}  // namespace

// The text is parsed anew for each instance. Because the builder writes its notes into lastError_,
// a non-empty lastError() can accompany a valid object; failure is told by the null result.
GameObject* GameObjectTemplate::instantiate(Transform* parent) {
    lastError_.clear();
    if (isDestroyed()) {
        lastError_ = "the template has been destroyed";
        return nullptr;
    }
    // Parsing with exceptions turned off marks bad input as discarded, so it is reported through
    // lastError_ rather than thrown.
    auto parsed = Json::parse(json_, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) {
        lastError_ = "template " + name() + " is not a JSON object";
        return nullptr;
    }
    Builder builder(assets_, lastError_);
    return builder.build(parsed, name(), parent);
}

}  // namespace qelt
