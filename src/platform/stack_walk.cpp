/*
 * Checks both words of a frame record against the stack bounds before reading either, then moves
 * the registers one frame outwards.
 */
#include "platform/stack_walk.h"

namespace tovel_mira::platform::stack {

bool StackBounds::holds_word(std::uintptr_t address) const {
    // Without high >= word_size, the subtraction would wrap for a zero high and let nearly every
    // address pass.
    return address % word_size == 0 && address >= low && high >= word_size &&
           address <= high - word_size;
}

bool step_by_frame_pointer(FrameRegisters& registers, const StackBounds& stack) {
    const std::uintptr_t frame = registers.frame;
    if (frame < registers.sp || !stack.holds_word(frame) || !stack.holds_word(frame + word_size))
        return false;
    const auto* saved = reinterpret_cast<const std::uintptr_t*>(frame);
    registers.frame = saved[0];
    registers.pc = saved[1];
    registers.sp = frame + 2 * word_size;
    return true;
}

}  // namespace tovel_mira::platform::stack
