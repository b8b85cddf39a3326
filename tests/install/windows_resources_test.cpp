// The Windows program's resources as Windows reads them: the program loaded as a data file, and
// its icon, window layout, manifest and version looked up by the names that Windows, Explorer
// and the program itself look them up by.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

std::wstring Wide(const char* text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), size);
    wide.resize(static_cast<std::size_t>(size - 1));
    return wide;
}

Bytes ReadFile(const char* path) {
    std::ifstream in(path, std::ios::binary);
    EXPECT_TRUE(in) << "cannot read " << path;
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProgramResources : public testing::Test {
protected:
    static void SetUpTestSuite() {
        program_ = LoadLibraryExW(Wide(QUORVEL_EXE).c_str(), nullptr,
                                  LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    }
    static void TearDownTestSuite() { FreeLibrary(program_); }

    void SetUp() override { ASSERT_NE(program_, nullptr) << "cannot load " << QUORVEL_EXE; }

    // The resource's bytes, or none when the program has no such resource.
    static Bytes Resource(LPCWSTR type, LPCWSTR name) {
        HRSRC found = FindResourceW(program_, name, type);
        if (found == nullptr) {
            return {};
        }
        const auto* data =
            static_cast<const std::uint8_t*>(LockResource(LoadResource(program_, found)));
        return Bytes(data, data + SizeofResource(program_, found));
    }

    static HMODULE program_;
};

HMODULE ProgramResources::program_ = nullptr;

unsigned U16(const Bytes& bytes, std::size_t at) {
    return static_cast<unsigned>(bytes.at(at) | bytes.at(at + 1) << 8);
}

TEST_F(ProgramResources, MainIconIsTheIconMakersOne32By32SixteenColourImage) {
    // The icon group: reserved, type 1, one entry of 14 bytes (width, height, colours, reserved,
    // planes, bits a pixel, size, the id of its image).
    const Bytes group = Resource(RT_GROUP_ICON, L"MAINICON");
    ASSERT_EQ(group.size(), 6U + 14U) << "no MAINICON icon group of one image";
    EXPECT_EQ(U16(group, 0), 0U);
    EXPECT_EQ(U16(group, 2), 1U);
    EXPECT_EQ(U16(group, 4), 1U);
    EXPECT_EQ(group[6], 32U);
    EXPECT_EQ(group[7], 32U);
    EXPECT_EQ(group[8], 16U);
    EXPECT_EQ(U16(group, 10), 1U);
    EXPECT_EQ(U16(group, 12), 4U);
    const unsigned imageId = U16(group, 18);

    // Its image is the one of the .ico file the build made, byte for byte.
    const Bytes icoFile = ReadFile(MAINICON_ICO);
    ASSERT_GT(icoFile.size(), 22U);
    const Bytes image = Resource(RT_ICON, MAKEINTRESOURCEW(imageId));
    EXPECT_EQ(image, Bytes(icoFile.begin() + 22, icoFile.end()));

    // And Windows makes an icon of it at the size the title bar asks for.
    HICON icon = static_cast<HICON>(LoadImageW(program_, L"MAINICON", IMAGE_ICON, 32, 32, 0));
    ASSERT_NE(icon, nullptr);
    ICONINFO info{};
    ASSERT_TRUE(GetIconInfo(icon, &info));
    BITMAP colour{};
    ASSERT_NE(GetObjectW(info.hbmColor, sizeof colour, &colour), 0);
    EXPECT_EQ(colour.bmWidth, 32);
    EXPECT_EQ(colour.bmHeight, 32);
    DeleteObject(info.hbmColor);
    DeleteObject(info.hbmMask);
    DestroyIcon(icon);
}

TEST_F(ProgramResources, LayoutIsTheLayoutFileUnderItsResourceName) {
    const Bytes layout = Resource(RT_RCDATA, L"TFORM1_LAYOUT");
    ASSERT_FALSE(layout.empty()) << "no TFORM1_LAYOUT";
    EXPECT_EQ(layout, ReadFile(LAYOUT_FILE));
}

TEST_F(ProgramResources, ManifestAsksForCommonControls6PerMonitorDpiAndNoElevation) {
    const Bytes bytes = Resource(RT_MANIFEST, MAKEINTRESOURCEW(1));
    const std::string manifest(bytes.begin(), bytes.end());
    ASSERT_FALSE(manifest.empty()) << "no manifest";
    const char* const pieces[] = {
        R"(name="Microsoft.Windows.Common-Controls" version="6.0.0.0")",
        R"(<dpiAware xmlns="http://schemas.microsoft.com/SMI/2005/WindowsSettings">true/pm</dpiAware>)",
        R"(<dpiAwareness xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">PerMonitorV2</dpiAwareness>)",
        R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)",
    };
    for (const char* piece : pieces) {
        EXPECT_NE(manifest.find(piece), std::string::npos) << piece;
    }

    // Windows accepts it: an activation context is made from the program's manifest resource.
    const std::wstring path = Wide(QUORVEL_EXE);
    ACTCTXW context{};
    context.cbSize = sizeof context;
    context.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    context.lpSource = path.c_str();
    context.lpResourceName = MAKEINTRESOURCEW(1);
    HANDLE made = CreateActCtxW(&context);
    EXPECT_NE(made, INVALID_HANDLE_VALUE) << "the manifest is refused, error " << GetLastError();
    if (made != INVALID_HANDLE_VALUE) {
        ReleaseActCtx(made);
    }
}

TEST_F(ProgramResources, VersionNamesTheProductItsVersionAndItsMaker) {
    const std::wstring path = Wide(QUORVEL_EXE);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    ASSERT_GT(size, 0U) << "no version resource";
    std::vector<std::uint8_t> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &length));
    EXPECT_EQ(fixed->dwSignature, 0xFEEF04BDU);
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(QUORVEL_VERSION_MINOR, QUORVEL_VERSION_MAJOR));
    EXPECT_EQ(fixed->dwProductVersionMS, fixed->dwFileVersionMS);
    EXPECT_EQ(fixed->dwFileType, static_cast<DWORD>(VFT_APP));

    const struct {
        const wchar_t* name;
        std::wstring value;
    } strings[] = {
        {L"ProductName", L"Quorvel"},
        {L"ProductVersion", Wide(QUORVEL_VERSION)},
        {L"FileVersion", Wide(QUORVEL_VERSION)},
        {L"FileDescription", L"Quorvel"},
        {L"CompanyName", Wide(QUORVEL_DEVELOPER)},
        {L"OriginalFilename", L"Quorvel.exe"},
    };
    for (const auto& expected : strings) {
        // US English in UTF-16, the one translation the resource has.
        const std::wstring key = std::wstring(L"\\StringFileInfo\\040904B0\\") + expected.name;
        wchar_t* value = nullptr;
        const bool found =
            VerQueryValueW(block.data(), key.c_str(), reinterpret_cast<void**>(&value), &length);
        ASSERT_TRUE(found) << "no " << testing::PrintToString(std::wstring(expected.name));
        EXPECT_EQ(std::wstring(value), expected.value);
    }
}

} // namespace
