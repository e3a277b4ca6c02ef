#include "logging/log_filter.h"

#include <algorithm>
#include <utility>

namespace tovel_mira::logging {

namespace {

std::size_t module_length(const ModuleRule& rule) { return rule.module ? rule.module->size() : 0; }

}  // namespace

LogFilterSpec::LogFilterSpec(std::vector<ModuleRule> rules, std::optional<pattern::Pattern> message_pattern)
    : rules_(std::move(rules)), message_pattern_(std::move(message_pattern)) {
    // Sorted once here so that the walk per record can stop at the first
    // match, which is then the longest.
    std::stable_sort(rules_.begin(), rules_.end(), [](const ModuleRule& a, const ModuleRule& b) {
        return module_length(a) > module_length(b);
    });
}

LevelLimit LogFilterSpec::max_level() const {
    LevelLimit max = LevelLimit::off;
    for (const ModuleRule& rule : rules_) max = std::max(max, rule.limit);
    return max;
}

bool LogFilterSpec::allows(Level level, std::string_view target) const {
    for (const ModuleRule& rule : rules_) {
        if (!rule.module || target.starts_with(*rule.module)) return limit_admits(rule.limit, level);
    }
    return false;
}

bool LogFilterSpec::message_passes(std::string_view message) const {
    return !message_pattern_ || message_pattern_->search(message);
}

}  // namespace tovel_mira::logging
