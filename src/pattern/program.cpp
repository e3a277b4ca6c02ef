/*
 * Turns the parsed pattern tree into a flat instruction list in two walks: the first only counts,
 * the second writes. The counts must agree with what the second walk pushes, since the limit is
 * tested between them and emission itself checks nothing; a change to one walk needs the matching
 * change in the other. Jump targets are absolute indices into the list, and forward ones are
 * filled in once the code they skip has been written. The set lookup serves the search at run
 * time.
 */
#include "pattern/program.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tovel_mira::pattern::engine {

namespace {

// Sizes are counted up to one past the limit and no further, so that
// (x{1000}){1000}{1000} neither overflows nor allocates anything.
constexpr std::size_t too_many = max_program_size + 1;

std::size_t plus(std::size_t a, std::size_t b) { return std::min(a + b, too_many); }

std::size_t times(std::size_t size, std::size_t count) {
    if (size == 0 || count == 0) return 0;
    // Dividing first keeps the product from overflowing. With count 1000, too_many / count is 5,
    // so size 6 gives 5001 at once while size 5 gives 5000; the zero test above keeps the division
    // defined.
    return size > too_many / count ? too_many : std::min(size * count, too_many);
}

// Both walks recurse along the tree, whose depth the parser has bounded.
class Generator {
public:
    explicit Generator(const Syntax& syntax) : syntax_(syntax) {}

    std::size_t size_of(std::uint32_t index) const {
        const Node& node = syntax_.nodes[index];
        switch (node.kind) {
            case NodeKind::Empty: return 0;
            case NodeKind::Literal:
            case NodeKind::Any:
            case NodeKind::Set:
            case NodeKind::TextStart:
            case NodeKind::TextEnd: return 1;
            case NodeKind::Concatenation:
            case NodeKind::Alternation: {
                // An alternation of k branches adds k - 1 splits and k - 1 jumps.
                std::size_t size =
                    node.kind == NodeKind::Alternation ? 2 * (node.children.size() - 1) : 0;
                for (std::uint32_t child : node.children) size = plus(size, size_of(child));
                return size;
            }
            case NodeKind::Repetition: {
                const std::size_t body = size_of(node.children.front());
                if (!node.max)
                    return node.min == 0 ? plus(body, 2) : plus(times(body, node.min), 1);
                // Each optional copy costs its body plus one split: x{2,4} with a one-instruction
                // body is 2 + 2 * 2 = 6. x{0} counts as 0 and emits nothing.
                return plus(times(body, node.min), times(body + 1, *node.max - node.min));
            }
        }
        return too_many;
    }

    void emit(std::uint32_t index) {
        const Node& node = syntax_.nodes[index];
        switch (node.kind) {
            case NodeKind::Empty: return;
            case NodeKind::Literal: push({Op::CodePoint, node.code_point}); return;
            case NodeKind::Any: push({Op::Any}); return;
            case NodeKind::Set: push({Op::Set, node.set}); return;
            case NodeKind::TextStart: push({Op::TextStart}); return;
            case NodeKind::TextEnd: push({Op::TextEnd}); return;
            case NodeKind::Concatenation:
                for (std::uint32_t child : node.children) emit(child);
                return;
            case NodeKind::Alternation: emit_alternation(node); return;
            case NodeKind::Repetition: emit_repetition(node); return;
        }
    }

    Program take() {
        push({Op::Match});
        // Copied in order, so the set indices already stored in the instructions stay valid.
        program_.sets = syntax_.sets;
        return std::move(program_);
    }

private:
    std::uint32_t here() const { return static_cast<std::uint32_t>(program_.code.size()); }

    std::uint32_t push(Instruction instruction) {
        program_.code.push_back(instruction);
        return here() - 1;
    }

    // split(first branch, next split) ... last branch; each branch but the
    // last jumps to the end.
    void emit_alternation(const Node& node) {
        std::vector<std::uint32_t> jumps;
        for (std::size_t i = 0; i + 1 < node.children.size(); ++i) {
            // here() is evaluated before the push, so here() + 1 is the instruction after the
            // split. For a|b the code is split 1,3; a; jump 4; b, with the 3 and the 4 patched in
            // afterwards.
            const std::uint32_t split = push({Op::Split, here() + 1});
            emit(node.children[i]);
            jumps.push_back(push({Op::Jump}));
            program_.code[split].y = here();
        }
        emit(node.children.back());
        for (std::uint32_t jump : jumps) program_.code[jump].x = here();
    }

    // x{n,m} becomes n copies of x followed by m - n copies of x?; x{n,}
    // becomes n - 1 copies followed by x+ (or x* when n is 0).
    void emit_repetition(const Node& node) {
        const std::uint32_t body = node.children.front();
        if (!node.max) {
            if (node.min == 0) {
                const std::uint32_t loop = push({Op::Split, here() + 1});
                emit(body);
                push({Op::Jump, loop});
                program_.code[loop].y = here();
            } else {
                // One copy fewer than min, because the body that the loop repeats is itself the
                // last required copy.
                for (std::uint32_t i = 1; i < node.min; ++i) emit(body);
                const std::uint32_t start = here();
                emit(body);
                push({Op::Split, start, here() + 1});
            }
            return;
        }
        for (std::uint32_t i = 0; i < node.min; ++i) emit(body);
        for (std::uint32_t i = node.min; i < *node.max; ++i) {
            const std::uint32_t split = push({Op::Split, here() + 1});
            emit(body);
            // Skipping a copy leads to the next copy's split, or past the repetition after the
            // last one.
            program_.code[split].y = here();
        }
    }

    const Syntax& syntax_;
    Program program_;
};

}  // namespace

bool contains(const CharSet& set, char32_t code_point) {
    // Relies on sorted, disjoint ranges: only the last range starting at or before the code point
    // can hold it. With 0-9 and a-z, ":" selects 0-9 and fails on its end.
    auto after =
        std::upper_bound(set.begin(), set.end(), code_point,
                         [](char32_t c, const CodePointRange& range) { return c < range.first; });
    return after != set.begin() && std::prev(after)->last >= code_point;
}

Result<Program, PatternError> generate(const Syntax& syntax) {
    Generator generator(syntax);
    // One more for the final match instruction.
    if (plus(generator.size_of(syntax.root), 1) > max_program_size)
        return fail(PatternError::TooLarge);
    generator.emit(syntax.root);
    return generator.take();
}

}  // namespace tovel_mira::pattern::engine
