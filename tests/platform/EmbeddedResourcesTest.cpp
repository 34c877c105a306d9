/*
 * Checks resources built into the test executable and, on Windows, the installer's. The fixture
 * must be found both by a number under "xml" and by a name under "XML", with the same bytes as the
 * file on disk, and those bytes must parse as markup. Another number, another type, or a number
 * written as a name must find nothing. On Windows the icon resource must read back as its source
 * picture. The installer is opened as data to find its resources, manifest settings and version
 * strings.
 */
#include "platform/EmbeddedResources.h"

#include "platform/Utf8.h"
#include "support/TestSupport.h"
#include "uikit/markup/MarkupDocument.h"

#include <gtest/gtest.h>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

using namespace uikit;

namespace {

TEST(EmbeddedResourcesTest, FilesBuiltIntoTheExecutableAreFoundByTypeAndIdentifier)
{
    // The fixture's path comes in as UTF-8 and is decoded to a wide path before the file is read.
    const std::string file = test::ReadFile(platform::DecodeUtf8(TOVANEL_DIALOG_FIXTURE));
    for (const auto bytes : {platform::FindEmbeddedResource(L"xml", 101),
                             platform::FindEmbeddedResource(L"XML", L"about")}) {
        ASSERT_EQ(std::string(bytes.begin(), bytes.end()), file);
        MarkupDocument document;
        ASSERT_TRUE(document.LoadFromMemory(bytes.data(), bytes.size()))
            << test::Utf8(document.GetLastErrorMessage()) << " at "
            << test::Utf8(document.GetLastErrorLocation());
        // The walk goes from the root to its first child, then that child's next sibling, then
        // that sibling's first child, which must hold the "text" attribute. The wide value is
        // turned into UTF-8 so it can be compared with the expected bytes.
        EXPECT_EQ(
            test::Utf8(
                document.GetRoot().GetChild().GetSibling().GetChild().GetAttributeValue(L"text")),
            "\xE5\xAE\x89\xE8\xA3\x85 & \xE6\x9B\xB4\xE6\x96\xB0");
    }
    EXPECT_TRUE(platform::FindEmbeddedResource(L"xml", 102).empty());
    EXPECT_TRUE(platform::FindEmbeddedResource(L"bmp", 101).empty()) << "another type";
    // The name lookup with the text "101" must not fall back to the resource with the number 101.
    EXPECT_TRUE(platform::FindEmbeddedResource(L"xml", L"101").empty()) << "a number is not a name";
}

#ifdef _WIN32
// The build wraps the window's picture in an icon file; the resource reads back as the picture.
TEST(EmbeddedResourcesTest, AnIconIsThePictureItWasMadeFrom)
{
    const auto icon = platform::FindEmbeddedResource(L"icon", 145);
    ASSERT_FALSE(icon.empty());
    EXPECT_EQ(std::string(icon.begin(), icon.end()),
              test::ReadFile(platform::DecodeUtf8(TOVANEL_ICON_PICTURE)));
    EXPECT_TRUE(platform::FindEmbeddedResource(L"icon", 146).empty());
}

// The installer as Windows and its shell see it: skin, icon, version and manifest.
TEST(EmbeddedResourcesTest, TheInstallerCarriesItsSkinIconVersionAndManifest)
{
    const std::wstring path = platform::DecodeUtf8(TOVANEL_SETUP_EXE);
    // Loaded only as a data file and image resource, the installer's code never runs, yet its
    // resources can be found and locked.
    const HMODULE module = LoadLibraryExW(
        path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr);
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(147), L"ZIPRES"), nullptr);
    EXPECT_NE(FindResourceW(module, MAKEINTRESOURCEW(145), MAKEINTRESOURCEW(14)), nullptr)
        << "an icon group";
    const HRSRC manifest = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));
    ASSERT_NE(manifest, nullptr);
    // The locked bytes belong to the loaded module, so they are copied into `text` before
    // FreeLibrary releases it.
    const auto* bytes = static_cast<const char*>(LockResource(LoadResource(module, manifest)));
    const std::string text(bytes, SizeofResource(module, manifest));
    for (const char* setting : {"level=\"asInvoker\"", "PerMonitorV2", "Common-Controls",
                                "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}"})
        EXPECT_NE(text.find(setting), std::string::npos) << setting;
    FreeLibrary(module);

    DWORD handle = 0;
    // The size call returns 0 on failure, leaving the vector empty, and the next assertion stops
    // the test before the data is read.
    std::vector<std::uint8_t> info(GetFileVersionInfoSizeW(path.c_str(), &handle));
    ASSERT_FALSE(info.empty());
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, static_cast<DWORD>(info.size()), info.data()));
    // Returns an empty string when the key is missing or has no text, so a missing entry fails its
    // comparison instead of converting a null pointer.
    auto value = [&](const wchar_t* name) {
        void* text = nullptr;
        UINT length = 0;
        const std::wstring query = std::wstring(L"\\StringFileInfo\\080404b0\\") + name;
        if (!VerQueryValueW(info.data(), query.c_str(), &text, &length) || length == 0)
            return std::string();
        return test::Utf8(static_cast<const wchar_t*>(text));
    };
    EXPECT_EQ(value(L"ProductName"), "Tovanel");
    EXPECT_EQ(value(L"CompanyName"), "Valko");
    EXPECT_EQ(value(L"FileVersion"), TOVANEL_VERSION);
    EXPECT_EQ(value(L"OriginalFilename"), "TovanelSetup.exe");
}
#endif

} // namespace
