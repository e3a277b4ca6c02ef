#pragma once
// The Windows stack walk of the fatal reports, for the launcher's own fatal
// error (from the context of the caller) and for a crash (from the context
// of the faulting instruction). It allocates nothing and takes no lock of
// this process, so that it serves while the process crashes. Private to
// platform/windows.

#include <windows.h>

#include <cstdint>

#include "platform/fatal_report.h"
#include "platform/stack_walk.h"

namespace tovel_mira::platform {

// Static storage placed in .bss by name: with one section per object, the
// linker would put a zero-filled buffer into .data, its zeros in the exe.
#define TOVEL_MIRA_BSS __attribute__((section(".bss")))

// The most frames a report shows.
inline constexpr unsigned max_frames = 62;

// The calling thread's stack, from its information block.
stack::StackBounds current_stack();

// The code addresses of the frames from `context` outwards, innermost
// first: the context's own (the faulting instruction's, for a crash, even
// a null one), then each caller's return address as the stack holds it,
// up to `capacity` (at least 1) of them. `context` is the walk's to change.
// A step that would read a word off `stack` ends the walk.
unsigned walk_stack(CONTEXT& context, const stack::StackBounds& stack, std::uintptr_t* frames,
                    unsigned capacity);

// The module that holds `address` and the offset into it, by VirtualQuery
// and the module's mapped file: system calls that take no lock of this
// process, where GetModuleFileNameW would take the loader lock. The name is
// in a static buffer, valid until the next call.
fatal::CodePlace place_of(std::uintptr_t address);

}  // namespace tovel_mira::platform
