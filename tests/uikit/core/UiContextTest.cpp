/*
 * Checks that each UiContext made becomes the current one and that leaving its scope makes the
 * enclosing one current again. Multi-language strings, the resource path, the HSL switch and the
 * list of paint managers are each held per context rather than shared.
 */
#include "uikit/core/UiContext.h"

#include "platform/FileSystem.h"
#include "uikit/core/PaintManager.h"
#include "uikit/resources/ResourceLocation.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

TEST(UiContextTest, ContextsNestAndKeepTheirStateApart)
{
    UiContext outer;
    EXPECT_EQ(&UiContext::Current(), &outer);
    PaintManager::AddMultiLanguageString(1, L"outer");
    ResourceLocation::SetResourcePath(L"/outer");
    PaintManager::SetHsl(true, 90, 100, 100);
    {
        const UiContext inner;
        EXPECT_EQ(&UiContext::Current(), &inner);
        EXPECT_EQ(PaintManager::GetMultiLanguageString(1), nullptr) << "a fresh context";
        EXPECT_EQ(ResourceLocation::GetResourcePath(), L"");
        EXPECT_FALSE(PaintManager::IsUseHsl());
        PaintManager::AddMultiLanguageString(1, L"inner");
        ResourceLocation::SetResourcePath(L"/inner");
        // Made while inner is current, so it is counted among inner's managers and not outer's.
        const PaintManager window;
        EXPECT_EQ(inner.managers.size(), 1u);
        EXPECT_TRUE(outer.managers.empty()) << "a manager belongs to the context it was made in";
    }
    EXPECT_EQ(&UiContext::Current(), &outer) << "the outer context is current again";
    ASSERT_NE(PaintManager::GetMultiLanguageString(1), nullptr);
    EXPECT_EQ(*PaintManager::GetMultiLanguageString(1), L"outer");
    // The stored path comes back with the platform separator added after it.
    EXPECT_EQ(ResourceLocation::GetResourcePath(),
              std::wstring(L"/outer") + platform::kPathSeparator);
    EXPECT_TRUE(PaintManager::IsUseHsl());
}

} // namespace
