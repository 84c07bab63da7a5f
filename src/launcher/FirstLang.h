#pragma once

#include <string>
#include <string_view>

namespace qelt {

// The launcher's own short texts, all empty until the language file is read.
class FirstLang {
public:
    static std::string FIRST_MSG_1;
    static std::string FIRST_MSG_2;
    static std::string FIRST_MSG_4;
    static std::string FIRST_MSG_8;
    static std::string FIRST_MSG_10;
    static std::string FIRST_MSG_12;
    static std::string FIRST_MSG_13;
    static std::string FIRST_MSG_14;
    static std::string FIRST_MSG_15;
    static std::string FIRST_MSG_17;
    static std::string FIRST_MSG_18;
    static std::string FIRST_MSG_19;
    static std::string FIRST_MSG_20;
    static std::string FIRST_MSG_21;
    static std::string FIRST_MSG_22;
    static std::string FIRST_MSG_23;
    static std::string FIRST_MSG_24;
    static std::string FIRST_MSG_25;
    static std::string FIRST_MSG_26;
    static std::string FIRST_MSG_27;
    static std::string FIRST_MSG_28;
    static std::string FIRST_MSG_29;
    static std::string FIRST_MSG_30;
    static std::string FIRST_MSG_31;
    static std::string FIRST_MSG_32;
    static std::string FIRST_MSG_33;
    static std::string FIRST_MSG_34;

    // The text of that name, or nullptr when no launcher text is called so.
    static std::string* Find(std::string_view name);
    // Fills the texts from a language file's text; empty text changes nothing.
    static void Load(std::string_view fileText);
    // Empties every text, as before the language file was read.
    static void Clear();
};

}  // namespace qelt
