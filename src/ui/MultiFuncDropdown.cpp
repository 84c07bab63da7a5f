/*
 * Keeps a multiple choice in the bits of SelectIndexBitMark and mirrors it onto the toggles of the
 * open list. show lets the base class act first, then SelectItemHandle ticks the toggles from the
 * mask and gives them listeners that lead to OnSelectItemEx, which flips one bit per click. The
 * base value just follows the entry clicked last. SelectIndexList and GetSelectIndexList turn text
 * into the mask and back.
 */
#include "src/ui/MultiFuncDropdown.h"

#include <charconv>

#include "engine/core/GameObject.h"
#include "engine/core/Transform.h"
#include "engine/core/reflect/Registry.h"
#include "engine/ui/Toggle.h"
#include "engine/ui/ToggleGroup.h"

namespace qelt {

namespace {
// Taking the index modulo 32 keeps the shift defined for every int: 33 gives the same bit as 1.
int bit(int i) {
    return static_cast<int>(1u << (static_cast<unsigned>(i) & 31u));
}
}  // namespace

bool MultiFuncDropdown::isSelected(int i) const {
    // Bit 31 makes the masked value negative, so entry 31 never shows as chosen.
    return (SelectIndexBitMark & bit(i)) > 0;
}

void MultiFuncDropdown::OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) {
    if (eventData->button != PointerEventData::InputButton::Left) return;
    show();
}

void MultiFuncDropdown::show() {
    Dropdown::show();
    SelectItemHandle();
}

void MultiFuncDropdown::SelectItemHandle() {
    Transform* content = transform()->find("Dropdown List/Viewport/Content");
    // SelectIndexList also comes through here while no list may be open; the mask is then already
    // set and toggleListNum keeps its last count.
    if (!content) return;
    std::vector<Toggle*> toggles;
    for (Toggle* t : content->gameObject()->getComponentsInChildren<Toggle>(false))
        if (t->isActiveAndEnabled()) toggles.push_back(t);
    toggleListNum = static_cast<int>(toggles.size());
    for (std::size_t i = 0; i < toggles.size(); ++i) {
        Toggle* toggle = toggles[i];
        // Earlier listeners must go before setIsOn, so that restoring the state cannot reach them,
        // and because two listeners on one toggle would flip its bit twice and cancel the click.
        toggle->onValueChanged.removeAllListeners();
        toggle->setIsOn(isSelected(static_cast<int>(i)));
        toggle->onValueChanged.addListener(
            [self = Ref<MultiFuncDropdown>(this), t = Ref<Toggle>(toggle)](bool) {
                if (MultiFuncDropdown* d = self.get()) d->OnSelectItemEx(t.get());
            });
    }
}

void MultiFuncDropdown::OnSelectItemEx(Toggle* toggle) {
    if (!toggle) return;
    int i = -1;
    if (Transform* parent = toggle->transform()->parent()) {
        for (std::size_t k = 0; k < parent->childCount(); ++k)
            if (parent->getChild(k) == toggle->transform()) i = static_cast<int>(k);
    }
    // Exclusive or makes a click a switch: mask 5 (entries 0 and 2) becomes 1 when entry 2 is
    // clicked, and 5 again on the next click.
    SelectIndexBitMark ^= bit(i);
    if (i < 0) return;
    // Clicking the same entry twice alters the mask but not value(), so that case is announced
    // directly.
    if (i != value())
        setValue(i);
    else
        notifyValueChanged();
}

// Replaces the whole choice: "0_2_5_" gives 1 + 4 + 32 = 37. Empty text leaves the old choice
// standing.
void MultiFuncDropdown::SelectIndexList(const std::string& indexListStr) {
    if (indexListStr.empty()) return;
    SelectIndexBitMark = 0;
    std::size_t start = 0;
    while (start <= indexListStr.size()) {
        std::size_t end = indexListStr.find('_', start);
        if (end == std::string::npos) end = indexListStr.size();
        if (end > start) {
            int n = 0;
            const char* first = indexListStr.data() + start;
            const char* last = indexListStr.data() + end;
            auto [ptr, ec] = std::from_chars(first, last, n);
            // Only a whole decimal number sets a bit; anything else is skipped.
            if (ec == std::errc() && ptr == last) SelectIndexBitMark |= bit(n);
        }
        start = end + 1;
    }
    SelectItemHandle();
}

std::string MultiFuncDropdown::GetSelectIndexList() const {
    // Before any toggles have been counted, the number of options bounds the scan.
    const int count = toggleListNum != 0 ? toggleListNum : static_cast<int>(options.size());
    std::string out;
    for (int i = 0; i < count; ++i)
        if (isSelected(i)) out += std::to_string(i) + "_";
    return out;
}

QELT_REFLECT(MultiFuncDropdown) {
    cls.base<Dropdown>();
    cls.component();
    cls.field("SelectIndexBitMark", &MultiFuncDropdown::SelectIndexBitMark);
    cls.field("toggleListNum", &MultiFuncDropdown::toggleListNum);
    cls.method("OnPointerClick", &MultiFuncDropdown::OnPointerClick);
    cls.method("Show", &MultiFuncDropdown::Show);
    cls.method("OnSelectItemEx", &MultiFuncDropdown::OnSelectItemEx);
    cls.method("SelectIndexList", &MultiFuncDropdown::SelectIndexList);
    cls.method("GetSelectIndexList", &MultiFuncDropdown::GetSelectIndexList);
}

}  // namespace qelt
