// The log filter's text, and the decisions it makes about a record.
//
// Input: the filter text (as TOVEL_MIRA_LOG holds it), a zero byte, a record's target, a zero
// byte and the record's message text. Every level is tried.

#include <algorithm>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "common/utf.h"
#include "common/white_space.h"
#include "fuzz_check.h"
#include "logging/log_filter.h"
#include "pattern/class_tables.h"

namespace tovel_mira::fuzz {
namespace {

using logging::Level;
using logging::LevelLimit;
using logging::LogFilterSpec;
using logging::ModuleRule;
using pattern::Pattern;

constexpr Level all_levels[] = {Level::Error, Level::Warn, Level::Info, Level::Debug, Level::Trace};

std::size_t module_length(const ModuleRule& rule) { return rule.module ? rule.module->size() : 0; }

bool matches(const ModuleRule& rule, std::string_view target) {
    return !rule.module || target.starts_with(*rule.module);
}

// A level name in any case. Lower-casing ASCII letters is enough: no other
// character lower-cases to a letter of a level name.
std::optional<LevelLimit> reference_level(std::string_view word) {
    static constexpr std::pair<std::string_view, LevelLimit> names[] = {
        {"off", LevelLimit::Off},   {"error", LevelLimit::Error}, {"warn", LevelLimit::Warn},
        {"info", LevelLimit::Info}, {"debug", LevelLimit::Debug}, {"trace", LevelLimit::Trace}};
    for (const auto& [name, limit] : names) {
        if (word.size() == name.size() &&
            std::equal(word.begin(), word.end(), name.begin(), [](char a, char b) {
                return (a >= 'A' && a <= 'Z' ? static_cast<char>(a - 'A' + 'a') : a) == b;
            })) {
            return limit;
        }
    }
    return std::nullopt;
}

// One comma-separated part, read by the grammar: nullopt for a problem,
// an empty list for a part that is blank.
std::optional<std::vector<ModuleRule>> reference_part(std::string_view part) {
    part = trim_white_space(part);
    if (part.empty()) return std::vector<ModuleRule>{};
    const std::vector<std::string_view> sides = split(part, '=');
    if (sides.size() > 2) return std::nullopt;
    const std::string_view left = trim_white_space(sides[0]);
    if (contains_white_space(left)) return std::nullopt;
    if (sides.size() == 1) {
        if (const auto limit = reference_level(left))
            return std::vector<ModuleRule>{{std::nullopt, *limit}};
        return std::vector<ModuleRule>{{std::string(left), LevelLimit::Trace}};
    }
    const std::string_view right = trim_white_space(sides[1]);
    if (right.empty()) return std::vector<ModuleRule>{{std::string(left), LevelLimit::Trace}};
    if (const auto limit = reference_level(right))
        return std::vector<ModuleRule>{{std::string(left), *limit}};
    return std::nullopt;
}

// The rules of a filter text, read one part at a time, in the order of
// the text; and how many problems the parts and the pattern have between
// them. A part on its own gives one rule, one problem, or neither, as the
// grammar says.
struct PartByPart {
    std::vector<ModuleRule> rules;
    std::size_t problems = 0;
    bool has_pattern = false;
};

PartByPart read_part_by_part(std::string_view text) {
    PartByPart result;
    const std::vector<std::string_view> pieces = split(text, '/');
    if (pieces.size() > 2) {
        result.problems = 1;
        return result;
    }
    for (const std::string_view part : split(pieces[0], ',')) {
        const auto expected = reference_part(part);
        const auto alone = logging::parse_log_spec(part);
        FUZZ_REQUIRE(alone.ok() == expected.has_value());
        if (alone) {
            FUZZ_REQUIRE(alone.value().rules() == *expected);
            FUZZ_REQUIRE(!alone.value().has_message_pattern());
            for (const ModuleRule& rule : alone.value().rules()) result.rules.push_back(rule);
        } else {
            FUZZ_REQUIRE(alone.error().problems.size() == 1);
            ++result.problems;
        }
    }
    if (pieces.size() == 2) {
        result.has_pattern = true;
        const auto pattern = Pattern::compile(pieces[1]);
        if (!pattern) ++result.problems;
        // Refused for its length alone, before anything else is looked at.
        if (pieces[1].size() > Pattern::max_source_size) {
            FUZZ_REQUIRE(!pattern && pattern.error() == pattern::PatternError::TooLong);
        }
    }
    return result;
}

// The longest module that begins the target decides; among equally long
// ones, the first in the text.
bool expected_allows(const std::vector<ModuleRule>& rules_in_text_order, Level level,
                     std::string_view target) {
    const ModuleRule* decider = nullptr;
    for (const ModuleRule& rule : rules_in_text_order) {
        if (matches(rule, target) && (!decider || module_length(rule) > module_length(*decider))) {
            decider = &rule;
        }
    }
    return decider && logging::limit_admits(decider->limit, level);
}

void check_rules(const LogFilterSpec& filter, const PartByPart& parts) {
    std::vector<ModuleRule> lookup_order = parts.rules;
    std::stable_sort(lookup_order.begin(), lookup_order.end(),
                     [](const ModuleRule& a, const ModuleRule& b) {
                         return module_length(a) > module_length(b);
                     });
    FUZZ_REQUIRE(filter.rules() == lookup_order);
    FUZZ_REQUIRE(filter.has_message_pattern() == parts.has_pattern);

    LevelLimit most_permissive = LevelLimit::Off;
    for (const ModuleRule& rule : filter.rules())
        most_permissive = std::max(most_permissive, rule.limit);
    FUZZ_REQUIRE(filter.max_level() == most_permissive);
}

void check_allows(const LogFilterSpec& filter, const PartByPart& parts, std::string_view target) {
    bool allowed_more_severe = true;
    for (const Level level : all_levels) {
        const bool allowed = filter.allows(level, target);
        FUZZ_REQUIRE(allowed == expected_allows(parts.rules, level, target));
        // A limit admits a level only with every more severe one, and the
        // maximum level lets through whatever any rule lets through.
        FUZZ_REQUIRE(!allowed || allowed_more_severe);
        FUZZ_REQUIRE(!allowed || logging::limit_admits(filter.max_level(), level));
        allowed_more_severe = allowed;
    }
}

bool is_ascii_punctuation(char c) {
    return (c >= '!' && c <= '/') || (c >= ':' && c <= '@') || (c >= '[' && c <= '`') ||
           (c >= '{' && c <= '~');
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Three ways to write a literal text as a pattern, each of which must find
// exactly that text.
enum class Escaping {
    // Every ASCII punctuation character, meaningful or not ("\"", "\:").
    AllPunctuation,
    // Every character that ever means something: "\ . [ ] ( ) { } | * + ? ^ $".
    Metacharacters,
    // Only what would otherwise mean something here: "]" and "}" stay as
    // they are, and so does a "{" that cannot start a count (a count needs a
    // digit or a comma right after the brace).
    NeededOnly,
};

std::string escaped(std::string_view literal, Escaping escaping) {
    std::string out;
    for (std::size_t i = 0; i < literal.size(); ++i) {
        const char c = literal[i];
        bool escape = false;
        switch (escaping) {
            case Escaping::AllPunctuation: escape = is_ascii_punctuation(c); break;
            case Escaping::Metacharacters:
                escape = std::string_view("\\.[](){}|*+?^$").find(c) != std::string_view::npos;
                break;
            case Escaping::NeededOnly:
                if (c == '{') {
                    escape = i + 1 < literal.size() &&
                             (is_ascii_digit(literal[i + 1]) || literal[i + 1] == ',');
                } else {
                    escape = std::string_view("\\.[()|*+?^$").find(c) != std::string_view::npos;
                }
                break;
        }
        if (escape) out.push_back('\\');
        out.push_back(c);
    }
    return out;
}

std::size_t code_point_count(std::string_view utf8) {
    return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

// With an escaped literal, a search is a substring test, and "^" and "$"
// tie it to the start and the end of the text. Ill-formed bytes in the text
// are read as U+FFFD, as in its lossy form.
void check_literal_search(std::string_view literal, std::string_view raw_text) {
    if (!utf::from_utf8_lossy(literal).valid) return;
    const std::string text = utf::from_utf8_lossy(raw_text).text;
    for (const Escaping escaping :
         {Escaping::AllPunctuation, Escaping::Metacharacters, Escaping::NeededOnly}) {
        const std::string pattern = escaped(literal, escaping);
        const auto anywhere = Pattern::compile(pattern);
        const auto at_start = Pattern::compile("^" + pattern);
        const auto at_end = Pattern::compile(pattern + "$");
        // Far below the size limits of a pattern.
        if (code_point_count(literal) <= 500) FUZZ_REQUIRE(anywhere && at_start && at_end);
        if (anywhere) {
            FUZZ_REQUIRE(anywhere.value().search(raw_text) ==
                         (text.find(literal) != std::string::npos));
        }
        if (at_start) FUZZ_REQUIRE(at_start.value().search(raw_text) == text.starts_with(literal));
        if (at_end) FUZZ_REQUIRE(at_end.value().search(raw_text) == text.ends_with(literal));
    }
}

// The table as generated: sorted, disjoint ranges.
template <std::size_t size>
bool in_table(const std::array<std::pair<char32_t, char32_t>, size>& ranges, char32_t c) {
    const auto after = std::partition_point(ranges.begin(), ranges.end(),
                                            [c](const auto& range) { return range.second < c; });
    return after != ranges.end() && after->first <= c;
}

bool is_digit(char32_t c) { return in_table(pattern::class_tables::decimal_digit, c); }
bool is_word(char32_t c) { return in_table(pattern::class_tables::word, c); }

// The one-character forms, each with the plain membership test it stands
// for: the generated tables and their negations as they are, not the
// engine's merged and complemented sets.
struct SingleCharacterForm {
    std::string_view pattern;
    bool (*member)(char32_t);
};

constexpr SingleCharacterForm single_character_forms[] = {
    {".", [](char32_t c) { return c != U'\n'; }},
    {"[^\n]", [](char32_t c) { return c != U'\n'; }},
    {"\\d", [](char32_t c) { return is_digit(c); }},
    {"\\D", [](char32_t c) { return !is_digit(c); }},
    {"[^\\d]", [](char32_t c) { return !is_digit(c); }},
    {"\\w", [](char32_t c) { return is_word(c); }},
    {"\\W", [](char32_t c) { return !is_word(c); }},
    {"[\\w\\d]", [](char32_t c) { return is_word(c); }},
    {"[^\\W\\s]", [](char32_t c) { return is_word(c); }},
    {"\\s", [](char32_t c) { return is_white_space(c); }},
    {"\\S", [](char32_t c) { return !is_white_space(c); }},
    {"[\\s\\d]", [](char32_t c) { return is_white_space(c) || is_digit(c); }},
};

// The patterns built from one form, compiled once for the whole run.
struct CompiledForm {
    Pattern anywhere;    // X
    Pattern throughout;  // ^X*$
    Pattern first;       // ^X
    Pattern last;        // X$
};

const std::vector<CompiledForm>& compiled_forms() {
    static const std::vector<CompiledForm> forms = [] {
        std::vector<CompiledForm> out;
        for (const SingleCharacterForm& form : single_character_forms) {
            const std::string x(form.pattern);
            out.push_back({Pattern::compile(x).value(), Pattern::compile("^" + x + "*$").value(),
                           Pattern::compile("^" + x).value(), Pattern::compile(x + "$").value()});
        }
        return out;
    }();
    return forms;
}

// Each form finds a match exactly when some code point of the text (read as
// its lossy form) is a member, matches all of it exactly when every one is,
// and takes one whole code point: the first or the last one, however many
// bytes it has, or a U+FFFD for an ill-formed sequence.
void check_single_character_forms(std::string_view raw_text) {
    const std::string text = utf::from_utf8_lossy(raw_text).text;
    std::vector<char32_t> code_points;
    for (std::size_t pos = 0; pos < text.size();) {
        code_points.push_back(*utf::decode_utf8(text, pos));
    }
    const std::vector<CompiledForm>& compiled = compiled_forms();
    for (std::size_t i = 0; i < compiled.size(); ++i) {
        const auto member = single_character_forms[i].member;
        const auto members =
            static_cast<std::size_t>(std::count_if(code_points.begin(), code_points.end(), member));
        FUZZ_REQUIRE(compiled[i].anywhere.search(raw_text) == (members > 0));
        FUZZ_REQUIRE(compiled[i].throughout.search(raw_text) == (members == code_points.size()));
        FUZZ_REQUIRE(compiled[i].first.search(raw_text) ==
                     (!code_points.empty() && member(code_points.front())));
        FUZZ_REQUIRE(compiled[i].last.search(raw_text) ==
                     (!code_points.empty() && member(code_points.back())));
    }
}

void check(std::string_view text, std::string_view target, std::string_view message) {
    const auto filter = logging::parse_log_spec(text);
    const auto again = logging::parse_log_spec(text);
    FUZZ_REQUIRE(filter.ok() == again.ok());

    const PartByPart parts = read_part_by_part(text);
    if (!filter) {
        FUZZ_REQUIRE(again.error().problems == filter.error().problems);
        FUZZ_REQUIRE(filter.error().problems.size() == parts.problems);
        return;
    }
    FUZZ_REQUIRE(parts.problems == 0);
    FUZZ_REQUIRE(again.value().rules() == filter.value().rules());
    check_rules(filter.value(), parts);
    check_allows(filter.value(), parts, target);

    const bool passes = filter.value().message_passes(message);
    FUZZ_REQUIRE(again.value().message_passes(message) == passes);
    if (!filter.value().has_message_pattern() || text.ends_with('/')) FUZZ_REQUIRE(passes);
}

}  // namespace
}  // namespace tovel_mira::fuzz

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace tovel_mira::fuzz;
    std::string_view rest = as_text(data, size);
    const std::string_view text = take_until(rest, '\0');
    const std::string_view target = take_until(rest, '\0');
    const std::string_view message = rest;
    check(text, target, message);
    check_literal_search(target, message);
    check_single_character_forms(message);
    return 0;
}
