/*
 * Declares static factories and stylers for interface elements together with default sizes and
 * colours. The defaults that are not constexpr are writable and exist once for the whole program,
 * so a change to defaultTextSize or defaultTextColor reaches later calls everywhere.
 */
#pragma once

#include <string>

#include "engine/math/Color.h"
#include "engine/math/Vector2.h"

namespace qelt {

class GameObject;
class Image;
class Text;
class Transform;

// Creates text and image elements with the game's default look (fonts from the host).
class DefaultUI {
public:
    static constexpr float defaultTextWidth = 200.0f;
    static constexpr float defaultTextHeight = 42.0f;
    static constexpr float kWidth = 160.0f;
    static constexpr float kThickHeight = 40.0f;
    static constexpr float kThinHeight = 20.0f;
    // Starts from the two constants above; CreateText reads this vector, not the constants, on
    // each call.
    static inline Vector2 defaultTextSize{defaultTextWidth, defaultTextHeight};
    static inline Color defaultTextColor = Color::white;
    static inline Vector2 s_ThickElementSize{kWidth, kThickHeight};
    static inline Vector2 s_ThinElementSize{kWidth, kThinHeight};
    static inline Vector2 s_ImageElementSize{100.0f, 100.0f};
    static inline Color s_DefaultSelectableColor{1.0f, 1.0f, 1.0f, 1.0f};
    static inline Color s_PanelColor{1.0f, 1.0f, 1.0f, 0.392f};
    // CreateText does not fall back to this value; the caller has to pass a size.
    static inline int TextDefaultFontSize = 20;

    static GameObject* CreateUIElementRoot(const std::string& name, const Vector2& size);
    static GameObject* CreateText(int fontSize);
    static Text* CreateText(Transform* parent, int fontSize);
    static void SetDefaultTextValues(Text* lbl);
    static void SetTextTitleFont(Text* lbl);
    static void SetTextSizeAndColor(Text* lbl, const Color& color, int size);
    // colorStr takes the forms TryParseHtmlString accepts; with text it rejects, the resulting
    // colour depends on isTitle.
    static void SetTextStyle(GameObject* go, const std::string& colorStr, int size, bool isTitle);
    static Image* CreateImage(Transform* parent, const std::string& atlasName, const std::string& spriteName);

    // "#RGB", "#RGBA", "#RRGGBB", "#RRGGBBAA" or a colour name ("red", "white", ...).
    static bool TryParseHtmlString(const std::string& text, Color& color);
};

}  // namespace qelt
