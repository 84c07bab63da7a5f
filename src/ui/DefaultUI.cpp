/*
 * Builds text and image objects on RectTransforms and restyles existing labels. Text creation goes
 * through CreateUIElementRoot, then SetDefaultTextValues supplies colour and font. The shared
 * static defaults are read at call time, so changing them affects later calls but not labels
 * already styled. SetTextStyle combines these setters with the colour parser.
 */
#include "src/ui/DefaultUI.h"

#include <cctype>
#include <map>

#include "engine/core/GameObject.h"
#include "engine/core/RectTransform.h"
#include "engine/core/Text.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Image.h"
#include "engine/ui/Text.h"
#include "src/ui/UIHostHooks.h"

namespace qelt {

namespace {
// Given by the CreateText that takes a parent; the overload without one and CreateImage leave the
// layer as created.
constexpr int kUILayer = 5;

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

// Writes color only on success, so a caller's earlier value survives empty, malformed or unknown
// text. Names match without regard to ASCII case, while text starting with # is never looked up as
// a name.
bool DefaultUI::TryParseHtmlString(const std::string& text, Color& color) {
    if (text.empty()) return false;
    if (text[0] == '#') {
        const std::string digits = text.substr(1);
        const std::size_t n = digits.size();
        // Keeps n within the eight slots of v and gives each channel its full one or two digits.
        if (n != 3 && n != 4 && n != 6 && n != 8) return false;
        int v[8] = {};
        for (std::size_t i = 0; i < n; ++i)
            if ((v[i] = hexDigit(digits[i])) < 0) return false;
        const bool shortForm = n <= 4;
        auto channel = [&](std::size_t i) -> float {
            // Multiplying by 17 repeats the digit: A becomes 10 * 17 = 170, the same as AA, 10 *
            // 16 + 10. Dividing by 255 then maps 0..255 onto 0..1.
            const int value = shortForm ? v[i] * 17 : v[2 * i] * 16 + v[2 * i + 1];
            return static_cast<float>(value) / 255.0f;
        };
        const bool alpha = n == 4 || n == 8;
        color = Color(channel(0), channel(1), channel(2), alpha ? channel(3) : 1.0f);
        return true;
    }
    static const std::map<std::string, std::string, std::less<>> names = {
        {"red", "#FF0000"},       {"cyan", "#00FFFF"},   {"blue", "#0000FF"},    {"darkblue", "#0000A0"},
        {"lightblue", "#ADD8E6"}, {"purple", "#800080"}, {"yellow", "#FFFF00"},  {"lime", "#00FF00"},
        {"fuchsia", "#FF00FF"},   {"white", "#FFFFFF"},  {"silver", "#C0C0C0"},  {"grey", "#808080"},
        {"gray", "#808080"},      {"black", "#000000"},  {"orange", "#FFA500"},  {"brown", "#A52A2A"},
        {"maroon", "#800000"},    {"green", "#008000"},  {"olive", "#808000"},   {"navy", "#000080"},
        {"teal", "#008080"},      {"aqua", "#00FFFF"},   {"magenta", "#FF00FF"},
    };
    auto it = names.find(text::toLowerAscii(text));
    // Each table value starts with #, so the second call takes the hex branch and the recursion
    // stops one level down.
    return it != names.end() && TryParseHtmlString(it->second, color);
}

GameObject* DefaultUI::CreateUIElementRoot(const std::string& name, const Vector2& size) {
    GameObject* go = GameObject::createWithRectTransform(name);
    // The cast relies on the object having been created with a RectTransform just above; a plain
    // Transform would give null.
    dynamic_cast<RectTransform*>(go->transform())->setSizeDelta(size);
    return go;
}

GameObject* DefaultUI::CreateText(int fontSize) {
    GameObject* go = CreateUIElementRoot("Text", defaultTextSize);
    auto* lbl = go->addComponent<Text>();
    lbl->setFontSize(fontSize);
    lbl->setText("New Text");
    lbl->setRaycastTarget(false);
    lbl->setSupportRichText(false);
    lbl->setVerticalOverflow(VerticalWrapMode::Overflow);
    SetDefaultTextValues(lbl);
    return go;
}

Text* DefaultUI::CreateText(Transform* parent, int fontSize) {
    GameObject* go = CreateText(fontSize);
    go->setLayer(kUILayer);
    auto* lbl = go->getComponent<Text>();
    lbl->setAlignment(TextAnchor::MiddleCenter);
    // Scale and position are set after parenting because they are relative to the parent; the
    // label ends at unit scale and local zero whatever parent it got.
    go->transform()->setParent(parent, false);
    go->transform()->setLocalScale(Vector3(1, 1, 1));
    go->transform()->setLocalPosition(Vector3(0, 0, 0));
    return lbl;
}

void DefaultUI::SetDefaultTextValues(Text* lbl) {
    if (!lbl) return;
    lbl->setColor(defaultTextColor);
    lbl->setFont(UIHostHooks::defaultFont(false));
}

void DefaultUI::SetTextTitleFont(Text* lbl) {
    if (lbl) lbl->setFont(UIHostHooks::defaultFont(true));
}

void DefaultUI::SetTextSizeAndColor(Text* lbl, const Color& color, int size) {
    if (!lbl) return;
    lbl->setColor(color);
    lbl->setFontSize(size);
}

void DefaultUI::SetTextStyle(GameObject* go, const std::string& colorStr, int size, bool isTitle) {
    if (!go) return;
    Color parsed;
    const bool hasColor = TryParseHtmlString(colorStr, parsed);
    for (Text* lbl : go->getComponentsInChildren<Text>(true)) {
        lbl->setFontSize(size);
        if (isTitle)
            SetTextTitleFont(lbl);
        else
            SetDefaultTextValues(lbl);
        // Comes after the font step because SetDefaultTextValues also resets the colour. With an
        // unreadable colorStr, a normal label therefore ends in defaultTextColor while a title
        // keeps the colour it had.
        if (hasColor) lbl->setColor(parsed);
    }
}

Image* DefaultUI::CreateImage(Transform* parent, const std::string&, const std::string&) {
    GameObject* go = GameObject::createWithRectTransform("Image");
    auto* image = go->addComponent<Image>();
    image->setRaycastTarget(false);
    go->transform()->setParent(parent, false);
    return image;
}

QELT_REFLECT(DefaultUI) {
    cls.staticMethod("CreateUIElementRoot", &DefaultUI::CreateUIElementRoot);
    // The two overloads share a C++ name, so each lambda picks one and scripts see two distinct
    // names.
    cls.staticMethod("CreateText", [](int fontSize) { return DefaultUI::CreateText(fontSize); });
    cls.staticMethod("CreateTextUnder",
                     [](Transform* parent, int fontSize) { return DefaultUI::CreateText(parent, fontSize); });
    cls.staticMethod("SetDefaultTextValues", &DefaultUI::SetDefaultTextValues);
    cls.staticMethod("SetTextTitleFont", &DefaultUI::SetTextTitleFont);
    cls.staticMethod("SetTextSizeAndColor", &DefaultUI::SetTextSizeAndColor);
    cls.staticMethod("SetTextStyle", &DefaultUI::SetTextStyle);
    cls.staticMethod("CreateImage", &DefaultUI::CreateImage);
    cls.staticField("defaultTextSize", &DefaultUI::defaultTextSize);
    cls.staticField("defaultTextColor", &DefaultUI::defaultTextColor);
    cls.staticField("TextDefaultFontSize", &DefaultUI::TextDefaultFontSize);
    cls.staticField("s_PanelColor", &DefaultUI::s_PanelColor);
}

}  // namespace qelt
