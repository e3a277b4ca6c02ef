#include "pattern/syntax.h"

#include <algorithm>
#include <array>
#include <map>
#include <string>
#include <utility>

#include "common/utf.h"
#include "common/white_space.h"
#include "pattern/class_tables.h"

namespace tovel_mira::pattern::engine {

namespace {

constexpr char32_t max_code_point = 0x10FFFF;

CharSet normalized(CharSet ranges) {
    std::sort(ranges.begin(), ranges.end(),
              [](const CodePointRange& a, const CodePointRange& b) { return a.first < b.first; });
    CharSet merged;
    for (const CodePointRange& range : ranges) {
        if (!merged.empty() && range.first <= merged.back().last + 1) {
            merged.back().last = std::max(merged.back().last, range.last);
        } else {
            merged.push_back(range);
        }
    }
    return merged;
}

CharSet complement(const CharSet& set) {
    CharSet result;
    char32_t next = 0;
    for (const CodePointRange& range : set) {
        if (range.first > next) result.push_back({next, range.first - 1});
        next = range.last + 1;
    }
    if (next <= max_code_point) result.push_back({next, max_code_point});
    return result;
}

template <std::size_t size>
CharSet set_of(const std::array<std::pair<char32_t, char32_t>, size>& ranges) {
    CharSet set;
    set.reserve(size);
    for (const auto& [first, last] : ranges) set.push_back({first, last});
    return set;
}

// The sets that \d, \D, \w, \W, \s and \S stand for.
enum class NamedSet : std::uint8_t { Digit, NotDigit, Word, NotWord, Space, NotSpace };
constexpr std::size_t named_set_count = 6;

CharSet members_of(NamedSet name) {
    switch (name) {
        case NamedSet::Digit: return set_of(class_tables::decimal_digit);
        case NamedSet::NotDigit: return complement(set_of(class_tables::decimal_digit));
        case NamedSet::Word: return set_of(class_tables::word);
        case NamedSet::NotWord: return complement(set_of(class_tables::word));
        // The same White_Space set that log filter texts are trimmed of.
        case NamedSet::Space: return set_of(white_space_ranges);
        case NamedSet::NotSpace: return complement(set_of(white_space_ranges));
    }
    return {};
}

// Any of them may follow a backslash to stand for itself, whether or not it
// means anything unescaped, as in the common engines.
bool is_ascii_punctuation(char32_t c) {
    return (c >= U'!' && c <= U'/') || (c >= U':' && c <= U'@') || (c >= U'[' && c <= U'`') ||
           (c >= U'{' && c <= U'~');
}

bool is_digit(char32_t c) { return c >= U'0' && c <= U'9'; }

bool range_less(const CodePointRange& x, const CodePointRange& y) {
    return x.first != y.first ? x.first < y.first : x.last < y.last;
}

struct CharSetOrder {
    bool operator()(const CharSet& a, const CharSet& b) const {
        return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), range_less);
    }
};

Node node_of(NodeKind kind) {
    Node node;
    node.kind = kind;
    return node;
}

// What one escape sequence stands for: a single code point or a set.
struct Escape {
    char32_t code_point = 0;
    std::optional<NamedSet> set;
};

// Recursive descent; the only recursion is through groups, and group() stops
// at max_nesting, so the depth of the C++ stack is bounded whatever the text.
class Parser {
public:
    explicit Parser(std::u32string text) : text_(std::move(text)) {}

    Result<Syntax, PatternError> run() {
        const auto root = alternation(0);
        // alternation() at the top stops only at the end or at a ")" that
        // opens nothing.
        if (root && !at_end()) fail_with(PatternError::UnbalancedParenthesis);
        if (error_) return fail(*error_);
        syntax_.root = *root;
        return std::move(syntax_);
    }

private:
    bool at_end() const { return pos_ >= text_.size(); }
    bool next_is(char32_t c) const { return !at_end() && text_[pos_] == c; }
    bool accept(char32_t c) {
        if (!next_is(c)) return false;
        ++pos_;
        return true;
    }

    std::nullopt_t fail_with(PatternError error) {
        if (!error_) error_ = error;
        return std::nullopt;
    }

    std::uint32_t add(Node node) {
        syntax_.nodes.push_back(std::move(node));
        return static_cast<std::uint32_t>(syntax_.nodes.size() - 1);
    }

    // Each distinct set is stored once, however often it occurs (\w and the
    // like are hundreds of ranges), and all of them together are capped.
    std::optional<std::uint32_t> add_set(CharSet set) {
        const auto [known, inserted] =
            set_indices_.try_emplace(set, static_cast<std::uint32_t>(syntax_.sets.size()));
        if (inserted) {
            set_ranges_ += set.size();
            if (set_ranges_ > max_set_ranges) return fail_with(PatternError::TooLarge);
            syntax_.sets.push_back(std::move(set));
        }
        Node node = node_of(NodeKind::Set);
        node.set = known->second;
        return add(std::move(node));
    }

    std::uint32_t add_sequence(NodeKind kind, std::vector<std::uint32_t> children) {
        if (children.size() == 1) return children.front();
        Node node = node_of(kind);
        node.children = std::move(children);
        return add(std::move(node));
    }

    std::optional<std::uint32_t> alternation(std::size_t depth) {
        std::vector<std::uint32_t> branches;
        do {
            const auto branch = concatenation(depth);
            if (!branch) return std::nullopt;
            branches.push_back(*branch);
        } while (accept(U'|'));
        return add_sequence(NodeKind::Alternation, std::move(branches));
    }

    std::optional<std::uint32_t> concatenation(std::size_t depth) {
        std::vector<std::uint32_t> items;
        while (!at_end() && !next_is(U'|') && !next_is(U')')) {
            const auto item = repeated_atom(depth);
            if (!item) return std::nullopt;
            items.push_back(*item);
        }
        if (items.empty()) return add(node_of(NodeKind::Empty));
        return add_sequence(NodeKind::Concatenation, std::move(items));
    }

    std::optional<std::uint32_t> repeated_atom(std::size_t depth) {
        if (at_quantifier()) return fail_with(PatternError::NothingToRepeat);
        // Anchors match no text, so repeating them means nothing.
        const bool repeatable = !next_is(U'^') && !next_is(U'$');
        const auto operand = atom(depth);
        if (!operand) return std::nullopt;
        if (!at_quantifier()) return operand;
        if (!repeatable) return fail_with(PatternError::NothingToRepeat);

        Node node = node_of(NodeKind::Repetition);
        if (!quantifier(node)) return std::nullopt;
        accept(U'?');  // lazy: the same for a yes/no search
        if (at_quantifier()) return fail_with(PatternError::NothingToRepeat);
        node.children = {*operand};
        return add(std::move(node));
    }

    bool at_quantifier() const {
        if (at_end()) return false;
        const char32_t c = text_[pos_];
        return c == U'*' || c == U'+' || c == U'?' || (c == U'{' && count_follows());
    }

    // At "{": whether {n}, {n,}, {n,m} or {,m} follows. Any other "{" is a
    // literal, as in the common engines. Scans only the digits, the comma
    // and the brace, so a text of many "{" stays linear.
    bool count_follows() const {
        std::size_t i = pos_ + 1;
        const std::size_t min_start = i;
        while (i < text_.size() && is_digit(text_[i])) ++i;
        bool has_digits = i > min_start;
        if (i < text_.size() && text_[i] == U',') {
            const std::size_t max_start = ++i;
            while (i < text_.size() && is_digit(text_[i])) ++i;
            has_digits = has_digits || i > max_start;
        }
        return has_digits && i < text_.size() && text_[i] == U'}';
    }

    bool quantifier(Node& node) {
        switch (text_[pos_++]) {
            case U'*': node.min = 0; return true;
            case U'+': node.min = 1; return true;
            case U'?':
                node.min = 0;
                node.max = 1;
                return true;
            default: return counts(node);  // "{"
        }
    }

    // After "{", where count_follows() has checked the form: n}, n,}, n,m}
    // or ,m}. What is left to refuse is a count beyond the limit and a
    // maximum below the minimum.
    bool counts(Node& node) {
        const auto min = next_is(U',') ? 0 : count();
        if (!min) return false;
        node.min = *min;
        node.max = *min;
        if (accept(U',')) {
            node.max.reset();
            if (!next_is(U'}')) {
                const auto max = count();
                if (!max) return false;
                if (*max < *min) {
                    fail_with(PatternError::BadRepetition);
                    return false;
                }
                node.max = *max;
            }
        }
        accept(U'}');
        return true;
    }

    std::optional<std::uint32_t> count() {
        std::uint32_t value = 0;
        while (!at_end() && is_digit(text_[pos_])) {
            value = value * 10 + static_cast<std::uint32_t>(text_[pos_] - U'0');
            if (value > max_repetition_count) return fail_with(PatternError::BadRepetition);
            ++pos_;
        }
        return value;
    }

    std::optional<std::uint32_t> atom(std::size_t depth) {
        const char32_t c = text_[pos_++];
        switch (c) {
            case U'(': return group(depth);
            case U'[': return char_class();
            case U'.': return add(node_of(NodeKind::Any));
            case U'^': return add(node_of(NodeKind::TextStart));
            case U'$': return add(node_of(NodeKind::TextEnd));
            case U'\\': {
                const auto escaped = escape();
                if (!escaped) return std::nullopt;
                if (escaped->set) return add_set(named(*escaped->set));
                return literal(escaped->code_point);
            }
            // "]", "}" and a "{" that starts no count included.
            default: return literal(c);
        }
    }

    // Built once per parse: \w and \W are some 750 ranges each.
    const CharSet& named(NamedSet name) {
        std::optional<CharSet>& set = named_sets_[static_cast<std::size_t>(name)];
        if (!set) set = members_of(name);
        return *set;
    }

    std::uint32_t literal(char32_t c) {
        Node node = node_of(NodeKind::Literal);
        node.code_point = c;
        return add(std::move(node));
    }

    // After "(".
    std::optional<std::uint32_t> group(std::size_t depth) {
        if (depth + 1 > max_nesting) return fail_with(PatternError::TooDeeplyNested);
        if (accept(U'?') && !accept(U':')) return fail_with(PatternError::UnsupportedGroup);
        const auto inner = alternation(depth + 1);
        if (!inner) return std::nullopt;
        if (!accept(U')')) return fail_with(PatternError::UnbalancedParenthesis);
        return inner;
    }

    // After "\".
    std::optional<Escape> escape() {
        if (at_end()) return fail_with(PatternError::BadEscape);
        const char32_t c = text_[pos_++];
        if (is_ascii_punctuation(c)) return Escape{c, std::nullopt};
        switch (c) {
            case U't': return Escape{U'\t', std::nullopt};
            case U'n': return Escape{U'\n', std::nullopt};
            case U'r': return Escape{U'\r', std::nullopt};
            case U'd': return Escape{0, NamedSet::Digit};
            case U'D': return Escape{0, NamedSet::NotDigit};
            case U'w': return Escape{0, NamedSet::Word};
            case U'W': return Escape{0, NamedSet::NotWord};
            case U's': return Escape{0, NamedSet::Space};
            case U'S': return Escape{0, NamedSet::NotSpace};
            default: return fail_with(PatternError::BadEscape);
        }
    }

    // After "[". A "-" is a range operator between two single members and a
    // literal first or last; anywhere else it is ambiguous and refused.
    std::optional<std::uint32_t> char_class() {
        const bool negated = accept(U'^');
        CharSet members;
        // A named set joins the members once, however often it is written,
        // so that the members stay in proportion to the text.
        unsigned named_sets = 0;
        for (bool first = true;; first = false) {
            if (at_end()) return fail_with(PatternError::BadClass);
            if (accept(U']')) {
                if (first) return fail_with(PatternError::BadClass);
                break;
            }
            if (next_is(U'-') && !first && !range_closes_after_dash())
                return fail_with(PatternError::BadClass);
            const auto low = class_member();
            if (!low) return std::nullopt;
            if (low->set) {
                const unsigned bit = 1u << static_cast<unsigned>(*low->set);
                if ((named_sets & bit) == 0) {
                    named_sets |= bit;
                    const CharSet& set = named(*low->set);
                    members.insert(members.end(), set.begin(), set.end());
                }
            } else if (next_is(U'-') && pos_ + 1 < text_.size() && !range_closes_after_dash()) {
                ++pos_;
                const auto high = class_member();
                if (!high) return std::nullopt;
                if (high->set || high->code_point < low->code_point)
                    return fail_with(PatternError::BadClass);
                members.push_back({low->code_point, high->code_point});
            } else {
                members.push_back({low->code_point, low->code_point});
            }
        }
        CharSet set = normalized(std::move(members));
        return add_set(negated ? complement(set) : std::move(set));
    }

    // At a "-": whether the class ends right after it.
    bool range_closes_after_dash() const {
        return pos_ + 1 < text_.size() && text_[pos_ + 1] == U']';
    }

    std::optional<Escape> class_member() {
        const char32_t c = text_[pos_++];
        if (c == U'\\') return escape();
        // Reserved, so that a stray "[" never silently means itself.
        if (c == U'[') return fail_with(PatternError::BadClass);
        return Escape{c, std::nullopt};
    }

    std::u32string text_;
    std::size_t pos_ = 0;
    Syntax syntax_;
    std::map<CharSet, std::uint32_t, CharSetOrder> set_indices_;
    std::array<std::optional<CharSet>, named_set_count> named_sets_;
    std::size_t set_ranges_ = 0;
    std::optional<PatternError> error_;
};

}  // namespace

Result<Syntax, PatternError> parse(std::string_view pattern) {
    std::u32string code_points;
    code_points.reserve(pattern.size());
    for (std::size_t pos = 0; pos < pattern.size();) {
        const auto cp = utf::decode_utf8(pattern, pos);
        if (!cp) return fail(PatternError::InvalidUtf8);
        code_points.push_back(*cp);
    }
    return Parser(std::move(code_points)).run();
}

}  // namespace tovel_mira::pattern::engine
