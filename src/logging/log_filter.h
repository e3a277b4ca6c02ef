#pragma once
// The log filter: which records are written.
//
// Text form: comma-separated rules, "level", "module", "module=level" or
// "module=", optionally followed by "/" and a message pattern, e.g.
// "info,tovel_mira=trace/start_service". A record is written when the rule
// with the longest module name that begins its target allows its level, and
// the pattern, if any, matches somewhere in its message.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "common/result.h"
#include "logging/level.h"
#include "pattern/pattern.h"

namespace tovel_mira::logging {

// The module of the second rule is "tovelMira", camel case, and it is meant
// to be: it is not a prefix of the launcher's own target "tovel_mira", so
// the first rule decides for the launcher's records and they are written up
// to info, as docs/usage.md tells users. Spelt "tovel_mira" it would let the
// launcher's debug records through by default and change what users see.
inline constexpr std::string_view DEFAULT_LOG_SPEC = "info,tovelMira=debug";

struct ModuleRule {
    std::optional<std::string> module;  // absent: every target
    LevelLimit limit = LevelLimit::Off;

    bool operator==(const ModuleRule&) const = default;
};

struct LogSpecError {
    std::vector<std::string> problems;  // one per problem, in the order found
};

// A parsed log filter. It never changes after construction and its
// operations touch no shared state, so any number of threads may use one at
// the same time; the sink that owns it still reads it under the shared side
// of its reader-writer lock.
class LogFilterSpec {
public:
    // Puts the rules into lookup order: stably by the length of the module
    // name in bytes, longest first, a rule without module counting as 0.
    LogFilterSpec(std::vector<ModuleRule> rules, std::optional<pattern::Pattern> message_pattern);

    const std::vector<ModuleRule>& rules() const { return rules_; }

    // The most permissive limit of all rules; off without rules.
    LevelLimit max_level() const;

    // The first rule in lookup order whose module is absent or a byte-wise
    // prefix of `target` decides; no matching rule refuses.
    bool allows(Level level, std::string_view target) const;

    bool has_message_pattern() const { return message_pattern_.has_value(); }

    // Whether the pattern matches anywhere in the formatted message; true
    // without a pattern.
    bool message_passes(std::string_view message) const;

private:
    std::vector<ModuleRule> rules_;
    std::optional<pattern::Pattern> message_pattern_;
};

// Pure: no output, no environment.
Result<LogFilterSpec, LogSpecError> parse_log_spec(std::string_view text);

// Reads the log filter variable once; falls back to `default_text`
// when it is absent, not valid Unicode, or has any problem.
Result<LogFilterSpec, LogSpecError> load_log_spec(std::string_view default_text);

}  // namespace tovel_mira::logging
