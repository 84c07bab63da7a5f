#pragma once

#include <string>

#include "engine/ui/Dropdown.h"

namespace qelt {

// A dropdown whose list entries are check boxes, so that several can be chosen at once. The
// choice is a bit mask (bit i = entry i) that scripts read and write as text such as "0_2_5_".
class MultiFuncDropdown final : public Dropdown {
    QELT_OBJECT(MultiFuncDropdown)
public:
    MultiFuncDropdown() = default;

    int SelectIndexBitMark = 0;
    int toggleListNum = 0;

    void OnPointerClick(const std::shared_ptr<PointerEventData>& eventData) override;
    void show() override;
    void Show() { show(); }
    void OnSelectItemEx(Toggle* toggle);
    void SelectIndexList(const std::string& indexListStr);
    std::string GetSelectIndexList() const;

private:
    void SelectItemHandle();
    bool isSelected(int i) const;
};

}  // namespace qelt
