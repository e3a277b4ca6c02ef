// The portable part of the stack walk, over stacks made up here: which
// words of a stack may be read, and the chain of saved frame pointers,
// whose steps yield return addresses and never read a word off the stack.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/stack_walk.h"

#ifdef _WIN32
#include <windows.h>

#include <algorithm>
#include <iterator>

#include "platform/windows/stack_walk.h"
#endif

namespace tovel_mira::platform::stack {
namespace {

TEST(StackWalk, OnlyAlignedWordsWhollyOnTheStackMayBeRead) {
    constexpr std::uintptr_t w = word_size;
    const StackBounds stack{0x1000, 0x2000};
    struct Case {
        const char* name;
        std::uintptr_t address;
        bool holds;
    };
    const Case cases[] = {
        {"the lowest word", 0x1000, true},
        {"a word in the middle", 0x1800, true},
        {"the topmost word", 0x2000 - w, true},
        {"the top itself, one word too far", 0x2000, false},
        {"a word that straddles the top", 0x2000 - w / 2, false},
        {"below the stack", 0x1000 - w, false},
        {"not aligned", 0x1001, false},
        {"far above", 0x10000, false},
    };
    for (const Case& c : cases) EXPECT_EQ(stack.holds_word(c.address), c.holds) << c.name;
    EXPECT_FALSE((StackBounds{0, 0}).holds_word(0)) << "an empty stack at 0";
}

// A stack of `size` words inside a larger block, whose words past the top
// hold a value that must never appear in a walk.
struct MadeUpStack {
    static constexpr std::uintptr_t beyond = 0xbad0bad0;
    explicit MadeUpStack(std::size_t words_on_stack)
        : words(words_on_stack + 4, beyond), size(words_on_stack) {
        for (std::size_t i = 0; i < size; ++i) words[i] = 0;
    }
    std::uintptr_t at(std::size_t index) const {
        return reinterpret_cast<std::uintptr_t>(words.data() + index);
    }
    StackBounds bounds() const { return {at(0), at(size)}; }
    // A frame at `index`: the caller's frame pointer, then the return address.
    void frame(std::size_t index, std::uintptr_t caller_frame, std::uintptr_t return_address) {
        words[index] = caller_frame;
        words[index + 1] = return_address;
    }
    std::vector<std::uintptr_t> words;
    std::size_t size;
};

// The return addresses that the chain yields from `registers` outwards.
std::vector<std::uintptr_t> walk(FrameRegisters registers, const StackBounds& stack) {
    std::vector<std::uintptr_t> addresses;
    while (addresses.size() < 100 && step_by_frame_pointer(registers, stack))
        addresses.push_back(registers.pc);
    return addresses;
}

TEST(StackWalk, TheFramePointerChainYieldsTheReturnAddresses) {
    MadeUpStack stack(16);
    stack.frame(2, stack.at(6), 0x401100);
    stack.frame(6, stack.at(10), 0x401200);
    // The outermost frame: no caller's frame pointer.
    stack.frame(10, 0, 0x7b0293e0);
    const FrameRegisters registers{0x401000, stack.at(0), stack.at(2)};
    EXPECT_EQ(walk(registers, stack.bounds()),
              (std::vector<std::uintptr_t>{0x401100, 0x401200, 0x7b0293e0}));
    // A function without locals, stopped before it pushes anything: its
    // frame pointer is its stack pointer, and its frame is read all the same.
    EXPECT_EQ(walk({0x401000, stack.at(2), stack.at(2)}, stack.bounds()),
              (std::vector<std::uintptr_t>{0x401100, 0x401200, 0x7b0293e0}));
    // Each step leaves the stack pointer above the frame it left.
    FrameRegisters stepped = registers;
    ASSERT_TRUE(step_by_frame_pointer(stepped, stack.bounds()));
    EXPECT_EQ(stepped.sp, stack.at(4));
    EXPECT_EQ(stepped.frame, stack.at(6));
}

TEST(StackWalk, TheChainEndsWhereAFrameCannotBeReadWhole) {
    struct Case {
        const char* name;
        // Where the last frame the chain points to lies, as a word index of
        // a stack of 16 words; the return address it holds is 0x401300.
        std::uintptr_t last_frame_offset;
        bool followed;
    };
    const Case cases[] = {
        {"its return address is the topmost word", 14, true},
        {"its return address would be the first word past the top", 15, false},
    };
    for (const Case& c : cases) {
        MadeUpStack stack(16);
        stack.frame(2, stack.at(c.last_frame_offset), 0x401100);
        // Its return address, unless that word lies past the top.
        if (c.last_frame_offset + 1 < stack.size) stack.words[c.last_frame_offset + 1] = 0x401300;
        const std::vector<std::uintptr_t> expected =
            c.followed ? std::vector<std::uintptr_t>{0x401100, 0x401300}
                       : std::vector<std::uintptr_t>{0x401100};
        EXPECT_EQ(walk({0x401000, stack.at(0), stack.at(2)}, stack.bounds()), expected) << c.name;
    }
}

TEST(StackWalk, AFramePointerThatLeadsNowhereEndsTheChain) {
    MadeUpStack stack(16);
    const std::uintptr_t w = word_size;
    struct Case {
        const char* name = nullptr;
        FrameRegisters registers;
    };
    const Case cases[] = {
        {"below the stack pointer", {0x401000, stack.at(8), stack.at(4)}},
        {"off the stack", {0x401000, stack.at(0), 0x10}},
        {"not aligned", {0x401000, stack.at(0), stack.at(4) + 1}},
        {"null", {0x401000, stack.at(0), 0}},
        {"past the top", {0x401000, stack.at(0), stack.at(16) + w}},
    };
    for (const Case& c : cases) {
        FrameRegisters registers = c.registers;
        EXPECT_FALSE(step_by_frame_pointer(registers, stack.bounds())) << c.name;
        EXPECT_EQ(registers.pc, c.registers.pc) << c.name;
        EXPECT_EQ(registers.frame, c.registers.frame) << c.name;
    }
    // A chain that points back down, or to the frame itself, ends after
    // that frame: each frame lies above the one before.
    for (const std::size_t caller : {std::size_t{2}, std::size_t{4}}) {
        MadeUpStack looped(16);
        looped.frame(4, looped.at(caller), 0x401100);
        EXPECT_EQ(walk({0x401000, looped.at(0), looped.at(4)}, looped.bounds()),
                  std::vector<std::uintptr_t>{0x401100})
            << "caller frame at word " << caller;
    }
}

#ifdef _WIN32
// The walk of this thread's own stack: the buffer is the report's, of
// fixed size, and a stack deeper than it (a service's recursion) must not
// write past its end.
TEST(StackWalk, TheWalkOfARealStackFillsNoMoreThanItsCapacity) {
    constexpr std::uintptr_t unwritten = 0xbad0bad0;
    for (const unsigned capacity : {1u, 2u, 3u}) {
        SCOPED_TRACE(capacity);
        std::uintptr_t frames[8];
        std::fill(std::begin(frames), std::end(frames), unwritten);
        CONTEXT context;
        RtlCaptureContext(&context);
        const unsigned count = walk_stack(context, current_stack(), frames, capacity);
#ifdef _WIN64
        // The unwind data leads through the test's callers, which are more
        // than three; the 32-bit walk needs frame pointers that the test
        // code may not keep.
        EXPECT_EQ(count, capacity);
#else
        EXPECT_LE(count, capacity);
#endif
        for (unsigned i = 0; i < count; ++i) EXPECT_NE(frames[i], unwritten) << i;
        for (unsigned i = count; i < std::size(frames); ++i) EXPECT_EQ(frames[i], unwritten) << i;
    }
}

#if defined(__i386__)
// The 32-bit walk by frame pointers, over a chain that leads back to its own
// frame (a stack that the crash overwrote): the walk ends after that frame
// instead of naming it again and again.
TEST(StackWalk, TheWalkOfALoopedFramePointerChainEnds) {
    MadeUpStack stack(16);
    stack.frame(4, stack.at(4), 0x401100);
    CONTEXT context{};
    context.Eip = 0x401000;
    context.Esp = stack.at(0);
    context.Ebp = stack.at(4);
    constexpr unsigned capacity = 8;
    std::uintptr_t frames[capacity];
    const unsigned count = walk_stack(context, stack.bounds(), frames, capacity);
    EXPECT_EQ(std::vector<std::uintptr_t>(frames, frames + count),
              (std::vector<std::uintptr_t>{0x401000, 0x401100}));
}
#endif

#if defined(__aarch64__)
// The ARM64 walk where the code has no unwind data (a leaf, or a system
// library of Wine's): the caller is in the link register, taken once. An
// unwind that reached such code leaves the link register at the code
// address itself, which names no caller.
TEST(StackWalk, WithoutUnwindDataTheLinkRegisterNamesTheCallerOnce) {
    struct Case {
        const char* name;
        std::uintptr_t pc;
        std::uintptr_t lr;
        std::vector<std::uintptr_t> frames;
    };
    const Case cases[] = {
        {"a leaf and its caller", 0x1000, 0x2000, {0x1000, 0x2000}},
        {"the link register at the code address", 0x2000, 0x2000, {0x2000}},
        {"an empty link register", 0x1000, 0, {0x1000}},
    };
    const MadeUpStack stack(16);
    for (const Case& c : cases) {
        CONTEXT context{};
        context.Pc = c.pc;
        context.Lr = c.lr;
        context.Sp = stack.at(0);
        constexpr unsigned capacity = 8;
        std::uintptr_t frames[capacity];
        const unsigned count = walk_stack(context, stack.bounds(), frames, capacity);
        EXPECT_EQ(std::vector<std::uintptr_t>(frames, frames + count), c.frames) << c.name;
    }
}
#endif

// A code address is named by the image that holds it; an address in memory
// of any other kind is a bare address, and so is one in a view of a data
// file, which has a file name but is no module (a jump through a pointer
// into a file the service mapped).
TEST(StackWalk, OnlyAnImageNamesAPlace) {
    const auto code = reinterpret_cast<std::uintptr_t>(&walk_stack);
    HMODULE image = nullptr;
    ASSERT_TRUE(GetModuleHandleExW(
        GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
        reinterpret_cast<LPCWSTR>(code), &image));
    const fatal::CodePlace in_image = place_of(code);
    EXPECT_EQ(in_image.module, "platform_stack_walk_test.exe");
    EXPECT_EQ(in_image.offset_or_address, code - reinterpret_cast<std::uintptr_t>(image));

    wchar_t directory[MAX_PATH];
    wchar_t path[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, directory), 0u);
    ASSERT_GT(GetTempFileNameW(directory, L"tmw", 0, path), 0u);
    const HANDLE file = CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const std::vector<char> contents(4096, 'x');
    DWORD written = 0;
    ASSERT_TRUE(
        WriteFile(file, contents.data(), static_cast<DWORD>(contents.size()), &written, nullptr));
    const HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    ASSERT_NE(mapping, nullptr);
    const void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    ASSERT_NE(view, nullptr);
    const std::vector<std::uintptr_t> heap(4);
    const std::uintptr_t elsewhere[] = {reinterpret_cast<std::uintptr_t>(view) + 16,
                                        reinterpret_cast<std::uintptr_t>(heap.data()), 0x10};
    for (const std::uintptr_t address : elsewhere) {
        const fatal::CodePlace place = place_of(address);
        EXPECT_EQ(place.module, "") << std::hex << address;
        EXPECT_EQ(place.offset_or_address, address) << std::hex << address;
    }
    UnmapViewOfFile(view);
    CloseHandle(mapping);
    CloseHandle(file);
}
#endif

}  // namespace
}  // namespace tovel_mira::platform::stack
