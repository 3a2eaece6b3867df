// The resources as Windows reads them from the built corvantis.exe.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "executable_path.h"

namespace cv::runner::win32 {
namespace {

#pragma pack(push, 2)
// One directory entry of an icon group resource, laid out as stored. The 2-byte packing makes its
// size 14; with default alignment it would be padded to 16, and reads after the first entry would
// start at the wrong offset.
struct IconGroupEntry {
    BYTE width;
    BYTE height;
    BYTE colours;
    BYTE reserved;
    WORD planes;
    WORD bitCount;
    DWORD bytes;
    WORD id;
};
#pragma pack(pop)

// Opens the built program anew for each test and releases it afterwards. resource() reads from
// that mapping, while the version and header tests go back to the file through _path.
class ExecutableResourcesTest : public ::testing::Test {
protected:
    void SetUp() override {
        _path = testing::besideTestProgram(L"corvantis.exe");
        // Loaded as data only: no code of the program runs and its imports are not resolved.
        _module = LoadLibraryExW(_path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
        ASSERT_NE(_module, nullptr);
    }
    void TearDown() override {
        // googletest calls this even after the assertion in SetUp has failed, when there is no
        // module to free.
        if (_module) FreeLibrary(_module);
    }

    // Copies the raw bytes of a resource into a string. A resource that is not found gives an
    // empty string, which the size checks of the icon test then report. Name and type may be
    // integer ids wrapped by MAKEINTRESOURCEW.
    std::string resource(LPCWSTR name, LPCWSTR type) const {
        HRSRC found = FindResourceW(_module, name, type);
        if (!found) return {};
        const auto *data = static_cast<const char *>(LockResource(LoadResource(_module, found)));
        return std::string(data, SizeofResource(_module, found));
    }

    // Looks up one string in the 040904b0 table; a missing one gives an empty result. The value
    // points into block and its length counts the terminating null, so "1.0.0+1" is reported as 8
    // characters and cut to 7.
    std::wstring versionString(const std::vector<BYTE> &block, const wchar_t *name) const {
        wchar_t *value = nullptr;
        UINT length = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\040904b0\\") + name;
        if (!VerQueryValueW(block.data(), query.c_str(), reinterpret_cast<void **>(&value), &length)) return {};
        return std::wstring(value, length > 0 ? length - 1 : 0);
    }

    std::wstring _path;
    HMODULE _module = nullptr;
};

TEST_F(ExecutableResourcesTest, IconGroup101HoldsEightThirtyTwoBitSizes) {
    const std::string group = resource(MAKEINTRESOURCEW(101), MAKEINTRESOURCEW(14)); // RT_GROUP_ICON
    ASSERT_GE(group.size(), 6u);
    // The group starts with three words, 6 bytes: the second is the type, the third the number of
    // entries that follow.
    WORD header[3];
    std::memcpy(header, group.data(), sizeof(header));
    EXPECT_EQ(header[1], 1) << "icon, not cursor";
    ASSERT_EQ(header[2], 8);
    // With 14-byte entries this is 6 + 8 * 14 = 118 bytes, so the copies in the loop stay within
    // the group.
    ASSERT_EQ(group.size(), 6u + 8 * sizeof(IconGroupEntry));

    const int sizes[] = {16, 24, 32, 48, 64, 96, 128, 256};
    for (int i = 0; i < 8; ++i) {
        IconGroupEntry entry{};
        std::memcpy(&entry, group.data() + 6 + i * sizeof(IconGroupEntry), sizeof(entry));
        // A byte cannot hold 256, so the format stores that size as 0.
        const int width = entry.width == 0 ? 256 : entry.width;
        const int height = entry.height == 0 ? 256 : entry.height;
        EXPECT_EQ(width, sizes[i]);
        EXPECT_EQ(height, sizes[i]);
        EXPECT_EQ(entry.bitCount, 32) << sizes[i];
        // The entry refers to its image by id; the pixels are a resource of their own, whose size
        // must agree with the entry.
        const std::string image = resource(MAKEINTRESOURCEW(entry.id), MAKEINTRESOURCEW(3)); // RT_ICON
        EXPECT_EQ(image.size(), entry.bytes) << sizes[i];
        // A 32-bit image: BITMAPINFOHEADER with colour and mask stacked.
        BITMAPINFOHEADER info{};
        ASSERT_GE(image.size(), sizeof(info));
        std::memcpy(&info, image.data(), sizeof(info));
        EXPECT_EQ(info.biWidth, sizes[i]);
        // The height counts the rows of both the colour and the mask part, so the 16-pixel image
        // reports 32.
        EXPECT_EQ(info.biHeight, 2 * sizes[i]);
        EXPECT_EQ(info.biBitCount, 32);
    }
}

TEST_F(ExecutableResourcesTest, ManifestAsksForNoElevationPerMonitorDpiAndWindows10) {
    // The manifest is searched as plain text, so spelling, quoting and spacing must match exactly.
    const std::string manifest = resource(MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24)); // RT_MANIFEST
    for (const char *part : {"level=\"asInvoker\"", "uiAccess=\"false\"", ">PerMonitorV2</dpiAwareness>",
                             "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>"})
        EXPECT_NE(manifest.find(part), std::string::npos) << part;
}

TEST_F(ExecutableResourcesTest, VersionBlockNamesVersionAndProduct) {
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(_path.c_str(), &handle);
    ASSERT_GT(size, 0u);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(_path.c_str(), 0, size, block.data()));

    VS_FIXEDFILEINFO *fixed = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void **>(&fixed), &length));
    // MAKELONG takes the low word first: MAKELONG(0, 1) is major 1, minor 0, and MAKELONG(1, 0) is
    // 0 followed by 1, together 1.0.0.1.
    EXPECT_EQ(fixed->dwFileVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwFileVersionLS, MAKELONG(1, 0));
    EXPECT_EQ(fixed->dwProductVersionMS, MAKELONG(0, 1));
    EXPECT_EQ(fixed->dwProductVersionLS, MAKELONG(1, 0));

    EXPECT_EQ(versionString(block, L"FileVersion"), L"1.0.0+1");
    EXPECT_EQ(versionString(block, L"ProductVersion"), L"1.0.0+1");
    EXPECT_EQ(versionString(block, L"ProductName"), L"Corvantis");
    EXPECT_EQ(versionString(block, L"OriginalFilename"), L"corvantis.exe");
}

TEST_F(ExecutableResourcesTest, IsA64BitGraphicalProgram) {
    std::ifstream file(std::filesystem::path(_path), std::ios::binary);
    // The extra parentheses keep this line from being parsed as a function declaration.
    const std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    IMAGE_DOS_HEADER dos{};
    ASSERT_GE(bytes.size(), sizeof(dos));
    std::memcpy(&dos, bytes.data(), sizeof(dos));
    IMAGE_NT_HEADERS64 nt{};
    // e_lfanew is the file offset of the NT headers, so the file must reach that far plus their
    // size. A file that could not be opened gives no bytes and already stops at the DOS header
    // check.
    ASSERT_GE(bytes.size(), static_cast<size_t>(dos.e_lfanew) + sizeof(nt));
    std::memcpy(&nt, bytes.data() + dos.e_lfanew, sizeof(nt));
    EXPECT_EQ(nt.FileHeader.Machine, IMAGE_FILE_MACHINE_AMD64);
    // Windows opens no console of its own for a program of the GUI subsystem.
    EXPECT_EQ(nt.OptionalHeader.Subsystem, IMAGE_SUBSYSTEM_WINDOWS_GUI);
}

} // namespace
} // namespace cv::runner::win32
