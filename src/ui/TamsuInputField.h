#pragma once

#include <string>
#include <vector>

#include "engine/ui/InputField.h"

namespace qelt {

// An input field that refuses every typed character one of its regular expressions matches; by
// default the dingbats and any half of a UTF-16 surrogate pair, which keeps emoji and
// pictographs out of names and chat lines.
class TamsuInputField final : public InputField {
    QELT_OBJECT(TamsuInputField)
public:
    TamsuInputField() = default;

    std::vector<std::string> InputPatternList;

    void AddPattern(const std::string& patternStr);
    void RemovePattern(const std::string& patternStr);
    void RemovePatternIndex(int index);
    void ClearPatterns();

    // The field's validator: 0 (dropped) when a pattern matches the character.
    char16_t TAMSUOnValidateInput(const std::string& text, int charIndex, char16_t addedChar) const;
    // True when one of the patterns, in list order, matches anywhere in checkStr (UTF-16).
    bool IsEmojiStr(const std::u16string& checkStr) const;

protected:
    void awake() override;
};

}  // namespace qelt
