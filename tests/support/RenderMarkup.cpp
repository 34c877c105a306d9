// Apart from the pixel checks, so that a test of drawing alone links no window code.
#include "support/RenderCheck.h"

#include "support/TestSupport.h"
#include "uikit/builder/WindowBuilder.h"
#include "uikit/core/PaintManager.h"

#include <gtest/gtest.h>

namespace test {

::testing::AssertionResult AttachMarkup(uikit::PaintManager& manager, const std::wstring& markup)
{
    manager.Init(0);
    uikit::WindowBuilder builder;
    if (!builder.Load(markup))
        return ::testing::AssertionFailure() << Utf8(builder.GetMarkup().GetLastErrorMessage());
    manager.AttachRoot(builder.CreateRoot(nullptr, &manager));
    return ::testing::AssertionSuccess();
}

} // namespace test
