#include <gtest/gtest.h>

#include "cli/parse_launch_options.h"

// parse_launch_options ends the process on help and on errors, so those
// paths run in a child process; its standard error is a pipe there, which
// also keeps the report plain.

namespace tovel_mira::cli {
namespace {

TEST(ParseLaunchOptions, ReturnsTheOptionsOfAGoodCommandLine) {
    const LaunchOptions options =
        parse_launch_options({{"C:\\bin\\tovel_mira.exe"}, {"-rD:\\data"}, {"--version=2.3.1"}});
    EXPECT_EQ(options.root, "D:\\data");
    EXPECT_EQ(options.version, "2.3.1");
}

TEST(ParseLaunchOptionsDeathTest, ErrorReportGoesToStandardErrorWithStatus2) {
    EXPECT_EXIT(parse_launch_options({{"C:\\bin\\tovel_mira.exe"}, {"-x"}}),
                testing::ExitedWithCode(2),
                testing::Eq("error: Found argument '-x' which wasn't expected, or isn't valid in this context\n"
                            "\n"
                            "\tIf you tried to supply `-x` as a value rather than a flag, use `-- -x`\n"
                            "\n"
                            "USAGE:\n"
                            "    tovel_mira.exe [OPTIONS]\n"
                            "\n"
                            "For more information try --help\n"));
}

TEST(ParseLaunchOptionsDeathTest, HelpEndsWithStatus0AndLeavesStandardErrorAlone) {
    EXPECT_EXIT(parse_launch_options({{"C:\\bin\\tovel_mira.exe"}, {"--help"}}),
                testing::ExitedWithCode(0), testing::Eq(""));
}

}  // namespace
}  // namespace tovel_mira::cli
