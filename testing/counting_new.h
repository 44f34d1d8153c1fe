#pragma once
// Counts every heap allocation made through operator new, in this program and in the libraries
// it loads. Include in exactly one source file of a test program: it replaces the global
// operator new and delete.

#include <atomic>
#include <cstdlib>
#include <new>

inline std::atomic<long> gAllocations{0};

namespace counting_new {
inline void* Allocate(std::size_t size, std::size_t alignment) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    const std::size_t n = size == 0 ? 1 : size;
    void* p = alignment <= alignof(std::max_align_t)
                  ? std::malloc(n)
                  : std::aligned_alloc(alignment, (n + alignment - 1) / alignment * alignment);
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace counting_new

// One replacement a line, as a table.
// clang-format off
void* operator new(std::size_t n) { return counting_new::Allocate(n, 0); }
void* operator new[](std::size_t n) { return counting_new::Allocate(n, 0); }
void* operator new(std::size_t n, std::align_val_t a) {
    return counting_new::Allocate(n, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t n, std::align_val_t a) {
    return counting_new::Allocate(n, static_cast<std::size_t>(a));
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
    try {
        return counting_new::Allocate(n, 0);
    } catch (...) {
        return nullptr;
    }
}
void* operator new[](std::size_t n, const std::nothrow_t& t) noexcept { return operator new(n, t); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
// clang-format on

// Allocations made while `work` runs.
template <typename Work>
long AllocationsDuring(Work&& work) {
    const long before = gAllocations.load();
    work();
    return gAllocations.load() - before;
}
