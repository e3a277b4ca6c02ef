// The platform's loading primitives, on a library that every system has.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>

#include "common/utf.h"
#include "platform/platform.h"

#ifdef _WIN32
#include <windows.h>

#include <string>
#include <utility>
#include <vector>

#include "platform/windows/system_call_seam.h"
#endif

namespace tovel_mira {
namespace {

#ifdef _WIN32
// The name is in lower case because the path test folds the reported file name to lower case on
// Windows and then compares it with this constant.
constexpr const char* system_library = "kernel32.dll";
constexpr const char* present_export = "GetLastError";
constexpr std::optional<std::int32_t> missing_export_code = 127;  // ERROR_PROC_NOT_FOUND
constexpr std::optional<std::int32_t> missing_file_code = 126;    // ERROR_MOD_NOT_FOUND
#else
constexpr const char* system_library = "libc.so.6";
constexpr const char* present_export = "strlen";
// dlopen and dlsym give no code.
constexpr std::optional<std::int32_t> missing_export_code = std::nullopt;
// These codes are compared directly with given_code(), so an empty optional here requires that a
// failed load or lookup reports no code at all, not a code of zero.
constexpr std::optional<std::int32_t> missing_file_code = std::nullopt;
#endif

TEST(PlatformLibraryTest, FileNameIsDecoratedForThePlatform) {
    // The std::string around the prefix makes both + operators string concatenation; two plain
    // character pointers could not be added.
    const std::string name = std::string(platform::dynamic_library_prefix) + "tovel_mira" +
                             platform::dynamic_library_suffix;
#ifdef _WIN32
    EXPECT_EQ(name, "tovel_mira.dll");
#else
    EXPECT_EQ(name, "libtovel_mira.so");
#endif
}

TEST(PlatformLibraryTest, MissingFileLoadsNothing) {
    EXPECT_FALSE(platform::load_library("tovel_mira_surely_absent_42.dll"));
}

TEST(PlatformLibraryTest, FindsPresentExportAndReportsMissingOne) {
    const auto library = platform::load_library(system_library);
    ASSERT_TRUE(library);
    auto present = platform::find_entry_point(library.value(), present_export);
    ASSERT_TRUE(present);
    EXPECT_NE(present.value(), nullptr);
    // The lookup has to fail because of the name alone: the library is the one that has just
    // yielded present_export, so its handle is known to work.
    auto missing = platform::find_entry_point(library.value(), "start_service");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().given_code(), missing_export_code);
}

TEST(PlatformLibraryTest, AFailedLoadCarriesTheSystemsCode) {
    const auto library = platform::load_library("tovel_mira_surely_absent_42.dll");
    ASSERT_FALSE(library);
    EXPECT_EQ(library.error().given_code(), missing_file_code);
}

TEST(PlatformLibraryTest, ALoadedLibrarysPathIsTheFullPathOfItsFile) {
    const auto library = platform::load_library(system_library);
    ASSERT_TRUE(library);
    // The path text goes through UTF-16 because std::filesystem::path would read a narrow string
    // in the ANSI code page on Windows and garble names outside it.
    const std::filesystem::path path = utf::to_utf16(platform::library_path(library.value()));
    EXPECT_TRUE(path.is_absolute()) << path;
    std::string file_name = path.filename().string();
#ifdef _WIN32
    // Windows file names ignore case; the system may report either.
    for (char& c : file_name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
#endif
    EXPECT_EQ(file_name, system_library);
    EXPECT_TRUE(std::filesystem::exists(path)) << path;
}

#ifdef _WIN32

// The load switches critical-error dialogs off for the thread while it
// lasts; whatever mode the thread had before is its mode again after, when
// the load succeeds and when it fails.
TEST(PlatformLibraryTest, ALoadLeavesTheThreadsErrorModeAsItFoundIt) {
    const DWORD modes[] = {0, SEM_FAILCRITICALERRORS, SEM_NOGPFAULTERRORBOX,
                           SEM_NOOPENFILEERRORBOX | SEM_FAILCRITICALERRORS};
    // The error mode belongs to the thread, which the tests that run after this one share, so it
    // is put back at the end.
    const DWORD mode_at_start = GetThreadErrorMode();
    for (const DWORD mode : modes) {
        for (const char* file : {system_library, "tovel_mira_surely_absent_42.dll"}) {
            SCOPED_TRACE(std::string(file) + " with mode " + std::to_string(mode));
            // Set anew before each load, so that a mode left behind by the load that succeeds
            // cannot carry over into the one that fails.
            ASSERT_TRUE(SetThreadErrorMode(mode, nullptr));
            (void)platform::load_library(file);
            EXPECT_EQ(GetThreadErrorMode(), mode);
        }
    }
    SetThreadErrorMode(mode_at_start, nullptr);
}

// A stand-in for GetModuleFileNameW that reports `name` as the module's
// file, cut to the buffer as the system cuts it (the buffer filled, its
// last unit the terminator, ERROR_INSUFFICIENT_BUFFER); or that fails, for
// a module it does not know. It keeps the size of every buffer it is given.
struct ModuleFileNameScript {
    explicit ModuleFileNameScript(std::u16string reported, bool is_known = true)
        : name(std::move(reported)), known(is_known) {}
    std::u16string name;
    bool known;
    std::vector<DWORD> buffer_sizes;
};

ModuleFileNameScript* module_script = nullptr;
// An arbitrary non-null value that is only compared, never dereferenced; no module needs to be
// loaded there.
const HMODULE scripted_module = reinterpret_cast<HMODULE>(static_cast<std::uintptr_t>(0x10000));

DWORD WINAPI scripted_module_file_name(HMODULE module, wchar_t* buffer, DWORD size) {
    EXPECT_EQ(module, scripted_module);
    module_script->buffer_sizes.push_back(size);
    if (!module_script->known) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    const std::u16string& name = module_script->name;
    // One unit is kept for the terminator. With a size of 260, a name of 259 units is copied
    // whole, while one of 260 units is cut to 259.
    const DWORD length = name.size() < size ? static_cast<DWORD>(name.size()) : size - 1;
    std::copy_n(name.data(), length, reinterpret_cast<char16_t*>(buffer));
    buffer[length] = L'\0';
    if (length < name.size()) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        // A cut name returns the full buffer size, a whole one its length without the terminator,
        // which is always smaller. The caller can therefore tell the two apart by the return
        // value.
        return size;
    }
    return length;
}

// A path of `units` UTF-16 units.
std::u16string path_of_length(std::size_t units) {
    // The drive prefix takes three units, so 259 gives 256 times 'd'. `units` must be at least 3,
    // or the unsigned subtraction wraps around.
    return u"C:\\" + std::u16string(units - 3, u'd');
}

TEST(PlatformLibraryTest, TheLibrarysPathIsAskedForWithABufferThatGrowsUntilItFits) {
    // Each size doubles the one before. 16640 is too small for 32767 units and a terminator, 33280
    // holds them, and a name that does not fit even there yields an empty path instead of a cut
    // one.
    const std::vector<DWORD> up_to_the_longest_path = {260,  520,  1040,  2080,
                                                       4160, 8320, 16640, 33280};
    struct Case {
        const char* name;
        std::u16string reported;
        std::vector<DWORD> buffer_sizes;
        std::string path;  // empty: no path
    };
    const Case cases[] = {
        {"a short path", u"C:\\svc\\tovel_mira.dll", {260}, "C:\\svc\\tovel_mira.dll"},
        {"not ASCII", u"C:\\данные\\tovel_mira.dll", {260}, "C:\\данные\\tovel_mira.dll"},
        {"an unpaired surrogate", u"C:\\\xD800.dll", {260}, "C:\\\xEF\xBF\xBD.dll"},
        {"one unit short of the first buffer",
         path_of_length(259),
         {260},
         utf::from_utf16_lossy(path_of_length(259)).text},
        // The system fills the buffer and says no more.
        {"exactly the first buffer",
         path_of_length(260),
         {260, 520},
         utf::from_utf16_lossy(path_of_length(260)).text},
        {"a long path",
         path_of_length(1000),
         {260, 520, 1040},
         utf::from_utf16_lossy(path_of_length(1000)).text},
        {"the longest path", path_of_length(32767), up_to_the_longest_path,
         utf::from_utf16_lossy(path_of_length(32767)).text},
        {"longer than any path", path_of_length(40000), up_to_the_longest_path, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModuleFileNameScript script(c.reported);
        module_script = &script;
        const std::string path =
            platform::library_path_through(scripted_module_file_name, scripted_module);
        // Lengths are compared first, and the text below through EXPECT_TRUE with 80 bytes shown,
        // so that a failure does not print tens of thousands of characters.
        EXPECT_EQ(path.size(), c.path.size());
        EXPECT_TRUE(path == c.path) << path.substr(0, 80);
        // The exact list shows both that the buffer doubles and that the asking stops at the first
        // size that fits: 1000 units need 260, 520 and 1040, and no more.
        EXPECT_EQ(script.buffer_sizes, c.buffer_sizes);
    }
    module_script = nullptr;
}

TEST(PlatformLibraryTest, AModuleWithoutAFileHasNoPath) {
    ModuleFileNameScript script(u"", false);
    module_script = &script;
    EXPECT_EQ(platform::library_path_through(scripted_module_file_name, scripted_module), "");
    // A return of 0 is a failure, not a cut name, so a larger buffer is not tried.
    EXPECT_EQ(script.buffer_sizes, std::vector<DWORD>{260});
    module_script = nullptr;
}

#endif

}  // namespace
}  // namespace tovel_mira
