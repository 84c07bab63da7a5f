/*
 * Holds the launcher's short texts and fills them from "name=value" lines. The table named texts
 * ties each name to the address of its static string, and Find, Load and Clear all work through
 * it, so they share one list of names. Load overwrites only what the file mentions; Clear is the
 * way back to the empty state. A new text needs its declaration, its definition, a row in texts
 * and a line in the reflection block.
 */
#include "src/launcher/FirstLang.h"

#include <array>
#include <utility>
#include <vector>

#include "engine/core/reflect/Registry.h"
#include "src/launcher/FileRoutines.h"

namespace qelt {

// The numbers have gaps (no 3, 5 to 7, 9, 11 or 16), so the texts cannot be reached by counting
// and each is listed by name.
std::string FirstLang::FIRST_MSG_1;
std::string FirstLang::FIRST_MSG_2;
std::string FirstLang::FIRST_MSG_4;
std::string FirstLang::FIRST_MSG_8;
std::string FirstLang::FIRST_MSG_10;
std::string FirstLang::FIRST_MSG_12;
std::string FirstLang::FIRST_MSG_13;
std::string FirstLang::FIRST_MSG_14;
std::string FirstLang::FIRST_MSG_15;
std::string FirstLang::FIRST_MSG_17;
std::string FirstLang::FIRST_MSG_18;
std::string FirstLang::FIRST_MSG_19;
std::string FirstLang::FIRST_MSG_20;
std::string FirstLang::FIRST_MSG_21;
std::string FirstLang::FIRST_MSG_22;
std::string FirstLang::FIRST_MSG_23;
std::string FirstLang::FIRST_MSG_24;
std::string FirstLang::FIRST_MSG_25;
std::string FirstLang::FIRST_MSG_26;
std::string FirstLang::FIRST_MSG_27;
std::string FirstLang::FIRST_MSG_28;
std::string FirstLang::FIRST_MSG_29;
std::string FirstLang::FIRST_MSG_30;
std::string FirstLang::FIRST_MSG_31;
std::string FirstLang::FIRST_MSG_32;
std::string FirstLang::FIRST_MSG_33;
std::string FirstLang::FIRST_MSG_34;

namespace {

// Builds name and address from one number, so the two cannot drift apart: 4 gives "FIRST_MSG_4"
// and the address of FIRST_MSG_4.
#define QELT_FIRST_TEXT(n)                         \
    std::pair<std::string_view, std::string*> {    \
        "FIRST_MSG_" #n, &FirstLang::FIRST_MSG_##n \
    }

// The size has to match the number of rows. Too many rows do not compile, but too few leave
// entries with a null pointer, which Clear would dereference.
const std::array<std::pair<std::string_view, std::string*>, 27> texts{
    QELT_FIRST_TEXT(1),  QELT_FIRST_TEXT(2),  QELT_FIRST_TEXT(4),  QELT_FIRST_TEXT(8),  QELT_FIRST_TEXT(10),
    QELT_FIRST_TEXT(12), QELT_FIRST_TEXT(13), QELT_FIRST_TEXT(14), QELT_FIRST_TEXT(15), QELT_FIRST_TEXT(17),
    QELT_FIRST_TEXT(18), QELT_FIRST_TEXT(19), QELT_FIRST_TEXT(20), QELT_FIRST_TEXT(21), QELT_FIRST_TEXT(22),
    QELT_FIRST_TEXT(23), QELT_FIRST_TEXT(24), QELT_FIRST_TEXT(25), QELT_FIRST_TEXT(26), QELT_FIRST_TEXT(27),
    QELT_FIRST_TEXT(28), QELT_FIRST_TEXT(29), QELT_FIRST_TEXT(30), QELT_FIRST_TEXT(31), QELT_FIRST_TEXT(32),
    QELT_FIRST_TEXT(33), QELT_FIRST_TEXT(34),
};

#undef QELT_FIRST_TEXT

// Pieces between the '=' signs, empty pieces dropped.
std::vector<std::string_view> splitAtEquals(std::string_view line) {
    // The pieces are views into the line and are valid only as long as it is. "=K=v" gives "K" and
    // "v", just as "K=v" does.
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    while (start <= line.size()) {
        std::size_t end = line.find('=', start);
        if (end == std::string_view::npos) end = line.size();
        if (end > start) pieces.push_back(line.substr(start, end - start));
        start = end + 1;
    }
    return pieces;
}

}  // namespace

// Returns the address of the static string itself, so writing through it changes the text for
// everyone. The match is exact, including case and spaces.
std::string* FirstLang::Find(std::string_view name) {
    for (const auto& [textName, text] : texts)
        if (textName == name) return text;
    return nullptr;
}

// Later lines win over earlier ones with the same name, and texts the file leaves out keep their
// value.
void FirstLang::Load(std::string_view fileText) {
    for (const std::string& line : FileRoutines::ReadAllLines(fileText)) {
        std::vector<std::string_view> pieces = splitAtEquals(line);
        // A line without a name and a value is skipped, so "K=" leaves the text K as it was and
        // does not empty it.
        if (pieces.size() < 2) continue;
        std::string value(pieces[1]);
        // Puts back the signs the split removed from inside a value: "K=a=b" gives "a=b". Empty
        // pieces are gone by then, so "K=a==b" gives "a=b" too.
        for (std::size_t i = 2; i < pieces.size(); ++i) {
            value += '=';
            value += pieces[i];
        }
        // Unknown names are ignored, so a language file may carry lines meant for others.
        if (std::string* text = Find(pieces[0])) *text = std::move(value);
    }
}

// Empties the strings in place, so pointers handed out by Find stay valid.
void FirstLang::Clear() {
    for (const auto& entry : texts) entry.second->clear();
}

// Each text is registered under its own identifier, the same name that Find and the language file
// use, so a renamed text has to change in both tables.
QELT_REFLECT(FirstLang) {
    cls.staticField("FIRST_MSG_1", &FirstLang::FIRST_MSG_1);
    cls.staticField("FIRST_MSG_2", &FirstLang::FIRST_MSG_2);
    cls.staticField("FIRST_MSG_4", &FirstLang::FIRST_MSG_4);
    cls.staticField("FIRST_MSG_8", &FirstLang::FIRST_MSG_8);
    cls.staticField("FIRST_MSG_10", &FirstLang::FIRST_MSG_10);
    cls.staticField("FIRST_MSG_12", &FirstLang::FIRST_MSG_12);
    cls.staticField("FIRST_MSG_13", &FirstLang::FIRST_MSG_13);
    cls.staticField("FIRST_MSG_14", &FirstLang::FIRST_MSG_14);
    cls.staticField("FIRST_MSG_15", &FirstLang::FIRST_MSG_15);
    cls.staticField("FIRST_MSG_17", &FirstLang::FIRST_MSG_17);
    cls.staticField("FIRST_MSG_18", &FirstLang::FIRST_MSG_18);
    cls.staticField("FIRST_MSG_19", &FirstLang::FIRST_MSG_19);
    cls.staticField("FIRST_MSG_20", &FirstLang::FIRST_MSG_20);
    cls.staticField("FIRST_MSG_21", &FirstLang::FIRST_MSG_21);
    cls.staticField("FIRST_MSG_22", &FirstLang::FIRST_MSG_22);
    cls.staticField("FIRST_MSG_23", &FirstLang::FIRST_MSG_23);
    cls.staticField("FIRST_MSG_24", &FirstLang::FIRST_MSG_24);
    cls.staticField("FIRST_MSG_25", &FirstLang::FIRST_MSG_25);
    cls.staticField("FIRST_MSG_26", &FirstLang::FIRST_MSG_26);
    cls.staticField("FIRST_MSG_27", &FirstLang::FIRST_MSG_27);
    cls.staticField("FIRST_MSG_28", &FirstLang::FIRST_MSG_28);
    cls.staticField("FIRST_MSG_29", &FirstLang::FIRST_MSG_29);
    cls.staticField("FIRST_MSG_30", &FirstLang::FIRST_MSG_30);
    cls.staticField("FIRST_MSG_31", &FirstLang::FIRST_MSG_31);
    cls.staticField("FIRST_MSG_32", &FirstLang::FIRST_MSG_32);
    cls.staticField("FIRST_MSG_33", &FirstLang::FIRST_MSG_33);
    cls.staticField("FIRST_MSG_34", &FirstLang::FIRST_MSG_34);
}

}  // namespace qelt
