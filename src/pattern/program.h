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
    CodePoint,  // consumes the code point x
    Any,        // consumes any code point but a line feed
    Set,        // consumes a member of sets[x]
    Split,      // continues at both x and y
    Jump,       // continues at x
    TextStart,  // continues at the next instruction at the start of the text
    TextEnd,    // continues at the next instruction at the end of the text
    Match,
};

struct Instruction {
    Op op = Op::Match;
    std::uint32_t x = 0;
    std::uint32_t y = 0;
};

struct Program {
    std::vector<Instruction> code;  // starts at 0; ends with match
    std::vector<CharSet> sets;
};

bool contains(const CharSet& set, char32_t code_point);

// Fails only with PatternError::TooLarge.
Result<Program, PatternError> generate(const Syntax& syntax);

}  // namespace tovel_mira::pattern::engine
