// Markup of any shape through the window builder, the first layout and a paint into a small
// bitmap, then hit-testing: whatever could be built, nothing crashes, leaks or runs away.
#include "fuzz/FuzzTarget.h"
#include "platform/Utf8.h"
#include "uikit/builder/WindowBuilder.h"
#include "uikit/core/PaintManager.h"
#include "uikit/core/UiContext.h"
#include "uikit/resources/ResourceLocation.h"

using namespace uikit;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    UiContext context;
    // Includes and images resolve in a folder that holds nothing.
    ResourceLocation::SetResourcePath(L"/nonexistent-skin-folder/");
    PaintManager manager;
    manager.Init(0);
    WindowBuilder builder;
    if (!builder.GetMarkup().LoadFromMemory(data, size))
        return 0;
    std::unique_ptr<Control> root = builder.CreateRoot(nullptr, &manager);
    if (!root)
        return 0;
    manager.AttachRoot(std::move(root));
    manager.Render({64, 48}, {0, 0, 64, 48});
    for (int y = -1; y < 50; y += 7) {
        for (int x = -1; x < 66; x += 9)
            manager.FindControlAt({x, y});
    }
    manager.FocusNextTabStop(true);
    manager.Render({33, 17}, {0, 0, 33, 17}); // a different size lays out again
    return 0;
}
