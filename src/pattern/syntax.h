#pragma once
// The syntax tree of a message pattern, and the parser that builds it.
//
// Dialect (everything else does not compile), the one users know from the
// common engines:
//   literal characters, any code point except the metacharacters
//   \ . [ ( ) | * + ? ^ $ ; "]" and "}" that close nothing, and a "{" that
//   does not start a count, are literals too;
//   a backslash before any ASCII punctuation character is that character;
//   \t \n \r; the sets \d (Unicode Nd), \w (letters, marks, Nd, Pc and
//   Join_Control), \s (Unicode White_Space) and their complements \D \W \S;
//   a backslash before any other character (an undefined letter or digit, a
//   blank, a non-ASCII character) is refused, leaving room to grow;
//   "." for any one code point but a line feed;
//   classes [abc] [^a-z] [é-ë] [\d_-], where "-" is literal first or last,
//   "]", "\" and "[" must be escaped, and the escapes above work inside;
//   alternation a|b, groups (x) and (?:x) (neither captures);
//   repetition * + ? {n} {n,} {n,m} {,m} with counts up to
//   max_repetition_count, each optionally followed by "?" (lazy; a search
//   only asks whether there is a match, so it means the same as the greedy
//   form);
//   ^ and $ for the start and the end of the whole text.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "pattern/error.h"

namespace tovel_mira::pattern::engine {

// The parser recurses once per group level, so this bounds its stack (and
// that of the code generator, which walks the same tree).
inline constexpr std::size_t max_nesting = 32;

inline constexpr std::uint32_t max_repetition_count = 1000;

// The code point ranges of all the distinct sets of one pattern together
// (\w alone has some 750). Identical sets are stored once, so only many
// different classes built on \w or \W reach this.
inline constexpr std::size_t max_set_ranges = 32768;

struct CodePointRange {
    char32_t first;
    char32_t last;
};

// Sorted, disjoint, non-adjacent ranges.
using CharSet = std::vector<CodePointRange>;

enum class NodeKind : std::uint8_t {
    Empty,
    Literal,
    Any,
    Set,
    TextStart,
    TextEnd,
    Concatenation,
    Alternation,
    Repetition,
};

struct Node {
    NodeKind kind = NodeKind::Empty;
    char32_t code_point = 0;              // literal
    std::uint32_t set = 0;                // set: index into Syntax::sets
    std::vector<std::uint32_t> children;  // concatenation, alternation; repetition: one
    std::uint32_t min = 0;                // repetition
    std::optional<std::uint32_t> max;     // repetition; nullopt: unbounded
};

// Nodes refer to each other by index, so the tree is freed without any
// recursion.
struct Syntax {
    std::vector<Node> nodes;
    std::vector<CharSet> sets;
    std::uint32_t root = 0;
};

Result<Syntax, PatternError> parse(std::string_view pattern);

}  // namespace tovel_mira::pattern::engine
