#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "cli/command_line_error.h"
#include "cli/parse_launch_options.h"

namespace tovel_mira::cli {
namespace {

using utf::ForeignText;

const ForeignText argument_zero{"C:\\Program Files\\Mira\\tovel_mira.exe", true};

// A word whose original held an unpaired surrogate: its lossy form carries
// U+FFFD in its place.
const ForeignText invalid_word{"D:\\bad\xEF\xBF\xBD", false};

std::vector<ForeignText> command_line(std::vector<ForeignText> words) {
    words.insert(words.begin(), argument_zero);
    return words;
}

std::string describe(const std::vector<ForeignText>& words) {
    std::string out;
    for (const ForeignText& word : words)
        out += "[" + word.text + (word.valid ? "]" : " (invalid)]");
    return out;
}

// clang-format off
const std::string help_screen =
    "tovel_mira " TOVEL_MIRA_VERSION "\n"
    "\n"
    "USAGE:\n"
    "    tovel_mira.exe [OPTIONS]\n"
    "\n"
    "OPTIONS:\n"
    "    -h, --help                 Print help information\n"
    "    -r, --root <ROOT>          数据目录地址 [default: C:\\]\n"
    "    -v, --version <VERSION>    调用程序版本 [default: Unknown]\n";
// clang-format on

// ---- Accepted command lines ----------------------------------------------

struct AcceptedCase {
    std::vector<ForeignText> words;
    std::string root;
    std::string version;
};

const AcceptedCase accepted_cases[] = {
    {{}, "C:\\", "Unknown"},
    {{{"--root=D:\\data"}, {"--version"}, {"2.3.1"}}, "D:\\data", "2.3.1"},
    {{{"--root"}, {"D:\\data"}, {"--version=2.3.1"}}, "D:\\data", "2.3.1"},
    {{{"-rD:\\data"}}, "D:\\data", "Unknown"},
    {{{"-r=D:\\data"}}, "D:\\data", "Unknown"},
    {{{"-r"}, {"D:\\data"}}, "D:\\data", "Unknown"},
    {{{"-v2.3.1"}}, "C:\\", "2.3.1"},
    {{{"-v=2.3.1"}}, "C:\\", "2.3.1"},
    {{{"-v"}, {"2.3.1"}}, "C:\\", "2.3.1"},
    // Empty values, attached or as a word of their own.
    {{{"--root="}}, "", "Unknown"},
    {{{"--root"}, {""}}, "", "Unknown"},
    {{{"-r="}}, "", "Unknown"},
    {{{"-v"}, {""}}, "C:\\", ""},
    // The last occurrence wins, also over an earlier one without a value.
    {{{"--root"}, {"A"}, {"--root"}, {"B"}}, "B", "Unknown"},
    {{{"-rA"}, {"--root=B"}, {"-r"}, {"C"}}, "C", "Unknown"},
    {{{"--root"}, {"--root"}, {"A"}}, "A", "Unknown"},
    // Values beginning with "-" must be attached; a lone "-" is a value.
    {{{"--root=-x"}}, "-x", "Unknown"},
    {{{"-r-x"}}, "-x", "Unknown"},
    {{{"--root"}, {"-"}}, "-", "Unknown"},
    {{{"-v"}, {"-"}}, "C:\\", "-"},
    // Only the first "=" separates; only one "=" is dropped after a letter.
    {{{"--root=a=b"}}, "a=b", "Unknown"},
    {{{"-r=="}}, "=", "Unknown"},
    // Letters are not combined: everything after "-r" is its value.
    {{{"-rh"}}, "h", "Unknown"},
    // Values are kept exactly: blanks, case, non-ASCII text.
    {{{"--root"}, {" D:\\数据 目录 "}, {"-v"}, {"V2.0 Beta"}}, " D:\\数据 目录 ", "V2.0 Beta"},
    // A trailing "--" separates nothing and is accepted.
    {{{"--root"}, {"A"}, {"--"}}, "A", "Unknown"},
};

TEST(ParseArguments, AcceptsEveryValueForm) {
    for (const AcceptedCase& c : accepted_cases) {
        auto result = parse_arguments(command_line(c.words), false);
        ASSERT_TRUE(result.ok()) << describe(c.words) << "\n" << result.error().text;
        EXPECT_EQ(result.value().root, c.root) << describe(c.words);
        EXPECT_EQ(result.value().version, c.version) << describe(c.words);
    }
}

TEST(ParseArguments, WithoutArgumentZeroGivesDefaults) {
    auto result = parse_arguments({}, false);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().root, "C:\\");
    EXPECT_EQ(result.value().version, "Unknown");
}

// ---- Help ------------------------------------------------------------------

TEST(ParseArguments, HelpStopsTheParseAtOnce) {
    const std::vector<std::vector<ForeignText>> help_requests = {
        {{"-h"}},
        {{"--help"}},
        // Nothing after the help flag is examined.
        {{"-h"}, {"extra"}},
        {{"--help"}, {"--bogus"}},
        {{"-h"}, {"--root"}},
        {{"-h"}, {"--root"}, invalid_word},
        // The missing value of "--root" would only be noticed at the end.
        {{"--root"}, {"-h"}},
        {{"-v"}, {"1"}, {"--root=A"}, {"--help"}},
    };
    for (const auto& words : help_requests) {
        // Colour never reaches the help screen.
        auto result = parse_arguments(command_line(words), true);
        ASSERT_FALSE(result.ok()) << describe(words);
        EXPECT_EQ(result.error().status, 0) << describe(words);
        EXPECT_TRUE(result.error().to_stdout) << describe(words);
        EXPECT_EQ(result.error().text, help_screen) << describe(words);
    }
}

TEST(ParseArguments, HelpScreenNamesTheCommandFirstAndArgumentZeroInTheUsage) {
    auto result = parse_arguments({{"D:\\bin\\renamed.exe"}, {"--help"}}, false);
    ASSERT_FALSE(result.ok());
    const std::string& text = result.error().text;
    EXPECT_EQ(text.substr(0, text.find('\n')), "tovel_mira " TOVEL_MIRA_VERSION);
    EXPECT_NE(text.find("\n    renamed.exe [OPTIONS]\n"), std::string::npos) << text;
}

// ---- Errors ------------------------------------------------------------------

// The parts of an error report, byte for byte.

// The end of a report that shows the usage.
std::string usage_and_help(std::string_view usage_name = "tovel_mira.exe") {
    return "USAGE:\n    " + std::string(usage_name) +
           " [OPTIONS]\n\nFor more information try --help\n";
}

std::string found_argument(std::string_view word) {
    return "error: Found argument '" + std::string(word) +
           "' which wasn't expected, or isn't valid in this context\n\n";
}

// A word that the parse did not expect.
std::string unexpected(std::string_view word, std::string_view usage_name = "tovel_mira.exe") {
    return found_argument(word) + usage_and_help(usage_name);
}

// A word that begins with "-" where an option may stand: the option it is
// close enough to, if any, and how to pass the word as a value.
std::string unexpected_flag(std::string_view word, std::string_view suggestion = "") {
    std::string report = found_argument(word);
    if (!suggestion.empty()) report += "\tDid you mean '" + std::string(suggestion) + "'?\n\n";
    const std::string quoted(word);
    report += "\tIf you tried to supply `" + quoted + "` as a value rather than a flag, use `-- " +
              quoted + "`\n\n";
    return report + usage_and_help();
}

std::string missing_value(std::string_view argument) {
    return "error: The argument '" + std::string(argument) +
           "' requires a value but none was supplied\n\nFor more information try --help\n";
}

std::string unwanted_value(std::string_view value, std::string_view flag) {
    return "error: The value '" + std::string(value) + "' was provided to '" + std::string(flag) +
           "' but it wasn't expecting any more values\n\n" + usage_and_help();
}

struct ErrorCase {
    std::vector<ForeignText> words;
    std::string report;
};

const ErrorCase error_cases[] = {
    {{{"--rot"}}, unexpected_flag("--rot", "--root")},
    {{{"-x"}}, unexpected_flag("-x")},
    {{{"extra"}}, unexpected("extra")},
    {{{"--root"}}, missing_value("--root <ROOT>")},
    {{{"-r"}}, missing_value("--root <ROOT>")},
    {{{"--version"}}, missing_value("--version <VERSION>")},
    // An option word is never a value: "--version" leaves "--root" empty.
    {{{"--root"}, {"--version"}, {"1"}}, missing_value("--root <ROOT>")},
    // A later occurrence without a value undoes an earlier one's value.
    {{{"-v"}, {"1"}, {"-v"}}, missing_value("--version <VERSION>")},
    {{{"--root"}, {"-x"}}, unexpected_flag("-x")},
    {{{"--ver"}}, unexpected_flag("--ver", "--version")},
    // Just above the threshold (0.8083 for "version").
    {{{"--ver1"}}, unexpected_flag("--ver1", "--version")},
    // Just below it (0.775 for "root").
    {{{"--r"}}, unexpected_flag("--r")},
    // Well below it (0.625 for "root"): the t of "rt" is beyond the match
    // window of "root"'s t.
    {{{"--rt"}}, unexpected_flag("--rt")},
    // Exactly at it, which is not enough: r, o and t match "root" in order,
    // jaro = (3/6 + 3/4 + 1)/3 = 0.75, prefix "ro": 0.75 + 0.2 * 0.25 = 0.8,
    // the same double as the threshold.
    {{{"--rorrxt"}}, unexpected_flag("--rorrxt")},
    {{{"--ROOT"}}, unexpected_flag("--ROOT")},
    // The whole word is quoted, "=" part included; that part plays no part
    // in the suggestion.
    {{{"--rot=D:\\data"}}, unexpected_flag("--rot=D:\\data", "--root")},
    {{{"--bogus=1"}}, unexpected_flag("--bogus=1")},
    // An empty attached part still belongs to the word.
    {{{"--ver="}}, unexpected_flag("--ver=", "--version")},
    // No suggestions for short options, even undefined ones close to -v.
    {{{"-V"}}, unexpected_flag("-V")},
    // An error before the help flag wins.
    {{{"--bogus"}, {"-h"}}, unexpected_flag("--bogus")},
    {{{"--root"}, {"A"}, {"--bogus"}}, unexpected_flag("--bogus")},
    // A second word after a value.
    {{{"--root"}, {"A"}, {"B"}, {"-h"}}, unexpected("B")},
    // A lone "-" outside a value is a word like any other, but begins with "-".
    {{{"-"}}, unexpected_flag("-")},
    // Words after "--" are not options, and there are no positional ones.
    {{{"--"}, {"-x"}}, unexpected("-x")},
    // "--" is an option word, not a value.
    {{{"--root"}, {"--"}}, missing_value("--root <ROOT>")},
    // The help flag takes no value.
    {{{"--help=x"}}, unwanted_value("x", "--help")},
    {{{"-hx"}}, unwanted_value("x", "-h")},
    // A stray invalid word is unexpected, shown in its lossy form.
    {{invalid_word}, unexpected("D:\\bad\xEF\xBF\xBD")},
};

TEST(ParseArguments, ReportsErrorsByteForByte) {
    for (const ErrorCase& c : error_cases) {
        auto result = parse_arguments(command_line(c.words), false);
        ASSERT_FALSE(result.ok()) << describe(c.words);
        EXPECT_EQ(result.error().status, 2) << describe(c.words);
        EXPECT_FALSE(result.error().to_stdout) << describe(c.words);
        EXPECT_EQ(result.error().text, c.report) << describe(c.words);
    }
}

TEST(ParseArguments, RejectsAValueThatIsNotValidUnicodeWhenItIsTaken) {
    const std::string report =
        "error: Invalid UTF-8 was detected in one or more arguments\n\n" + usage_and_help();
    const ForeignText invalid_attached_long{"--root=D:\\bad\xEF\xBF\xBD", false};
    const ForeignText invalid_attached_short{"-vbad\xEF\xBF\xBD", false};
    const std::vector<std::vector<ForeignText>> cases = {
        {{"--root"}, invalid_word},
        {{"-v"}, invalid_word},
        {invalid_attached_long},
        {invalid_attached_short},
        // Before the help flag, it wins over help.
        {{"--root"}, invalid_word, {"-h"}},
        // A later occurrence does not save it.
        {{"--root"}, invalid_word, {"--root"}, {"ok"}},
    };
    for (const auto& words : cases) {
        auto result = parse_arguments(command_line(words), false);
        ASSERT_FALSE(result.ok()) << describe(words);
        EXPECT_EQ(result.error().status, 2) << describe(words);
        EXPECT_FALSE(result.error().to_stdout) << describe(words);
        EXPECT_EQ(result.error().text, report) << describe(words);
    }
}

// ---- Argument zero ---------------------------------------------------------

struct UsageNameCase {
    ForeignText argument_zero;
    std::string usage_name;
};

const UsageNameCase usage_name_cases[] = {
    {{"C:\\Program Files\\Mira\\tovel_mira.exe"}, "tovel_mira.exe"},
    {{"/opt/mira/launcher"}, "launcher"},
    // Whichever separator comes last.
    {{"C:\\tools/mixed\\name.exe"}, "name.exe"},
    {{"dir\\sub/final"}, "final"},
    {{"plain.exe"}, "plain.exe"},
    {{"relative\\Tovel Mira.EXE"}, "Tovel Mira.EXE"},
    // No file-name part.
    {{"C:\\dir\\"}, "tovel_mira"},
    {{""}, "tovel_mira"},
    // The invalid piece is in the file name...
    {{"C:\\dir\\bad\xEF\xBF\xBD.exe", false}, "tovel_mira"},
    // ...or only in the directory, which leaves the file name usable.
    {{"C:\\bad\xEF\xBF\xBD\\good.exe", false}, "good.exe"},
    // A genuine U+FFFD in a valid path is an ordinary character.
    {{"C:\\x\\odd\xEF\xBF\xBD.exe", true}, "odd\xEF\xBF\xBD.exe"},
};

TEST(ParseArguments, UsageNameIsTheFileNamePartOfArgumentZero) {
    for (const UsageNameCase& c : usage_name_cases) {
        auto result = parse_arguments({c.argument_zero, {"extra"}}, false);
        ASSERT_FALSE(result.ok()) << c.argument_zero.text;
        EXPECT_EQ(result.error().text, unexpected("extra", c.usage_name)) << c.argument_zero.text;
    }
}

TEST(ParseArguments, ArgumentZeroIsNeverAnOption) {
    auto result = parse_arguments({{"--bogus"}, {"-rD:\\data"}}, false);
    ASSERT_TRUE(result.ok()) << result.error().text;
    EXPECT_EQ(result.value().root, "D:\\data");
}

// ---- Colour ----------------------------------------------------------------

struct ColourCase {
    bool coloured_errors;
    std::vector<ForeignText> words;
    std::string report;
};

const ColourCase colour_cases[] = {
    {true,
     {{"--rot"}},
     "\x1b[1;31merror:\x1b[0m Found argument '\x1b[33m--rot\x1b[0m' which wasn't expected, or "
     "isn't valid in this context\n"
     "\n"
     "\tDid you mean '\x1b[32m--root\x1b[0m'?\n"
     "\n"
     "\tIf you tried to supply `--rot` as a value rather than a flag, use `-- --rot`\n"
     "\n"
     "USAGE:\n"
     "    tovel_mira.exe [OPTIONS]\n"
     "\n"
     "For more information try \x1b[32m--help\x1b[0m\n"},
    {true,
     {{"--root"}},
     "\x1b[1;31merror:\x1b[0m The argument '\x1b[33m--root <ROOT>\x1b[0m' requires a value but "
     "none was supplied\n"
     "\n"
     "For more information try \x1b[32m--help\x1b[0m\n"},
    // Without colour for standard error, the report is plain.
    {false,
     {{"--root"}},
     "error: The argument '--root <ROOT>' requires a value but none was supplied\n"
     "\n"
     "For more information try --help\n"},
};

TEST(ParseArguments, ColoursErrorReportsOnlyWhereAllowed) {
    for (const ColourCase& c : colour_cases) {
        auto result = parse_arguments(command_line(c.words), c.coloured_errors);
        ASSERT_FALSE(result.ok()) << describe(c.words);
        EXPECT_EQ(result.error().text, c.report) << describe(c.words);
    }
}

struct ColourRuleCase {
    bool console = false;
    std::optional<ForeignText> term;
    bool no_color_set = false;
    bool allowed = false;
};

// clang-format off
const ColourRuleCase colour_rule_cases[] = {
    {true, std::nullopt, false, true},
    {true, ForeignText{"xterm-256color"}, false, true},
    {true, ForeignText{""}, false, true},
    {true, ForeignText{"DUMB"}, false, true},
    {true, ForeignText{"dumb"}, false, false},
    {true, std::nullopt, true, false},
    {true, ForeignText{"xterm"}, true, false},
    {false, std::nullopt, false, false},
    {false, ForeignText{"xterm"}, false, false},
};
// clang-format on

TEST(ColourAllowed, NeedsAConsoleNoDumbTermAndNoNoColor) {
    for (const ColourRuleCase& c : colour_rule_cases) {
        EXPECT_EQ(colour_allowed(c.console, c.term, c.no_color_set), c.allowed)
            << "console=" << c.console << " term=" << (c.term ? c.term->text : "(absent)")
            << " no_color=" << c.no_color_set;
    }
}

// ---- The process's own parse -----------------------------------------------

// parse_launch_options ends the process on help and on errors, so those
// paths run in a child process; its standard error is a pipe there, which
// also keeps the report plain.

TEST(ParseLaunchOptions, ReturnsTheOptionsOfAGoodCommandLine) {
    const LaunchOptions options =
        parse_launch_options({{"C:\\bin\\tovel_mira.exe"}, {"-rD:\\data"}, {"--version=2.3.1"}});
    EXPECT_EQ(options.root, "D:\\data");
    EXPECT_EQ(options.version, "2.3.1");
}

TEST(ParseLaunchOptionsDeathTest, ErrorReportGoesToStandardErrorWithStatus2) {
    EXPECT_EXIT(parse_launch_options({{"C:\\bin\\tovel_mira.exe"}, {"-x"}}),
                testing::ExitedWithCode(2), testing::Eq(unexpected_flag("-x")));
}

TEST(ParseLaunchOptionsDeathTest, HelpEndsWithStatus0AndLeavesStandardErrorAlone) {
    EXPECT_EXIT(parse_launch_options({{"C:\\bin\\tovel_mira.exe"}, {"--help"}}),
                testing::ExitedWithCode(0), testing::Eq(""));
}

}  // namespace
}  // namespace tovel_mira::cli
