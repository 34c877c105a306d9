// Text with tags of any shape lays out and draws without a crash or an endless loop, and the
// links it reports stay within what the caller has room for.
#include "fuzz/FuzzTarget.h"
#include "platform/Utf8.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"

#include <cstdlib>

using namespace uikit;

// The font library keeps its configuration for the life of the process.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    static PaintManager manager;
    static const auto canvas = platform::Bitmap::Create(160, 80);
    const unsigned style =
        data[0] & (platform::kTextSingleLine | platform::kTextCenter | platform::kTextRight |
                   platform::kTextVCenter | platform::kTextWordBreak | platform::kTextEndEllipsis);
    const std::wstring text =
        platform::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data + 1), size - 1));
    platform::DrawContext dc(*canvas);
    platform::Rect links[4];
    std::wstring targets[4];
    int count = 4;
    platform::Rect rect{4, 4, 120, 70};
    Renderer::DrawHtmlText(dc, manager, rect, text, 0xFF000000, links, targets, count, 0, style);
    if (count < 0 || count > 4)
        std::abort();
    platform::Rect plain{4, 4, 120, 70};
    Renderer::DrawText(dc, manager, plain, text, 0xFF000000, 0, style);
    return 0;
}
