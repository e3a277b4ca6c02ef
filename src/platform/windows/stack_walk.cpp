#include "platform/windows/stack_walk.h"

#include <psapi.h>

#include <string_view>

namespace tovel_mira::platform {

namespace {

TOVEL_MIRA_BSS wchar_t module_path[MAX_PATH];
TOVEL_MIRA_BSS char module_name[MAX_PATH * 3];

// ---- What differs by architecture ------------------------------------------
// The context's code address and stack pointer, the step from a frame to
// its caller, and the thread's information block, which is read from the
// register that holds it (a segment register on x86: NtCurrentTeb() and the
// compiler's segment intrinsics draw a warning from GCC 12).

#if defined(__x86_64__) || defined(__aarch64__)

// The step by the unwind data (.pdata/.xdata) that every function but a
// leaf carries; false, with the context as it was, where `pc` has none.
bool unwind_by_data(CONTEXT& context, DWORD64 pc) {
    DWORD64 image_base = 0;
    PRUNTIME_FUNCTION function = RtlLookupFunctionEntry(pc, &image_base, nullptr);
    if (function == nullptr) return false;
    void* handler_data = nullptr;
    DWORD64 establisher_frame = 0;
    RtlVirtualUnwind(UNW_FLAG_NHANDLER, image_base, pc, function, &context, &handler_data,
                     &establisher_frame, nullptr);
    return true;
}

#endif

#if defined(__x86_64__)

std::uintptr_t code_address(const CONTEXT& context) { return context.Rip; }
std::uintptr_t stack_pointer(const CONTEXT& context) { return context.Rsp; }

// By the unwind data. A place without it is taken for a leaf, whose return
// address is on top of the stack.
bool unwind_frame(CONTEXT& context, const stack::StackBounds& stack) {
    if (unwind_by_data(context, context.Rip)) return true;
    if (!stack.holds_word(context.Rsp)) return false;
    context.Rip = *reinterpret_cast<const DWORD64*>(context.Rsp);
    context.Rsp += sizeof(DWORD64);
    return true;
}

const NT_TIB* current_thread_block() {
    const NT_TIB* block = nullptr;
    __asm__("movq %%gs:0x30, %0" : "=r"(block));
    return block;
}

#elif defined(__i386__)

std::uintptr_t code_address(const CONTEXT& context) { return context.Eip; }
std::uintptr_t stack_pointer(const CONTEXT& context) { return context.Esp; }

// By the chain of saved frame pointers: code built without them shows
// fewer frames.
bool unwind_frame(CONTEXT& context, const stack::StackBounds& stack) {
    stack::FrameRegisters registers{context.Eip, context.Esp, context.Ebp};
    if (!stack::step_by_frame_pointer(registers, stack)) return false;
    context.Eip = registers.pc;
    context.Esp = registers.sp;
    context.Ebp = registers.frame;
    return true;
}

const NT_TIB* current_thread_block() {
    const NT_TIB* block = nullptr;
    __asm__("movl %%fs:0x18, %0" : "=r"(block));
    return block;
}

#elif defined(__aarch64__)

std::uintptr_t code_address(const CONTEXT& context) { return context.Pc; }
std::uintptr_t stack_pointer(const CONTEXT& context) { return context.Sp; }

// By the unwind data. A place without it is taken for a leaf that saved
// nothing: its return address is still in the link register. Once taken,
// the register holds nothing more, so that a second such place ends the walk
// instead of naming the same caller again.
bool unwind_frame(CONTEXT& context, const stack::StackBounds&) {
    if (unwind_by_data(context, context.Pc)) return true;
    if (context.Lr == 0 || context.Lr == context.Pc) return false;
    context.Pc = context.Lr;
    context.Lr = 0;
    return true;
}

// The platform keeps x18 pointing at the thread's information block.
const NT_TIB* current_thread_block() {
    const NT_TIB* block = nullptr;
    __asm__("mov %0, x18" : "=r"(block));
    return block;
}

#else
#error "no stack walk for this architecture"
#endif

}  // namespace

stack::StackBounds current_stack() {
    const NT_TIB* block = current_thread_block();
    return {reinterpret_cast<std::uintptr_t>(block->StackLimit),
            reinterpret_cast<std::uintptr_t>(block->StackBase)};
}

unsigned walk_stack(CONTEXT& context, const stack::StackBounds& stack, std::uintptr_t* frames,
                    unsigned capacity) {
    unsigned count = 0;
    while (count < capacity) {
        frames[count++] = code_address(context);
        if (!stack.holds_word(stack_pointer(context)) || !unwind_frame(context, stack)) break;
        // A null return address is the end of the thread's stack; what a
        // walk finds beyond it (64-bit Wine goes on) is stale stack.
        if (code_address(context) == 0) break;
    }
    return count;
}

fatal::CodePlace place_of(std::uintptr_t address) {
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(reinterpret_cast<LPCVOID>(address), &region, sizeof region) == 0 ||
        region.Type != MEM_IMAGE) {
        return {{}, address};
    }
    const DWORD length =
        K32GetMappedFileNameW(GetCurrentProcess(), region.AllocationBase, module_path, MAX_PATH);
    if (length == 0) return {{}, address};
    const wchar_t* name = module_path;
    for (DWORD i = 0; i < length; ++i) {
        if (module_path[i] == L'\\' || module_path[i] == L'/') name = module_path + i + 1;
    }
    const int bytes =
        WideCharToMultiByte(CP_UTF8, 0, name, static_cast<int>(module_path + length - name),
                            module_name, sizeof module_name, nullptr, nullptr);
    if (bytes <= 0) return {{}, address};
    return {std::string_view(module_name, static_cast<std::size_t>(bytes)),
            address - reinterpret_cast<std::uintptr_t>(region.AllocationBase)};
}

}  // namespace tovel_mira::platform
