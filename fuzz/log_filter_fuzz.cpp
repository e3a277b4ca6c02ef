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

namespace tovel_mira::fuzz {
namespace {

using logging::Level;
using logging::LevelLimit;
using logging::LogFilterSpec;
using logging::ModuleRule;
using logging::Pattern;

constexpr Level all_levels[] = {Level::error, Level::warn, Level::info, Level::debug, Level::trace};

std::size_t module_length(const ModuleRule& rule) { return rule.module ? rule.module->size() : 0; }

bool matches(const ModuleRule& rule, std::string_view target) {
    return !rule.module || target.starts_with(*rule.module);
}

// A level name in any case. Lower-casing ASCII letters is enough: no other
// character lower-cases to a letter of a level name.
std::optional<LevelLimit> reference_level(std::string_view word) {
    static constexpr std::pair<std::string_view, LevelLimit> names[] = {
        {"off", LevelLimit::off},     {"error", LevelLimit::error}, {"warn", LevelLimit::warn},
        {"info", LevelLimit::info},   {"debug", LevelLimit::debug}, {"trace", LevelLimit::trace}};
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
        if (const auto limit = reference_level(left)) return std::vector<ModuleRule>{{std::nullopt, *limit}};
        return std::vector<ModuleRule>{{std::string(left), LevelLimit::trace}};
    }
    const std::string_view right = trim_white_space(sides[1]);
    if (right.empty()) return std::vector<ModuleRule>{{std::string(left), LevelLimit::trace}};
    if (const auto limit = reference_level(right)) return std::vector<ModuleRule>{{std::string(left), *limit}};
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
        const auto alone = logging::parse_log_filter(part);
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
        if (!Pattern::compile(pieces[1])) ++result.problems;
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
                     [](const ModuleRule& a, const ModuleRule& b) { return module_length(a) > module_length(b); });
    FUZZ_REQUIRE(filter.rules() == lookup_order);
    FUZZ_REQUIRE(filter.has_message_pattern() == parts.has_pattern);

    LevelLimit most_permissive = LevelLimit::off;
    for (const ModuleRule& rule : filter.rules()) most_permissive = std::max(most_permissive, rule.limit);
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

// The pattern of a literal text: every metacharacter escaped.
std::string escaped(std::string_view literal) {
    std::string out;
    for (const char c : literal) {
        if (std::string_view("\\.[](){}|*+?^$").find(c) != std::string_view::npos) out.push_back('\\');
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
    if (!utf::is_valid_utf8(literal)) return;
    const std::string text = utf::from_utf8_lossy(raw_text).text;
    const std::string pattern = escaped(literal);
    const auto anywhere = Pattern::compile(pattern);
    const auto at_start = Pattern::compile("^" + pattern);
    const auto at_end = Pattern::compile(pattern + "$");
    // Far below the size limit of a compiled pattern.
    if (code_point_count(literal) <= 500) FUZZ_REQUIRE(anywhere && at_start && at_end);
    if (anywhere) FUZZ_REQUIRE(anywhere.value().search(raw_text) == (text.find(literal) != std::string::npos));
    if (at_start) FUZZ_REQUIRE(at_start.value().search(raw_text) == text.starts_with(literal));
    if (at_end) FUZZ_REQUIRE(at_end.value().search(raw_text) == text.ends_with(literal));
}

void check(std::string_view text, std::string_view target, std::string_view message) {
    const auto filter = logging::parse_log_filter(text);
    const auto again = logging::parse_log_filter(text);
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
    return 0;
}
