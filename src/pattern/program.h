#pragma once
// A compiled message pattern: the instructions of a Thompson automaton, run
// by the search in pattern.cpp. Counted repetition is expanded into copies,
// so the program's size, which the search time is proportional to, is
// capped here.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "common/result.h"
#include "pattern/error.h"
#include "pattern/syntax.h"

namespace tovel_mira::pattern::engine {

inline constexpr std::size_t max_program_size = 5000;

enum class Op : std::uint8_t {
    code_point,  // consumes the code point x
    any,         // consumes any code point but a line feed
    set,         // consumes a member of sets[x]
    split,       // continues at both x and y
    jump,        // continues at x
    text_start,  // continues at the next instruction at the start of the text
    text_end,    // continues at the next instruction at the end of the text
    match,
};

struct Instruction {
    Op op = Op::match;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

struct Program {
    std::vector<Instruction> code;  // starts at 0; ends with match
    std::vector<CharSet> sets;
};

bool contains(const CharSet& set, char32_t code_point);

// Fails only with PatternError::too_large.
Result<Program, PatternError> generate(const Syntax& syntax);

}  // namespace tovel_mira::pattern::engine
