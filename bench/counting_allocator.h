#pragma once
// Counts the heap allocations of the whole program. Linking
// counting_allocator.cpp replaces the global operator new, so every
// std::string growth, container growth and `new` passes through it.

#include <cstdint>

namespace tovel_mira::bench {

// Allocations since the program started, on every thread.
std::uint64_t allocation_count();

// Allocations made while it lives.
class AllocationWindow {
public:
    AllocationWindow() : start_(allocation_count()) {}
    std::uint64_t allocations() const { return allocation_count() - start_; }

private:
    std::uint64_t start_;
};

}  // namespace tovel_mira::bench
