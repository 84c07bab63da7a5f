/*
 * Replaces the global operator new and delete with malloc and free, adding up the number and size
 * of requests on the way. Both totals only grow, so a caller subtracts two readings.
 */
#include "bench/support/AllocationCount.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Atomic because any thread may allocate; relaxed order is enough since no other data depends on
// the counts.
std::atomic<std::size_t> newCalls{0};
std::atomic<std::size_t> newBytes{0};

void* counted(std::size_t size) {
    newCalls.fetch_add(1, std::memory_order_relaxed);
    newBytes.fetch_add(size, std::memory_order_relaxed);
    // malloc(0) may return null, which operator new must not, so an empty request takes one byte.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}

}  // namespace

namespace qelt::bench {

std::size_t AllocationCount::calls() noexcept {
    return newCalls.load(std::memory_order_relaxed);
}
std::size_t AllocationCount::bytes() noexcept {
    return newBytes.load(std::memory_order_relaxed);
}

}  // namespace qelt::bench

// GCC pairs the replaced operator new with free() and warns; the pair is malloc/free here on purpose.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

void* operator new(std::size_t size) {
    return counted(size);
}
void* operator new[](std::size_t size) {
    return counted(size);
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete[](void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
