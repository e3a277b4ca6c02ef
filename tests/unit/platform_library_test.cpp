// The platform's loading primitives, on a library that every system has.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <optional>

#include "common/utf.h"
#include "platform/platform.h"

namespace tovel_mira {
namespace {

#ifdef _WIN32
constexpr const char* system_library = "kernel32.dll";
constexpr const char* present_export = "GetLastError";
constexpr std::optional<std::int32_t> missing_export_code = 127;  // ERROR_PROC_NOT_FOUND
constexpr std::optional<std::int32_t> missing_file_code = 126;    // ERROR_MOD_NOT_FOUND
#else
constexpr const char* system_library = "libc.so.6";
constexpr const char* present_export = "strlen";
// dlopen and dlsym give no code.
constexpr std::optional<std::int32_t> missing_export_code = std::nullopt;
constexpr std::optional<std::int32_t> missing_file_code = std::nullopt;
#endif

TEST(PlatformLibraryTest, FileNameIsDecoratedForThePlatform) {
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

}  // namespace
}  // namespace tovel_mira
