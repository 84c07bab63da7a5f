#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qelt {

class ClassInfo;

// Sorting of framework objects by member names given as texts, the way a table view sorts by
// several columns: the first key decides, ties go to the next. Keys read members through the
// reflection registry. A key is an optional "!" (descending), an optional "#" (culture-aware
// text comparison, Chinese collation with punctuation ignored), then "Member" or "Field.Member".
class SortUtil {
public:
    // One element of a sort: a registered instance, or empty (cls null).
    struct Element {
        const ClassInfo* cls = nullptr;
        void* self = nullptr;
    };

    // The key list of the running sort, kept after it ends for the script-facing two-element form.
    static std::vector<std::string> _args;
    // The position of the key being compared; 0 between comparisons.
    static std::size_t _index;

    // The order in which `elements` sort under `args`: result[i] is the original position of the
    // element that goes to position i. Throws ReflectError for an unknown member or a type mismatch.
    static std::vector<std::size_t> Order(std::span<const Element> elements,
                                          std::span<const std::string> args);

    // Multi-key comparison under `_args`.
    static int Sort(const Element& a, const Element& b);
    // Comparison by one key.
    static int Sort(const Element& a, const Element& b, std::string_view key);
    static int Sort(std::int32_t a, std::int32_t b, bool isDesc);
    static int Sort(std::int64_t a, std::int64_t b, bool isDesc);

    // In place, descending: a min-heap whose smallest element goes to the back each round.
    static void HeapSort(std::span<std::int32_t> arr);
    // Sift-down of arr[index] within the first `length` elements.
    static void MakeHeap(std::span<std::int32_t> arr, std::int32_t index, std::int32_t length);

    // Code-unit order of UTF-16, which is what ordinal text comparison means for scripts' texts.
    static int CompareOrdinal(std::string_view a, std::string_view b);
    // Chinese collation with punctuation and symbols ignored.
    static int CompareCulture(std::string_view a, std::string_view b);
};

}  // namespace qelt
