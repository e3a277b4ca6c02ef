// Linked into a test copy of the launcher in place of the runtime's
// operator new: the first allocation of 16 KiB or more is refused, as on a
// machine out of memory, and every other one is served. The launcher's entry
// copies only the arguments, so a test that keeps those short and hands over
// an environment variable longer than that makes the refusal fall inside the
// launcher's own start, where reading the variable copies it. One refusal
// only: the fatal report that follows needs memory of its own.

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

constexpr std::size_t refused_size = std::size_t{16} * 1024;
std::atomic<bool> refused{false};

}  // namespace

void* operator new(std::size_t size) {
    if (size >= refused_size && !refused.exchange(true)) throw std::bad_alloc();
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept { std::free(block); }

void operator delete(void* block, std::size_t) noexcept { std::free(block); }
