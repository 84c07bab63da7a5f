/*
 * Filters typed characters through a list of ICU regular expressions that scripts can edit. awake
 * fills in the default patterns and installs TAMSUOnValidateInput as the validator of the base
 * field; that method wraps the character in a short probe string and passes it to IsEmojiStr,
 * which tries the patterns in turn. Compiled patterns come from one cache shared by all fields.
 */
#include "src/ui/TamsuInputField.h"

#include <algorithm>
#include <map>
#include <memory>

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include "engine/core/Console.h"
#include "engine/core/reflect/Registry.h"

namespace qelt {

namespace {
// Compiled patterns by their text: the validator runs once per typed character.
const icu::RegexPattern* compiled(const std::string& pattern) {
    // Entries are not erased and map nodes do not move on insertion, so a returned pointer stays
    // valid while other patterns are added. There is no lock: calls must stay on one thread.
    static std::map<std::string, std::unique_ptr<icu::RegexPattern>, std::less<>> cache;
    auto it = cache.find(pattern);
    if (it != cache.end()) return it->second.get();
    UErrorCode status = U_ZERO_ERROR;
    UParseError parseError;
    std::unique_ptr<icu::RegexPattern> p(
        icu::RegexPattern::compile(icu::UnicodeString::fromUTF8(pattern), 0, parseError, status));
    if (U_FAILURE(status)) {
        // A pattern that does not compile matches nothing; said once.
        Console::current().error("TamsuInputField: invalid pattern " + pattern + " (" + u_errorName(status) +
                                 ")");
        p.reset();
    }
    // A failed pattern is stored as null, and the lookup above finds it next time; that is what
    // keeps the error from being logged for every character.
    return cache.emplace(pattern, std::move(p)).first->second.get();
}
}  // namespace

void TamsuInputField::awake() {
    InputField::awake();
    // Assigned rather than appended, so patterns put in the list before awake are lost.
    InputPatternList = {"[\\u2702-\\u27B0]", "\\p{Cs}"};
    onValidateInput = [this](const std::string& text, int charIndex, char16_t addedChar) {
        return TAMSUOnValidateInput(text, charIndex, addedChar);
    };
}

void TamsuInputField::AddPattern(const std::string& patternStr) {
    // Because duplicates are refused here, erasing the first match in RemovePattern is enough for
    // patterns added this way.
    if (std::find(InputPatternList.begin(), InputPatternList.end(), patternStr) == InputPatternList.end())
        InputPatternList.push_back(patternStr);
}

void TamsuInputField::RemovePattern(const std::string& patternStr) {
    auto it = std::find(InputPatternList.begin(), InputPatternList.end(), patternStr);
    if (it != InputPatternList.end()) InputPatternList.erase(it);
}

void TamsuInputField::RemovePatternIndex(int index) {
    // Later patterns move down one place, so several removals by index should run from the highest
    // to the lowest.
    if (index >= 0 && static_cast<std::size_t>(index) < InputPatternList.size())
        InputPatternList.erase(InputPatternList.begin() + index);
}

void TamsuInputField::ClearPatterns() {
    InputPatternList.clear();
}

char16_t TamsuInputField::TAMSUOnValidateInput(const std::string&, int, char16_t addedChar) const {
    if (InputPatternList.empty()) return addedChar;
    // The character sits between two spaces, so a pattern that matches a space or the empty string
    // refuses all input, and one anchored with ^ does not see the character first.
    const std::u16string probe{u' ', addedChar, u' '};
    return IsEmojiStr(probe) ? u'\0' : addedChar;
}

namespace {
bool found(const icu::RegexPattern& p, const icu::UnicodeString& subject) {
    UErrorCode status = U_ZERO_ERROR;
    std::unique_ptr<icu::RegexMatcher> m(p.matcher(subject, status));
    // The status is tested before m is used, since matcher() yields null on failure; an error
    // during the search counts as no match.
    return U_SUCCESS(status) && m->find(status) && U_SUCCESS(status);
}
}  // namespace

bool TamsuInputField::IsEmojiStr(const std::u16string& checkStr) const {
    const icu::UnicodeString subject(reinterpret_cast<const UChar*>(checkStr.data()),
                                     static_cast<int32_t>(checkStr.size()));
    for (const std::string& pattern : InputPatternList) {
        const icu::RegexPattern* p = compiled(pattern);
        if (!p) continue;
        if (found(*p, subject)) return true;
        // ICU reads a surrogate pair as one code point; the patterns are written for UTF-16 code
        // units ("\p{Cs}" is any half of a pair), so each half is also tried on its own.
        for (char16_t unit : checkStr) {
            // U+1F600 arrives as D83D and DE00. Joined they are not in category Cs, but D83D alone
            // is, so the default pattern refuses it.
            if (unit < 0xD800 || unit > 0xDFFF) continue;
            const UChar half = unit;
            if (found(*p, icu::UnicodeString(&half, 1))) return true;
        }
    }
    return false;
}

QELT_REFLECT(TamsuInputField) {
    cls.base<InputField>();
    cls.component();
    cls.field("InputPatternList", &TamsuInputField::InputPatternList);
    cls.method("AddPattern", &TamsuInputField::AddPattern);
    cls.method("RemovePattern", &TamsuInputField::RemovePattern);
    cls.method("RemovePatternIndex", &TamsuInputField::RemovePatternIndex);
    cls.method("ClearPatterns", &TamsuInputField::ClearPatterns);
    cls.method("IsEmojiStr", [](const TamsuInputField& f, const std::string& s) {
        // Scripts pass UTF-8. The converted string needs a name because getBuffer points into it
        // while the copy is made.
        icu::UnicodeString u = icu::UnicodeString::fromUTF8(s);
        return f.IsEmojiStr(std::u16string(reinterpret_cast<const char16_t*>(u.getBuffer()),
                                           static_cast<std::size_t>(u.length())));
    });
}

}  // namespace qelt
