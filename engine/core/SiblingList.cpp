/*
 * Owns sibling objects in order and makes removal cheap by leaving null slots that are closed
 * later. head_ counts the empty slots at the front, holes_ those between live objects, and live_
 * the objects themselves; each object stores its slot in siblingSlot_. While anything is live,
 * slots_[head_] and the last slot are filled, which back, clear and remove rely on.
 */
#include "engine/core/SiblingList.h"

#include <algorithm>
#include <stdexcept>

#include "engine/core/GameObject.h"

namespace qelt {

namespace {
// Below this much waste, closing the gaps on insertion is not worth a pass.
constexpr std::size_t MinWasteToClose = 32;
}  // namespace

SiblingList::~SiblingList() {
    clear();
}

void SiblingList::renumber(std::size_t from, std::size_t to) const {
    for (std::size_t i = from; i < to; ++i)
        if (slots_[i]) slots_[i]->siblingSlot_ = i;
}

void SiblingList::closeGaps() const {
    if (head_ == 0 && holes_ == 0) return;
    auto kept = std::remove(slots_.begin(), slots_.end(), nullptr);
    slots_.erase(kept, slots_.end());
    head_ = 0;
    holes_ = 0;
    renumber(0, slots_.size());
}

GameObject* SiblingList::at(std::size_t index) const {
    if (index >= live_) throw std::out_of_range("sibling index out of range");
    // Front gaps need no closing, as adding head_ skips them; only holes break the step from index
    // to slot.
    if (holes_) closeGaps();
    return slots_[head_ + index].get();
}

GameObject* SiblingList::back() const {
    return slots_.empty() ? nullptr : slots_.back().get();
}

std::size_t SiblingList::indexOf(const GameObject& object) const {
    if (holes_) closeGaps();
    return object.siblingSlot_ - head_;
}

void SiblingList::insert(std::size_t index, Slot object) {
    GameObject* raw = object.get();
    // With 40 empty slots the list is closed up at 30 live objects but not at 50, so waste cannot
    // pile up through repeated appends and removals.
    if (head_ + holes_ >= MinWasteToClose && head_ + holes_ > live_) closeGaps();
    if (index >= live_) {
        slots_.push_back(std::move(object));
        raw->siblingSlot_ = slots_.size() - 1;
    } else {
        if (holes_) closeGaps();
        // Computed after closeGaps, which resets head_ to 0.
        const std::size_t at = head_ + index;
        slots_.insert(slots_.begin() + static_cast<std::ptrdiff_t>(at), std::move(object));
        renumber(at, slots_.size());
    }
    ++live_;
}

SiblingList::Slot SiblingList::remove(GameObject& object) {
    const std::size_t at = object.siblingSlot_;
    if (at >= slots_.size() || slots_[at].get() != &object)
        throw std::logic_error("scene object is not in its owner's list");
    Slot self = std::move(slots_[at]);
    // Removing B and then A from A, B, C, D first leaves one hole, then moves head_ to 2 and
    // brings holes_ back to 0. Removing D next shrinks the vector to three slots.
    if (--live_ == 0) {
        slots_.clear();
        head_ = holes_ = 0;
    } else if (at + 1 == slots_.size()) {
        slots_.pop_back();
        while (!slots_.back()) {
            slots_.pop_back();
            --holes_;
        }
    } else if (at == head_) {
        while (!slots_[++head_]) --holes_;
    } else {
        ++holes_;
    }
    return self;
}

void SiblingList::move(std::size_t from, std::size_t to) {
    if (from >= live_ || to >= live_ || from == to) return;
    if (holes_) closeGaps();
    auto first = slots_.begin() + static_cast<std::ptrdiff_t>(head_);
    const auto low = static_cast<std::ptrdiff_t>(std::min(from, to));
    const auto high = static_cast<std::ptrdiff_t>(std::max(from, to));
    // With A, B, C, D, move(0, 2) gives B, C, A, D and move(3, 1) gives A, D, B, C.
    if (from < to)
        std::rotate(first + low, first + low + 1, first + high + 1);
    else
        std::rotate(first + low, first + high, first + high + 1);
    renumber(head_ + static_cast<std::size_t>(low), head_ + static_cast<std::size_t>(high) + 1);
}

void SiblingList::clear() {
    while (live_ > 0) {
        // Freed one at a time, so that the list stays whole for whatever the freeing looks at.
        Slot last = remove(*slots_.back());
        last.reset();
    }
}

}  // namespace qelt
