/*
 * Checks the 32-digit text form of GUIDs. The fixed GUID shows its first, second and last groups
 * in upper-case hex and its third in lower case, with no separators. A thousand fresh GUIDs each
 * keep that shape, carry version 4 and never repeat.
 */
#include "util/Guid.h"

#include "platform/Guid.h"

#include <gtest/gtest.h>
#include <set>

namespace {

TEST(GuidTest, FormatPutsTheThirdGroupInLowerCase)
{
    const platform::Guid guid{
        0x0A1B2C3D, 0xE4F5, 0xABCD, {0xEF, 0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD}};
    EXPECT_EQ(FormatGuidText(guid), L"0A1B2C3DE4F5abcdEF0123456789ABCD");
}

TEST(GuidTest, FreshGuidsAreRandomVersion4AndDistinct)
{
    std::set<std::wstring> seen;
    for (int i = 0; i < 1000; ++i) {
        const std::wstring text = NewGuidText();
        ASSERT_EQ(text.size(), 32u);
        for (std::size_t k = 0; k < text.size(); ++k) {
            const wchar_t c = text[k];
            // Indexes 12 to 15 are the third group.
            const bool lowerGroup = k >= 12 && k < 16;
            EXPECT_TRUE((c >= L'0' && c <= L'9') ||
                        (lowerGroup ? (c >= L'a' && c <= L'f') : (c >= L'A' && c <= L'F')))
                << static_cast<char>(c) << " at " << k;
        }
        EXPECT_EQ(text[12], L'4') << "version 4";
        seen.insert(text);
    }
    EXPECT_EQ(seen.size(), 1000u);
}

} // namespace
