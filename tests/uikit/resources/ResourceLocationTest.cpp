/*
 * Tests ResourceLocation, the process-wide setting that decides whether markup and images load
 * from the resource folder, a ZIP file, a 7z file, or an archive held in memory. Each test sets up
 * a temp folder holding a skin folder with a window markup file and a 3 x 2 red PNG, then points
 * the resource path at it. Loads go through MarkupDocument::LoadFromFile and Renderer::LoadImage,
 * so the error strings checked are the ones those loaders report. The archive preload option
 * chooses the 7z reader over the ZIP reader, and Reset clears state between phases within a test.
 */
#include "uikit/resources/ResourceLocation.h"

#include "platform/EmbeddedResources.h"
#include "platform/FileSystem.h"
#include "platform/Utf8.h"
#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "support/ZipWriter.h"
#include "uikit/core/UiContext.h"
#include "uikit/markup/MarkupDocument.h"
#include "uikit/render/Renderer.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

const char kWindow[] = "<Window size=\"400,300\"><Label text=\"Tovanel\"/></Window>";

// Pads with spaces to exactly `size` bytes, or cuts the text if it is longer, so a markup file can
// sit right at the size limit.
std::string Padded(std::string text, std::size_t size)
{
    text.resize(size, ' ');
    return text;
}

class ResourceLocationTest : public ::testing::Test {
protected:
    UiContext m_Context; // a fresh location for every test
    void SetUp() override
    {
        // A 3 x 2 all-red PNG; LoadsImage recognises success by exactly these dimensions.
        m_Png = test::MakePng(3, 2, [](int, int) { return 0xFFFF0000; });
        test::MakeFolder(m_Dir / L"skin");
        test::MakeFolder(m_Dir / L"skin/res");
        test::WriteFile(m_Dir / L"skin/MainWnd.xml", kWindow);
        test::WriteFile(m_Dir / L"skin/res/bg.png", m_Png);
        // Points resources at the temp folder; relative names in each test resolve against it.
        ResourceLocation::SetResourcePath(m_Dir.Path());
    }

    void WriteZip(const std::wstring& name, const std::vector<test::ZipEntry>& entries)
    {
        const auto bytes = test::MakeZip(entries);
        test::WriteFile(m_Dir / name, std::string(bytes.begin(), bytes.end()));
    }

    // Loads a markup file and returns its error message ("" on success).
    static std::string Load(const std::wstring& name)
    {
        MarkupDocument document;
        const bool loaded = document.LoadFromFile(name);
        EXPECT_EQ(loaded, document.GetLastErrorMessage().empty());
        if (loaded) {
            EXPECT_EQ(test::Utf8(document.GetRoot().GetChild().GetAttributeValue(L"text")),
                      "Tovanel");
        }
        EXPECT_EQ(document.GetLastErrorLocation(), L"");
        return test::Utf8(document.GetLastErrorMessage());
    }

    static bool LoadsImage(const std::wstring& name)
    {
        const auto image = Renderer::LoadImage(name, L"", 0);
        return image && image->width == 3 && image->height == 2;
    }

    test::TempDir m_Dir;
    std::string m_Png;
};

TEST_F(ResourceLocationTest, TheResourcePathAlwaysEndsWithASeparator)
{
    ResourceLocation::SetResourcePath(L"/opt/skin");
    // A path without a trailing separator gains the platform one; one ending in a slash or
    // backslash is kept as it is.
    EXPECT_EQ(ResourceLocation::GetResourcePath(),
              std::wstring(L"/opt/skin") + platform::kPathSeparator);
    ResourceLocation::SetResourcePath(L"C:\\skin\\");
    EXPECT_EQ(ResourceLocation::GetResourcePath(), L"C:\\skin\\");
    ResourceLocation::SetResourcePath(L"/opt/skin/");
    EXPECT_EQ(ResourceLocation::GetResourcePath(), L"/opt/skin/");
    ResourceLocation::SetResourcePath(L"");
    // An empty path stays empty rather than becoming "/".
    EXPECT_EQ(ResourceLocation::GetResourcePath(), L"") << "not the root folder";
}

TEST_F(ResourceLocationTest, ZipArchivesServeMarkupAndImagesCachedOrNot)
{
    // Fields are name, content, compressed, and a declared size. damaged.xml declares 100 bytes
    // more than it holds, and large.xml is one byte over MarkupDocument::kMaxFileBytes.
    WriteZip(L"skin.zip", {{"skin/MainWnd.xml", kWindow},
                           {"skin/res/bg.png", m_Png, false},
                           {"skin/empty.xml", ""},
                           {"skin/exact.xml", Padded("<Window/>", MarkupDocument::kMaxFileBytes)},
                           {"skin/large.xml", std::string(MarkupDocument::kMaxFileBytes + 1, ' ')},
                           {"skin/damaged.xml", kWindow, true, sizeof(kWindow) + 100}});

    // With caching on, the archive is opened here, so a handle exists before any load.
    ResourceLocation::SetResourceZip(L"skin.zip", true);
    ASSERT_TRUE(ResourceLocation::GetResourceZipHandle()) << "a cached archive opens at once";
    EXPECT_TRUE(ResourceLocation::IsCachedResourceZip());
    const struct {
        const wchar_t* name;
        const char* error;
    } cases[] = {
        {L"skin/MainWnd.xml", ""},
        {L"SKIN\\mainwnd.XML", ""},
        {L"skin/missing.xml", "Could not find ziped file"},
        {L"skin/empty.xml", "File is empty"},
        {L"skin/large.xml", "File too large"},
        {L"skin/damaged.xml", "Could not unzip file"},
        {L"MainWnd.xml", "Could not find ziped file"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Load(c.name), c.error) << test::Utf8(c.name);
    MarkupDocument document;
    // The limit is inclusive: a file of exactly kMaxFileBytes loads, while one byte more gave
    // "File too large".
    EXPECT_TRUE(document.LoadFromFile(L"skin/exact.xml")) << "exactly 4 MiB is not too large";
    EXPECT_TRUE(LoadsImage(L"Skin\\Res\\BG.png"));

    // Cached: the file is not read again.
    test::WriteFile(m_Dir / L"skin.zip", "gone");
    EXPECT_EQ(Load(L"skin/MainWnd.xml"), "");

    // Not cached: opened for each read.
    WriteZip(L"other.zip", {{"MainWnd.xml", kWindow}, {"bg.png", m_Png}});
    ResourceLocation::SetResourceZip(L"other.zip", false);
    // Without caching there is no handle; each load reopens the file, so corrupting it afterwards
    // makes both markup and image loads fail.
    EXPECT_FALSE(ResourceLocation::GetResourceZipHandle());
    EXPECT_EQ(Load(L"MainWnd.xml"), "");
    EXPECT_TRUE(LoadsImage(L"bg.png"));
    test::WriteFile(m_Dir / L"other.zip", "not an archive");
    EXPECT_EQ(Load(L"MainWnd.xml"), "Error opening zip file");
    EXPECT_FALSE(LoadsImage(L"bg.png"));

    // A missing archive leaves no handle even with caching on, and loads report the open error.
    ResourceLocation::SetResourceZip(L"missing.zip", true);
    EXPECT_FALSE(ResourceLocation::GetResourceZipHandle());
    EXPECT_EQ(Load(L"MainWnd.xml"), "Error opening zip file");
}

TEST_F(ResourceLocationTest, WithPreloadA7zArchiveIsDecodedOnceAndServesEverything)
{
    ASSERT_TRUE(test::MakeSevenZip(m_Dir / L"skin", m_Dir / L"skin.7z"));
    WriteZip(L"skin.zip", {{"MainWnd.xml", kWindow}});

    // Preload must be on before SetResourceZip for the 7z reader to be used; the whole archive is
    // then decoded once into memory.
    ResourceLocation::SetArchivePreload(true);
    ResourceLocation::SetResourceZip(L"skin.7z", true);
    ASSERT_TRUE(ResourceLocation::GetResourceZipHandle());
    test::WriteFile(m_Dir / L"skin.7z", "gone"); // everything is in memory already
    EXPECT_EQ(Load(L"MainWnd.xml"), "");
    EXPECT_TRUE(LoadsImage(L"res\\bg.png"));
    EXPECT_EQ(Load(L"mainwnd.xml"), "Could not find ziped file") << "7z names compare exactly";

    // The option decides the reader: each cannot open the other's format.
    ResourceLocation::SetResourceZip(L"skin.zip", true);
    // With preload still on, the ZIP file is handed to the 7z reader, which refuses it.
    EXPECT_FALSE(ResourceLocation::GetResourceZipHandle());
    EXPECT_EQ(Load(L"MainWnd.xml"), "Error opening zip file");
    // Reset also clears the resource path, so it is set again before the next archive name is
    // resolved against the temp folder.
    ResourceLocation::Reset();
    ResourceLocation::SetResourcePath(m_Dir.Path());
    ASSERT_TRUE(test::MakeSevenZip(m_Dir / L"skin", m_Dir / L"again.7z"));
    // Without preload the ZIP reader gets the 7z file and refuses it.
    ResourceLocation::SetResourceZip(L"again.7z", false);
    EXPECT_EQ(Load(L"MainWnd.xml"), "Error opening zip file");
}

TEST_F(ResourceLocationTest, AnEmbeddedArchiveIsOpenedFromMemory)
{
    ASSERT_TRUE(test::MakeSevenZip(m_Dir / L"skin", m_Dir / L"skin.7z"));
    static const std::string archive = test::ReadFile(m_Dir / L"skin.7z");
    // Kept in static storage, so the table and the archive bytes it points into outlive the test
    // body.
    static const platform::EmbeddedResource resources[] = {
        {L"ZIPRES", 147, nullptr, reinterpret_cast<const std::uint8_t*>(archive.data()),
         archive.size()},
        {L"xml", 0, L"Dialog", reinterpret_cast<const std::uint8_t*>(kWindow), sizeof(kWindow) - 1},
    };
    platform::RegisterEmbeddedResources(resources);
    // Type names match without regard to case, and an ID is either a number or a name (also
    // case-insensitive). A wrong number, or a known number under the wrong type, finds nothing.
    const auto found = platform::FindEmbeddedResource(L"zipres", 147);
    ASSERT_EQ(found.size(), archive.size());
    EXPECT_TRUE(platform::FindEmbeddedResource(L"XML", L"dialog").size() > 0);
    EXPECT_TRUE(platform::FindEmbeddedResource(L"ZIPRES", 148).empty());
    EXPECT_TRUE(platform::FindEmbeddedResource(L"xml", 147).empty());

    ResourceLocation::SetArchivePreload(true);
    // An in-memory archive is named "membuffer" and counts as cached.
    ResourceLocation::SetResourceZip(found.data(), found.size());
    EXPECT_EQ(ResourceLocation::GetResourceZip(), L"membuffer");
    EXPECT_TRUE(ResourceLocation::IsCachedResourceZip());
    const ResourceArchive* handle = ResourceLocation::GetResourceZipHandle();
    ASSERT_TRUE(handle);
    EXPECT_EQ(Load(L"MainWnd.xml"), "");
    EXPECT_TRUE(LoadsImage(L"res/bg.png"));
    // A second call with the same bytes keeps the existing handle instead of opening the archive
    // again.
    ResourceLocation::SetResourceZip(found.data(), found.size());
    EXPECT_EQ(ResourceLocation::GetResourceZipHandle(), handle) << "set once";

    // The same archive in ZIP form can't be opened with the option on.
    ResourceLocation::Reset();
    ResourceLocation::SetArchivePreload(true);
    const auto zip = test::MakeZip({{"MainWnd.xml", kWindow}});
    // With preload on, in-memory ZIP bytes go to the 7z reader too, so no handle is made and loads
    // fail with the open error.
    ResourceLocation::SetResourceZip(zip.data(), zip.size());
    EXPECT_FALSE(ResourceLocation::GetResourceZipHandle());
    EXPECT_EQ(Load(L"MainWnd.xml"), "Error opening zip file");
}

} // namespace
