// The calling program of examples/calling_program, as a service author
// would copy it: every awkward root and version it passes reaches the
// service library byte for byte. The values go through two command lines,
// the test's to the caller and the caller's to the launcher, so a quoting
// fault on either side shows here.

#include <windows.h>

#include <string>

#include "e2e/launcher_harness.h"
#include "support/executable_path.h"

namespace tovel_mira::test {
namespace {

TEST_F(LauncherE2e, CallingProgramQuotesEveryValueSoTheServiceGetsItExactly) {
    const auto caller = executable_path().parent_path() / L"start_launcher.exe";
    const struct {
        const char* name;
        std::u16string root;
        std::u16string version;
        std::string expected_root;
        std::string expected_version;
    } cases[] = {
        {"spaces", u"C:\\Program Files\\My App\\data", u"1.0 beta",
         "C:\\Program Files\\My App\\data", "1.0 beta"},
        // Unquoted by the rules, "D:\" would arrive as D:".
        {"one trailing backslash", u"D:\\", u"2", "D:\\", "2"},
        {"two trailing backslashes and a space", u"D:\\my data\\\\", u"2", "D:\\my data\\\\", "2"},
        {"double quotes, backslashes before them", u"D:\\say \"hi\"\\\"", u"a\\\\\"b",
         "D:\\say \"hi\"\\\"", "a\\\\\"b"},
        {"non-ASCII, a pair of surrogates and a tab", u"D:\\数据\\é\\👍🏿\tx", u"版本 ✓",
         from_u8(u8"D:\\数据\\é\\👍🏿\tx"), from_u8(u8"版本 ✓")},
        {"empty values", u"", u"", "", ""},
        {"values that look like options", u"-x", u"--help", "-x", "--help"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto child = start({.words = {c.root, c.version}, .through = caller});
        ASSERT_TRUE(child);
        ASSERT_EQ(child->wait_for_exit(eventually), 0)
            << "caller failed: " << child->captured_error();
        const DWORD id = std::stoul(child->captured_output());
        auto record = wait_for_record();
        // The launcher is the caller's child, not ours: end it here.
        if (HANDLE launcher = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id)) {
            TerminateProcess(launcher, 1);
            WaitForSingleObject(launcher, INFINITE);
            CloseHandle(launcher);
        }
        ASSERT_TRUE(record) << "start_service was not called";
        EXPECT_EQ(record->root, c.expected_root);
        EXPECT_EQ(record->version, c.expected_version);
    }
}

}  // namespace
}  // namespace tovel_mira::test
