// Drawing a full installer window's worth of pixels: a nine-slice image with alpha stretched to
// 800x600, a window-sized gradient (opaque and half-transparent) and a paragraph of text.
#include "platform/Drawing.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"

#include <benchmark/benchmark.h>
#include <cstring>

using namespace uikit;

namespace {

constexpr int kWidth = 800;
constexpr int kHeight = 600;

// A 64x64 image with a soft alpha edge, as a skin's window background would have.
std::unique_ptr<platform::Bitmap> SkinImage()
{
    auto bitmap = platform::Bitmap::Create(64, 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            const std::uint32_t alpha = (x < 4 || y < 4 || x >= 60 || y >= 60) ? 0x60 : 0xFF;
            const std::uint32_t pixel = (alpha << 24) | ((x * 4 * alpha / 255) << 16) |
                                        ((y * 4 * alpha / 255) << 8) | (0x80 * alpha / 255);
            std::memcpy(bitmap->Pixels() + (y * 64 + x) * 4, &pixel, 4);
        }
    bitmap->PixelsChanged();
    return bitmap;
}

void BM_NineSliceStretchedTo800x600(benchmark::State& state)
{
    const auto image = SkinImage();
    auto target = platform::Bitmap::Create(kWidth, kHeight);
    platform::DrawContext dc(*target);
    const platform::Rect window{0, 0, kWidth, kHeight};
    for (auto _ : state) {
        Renderer::DrawImage(dc, *image, window, window, {0, 0, 64, 64}, {8, 8, 8, 8}, true);
        benchmark::DoNotOptimize(target->Pixels()[0]);
    }
}
BENCHMARK(BM_NineSliceStretchedTo800x600)->Unit(benchmark::kMillisecond);

// A small pattern tiled over the whole window, as a textured background is.
void BM_TiledPattern800x600(benchmark::State& state)
{
    const auto image = SkinImage();
    auto target = platform::Bitmap::Create(kWidth, kHeight);
    platform::DrawContext dc(*target);
    const platform::Rect window{0, 0, kWidth, kHeight};
    const int side = static_cast<int>(state.range(0));
    for (auto _ : state) {
        Renderer::DrawImage(dc, *image, window, window, {8, 8, 8 + side, 8 + side}, {}, false, 255,
                            false, true, true);
        benchmark::DoNotOptimize(target->Pixels()[0]);
    }
}
BENCHMARK(BM_TiledPattern800x600)->Arg(4)->Arg(32)->Unit(benchmark::kMillisecond);

void BM_Gradient800x600(benchmark::State& state)
{
    auto target = platform::Bitmap::Create(kWidth, kHeight);
    platform::DrawContext dc(*target);
    const std::uint32_t alpha = static_cast<std::uint32_t>(state.range(0)) << 24;
    for (auto _ : state) {
        Renderer::DrawGradient(dc, {0, 0, kWidth, kHeight}, alpha | 0x2080C0, alpha | 0xF0F8FF,
                               true, 64);
        benchmark::DoNotOptimize(target->Pixels()[0]);
    }
}
BENCHMARK(BM_Gradient800x600)->Arg(0xFF)->Arg(0x80)->Unit(benchmark::kMillisecond);

void BM_WrappedTextParagraph(benchmark::State& state)
{
    PaintManager manager;
    manager.AddFont(1, L"Microsoft YaHei", 14, false, false, false);
    auto target = platform::Bitmap::Create(kWidth, kHeight);
    platform::DrawContext dc(*target);
    const std::wstring text = L"\u6B22\u8FCE\u4F7F\u7528 Tovanel. Setup will download the "
                              L"package, remove the previous version and install the new one.";
    for (auto _ : state) {
        platform::Rect rect{20, 20, 420, 200};
        Renderer::DrawText(dc, manager, rect, text, 0xFF333333, 1, platform::kTextWordBreak);
        benchmark::DoNotOptimize(target->Pixels()[0]);
    }
}
BENCHMARK(BM_WrappedTextParagraph)->Unit(benchmark::kMicrosecond);

// Text that a hostile skin or input could hold, wrapped in a label-sized box: a letter with
// 200 000 accents, 200 000 letters with no place to break, the same with a space after every
// 255, 200 000 short words, and letters of two directions taking turns. Each should cost a
// frame or two, as the layout bounds its work.
void BM_HostileText(benchmark::State& state)
{
    PaintManager manager;
    manager.AddFont(1, L"DejaVu Sans", 14, false, false, false);
    auto target = platform::Bitmap::Create(kWidth, kHeight);
    platform::DrawContext dc(*target);
    constexpr std::size_t kLength = 200000;
    std::wstring text;
    switch (state.range(0)) {
    case 0:
        text = L"a" + std::wstring(kLength, L'\u0301');
        break;
    case 1:
        text = std::wstring(kLength, L'x');
        break;
    case 2:
        for (std::size_t i = 1; i <= kLength; ++i)
            text += i % 256 == 0 ? L' ' : L'x';
        break;
    case 3:
        while (text.size() < kLength)
            text += L"abcd efg ";
        break;
    default:
        while (text.size() < kLength)
            text += L"a\u05D0";
        break;
    }
    for (auto _ : state) {
        platform::Rect rect{20, 20, 320, 220};
        Renderer::DrawText(dc, manager, rect, text, 0xFF333333, 1, platform::kTextWordBreak);
        benchmark::DoNotOptimize(target->Pixels()[0]);
    }
}
BENCHMARK(BM_HostileText)->DenseRange(0, 4)->Unit(benchmark::kMillisecond);

} // namespace
