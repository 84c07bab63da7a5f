#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace qelt {

// Form fields for a POST, sent as application/x-www-form-urlencoded in the order they were added.
class WebForm {
public:
    void addField(std::string name, std::string value);
    void addField(std::string name, long long value);

    const std::vector<std::pair<std::string, std::string>>& fields() const noexcept { return fields_; }
    // "a=1&b=x+y": names and values escaped, spaces as "+".
    std::string encode() const;
    static std::string escape(std::string_view text);

    static constexpr std::string_view ContentType = "application/x-www-form-urlencoded";

private:
    std::vector<std::pair<std::string, std::string>> fields_;
};

}  // namespace qelt
