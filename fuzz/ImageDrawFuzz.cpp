// Image descriptions of any shape draw without a crash or an endless loop: corners, sources
// and destinations out of range, tiling, fades and holes over a small image with alpha.
#include "fuzz/FuzzTarget.h"
#include "platform/EmbeddedResources.h"
#include "platform/Utf8.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"

using namespace uikit;

namespace {

// A 4x4 PNG whose pixels alternate between opaque and half-transparent.
const std::uint8_t kImage[] = {
    137, 80, 78,  71,  13,  10,  26,  10,  0,   0,   0,   13,  73,  72,  68,  82,  0,   0,
    0,   4,  0,   0,   0,   4,   8,   6,   0,   0,   0,   169, 241, 158, 126, 0,   0,   0,
    47,  73, 68,  65,  84,  120, 218, 21,  202, 49,  1,   0,   48,  16,  2,   49,  132, 33,
    140, 17, 81,  248, 251, 94,  167, 44,  145, 212, 90,  189, 224, 80,  114, 207, 110, 131,
    67,  41, 140, 48,  112, 249, 99,  140, 49,  112, 248, 0,   184, 189, 31,  57,  184, 41,
    187, 36, 0,   0,   0,   0,   73,  69,  78,  68,  174, 66,  96,  130};
const platform::EmbeddedResource kResources[] = {{L"PNG", 1, nullptr, kImage, sizeof(kImage)}};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    static const bool registered = [] {
        platform::RegisterEmbeddedResources(kResources);
        return true;
    }();
    static PaintManager manager;
    static const auto canvas = platform::Bitmap::Create(120, 90);
    (void)registered;
    DrawInfo info(
        platform::DecodeUtf8(std::string_view(reinterpret_cast<const char*>(data), size)));
    platform::DrawContext dc(*canvas);
    Renderer::DrawImageString(dc, manager, {10, 10, 110, 80}, {0, 0, 60, 90}, info);
    return 0;
}
