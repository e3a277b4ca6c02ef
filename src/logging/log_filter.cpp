#include "logging/log_filter.h"

#include <algorithm>
#include <array>
#include <string>
#include <utility>

#include "common/env_names.h"
#include "common/white_space.h"
#include "platform/platform.h"

namespace tovel_mira::logging {

namespace {

std::size_t module_length(const ModuleRule& rule) { return rule.module ? rule.module->size() : 0; }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }

// Level names are matched after full Unicode lower-casing. Lower-casing only
// ASCII letters gives the same answer: apart from A-Z, the one character
// whose full lower-case form is pure ASCII is KELVIN SIGN (to "k"), and no
// level name holds a "k"; LATIN CAPITAL LETTER I WITH DOT ABOVE becomes
// "i" plus a combining dot, which is no level name either.
std::optional<LevelLimit> level_named(std::string_view word) {
    static constexpr std::array<std::pair<std::string_view, LevelLimit>, 6> names{{
        {"off", LevelLimit::Off},
        {"error", LevelLimit::Error},
        {"warn", LevelLimit::Warn},
        {"info", LevelLimit::Info},
        {"debug", LevelLimit::Debug},
        {"trace", LevelLimit::Trace},
    }};
    std::string lower(word);
    for (char& c : lower) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    for (const auto& [name, limit] : names) {
        if (lower == name) return limit;
    }
    return std::nullopt;
}

// One comma-separated part: adds its rule, or records why it has none.
void read_part(std::string_view part, std::vector<ModuleRule>& rules,
               std::vector<std::string>& problems) {
    part = trim_white_space(part);
    if (part.empty()) return;
    const std::size_t equals = part.find('=');
    if (equals != std::string_view::npos && part.find('=', equals + 1) != std::string_view::npos) {
        problems.push_back(quoted(part) + ": more than one \"=\"");
        return;
    }
    const std::string_view left = trim_white_space(part.substr(0, equals));
    if (contains_white_space(left)) {
        problems.push_back(quoted(part) + ": white space inside the module name");
        return;
    }
    if (equals == std::string_view::npos) {
        // A bare word that is no level name names a module.
        if (const auto limit = level_named(left)) {
            rules.push_back({std::nullopt, *limit});
        } else {
            rules.push_back({std::string(left), LevelLimit::Trace});
        }
        return;
    }
    const std::string_view right = trim_white_space(part.substr(equals + 1));
    if (right.empty()) {
        rules.push_back({std::string(left), LevelLimit::Trace});
    } else if (const auto limit = level_named(right)) {
        rules.push_back({std::string(left), *limit});
    } else {
        problems.push_back(quoted(part) + ": " + quoted(right) + " is not a level name");
    }
}

}  // namespace

LogFilterSpec::LogFilterSpec(std::vector<ModuleRule> rules,
                             std::optional<pattern::Pattern> message_pattern)
    : rules_(std::move(rules)), message_pattern_(std::move(message_pattern)) {
    // Sorted once here so that the walk per record can stop at the first
    // match, which is then the longest.
    std::stable_sort(rules_.begin(), rules_.end(), [](const ModuleRule& a, const ModuleRule& b) {
        return module_length(a) > module_length(b);
    });
}

LevelLimit LogFilterSpec::max_level() const {
    LevelLimit max = LevelLimit::Off;
    for (const ModuleRule& rule : rules_) max = std::max(max, rule.limit);
    return max;
}

bool LogFilterSpec::allows(Level level, std::string_view target) const {
    for (const ModuleRule& rule : rules_) {
        if (!rule.module || target.starts_with(*rule.module))
            return limit_admits(rule.limit, level);
    }
    return false;
}

bool LogFilterSpec::message_passes(std::string_view message) const {
    return !message_pattern_ || message_pattern_->search(message);
}

Result<LogFilterSpec, LogSpecError> parse_log_spec(std::string_view text) {
    const std::size_t slash = text.find('/');
    const std::string_view rule_list = text.substr(0, slash);
    std::optional<std::string_view> pattern_text;
    if (slash != std::string_view::npos) {
        pattern_text = text.substr(slash + 1);
        if (pattern_text->find('/') != std::string_view::npos) {
            return fail(LogSpecError{{"more than one \"/\""}});
        }
    }

    std::vector<ModuleRule> rules;
    LogSpecError error;
    for (std::size_t start = 0;;) {
        const std::size_t comma = rule_list.find(',', start);
        read_part(rule_list.substr(start, comma - start), rules, error.problems);
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }

    std::optional<pattern::Pattern> pattern;
    if (pattern_text) {
        // Untrimmed: blanks in a pattern are part of what it matches.
        auto compiled = pattern::Pattern::compile(*pattern_text);
        if (compiled) {
            pattern = std::move(compiled).value();
        } else {
            error.problems.push_back(
                "message pattern " + quoted(*pattern_text) +
                " does not compile: " + std::string(describe(compiled.error())));
        }
    }

    if (!error.problems.empty()) return fail(std::move(error));
    return LogFilterSpec(std::move(rules), std::move(pattern));
}

// The variable is taken whole or not at all: one bad part discards its good
// parts too, so a typo never leaves a half-applied filter.
Result<LogFilterSpec, LogSpecError> load_log_spec(std::string_view default_text) {
    if (const auto value = platform::get_env(env_names::log_filter); value && value->valid) {
        auto parsed = parse_log_spec(value->text);
        if (parsed) return parsed;
    }
    return parse_log_spec(default_text);
}

}  // namespace tovel_mira::logging
