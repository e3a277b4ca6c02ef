#include "pattern/pattern.h"

#include <cstdint>
#include <vector>

#include "common/utf.h"

namespace tovel_mira::pattern {

namespace {

using engine::Instruction;
using engine::Op;
using engine::Program;

// The states reached at one position of the text, each at most once. A
// sparse set: clearing it costs nothing, whatever it held.
class StateSet {
public:
    explicit StateSet(std::size_t capacity) : dense_(capacity), index_(capacity) {}

    bool insert(std::uint32_t state) {
        if (contains(state)) return false;
        index_[state] = size_;
        dense_[size_++] = state;
        return true;
    }

    void clear() { size_ = 0; }

    const std::uint32_t* begin() const { return dense_.data(); }
    const std::uint32_t* end() const { return dense_.data() + size_; }

private:
    bool contains(std::uint32_t state) const {
        const std::uint32_t i = index_[state];
        return i < size_ && dense_[i] == state;
    }

    std::vector<std::uint32_t> dense_;
    std::vector<std::uint32_t> index_;
    std::uint32_t size_ = 0;
};

// One search: all threads of the automaton advance together, one code point
// at a time, and a fresh thread starts at every position (which makes the
// search unanchored). A state already reached at a position is not entered
// again there, so each position costs at most one visit per instruction,
// and empty loops such as (a*)* end.
class Search {
public:
    explicit Search(const Program& program)
        : program_(program), current_(program.code.size()), next_(program.code.size()) {}

    bool run(std::string_view text) {
        for (std::size_t pos = 0;;) {
            const bool at_end = pos == text.size();
            if (follow(current_, 0, pos == 0, at_end)) return true;
            if (at_end) return false;
            std::size_t after = pos;
            const char32_t c = utf::decode_utf8(text, after).value_or(utf::replacement_character);
            next_.clear();
            for (std::uint32_t state : current_) {
                if (consumes(program_.code[state], c) &&
                    follow(next_, state + 1, false, after == text.size())) {
                    return true;
                }
            }
            std::swap(current_, next_);
            pos = after;
        }
    }

private:
    bool consumes(const Instruction& instruction, char32_t c) const {
        switch (instruction.op) {
            case Op::CodePoint: return instruction.x == c;
            case Op::Any: return c != U'\n';
            case Op::Set: return engine::contains(program_.sets[instruction.x], c);
            default: return false;
        }
    }

    // Adds `start` and every state reachable from it without consuming a code
    // point; true as soon as the match state is among them. An explicit stack
    // instead of recursion: it holds at most two entries per state.
    bool follow(StateSet& states, std::uint32_t start, bool at_start, bool at_end) {
        stack_.clear();
        stack_.push_back(start);
        while (!stack_.empty()) {
            const std::uint32_t state = stack_.back();
            stack_.pop_back();
            if (!states.insert(state)) continue;
            const Instruction& instruction = program_.code[state];
            switch (instruction.op) {
                case Op::Match: return true;
                case Op::Jump: stack_.push_back(instruction.x); break;
                case Op::Split:
                    stack_.push_back(instruction.y);
                    stack_.push_back(instruction.x);
                    break;
                case Op::TextStart:
                    if (at_start) stack_.push_back(state + 1);
                    break;
                case Op::TextEnd:
                    if (at_end) stack_.push_back(state + 1);
                    break;
                case Op::CodePoint:
                case Op::Any:
                case Op::Set: break;  // waits for the next code point
            }
        }
        return false;
    }

    const Program& program_;
    StateSet current_;
    StateSet next_;
    std::vector<std::uint32_t> stack_;
};

}  // namespace

Result<Pattern, PatternError> Pattern::compile(std::string_view source) {
    if (source.size() > max_source_size) return fail(PatternError::TooLong);
    auto syntax = engine::parse(source);
    if (!syntax) return fail(syntax.error());
    auto program = engine::generate(syntax.value());
    if (!program) return fail(program.error());
    return Pattern(std::move(program).value());
}

bool Pattern::search(std::string_view text) const { return Search(program_).run(text); }

}  // namespace tovel_mira::pattern
