#include "platform/EmbeddedResources.h"

#include "platform/Utf8.h"
#include "support/TestSupport.h"
#include "uikit/markup/MarkupDocument.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

TEST(EmbeddedResourcesTest, FilesBuiltIntoTheExecutableAreFoundByTypeAndIdentifier)
{
    const std::string file = test::ReadFile(platform::DecodeUtf8(TOVANEL_DIALOG_FIXTURE));
    for (const auto bytes : {platform::FindEmbeddedResource(L"xml", 101),
                             platform::FindEmbeddedResource(L"XML", L"about")}) {
        ASSERT_EQ(std::string(bytes.begin(), bytes.end()), file);
        MarkupDocument document;
        ASSERT_TRUE(document.LoadFromMemory(bytes.data(), bytes.size()));
        EXPECT_EQ(
            test::Utf8(
                document.GetRoot().GetChild().GetSibling().GetChild().GetAttributeValue(L"text")),
            "\xE5\xAE\x89\xE8\xA3\x85 & \xE6\x9B\xB4\xE6\x96\xB0");
    }
    EXPECT_TRUE(platform::FindEmbeddedResource(L"xml", 102).empty());
    EXPECT_TRUE(platform::FindEmbeddedResource(L"bmp", 101).empty()) << "another type";
    EXPECT_TRUE(platform::FindEmbeddedResource(L"xml", L"101").empty()) << "a number is not a name";
}

} // namespace
