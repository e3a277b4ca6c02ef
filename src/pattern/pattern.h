#pragma once
// The message pattern of a log filter: a small regular-expression
// engine of our own.
//
// The pattern comes from an environment variable, i.e. from outside the
// process, and is run against every message that the module rules let
// through, on any thread. It therefore must not be able to hang the process
// or overflow its stack, whatever the message. A backtracking matcher (the
// standard library's among them) takes exponential time on patterns such as
// (a*)*b, recurses once per character of the text, and adds a great deal of
// code to the executable. Instead:
//
// - The pattern is parsed into a tree by a parser that recurses only per
//   group and refuses more than max_nesting levels, and the tree is turned
//   into a Thompson automaton of at most max_program_size instructions
//   (counted repetition is expanded, so its counts are capped as well).
//   A pattern beyond these limits does not compile.
// - A source text longer than max_source_size is refused before it is
//   parsed, so the cost of compiling any text, accepted or not, stays in
//   proportion to its length.
// - The search simulates the automaton on all its states at once, one code
//   point of the text at a time, so it takes at most (program size) x
//   (text length) steps and no recursion at all: its memory is two state
//   sets and one stack, each the size of the program.
//
// Matching is case-sensitive, on code points decoded from UTF-8, with every
// ill-formed byte sequence read as U+FFFD; "." takes any of them but a line
// feed. The search is unanchored; "^" and "$" are the start and the end of
// the whole text. See syntax.h for the dialect.

#include <cstddef>
#include <string_view>
#include <utility>

#include "common/result.h"
#include "pattern/error.h"
#include "pattern/program.h"

namespace tovel_mira::pattern {

// Immutable once compiled; search() allocates its own working memory, so any
// number of threads may search with one Pattern at the same time.
class Pattern {
public:
    // Four bytes for each instruction that a program may hold: a pattern of
    // literals as long as the program limit allows fits, whatever script it
    // is written in. (Empty groups and classes make texts longer than their
    // programs, so no text length follows from the other limits alone.)
    static constexpr std::size_t max_source_size = 4 * engine::max_program_size;

    static Result<Pattern, PatternError> compile(std::string_view source);

    // Whether the pattern matches anywhere in `text`.
    bool search(std::string_view text) const;

private:
    explicit Pattern(engine::Program program) : program_(std::move(program)) {}

    engine::Program program_;
};

}  // namespace tovel_mira::pattern
