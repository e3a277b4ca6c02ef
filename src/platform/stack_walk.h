#pragma once
// The portable part of a stack walk: where a thread's stack may be read,
// and the step that follows the chain of saved frame pointers. The walk
// runs while the process may be crashing, so it reads only words that lie
// on the walked thread's stack: one word past its top can be an unmapped
// page, whose fault would end the process before the report is out.

#include <cstdint>

namespace tovel_mira::platform::stack {

inline constexpr std::uintptr_t word_size = sizeof(std::uintptr_t);

// The committed part of a thread's stack, [low, high): `high` is its top,
// the first address past it.
struct StackBounds {
    std::uintptr_t low = 0;
    std::uintptr_t high = 0;

    // Whether the aligned word at `address` lies wholly on the stack.
    bool holds_word(std::uintptr_t address) const;
};

// The registers a frame-pointer walk needs: the frame's code address, its
// stack pointer and its frame pointer.
struct FrameRegisters {
    std::uintptr_t pc = 0;
    std::uintptr_t sp = 0;
    std::uintptr_t frame = 0;
};

// One frame outwards by the saved frame pointer, where code keeps one (the
// x86 convention: the frame pointer addresses the caller's saved frame
// pointer, and the return address is the word above it). False, with the
// registers as they were, when the frame pointer addresses no such pair on
// the stack at or above the stack pointer: a register that holds no frame
// pointer then ends the walk instead of faulting, and since each frame
// lies above the one before, the walk cannot go round in a circle.
bool step_by_frame_pointer(FrameRegisters& registers, const StackBounds& stack);

}  // namespace tovel_mira::platform::stack
