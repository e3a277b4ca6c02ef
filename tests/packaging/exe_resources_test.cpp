// Reads the shipped exe's resources back the way Windows does: the version
// block through the version API, the manifest through an activation context
// made from it, so a resource that the system cannot parse fails here.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/executable_path.h"

namespace {

// The launcher is built into the same directory as this test.
std::wstring launcher_path() {
    return (tovel_mira::test::executable_path().parent_path() / L"tovel_mira.exe").wstring();
}

class VersionBlock : public testing::Test {
protected:
    void SetUp() override {
        DWORD ignored = 0;
        DWORD size = GetFileVersionInfoSizeW(launcher_path().c_str(), &ignored);
        ASSERT_NE(size, 0u) << "no version resource, error " << GetLastError();
        block_.resize(size);
        ASSERT_TRUE(GetFileVersionInfoW(launcher_path().c_str(), 0, size, block_.data()));
    }

    // The value at `sub_block`, or nothing when the block lacks it.
    std::pair<const void*, UINT> query(const wchar_t* sub_block) {
        void* value = nullptr;
        UINT length = 0;
        if (!VerQueryValueW(block_.data(), sub_block, &value, &length)) return {nullptr, 0};
        return {value, length};
    }

    std::vector<unsigned char> block_;
};

TEST_F(VersionBlock, FixedPartCarriesVersionAndKind) {
    auto [value, length] = query(L"\\");
    ASSERT_NE(value, nullptr);
    ASSERT_GE(length, sizeof(VS_FIXEDFILEINFO));
    const auto& fixed = *static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, MAKELONG(1, 0));  // 0.1
    EXPECT_EQ(fixed.dwFileVersionLS, MAKELONG(0, 0));  // .0.0
    EXPECT_EQ(fixed.dwProductVersionMS, fixed.dwFileVersionMS);
    EXPECT_EQ(fixed.dwProductVersionLS, fixed.dwFileVersionLS);
    EXPECT_EQ(fixed.dwFileType, static_cast<DWORD>(VFT_APP));
    EXPECT_EQ(fixed.dwFileOS, static_cast<DWORD>(VOS_NT_WINDOWS32));
    EXPECT_EQ(fixed.dwFileFlags & fixed.dwFileFlagsMask, 0u)
        << "no debug, pre-release or patched flag";
}

TEST_F(VersionBlock, StringsShowNameDescriptionVersionAndCopyright) {
    // Explorer looks the strings up under the first translation listed.
    auto [translation, translation_length] = query(L"\\VarFileInfo\\Translation");
    ASSERT_NE(translation, nullptr);
    ASSERT_GE(translation_length, 4u);
    const auto* language_and_code_page = static_cast<const WORD*>(translation);
    EXPECT_EQ(language_and_code_page[0], 0x0409);  // US English
    EXPECT_EQ(language_and_code_page[1], 1200);    // UTF-16

    const struct {
        const wchar_t* key;
        const wchar_t* expected;
    } cases[] = {
        {L"ProductName", L"tovel_mira"},
        {L"FileDescription", L"Background launcher for the tovel_mira service library"},
        {L"FileVersion", L"" TOVEL_MIRA_VERSION},
        {L"ProductVersion", L"" TOVEL_MIRA_VERSION},
        {L"OriginalFilename", L"tovel_mira.exe"},
        {L"InternalName", L"tovel_mira"},
        {L"LegalCopyright", L"Copyright (c) 2026 The tovel_mira authors"},
    };
    for (const auto& c : cases) {
        std::wstring sub_block = std::wstring(L"\\StringFileInfo\\040904B0\\") + c.key;
        auto [value, length] = query(sub_block.c_str());
        ASSERT_NE(value, nullptr) << "missing string";
        // The length counts the terminating NUL.
        std::wstring text(static_cast<const wchar_t*>(value), length > 0 ? length - 1 : 0);
        EXPECT_EQ(text, c.expected);
    }
}

// The embedded manifest, parsed by the system into an activation context.
class Manifest : public testing::Test {
protected:
    void SetUp() override {
        std::wstring path = launcher_path();
        ACTCTXW request{};
        request.cbSize = sizeof request;
        request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
        request.lpSource = path.c_str();
        request.lpResourceName = MAKEINTRESOURCEW(1);  // the process manifest
        context_ = CreateActCtxW(&request);
        ASSERT_NE(context_, INVALID_HANDLE_VALUE)
            << "manifest missing or rejected, error " << GetLastError();
    }
    void TearDown() override {
        if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
    }

    // `sub_instance` picks one part of the context for the kinds that have
    // several, such as the index of an assembly.
    std::vector<unsigned char> information(ACTIVATION_CONTEXT_INFO_CLASS kind,
                                           const void* sub_instance = nullptr) {
        std::vector<unsigned char> buffer(4096);
        SIZE_T written = 0;
        if (!QueryActCtxW(0, context_, const_cast<void*>(sub_instance), kind, buffer.data(),
                          buffer.size(), &written))
            return {};
        buffer.resize(written);
        return buffer;
    }

    HANDLE context_ = INVALID_HANDLE_VALUE;
};

TEST_F(Manifest, RunsAsInvokerWithoutUiAccess) {
    auto buffer = information(RunlevelInformationInActivationContext);
    ASSERT_GE(buffer.size(), sizeof(ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION));
    ACTIVATION_CONTEXT_RUN_LEVEL_INFORMATION level;
    std::memcpy(&level, buffer.data(), sizeof level);
    EXPECT_EQ(level.RunLevel, ACTCTX_RUN_LEVEL_AS_INVOKER);
    EXPECT_EQ(level.UiAccess, 0u);
}

TEST_F(Manifest, NamesTheArchitectureOfTheImage) {
    // The exe is built for the architecture this test is built for; Windows
    // refuses to start an exe whose manifest names another.
#if defined(__aarch64__)
    const std::wstring expected = L"arm64";
#elif defined(__x86_64__)
    const std::wstring expected = L"amd64";
#else
    const std::wstring expected = L"x86";
#endif
    const DWORD first_assembly = 1;
    auto buffer = information(AssemblyDetailedInformationInActivationContext, &first_assembly);
    ASSERT_GE(buffer.size(), sizeof(ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION));
    ACTIVATION_CONTEXT_ASSEMBLY_DETAILED_INFORMATION assembly;
    std::memcpy(&assembly, buffer.data(), sizeof assembly);
    ASSERT_NE(assembly.lpAssemblyEncodedAssemblyIdentity, nullptr);
    // name,processorArchitecture="...",type="win32",version="..."
    const std::wstring identity = assembly.lpAssemblyEncodedAssemblyIdentity;
    EXPECT_NE(identity.find(L"processorArchitecture=\"" + expected + L"\""), std::wstring::npos)
        << std::string(identity.begin(), identity.end());
}

TEST_F(Manifest, DeclaresEverySupportedWindowsVersion) {
    auto buffer = information(CompatibilityInformationInActivationContext);
    ASSERT_GE(buffer.size(), sizeof(DWORD));
    DWORD count = 0;
    std::memcpy(&count, buffer.data(), sizeof count);
    EXPECT_EQ(count, 5u);

    // Matched as bytes: the element layout grew a field in later systems.
    const GUID supported[] = {
        {0xe2011457, 0x1546, 0x43c5, {0xa5, 0xfe, 0x00, 0x8d, 0xee, 0xe3, 0xd3, 0xf0}},  // Vista
        {0x35138b9a, 0x5d96, 0x4fbd, {0x8e, 0x2d, 0xa2, 0x44, 0x02, 0x25, 0xf9, 0x3a}},  // 7
        {0x4a2f28e3, 0x53b9, 0x4441, {0xba, 0x9c, 0xd6, 0x9d, 0x4a, 0x4a, 0x6e, 0x38}},  // 8
        {0x1f676c76, 0x80e1, 0x4239, {0x95, 0xbb, 0x83, 0xd0, 0xf6, 0xd0, 0xda, 0x78}},  // 8.1
        {0x8e0f7a12, 0xbfb3, 0x4fe8, {0xb9, 0xa5, 0x48, 0xfd, 0x50, 0xa1, 0x5a, 0x9a}},  // 10, 11
    };
    for (const GUID& id : supported) {
        bool found = false;
        for (std::size_t at = sizeof(DWORD); at + sizeof id <= buffer.size() && !found; ++at)
            found = std::memcmp(buffer.data() + at, &id, sizeof id) == 0;
        EXPECT_TRUE(found) << "supportedOS {" << std::hex << id.Data1 << "-...} not declared";
    }
}

}  // namespace
