#pragma once

#include <cstddef>

namespace qelt::bench {

// Every operator new of the process, counted: a benchmark that links this library reads the counts
// before and after its measured loop. Linking it replaces the global operator new and delete.
class AllocationCount {
public:
    // How many times operator new (any form) has been called, and how many bytes it handed out.
    static std::size_t calls() noexcept;
    static std::size_t bytes() noexcept;
};

}  // namespace qelt::bench
