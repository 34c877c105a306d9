// The installer's main window with its real skin (the archive it carries), under SDL's offscreen
// driver: a full repaint of each of its four pages, to the picture copied to the window.
#include "app/InstallerConfig.h"
#include "app/MainWnd.h"
#include "platform/Window.h"
#include "uikit/core/NativeWnd.h"
#include "uikit/core/UiContext.h"
#include "uikit/layout/TabLayout.h"
#include "uikit/resources/ResourceLocation.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

void BM_MainWindowFullRepaint(benchmark::State& state)
{
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    // No theme service: its worker ends at once.
    InstallerConfig config = g_InstallerConfig;
    config.ThemeServiceBase = L"http://127.0.0.1:9";
    uikit::UiContext context;
    uikit::ResourceLocation::SetArchivePreload(true);
    MainWnd window(config);
    if (window.Create(0, L"Tovanel", 0, 0, 100, 100) == 0) {
        state.SkipWithError("no window");
        return;
    }
    const uikit::Size size = window.GetPaintManager().GetInitSize();
    platform::ResizeWindow(window.GetHWND(), size.cx, size.cy);
    window.ShowWindow(true, true);
    uikit::DispatchPendingMessages();
    auto* pages = uikit::As<uikit::TabLayout>(window.GetPaintManager().FindControl(L"mainTabLt"));
    pages->SelectItem(static_cast<int>(state.range(0)), true);
    uikit::DispatchPendingMessages();
    for (auto _ : state) {
        window.GetPaintManager().Invalidate();
        uikit::DispatchPendingMessages();
    }
    platform::DestroyWindow(window.GetHWND());
    uikit::DispatchPendingMessages();
}
BENCHMARK(BM_MainWindowFullRepaint)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
