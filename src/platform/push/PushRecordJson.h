#pragma once

#include <memory>
#include <string>

#include "engine/core/reflect/Registry.h"

namespace qelt {

// The JSON form of the push records, read from their registered fields: members are the field names,
// in declaration order. Reading keeps a field's default where the text has no member of that name or
// one of another kind, as the plug-in's texts may leave members out.
class PushRecordJson {
public:
    template <class T>
    static std::string ToJson(const T& record) {
        return write(classInfo<T>(), &record);
    }
    // Null for a text that is not a JSON object.
    template <class T>
    static std::shared_ptr<T> FromJson(const std::string& text) {
        auto record = std::make_shared<T>();
        if (!read(classInfo<T>(), record.get(), text)) return nullptr;
        return record;
    }

    // What every record offers scripts: a constructor, FromJson and ToJson.
    template <class T>
    static void describe(ClassBuilder<T>& cls) {
        cls.template constructor<>();
        cls.staticMethod("FromJson", [](std::string text) { return FromJson<T>(text); });
        cls.method("ToJson", [](const T& record) { return ToJson(record); });
    }

private:
    static std::string write(const ClassInfo& info, const void* record);
    static bool read(const ClassInfo& info, void* record, const std::string& text);
};

}  // namespace qelt
