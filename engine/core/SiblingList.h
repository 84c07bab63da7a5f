#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace qelt {

class GameObject;

// The ordered, owned children of a scene object or root objects of a scene. Removing any object is
// amortised constant time, so destroying many siblings in any order stays linear: the object's slot
// is emptied (or trimmed off either end), and the gaps are closed only when a sibling index is asked
// for or when gaps outnumber objects. Sibling order never changes by removal.
//
// Iteration skips empty slots and tolerates removals (nothing moves then) and additions (slots are
// reached by position) while it runs.
class SiblingList {
public:
    using Slot = std::unique_ptr<GameObject>;

    class Iterator {
    public:
        struct End {};
        Iterator(std::vector<Slot>* slots, std::size_t at) : slots_(slots), at_(at) { skipEmpty(); }
        Slot& operator*() const { return (*slots_)[at_]; }
        Slot* operator->() const { return &(*slots_)[at_]; }
        Iterator& operator++() {
            ++at_;
            skipEmpty();
            return *this;
        }
        bool operator!=(End) const { return at_ < slots_->size(); }

    private:
        void skipEmpty() {
            while (at_ < slots_->size() && !(*slots_)[at_]) ++at_;
        }
        std::vector<Slot>* slots_;
        std::size_t at_;
    };

    SiblingList() = default;
    SiblingList(const SiblingList&) = delete;
    SiblingList& operator=(const SiblingList&) = delete;
    ~SiblingList();

    std::size_t size() const noexcept { return live_; }
    bool empty() const noexcept { return live_ == 0; }
    Iterator begin() const { return Iterator(&slots_, head_); }
    Iterator::End end() const { return {}; }

    // By sibling index; throws std::out_of_range past the end.
    GameObject* at(std::size_t index) const;
    GameObject* back() const;
    std::size_t indexOf(const GameObject& object) const;

    // Inserts at `index` (clamped to the end).
    void insert(std::size_t index, Slot object);
    // Takes `object` out; throws std::logic_error when it is not in this list.
    Slot remove(GameObject& object);
    // Moves the object at sibling index `from` to `to`, shifting those between.
    void move(std::size_t from, std::size_t to);
    // Frees the objects from the last to the first.
    void clear();

private:
    void closeGaps() const;
    void renumber(std::size_t from, std::size_t to) const;

    // Every slot before head_ and the holes_ slots after it are empty; the last slot never is.
    mutable std::vector<Slot> slots_;
    mutable std::size_t head_ = 0;
    mutable std::size_t holes_ = 0;
    std::size_t live_ = 0;
};

}  // namespace qelt
