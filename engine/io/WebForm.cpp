/*
 * Collects name and value pairs and turns them into the body of a URL-encoded form. The
 * registration at the end offers the same operations to scripts.
 */
#include "engine/io/WebForm.h"

namespace qelt {

void WebForm::addField(std::string name, std::string value) {
    fields_.emplace_back(std::move(name), std::move(value));
}

void WebForm::addField(std::string name, long long value) {
    addField(std::move(name), std::to_string(value));
}

std::string WebForm::escape(std::string_view text) {
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    // The bytes are taken as unsigned so that the shift below gives an index from 0 to 15. "&" is
    // 38, giving 2 and 6 and so "%26"; a UTF-8 character is escaped byte by byte.
    for (unsigned char c : text) {
        bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                          c == '-' || c == '_' || c == '.' || c == '~';
        if (unreserved) {
            out.push_back(static_cast<char>(c));
        } else if (c == ' ') {
            out.push_back('+');
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string WebForm::encode() const {
    std::string out;
    for (const auto& [name, value] : fields_) {
        // Even a field with an empty name and value adds "=", so out is empty only before the
        // first field.
        if (!out.empty()) out.push_back('&');
        out += escape(name);
        out.push_back('=');
        out += escape(value);
    }
    return out;
}

}  // namespace qelt

#include "engine/core/reflect/Registry.h"

namespace qelt {

QELT_REFLECT(WebForm) {
    cls.constructor<>();
    cls.method("AddField", [](WebForm& f, const std::string& name, const std::string& value) {
        f.addField(name, value);
    });
    cls.method("AddField",
               [](WebForm& f, const std::string& name, long long value) { f.addField(name, value); });
    cls.method("Encode", &WebForm::encode);
}

}  // namespace qelt
