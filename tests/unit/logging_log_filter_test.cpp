/*
 * Checks how filter text turns into rules and how those rules decide whether a record is written.
 * Table rows run through two parameterized tests: one parses the text and compares the resulting
 * rules, maximum level and pattern flag or the number of problems, the other puts a record through
 * the parsed filter. The remaining tests cover moving a filter and choosing between the
 * environment variable and the default text. Those last ones change the real process environment,
 * which is shared state, so their fixture clears the variable before and after each test.
 */
#include "logging/log_filter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/env_names.h"
#include "common/utf.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace tovel_mira::logging {

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ModuleRule, outside the unnamed one below. An absent module prints as (any) and an empty one as
// "", because the two compare as different rules.
void PrintTo(const ModuleRule& rule, std::ostream* os) {
    *os << (rule.module ? "\"" + *rule.module + "\"" : std::string("(any)")) << "="
        << static_cast<int>(rule.limit);
}

namespace {

using L = LevelLimit;

// No module at all, as a bare level such as "debug" gives. The text "=debug" gives an empty module
// name instead, which is for_module("", ...). Both apply to any target, yet they are not equal.
ModuleRule every(LevelLimit limit) { return {std::nullopt, limit}; }
ModuleRule for_module(std::string name, LevelLimit limit) { return {std::move(name), limit}; }

// The expected parse of DEFAULT_LOG_SPEC, spelled out by hand in lookup order, so a change to the
// default text needs a matching change here.
const std::vector<ModuleRule> default_rules{for_module("tovelMira", L::Debug), every(L::Info)};

// ---- Filter text -> parse outcome -------------------------------------

struct ParseCase {
    // Only a view: the long patterns below are namespace-scope strings so that they outlive the
    // cases that point at them.
    std::string_view text;
    std::vector<ModuleRule> rules;  // in lookup order
    // The highest limit among the rules, including one that can never decide. "info,debug" gives
    // Debug here, although the first rule holds records to Info.
    LevelLimit max_level;
    bool has_pattern;
    std::size_t problems;  // 0: the text parses
};

// The rules, limit and pattern flag are placeholders. The test returns before it looks at them
// when problems is above 0.
ParseCase problem(std::string_view text, std::size_t problems = 1) {
    return {text, {}, L::Off, false, problems};
}

// Cut to 80 bytes, since some cases carry patterns of up to a mebibyte that would swamp the test
// output.
void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << "\"" << c.text.substr(0, 80) << (c.text.size() > 80 ? "...\"" : "\"");
}

// Refused for its length alone, however simple: 1 MiB, and one byte over.
const std::string huge_pattern = "info/" + std::string(1 << 20, 'a');
// The size limit counts only what follows the slash, so the five bytes of "info/" come on top of
// it.
const std::string pattern_one_byte_too_long =
    "info/" + std::string(pattern::Pattern::max_source_size + 1, 'a');
// Exactly as long as allowed: empty groups, which compile to nothing.
const std::string longest_pattern = [] {
    // Grows by the four bytes of "(?:)" at a time, starting from the five of "info/". It ends
    // exactly on the limit only as long as max_source_size is a multiple of four.
    std::string text = "info/";
    while (text.size() < 5 + pattern::Pattern::max_source_size) text += "(?:)";
    return text;
}();

// The grammar behind the rows: items are split at commas, trimmed, and dropped when empty. A lone
// word is a level in any letter case, or else a module name at Trace, so "warning" names a module.
// After "=" an empty level also means Trace, but an unknown one is a problem, as in
// "tovel_mira=warning". Text after the first slash is the pattern and is not split, so
// "info/a,b=c" holds one rule.
class ParseLogFilter : public testing::TestWithParam<ParseCase> {};

TEST_P(ParseLogFilter, YieldsTheExpectedRulesOrProblems) {
    const ParseCase& c = GetParam();
    const auto result = parse_log_spec(c.text);
    // Only the number of problems is compared, which leaves their wording free to change.
    if (c.problems > 0) {
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().problems.size(), c.problems);
        return;
    }
    // The message after << is evaluated only if the assertion fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(result.ok()) << result.error().problems.front();
    const LogFilterSpec& filter = result.value();
    // The comparison is order-sensitive, so it also checks the sorting by module length:
    // "info,m=warn" must come out with m first.
    EXPECT_EQ(filter.rules(), c.rules);
    EXPECT_EQ(filter.max_level(), c.max_level);
    // An empty pattern counts as present: "info/" sets this flag, "info" does not.
    EXPECT_EQ(filter.has_message_pattern(), c.has_pattern);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(EdgeCases, ParseLogFilter, testing::Values(
    ParseCase{"", {}, L::Off, false, 0},
    ParseCase{DEFAULT_LOG_SPEC, default_rules, L::Debug, false, 0},
    ParseCase{"debug", {every(L::Debug)}, L::Debug, false, 0},
    ParseCase{"DEBUG", {every(L::Debug)}, L::Debug, false, 0},
    ParseCase{" Debug ", {every(L::Debug)}, L::Debug, false, 0},
    ParseCase{"warning", {for_module("warning", L::Trace)}, L::Trace, false, 0},
    ParseCase{"info,debug", {every(L::Info), every(L::Debug)}, L::Debug, false, 0},
    ParseCase{"tovel=trace,info", {for_module("tovel", L::Trace), every(L::Info)}, L::Trace, false, 0},
    ParseCase{"tovel_mira=off,info", {for_module("tovel_mira", L::Off), every(L::Info)}, L::Info, false, 0},
    problem("info,tovel_mira=verbose"),
    problem("info,tovel mira=debug"),
    problem("a=b=c,info"),
    problem("info//x"),
    problem("info/x/y"),
    problem("info/["),
    ParseCase{"info/start_service", {every(L::Info)}, L::Info, true, 0},
    ParseCase{"info/", {every(L::Info)}, L::Info, true, 0},
    ParseCase{"/x", {}, L::Off, true, 0},
    ParseCase{"=debug", {for_module("", L::Debug)}, L::Debug, false, 0},
    ParseCase{"tovel_mira =debug", {for_module("tovel_mira", L::Debug)}, L::Debug, false, 0},
    ParseCase{"tovel_mira= debug", {for_module("tovel_mira", L::Debug)}, L::Debug, false, 0},
    ParseCase{"tovel_mira=", {for_module("tovel_mira", L::Trace)}, L::Trace, false, 0},
    ParseCase{",,info,,", {every(L::Info)}, L::Info, false, 0},
    // No-break spaces (U+00A0) trim like spaces but split no module name.
    ParseCase{"\xC2\xA0info\xC2\xA0,\xC2\xA0tovel_mira\xC2\xA0=\xC2\xA0warn\xC2\xA0",
              {for_module("tovel_mira", L::Warn), every(L::Info)}, L::Info, false, 0},
    problem("tovel\xC2\xA0mira=debug"),
    problem("tovel\xC2\xA0mira")));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(Grammar, ParseLogFilter, testing::Values(
    ParseCase{" , \t, ", {}, L::Off, false, 0},
    ParseCase{"\t\r\n debug \xE3\x80\x80", {every(L::Debug)}, L::Debug, false, 0},  // ends in U+3000
    ParseCase{"=", {for_module("", L::Trace)}, L::Trace, false, 0},
    ParseCase{"Info,WARN=eRRoR", {for_module("WARN", L::Error), every(L::Info)}, L::Info, false, 0},
    ParseCase{"info=debug", {for_module("info", L::Debug)}, L::Debug, false, 0},
    ParseCase{"inf", {for_module("inf", L::Trace)}, L::Trace, false, 0},
    ParseCase{"3", {for_module("3", L::Trace)}, L::Trace, false, 0},
    // Full lower-casing turns U+0130 into "i" plus a combining dot: no level.
    ParseCase{"\xC4\xB0NFO", {for_module("\xC4\xB0NFO", L::Trace)}, L::Trace, false, 0},
    problem("tovel_mira=\xC4\xB0NFO"),
    problem("tovel_mira=warning"),
    problem("tovel_mira=3"),
    problem("tovel mira"),
    problem("x==info"),
    problem("info debug"),
    ParseCase{"info /x", {every(L::Info)}, L::Info, true, 0},
    ParseCase{"info/a,b=c", {every(L::Info)}, L::Info, true, 0},
    problem("info/("),
    // The pattern dialect: what users write in the common engines...
    ParseCase{"info/a]b}", {every(L::Info)}, L::Info, true, 0},
    ParseCase{"info/{\"id\":", {every(L::Info)}, L::Info, true, 0},
    ParseCase{"info/x{2,", {every(L::Info)}, L::Info, true, 0},
    ParseCase{"info/key\\=\\\"v\\\"\\:", {every(L::Info)}, L::Info, true, 0},
    ParseCase{"info/^\\w+\\d.$", {every(L::Info)}, L::Info, true, 0},
    // ...but not undefined escapes of letters and digits, nor counts out of range.
    problem("info/\\q"),
    problem("info/\\1"),
    problem("info/x{1001}"),
    problem("info/x{3,2}"),
    problem(huge_pattern),
    problem(pattern_one_byte_too_long),
    ParseCase{longest_pattern, {every(L::Info)}, L::Info, true, 0},
    // Every problem is listed...
    problem("a=b=c,x y=info,z=bad,ok", 3),
    problem("a=b=c/(", 2),
    // ...except that a second "/" stops the parse at once.
    problem("a=b=c,x y=info/x/y", 1)));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(LookupOrder, ParseLogFilter, testing::Values(
    // Longest module first; equal lengths keep their order in the text, and
    // an absent module counts as empty.
    ParseCase{"a=warn,bb=error,info,cc=debug,=trace",
              {for_module("bb", L::Error), for_module("cc", L::Debug), for_module("a", L::Warn), every(L::Info),
               for_module("", L::Trace)},
              L::Trace, false, 0},
    ParseCase{"=error,off", {for_module("", L::Error), every(L::Off)}, L::Error, false, 0},
    // Length in bytes: "é" is two bytes, as long as "ab".
    ParseCase{"\xC3\xA9=warn,ab=info", {for_module("\xC3\xA9", L::Warn), for_module("ab", L::Info)}, L::Info, false, 0},
    ParseCase{"e=off,\xC3\xA9=warn", {for_module("\xC3\xA9", L::Warn), for_module("e", L::Off)}, L::Warn, false, 0}));
// clang-format on

// ---- (filter text, record) -> written or not -------------------------------

struct WrittenCase {
    std::string_view filter;
    Level level;
    // Rules are matched against this text as a byte prefix, so "tovel_m" applies to "tovel_mira"
    // while "Tovel" does not.
    std::string_view target;
    std::string_view message;
    bool written;
};

// Shows the whole decision on one line, so a failing row can be recognised without counting
// through the table.
void PrintTo(const WrittenCase& c, std::ostream* os) {
    *os << "\"" << c.filter << "\": " << level_word(c.level) << " [" << c.target << "] "
        << c.message << " -> " << (c.written ? "written" : "dropped");
}

// The first rule in lookup order whose module is a prefix of the target decides alone, even if a
// later one is more lenient. A target that no rule matches is dropped: with "tovel_mira=" an error
// from "other" is not written.
class RecordDecision : public testing::TestWithParam<WrittenCase> {};

// The path of a record: the maximum-level gate, then the rules, then the
// message pattern.
TEST_P(RecordDecision, WritesExactlyTheRecordsTheFilterLetsThrough) {
    const WrittenCase& c = GetParam();
    const auto parsed = parse_log_spec(c.filter);
    ASSERT_TRUE(parsed.ok());
    const LogFilterSpec& filter = parsed.value();
    // All three steps are needed. With "info,debug" a debug record passes the first, since the
    // maximum is Debug, and is stopped by allows(), where the Info rule comes first. With "/x"
    // there are no rules, the maximum is Off, and an error is dropped although its message matches
    // the pattern.
    const bool written = limit_admits(filter.max_level(), c.level) &&
                         filter.allows(c.level, c.target) && filter.message_passes(c.message);
    EXPECT_EQ(written, c.written);
}

// Contains "start_service", so the same record serves both for rules that look at level and target
// and for the pattern in "info/start_service".
constexpr std::string_view failure_record = "start_service error: \"library not found\"";

// clang-format off
INSTANTIATE_TEST_SUITE_P(EdgeCases, RecordDecision, testing::Values(
    WrittenCase{DEFAULT_LOG_SPEC, Level::Error, "tovel_mira", failure_record, true},
    WrittenCase{DEFAULT_LOG_SPEC, Level::Warn, "tovel_mira", "m", true},
    WrittenCase{DEFAULT_LOG_SPEC, Level::Info, "tovel_mira", "m", true},
    WrittenCase{DEFAULT_LOG_SPEC, Level::Debug, "tovel_mira", "m", false},
    WrittenCase{DEFAULT_LOG_SPEC, Level::Trace, "tovel_mira", "m", false},
    WrittenCase{DEFAULT_LOG_SPEC, Level::Debug, "tovelMira::net", "m", true},
    WrittenCase{DEFAULT_LOG_SPEC, Level::Trace, "tovelMira", "m", false},
    WrittenCase{"", Level::Error, "tovel_mira", failure_record, false},
    WrittenCase{"debug", Level::Debug, "any::target", "m", true},
    WrittenCase{"debug", Level::Trace, "any::target", "m", false},
    WrittenCase{" Debug ", Level::Debug, "tovel_mira", "m", true},
    WrittenCase{"warning", Level::Error, "tovel_mira", failure_record, false},
    WrittenCase{"warning", Level::Trace, "warning_module", "m", true},
    WrittenCase{"info,debug", Level::Debug, "tovel_mira", "m", false},
    WrittenCase{"info,debug", Level::Info, "tovel_mira", "m", true},
    WrittenCase{"tovel=trace,info", Level::Trace, "tovel_mira", "m", true},
    WrittenCase{"tovel=trace,info", Level::Trace, "other", "m", false},
    WrittenCase{"tovel=trace,info", Level::Info, "other", "m", true},
    WrittenCase{"tovel_mira=off,info", Level::Error, "tovel_mira", failure_record, false},
    WrittenCase{"tovel_mira=off,info", Level::Info, "other", "m", true},
    WrittenCase{"info/start_service", Level::Error, "tovel_mira", failure_record, true},
    WrittenCase{"info/start_service", Level::Error, "tovel_mira", "something else", false},
    WrittenCase{"info/start_service", Level::Debug, "tovel_mira", "start_service", false},
    WrittenCase{"info/", Level::Info, "tovel_mira", "anything", true},
    WrittenCase{"info/", Level::Debug, "tovel_mira", "anything", false},
    WrittenCase{"/x", Level::Error, "tovel_mira", "x", false},
    WrittenCase{"=debug", Level::Debug, "whatever", "m", true},
    WrittenCase{"=debug", Level::Trace, "whatever", "m", false},
    WrittenCase{"tovel_mira =debug", Level::Debug, "tovel_mira", "m", true},
    WrittenCase{"tovel_mira= debug", Level::Trace, "tovel_mira", "m", false},
    WrittenCase{"tovel_mira=", Level::Trace, "tovel_mira", "m", true},
    WrittenCase{"tovel_mira=", Level::Error, "other", "m", false},
    WrittenCase{",,info,,", Level::Info, "tovel_mira", "m", true},
    WrittenCase{",,info,,", Level::Debug, "tovel_mira", "m", false}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(ModuleMatching, RecordDecision, testing::Values(
    // Byte-wise, case-sensitive prefixes that need not end at a separator.
    WrittenCase{"Tovel=trace", Level::Trace, "tovel_mira", "m", false},
    WrittenCase{"tovel_m=trace", Level::Trace, "tovel_mira", "m", true},
    WrittenCase{"tovel_mira::x=trace", Level::Error, "tovel_mira", "m", false},
    WrittenCase{"\xC3\xA9=trace", Level::Trace, "\xC3\xA9t\xC3\xA9", "m", true},
    // The longest matching module decides, even when it is stricter.
    WrittenCase{"tovel=error,tovel_mira=trace", Level::Trace, "tovel_mira", "m", true},
    WrittenCase{"tovel=error,tovel_mira=trace", Level::Warn, "tovel_x", "m", false},
    WrittenCase{"tovel_mira=error,tovel=trace", Level::Info, "tovel_mira", "m", false},
    WrittenCase{"error,tovel_mira=warn", Level::Warn, "tovel", "m", false},
    // Among rules without a module name, the first in the text decides.
    WrittenCase{"=error,info", Level::Info, "tovel_mira", "m", false},
    WrittenCase{"info,=error", Level::Info, "tovel_mira", "m", true},
    // The same with seventeen rules, past the length up to which an unstable
    // sort happens to keep equal elements in order.
    WrittenCase{"info,m,m,m,m,m,m,m,off,m,m,m,m,m,m,m,m", Level::Info, "other", "m", true},
    WrittenCase{"off,m,m,m,m,m,m,m,info,m,m,m,m,m,m,m,m", Level::Info, "other", "m", false},
    // Among rules for one module name, the first in the text decides.
    WrittenCase{"a=info,m,m,m,m,m,m,m,a=off,m,m,m,m,m,m,m,m", Level::Info, "a", "m", true},
    WrittenCase{"a=off,m,m,m,m,m,m,m,a=info,m,m,m,m,m,m,m,m", Level::Info, "a", "m", false}));
// clang-format on

// clang-format off
INSTANTIATE_TEST_SUITE_P(MessagePattern, RecordDecision, testing::Values(
    WrittenCase{"info/^start", Level::Info, "t", "start_service", true},
    WrittenCase{"info/^start", Level::Info, "t", "restart", false},
    WrittenCase{"info/ x", Level::Info, "t", "a x", true},  // the pattern is not trimmed
    WrittenCase{"info/ x", Level::Info, "t", "ax", false},
    WrittenCase{"info/Start", Level::Info, "t", "start", false},
    WrittenCase{"info/^[\xC3\xA9-\xC3\xAB]t.$", Level::Info, "t", "\xC3\xAAt\xC3\xA9", true},
    WrittenCase{"info/a,b=c", Level::Info, "t", "xa,b=cx", true},
    // The common dialect: Unicode sets, "." stops at a line feed, literal
    // brackets and braces, escaped punctuation.
    WrittenCase{"info/id \\d{4}", Level::Info, "t", "id \xD9\xA1\xD9\xA2\xD9\xA3\xD9\xA4", true},  // Arabic-Indic
    WrittenCase{"info/id \\d{4}", Level::Info, "t", "id 12\xC2\xB2\xC2\xB3", false},                 // superscripts
    WrittenCase{"info/^\\w+$", Level::Info, "t", "caf\xC3\xA9_\xE4\xB8\xAD", true},
    WrittenCase{"info/^\\w+$", Level::Info, "t", "caf\xC3\xA9 \xE4\xB8\xAD", false},
    WrittenCase{"info/first.*second", Level::Info, "t", "first and second", true},
    WrittenCase{"info/first.*second", Level::Info, "t", "first line\nsecond line", false},
    WrittenCase{"info/first\\s+second", Level::Info, "t", "first\nsecond", true},
    WrittenCase{"info/] done", Level::Info, "t", "step [3] done", true},
    WrittenCase{"info/{\"id\":\\d+}", Level::Info, "t", "sent {\"id\":42}", true},
    WrittenCase{"info/key\\=\\\"v\\\"", Level::Info, "t", "key=\"v\"", true},
    WrittenCase{"info/key\\=\\\"v\\\"", Level::Info, "t", "key=v", false}));
// clang-format on

TEST(LogFilterSpecMove, MovedSpecKeepsItsRulesAndPattern) {
    // Uses both a module rule and an anchored pattern, so the moves below have to carry over the
    // rule list and the compiled pattern.
    auto parsed = parse_log_spec("tovel_mira=warn,info/^keep");
    ASSERT_TRUE(parsed.ok());
    // The filter is moved twice, out of the parse result and then into a second object. From there
    // on only the last one is used.
    LogFilterSpec first = std::move(parsed).value();
    const LogFilterSpec moved = std::move(first);
    EXPECT_EQ(moved.rules(),
              (std::vector<ModuleRule>{for_module("tovel_mira", L::Warn), every(L::Info)}));
    // The tovel_mira rule stops at Warn, so Info is refused even though the general rule would
    // admit it.
    EXPECT_FALSE(moved.allows(Level::Info, "tovel_mira"));
    EXPECT_TRUE(moved.message_passes("keep this"));
    // The text contains "keep", but not at the start. A pattern that lost its anchor in the move
    // would let it through.
    EXPECT_FALSE(moved.message_passes("do not keep"));
}

// ---- Source selection ----------------------------------------------------------

// Straight to the system: the platform layer can neither remove a variable
// nor store a value that is not valid Unicode.
#ifdef _WIN32
std::wstring wide(std::string_view utf8) {
    // wchar_t is 16 bits wide on Windows, so the UTF-16 units can be copied over one by one,
    // surrogate pairs included.
    const std::u16string units = utf::to_utf16(utf8);
    return {units.begin(), units.end()};
}
// Takes wide text directly so that a caller can store an unpaired surrogate, which no conversion
// from valid UTF-8 would produce. A failed assertion leaves only this helper; the calling test
// carries on.
void set_variable(std::wstring value) {
    ASSERT_TRUE(SetEnvironmentVariableW(wide(env_names::log_filter).c_str(), value.c_str()));
}
// wide() returns a std::wstring, so this calls the overload above and not itself.
void set_variable(std::string_view value) { set_variable(wide(value)); }
// "debug,x" and an unpaired surrogate.
void set_variable_to_invalid_unicode() { set_variable(std::wstring(L"debug,x") + wchar_t(0xD800)); }
// A null value removes the variable, whereas an empty string would leave it present. The result is
// ignored because the variable may well be absent already.
void unset_variable() { SetEnvironmentVariableW(wide(env_names::log_filter).c_str(), nullptr); }
#else
// The view is copied into a std::string because setenv needs a terminating null. The final 1 makes
// it overwrite an existing value.
void set_variable(std::string_view value) {
    ASSERT_EQ(::setenv(env_names::log_filter, std::string(value).c_str(), 1), 0);
}
// "debug,x" and a byte that is never UTF-8.
void set_variable_to_invalid_unicode() { set_variable("debug,x\xFF"); }
void unset_variable() { ::unsetenv(env_names::log_filter); }
#endif

// The environment belongs to the whole process, so these tests must not run in parallel threads of
// one process.
class LoadLogFilter : public testing::Test {
protected:
    // A value inherited from the shell that starts the tests would otherwise take the place of the
    // default text.
    void SetUp() override { unset_variable(); }
    void TearDown() override { unset_variable(); }

    // If loading fails, the expectation records it and an empty list is returned, which also
    // differs from default_rules, so value() is never called on an error.
    static std::vector<ModuleRule> loaded_rules() {
        const auto loaded = load_log_spec(DEFAULT_LOG_SPEC);
        EXPECT_TRUE(loaded.ok());
        return loaded ? loaded.value().rules() : std::vector<ModuleRule>{};
    }
};

TEST_F(LoadLogFilter, AbsentVariableGivesTheDefault) { EXPECT_EQ(loaded_rules(), default_rules); }

// Present but empty is not the same as absent: the empty text parses to no rules and the limit
// Off, while an unset variable brings in the default.
TEST_F(LoadLogFilter, EmptyVariableCountsAsPresentAndLogsNothing) {
    set_variable("");
    const auto loaded = load_log_spec(DEFAULT_LOG_SPEC);
    ASSERT_TRUE(loaded.ok());
    EXPECT_TRUE(loaded.value().rules().empty());
    EXPECT_EQ(loaded.value().max_level(), L::Off);
}

TEST_F(LoadLogFilter, ValidVariableReplacesTheDefault) {
    // Covers trimming, sorting and the pattern in one value: " Debug " loses its spaces, the
    // longer tovel_mira rule moves ahead of it, and "start" after the slash becomes the pattern,
    // not part of the level.
    set_variable(" Debug ,tovel_mira=warn/start");
    const auto loaded = load_log_spec(DEFAULT_LOG_SPEC);
    ASSERT_TRUE(loaded.ok());
    EXPECT_EQ(loaded.value().rules(),
              (std::vector<ModuleRule>{for_module("tovel_mira", L::Warn), every(L::Debug)}));
    EXPECT_TRUE(loaded.value().has_message_pattern());
}

TEST_F(LoadLogFilter, VariableWithAProblemIsDiscardedWhole) {
    set_variable("info,tovel_mira=verbose");
    EXPECT_EQ(loaded_rules(), default_rules);  // not "info" alone
}

TEST_F(LoadLogFilter, VariableThatIsNotValidUnicodeCountsAsAbsent) {
    // The readable part, "debug,x", would parse by itself to a Trace rule for x and a general
    // Debug rule. A loader that cut the value at the bad unit would return those two instead of
    // the default.
    set_variable_to_invalid_unicode();
    EXPECT_EQ(loaded_rules(), default_rules);
}

TEST_F(LoadLogFilter, DefaultTextIsTheOneGiven) {
    // The fixture has unset the variable, so the argument alone supplies the rules.
    const auto warn_only = load_log_spec("warn");
    ASSERT_TRUE(warn_only.ok());
    EXPECT_EQ(warn_only.value().rules(), std::vector<ModuleRule>{every(L::Warn)});

    // Both sources are bad, with different counts: "a=b=c" and "x y=info" are one problem each,
    // while "x=y" has only its unknown level. The count therefore shows whose error comes back. A
    // bad variable by itself does not fail the load; it only leads to the default text, which then
    // has to parse.
    set_variable("a=b=c,x y=info");
    const auto bad_default = load_log_spec("x=y");
    ASSERT_FALSE(bad_default.ok());
    EXPECT_EQ(bad_default.error().problems.size(), 1u);  // the default's, not the variable's two
}

}  // namespace
}  // namespace tovel_mira::logging
