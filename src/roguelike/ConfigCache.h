#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

namespace qelt {

// A process-wide cache of table records by id. It exists (possibly empty) once created; a record
// stored again under its id keeps the id's first position in the order and takes the new values,
// as the authoring tool lists them.
template <class R>
class ConfigCache {
public:
    using Record = std::shared_ptr<R>;

    bool exists() const noexcept { return exists_; }
    void create() {
        drop();
        exists_ = true;
    }
    void drop() {
        exists_ = false;
        order_.clear();
        index_.clear();
    }
    void put(std::int32_t id, Record record) {
        if (auto it = index_.find(id); it != index_.end()) {
            order_[it->second] = std::move(record);
            return;
        }
        index_.emplace(id, order_.size());
        order_.push_back(std::move(record));
    }
    Record find(std::int32_t id) const {
        auto it = index_.find(id);
        return it == index_.end() ? nullptr : order_[it->second];
    }
    // The records in the order their ids were first read.
    const std::vector<Record>& inOrder() const noexcept { return order_; }
    std::size_t size() const noexcept { return order_.size(); }
    // A by-id copy for scripts.
    std::map<std::int32_t, Record> toMap() const {
        std::map<std::int32_t, Record> out;
        for (const auto& [id, at] : index_) out.emplace(id, order_[at]);
        return out;
    }

private:
    bool exists_ = false;
    std::vector<Record> order_;
    std::unordered_map<std::int32_t, std::size_t> index_;
};

}  // namespace qelt
