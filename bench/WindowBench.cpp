// A skinned window's costs: building a page from markup to its first picture, repainting it
// whole and after a hover change, and dispatching a mouse move over many controls. The windows
// are real (SDL's offscreen driver); the picture is copied to the window as on a desktop.
#include "platform/Window.h"
#include "uikit/builder/WindowBuilder.h"
#include "uikit/compound/List.h"
#include "uikit/compound/RichEdit.h"
#include "uikit/core/PaintManager.h"
#include "uikit/core/UiContext.h"
#include "uikit/resources/ResourceLocation.h"
#include "uikit/window/SkinWnd.h"
#include "uikit/window/WindowShadow.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

using namespace uikit;

namespace {

// A background image for the skin, written once into a folder of the bench's own.
const std::wstring& SkinFolder()
{
    static const std::wstring folder = [] {
        const auto path =
            std::filesystem::temp_directory_path() / ("window-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(path);
        auto image = platform::Bitmap::Create(64, 64);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const std::uint32_t pixel = 0xFF000000u | (x * 3 << 16) | (y * 3 << 8) | 0x90;
                std::memcpy(image->Pixels() + (y * 64 + x) * 4, &pixel, 4);
            }
        image->PixelsChanged();
        image->SavePng(path.wstring() + L"/bg.png");
        std::atexit([] {
            std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                        ("window-bench-" + std::to_string(getpid())));
        });
        return path.wstring() + L"/";
    }();
    return folder;
}

// An installer page of 40 controls: caption bar, two gradients, a dozen texts, options, a
// check box, a progress bar and buttons over a background image.
std::wstring InstallerPage(int width, int height)
{
    std::wstring page =
        L"<Window size=\"" + std::to_wstring(width) + L"," + std::to_wstring(height) +
        L"\" caption=\"0,0,0,36\">"
        L"<Font id=\"0\" name=\"DejaVu Sans\" size=\"13\" default=\"true\"/>"
        L"<VerticalLayout bkimage=\"file='bg.png' corner='8,8,8,8'\">"
        L"<HorizontalLayout height=\"36\" bkcolor=\"#FF2D5AA0\" bkcolor2=\"#FF4A78C0\">"
        L"<Label text=\"Setup\" height=\"36\" textcolor=\"#FFFFFFFF\"/><Control/>"
        L"<Button name=\"minbtn\" width=\"36\" height=\"36\" text=\"_\" hotbkcolor=\"#FF4A78C0\"/>"
        L"<Button name=\"closebtn\" width=\"36\" height=\"36\" text=\"X\" "
        L"hotbkcolor=\"#FFE04040\"/>"
        L"</HorizontalLayout>"
        L"<VerticalLayout inset=\"16,12,16,12\" childpadding=\"4\" bkcolor=\"#80FFFFFF\" "
        L"bkcolor2=\"#40DDE4F0\">";
    for (int i = 0; i < 12; ++i)
        page += L"<Label text=\"Line " + std::to_wstring(i) +
                L" of the terms, long enough to be a real line of text.\" height=\"18\"/>";
    page += L"<HorizontalLayout height=\"24\"><Option name=\"a\" group=\"m\" selected=\"true\" "
            L"width=\"120\" text=\"One click\"/>"
            L"<Option name=\"b\" group=\"m\" width=\"120\" text=\"Custom\"/><CheckBox name=\"c\" "
            L"width=\"160\" text=\"Desktop icon\"/></HorizontalLayout>"
            L"<Progress name=\"p\" height=\"10\" value=\"40\" bkcolor=\"#FFC8CCD4\"/>"
            L"<Control/><HorizontalLayout height=\"28\" childpadding=\"8\"><Control/>";
    for (int i = 0; i < 4; ++i)
        page += L"<Button name=\"btn" + std::to_wstring(i) +
                L"\" width=\"96\" height=\"28\" text=\"Button\" bkcolor=\"#FF7A8494\" "
                L"hotbkcolor=\"#FF8A94A4\"/>";
    page += L"</HorizontalLayout><Control/><Control/><Control/><Control/><Control/><Control/></"
            L"VerticalLayout></VerticalLayout></Window>";
    return page;
}

class BenchWindow : public SkinWnd {
public:
    explicit BenchWindow(std::wstring markup)
        : m_Markup(std::move(markup))
    {
    }
    std::wstring_view GetWindowClassName() const override { return L"BenchWindow"; }
    std::wstring GetSkinFolder() override { return {}; }
    std::wstring GetSkinFile() override { return m_Markup; }

    void Open()
    {
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        ResourceLocation::SetResourcePath(SkinFolder());
        Create(0, L"bench", 0, 0, 100, 100);
        const Size size = m_PaintManager.GetInitSize();
        platform::ResizeWindow(m_hWnd, size.cx, size.cy);
        ShowWindow(true, true);
        DispatchPendingMessages();
    }

private:
    std::wstring m_Markup;
};

// Each iteration: the markup built into a window-less manager, laid out and painted at 480x320.
void BuildLayoutPaint(const std::wstring& markup, benchmark::State& state)
{
    for (auto _ : state) {
        PaintManager manager;
        manager.Init(0);
        WindowBuilder builder;
        builder.Load(markup);
        manager.AttachRoot(builder.CreateRoot(nullptr, &manager));
        manager.Render({480, 320}, {0, 0, 480, 320});
        benchmark::DoNotOptimize(manager.GetOffscreen());
    }
}

void BM_BuildLayoutPaint40Controls(benchmark::State& state)
{
    UiContext context;
    ResourceLocation::SetResourcePath(SkinFolder());
    BuildLayoutPaint(InstallerPage(480, 320), state);
}
BENCHMARK(BM_BuildLayoutPaint40Controls)->Unit(benchmark::kMillisecond);

void BM_FullRepaint760x480(benchmark::State& state)
{
    UiContext context;
    BenchWindow window(InstallerPage(760, 480));
    window.Open();
    for (auto _ : state) {
        window.GetPaintManager().Invalidate();
        DispatchPendingMessages(); // paints and copies the whole window
    }
}
BENCHMARK(BM_FullRepaint760x480)->Unit(benchmark::kMillisecond);

void BM_HoverRepaintsOneButton(benchmark::State& state)
{
    UiContext context;
    BenchWindow window(InstallerPage(760, 480));
    window.Open();
    const Rect a = window.GetPaintManager().FindControl(L"btn0")->GetPos();
    const Rect b = window.GetPaintManager().FindControl(L"btn1")->GetPos();
    bool onA = false;
    for (auto _ : state) {
        const Rect& to = onA ? b : a;
        onA = !onA;
        // One move: one button leaves the hot state, the other enters it; both repaint.
        window.SendMessage(platform::kMsgMouseMove, 0,
                           platform::PackPoint(to.left + 5, to.top + 5));
        DispatchPendingMessages();
    }
}
BENCHMARK(BM_HoverRepaintsOneButton)->Unit(benchmark::kMicrosecond);

void BM_MouseMoveOver200Controls(benchmark::State& state)
{
    UiContext context;
    std::wstring markup =
        L"<Window size=\"800,600\"><TileLayout columns=\"20\" itemsize=\"40,30\">";
    for (int i = 0; i < 200; ++i)
        markup +=
            L"<Button name=\"b" + std::to_wstring(i) + L"\" text=\"" + std::to_wstring(i) + L"\"/>";
    markup += L"</TileLayout></Window>";
    BenchWindow window(markup);
    window.Open();
    int step = 0;
    for (auto _ : state) {
        // Across the grid, a new button under the mouse each time: hit test and hot change.
        const int i = (step++ * 37) % 200;
        window.SendMessage(platform::kMsgMouseMove, 0,
                           platform::PackPoint(i % 20 * 40 + 20, i / 20 * 30 + 15));
    }
    DispatchPendingMessages();
}
BENCHMARK(BM_MouseMoveOver200Controls)->Unit(benchmark::kMicrosecond);

// The measured keystrokes into the window's focused box: a character typed, then taken back,
// each to its repainted frame.
void TypeAndTakeBack(BenchWindow& window, benchmark::State& state)
{
    bool add = true;
    for (auto _ : state) {
        if (add)
            window.SendMessage(platform::kMsgChar, L'x', 0);
        else
            window.SendMessage(platform::kMsgKeyDown, platform::kVkBack, 0);
        add = !add;
        DispatchPendingMessages();
    }
}

void BM_KeystrokeIntoAnEdit(benchmark::State& state)
{
    UiContext context;
    BenchWindow window(L"<Window size=\"480,80\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"14\" "
                       L"default=\"true\"/>"
                       L"<VerticalLayout><Edit name=\"box\" height=\"30\" "
                       L"maxchar=\"1000\"/><Control/></VerticalLayout></Window>");
    window.Open();
    window.GetPaintManager().FindControl(L"box")->SetFocus();
    for (int i = 0; i < 200; ++i)
        window.SendMessage(platform::kMsgChar, L'a' + i % 26, 0);
    DispatchPendingMessages();
    TypeAndTakeBack(window, state);
}
BENCHMARK(BM_KeystrokeIntoAnEdit)->Unit(benchmark::kMicrosecond);

// Into a multi-line box holding 10 000 characters, in the middle of them: lines of 80
// characters (argument 0) or one paragraph that wraps into some 60 lines (argument 1).
void BM_KeystrokeIntoARichEdit(benchmark::State& state)
{
    UiContext context;
    BenchWindow window(L"<Window size=\"480,320\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"14\" "
                       L"default=\"true\"/>"
                       L"<VerticalLayout><RichEdit name=\"box\" vscrollbar=\"true\" "
                       L"textpadding=\"4,4,4,4\"/></VerticalLayout></Window>");
    window.Open();
    auto* box = static_cast<RichEdit*>(window.GetPaintManager().FindControl(L"box"));
    const bool oneParagraph = state.range(0) == 1;
    std::wstring text;
    while (text.size() < 10000) {
        text += L"The quick brown fox jumps over the lazy dog, 0123456789; ";
        if (!oneParagraph && text.size() % 80 > 40)
            text += L"\n";
    }
    text.resize(10000);
    box->SetText(text);
    box->SetFocus();
    box->SetSelection(5000, 5000);
    DispatchPendingMessages();
    TypeAndTakeBack(window, state);
    if (box->GetText().size() < 10000)
        state.SkipWithError("the text was not kept");
}
BENCHMARK(BM_KeystrokeIntoARichEdit)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// A list of 100 000 rows in a real window: one Page Down (selection moved, scrolled) to its
// repainted frame; and building the list from markup, per item (argument: items).
void BM_PageDownIn100000ItemList(benchmark::State& state)
{
    UiContext context;
    BenchWindow window(
        L"<Window size=\"480,320\"><Font id=\"0\" name=\"DejaVu Sans\" "
        L"size=\"13\" default=\"true\"/><VerticalLayout><List name=\"list\" "
        L"itemheight=\"20\" itemhotbkcolor=\"#FFE0F0FF\"/></VerticalLayout></Window>");
    window.Open();
    auto& list = *static_cast<List*>(window.GetPaintManager().FindControl(L"list"));
    for (int i = 0; i < 100000; ++i) {
        auto item = std::make_unique<ListLabelElement>();
        item->SetText(L"Row " + std::to_wstring(i) + L" of the long list");
        list.Add(std::move(item));
    }
    DispatchPendingMessages();
    list.SelectItem(0);
    DispatchPendingMessages();
    UiEvent key;
    key.type = kEventKeyDown;
    for (auto _ : state) {
        key.key =
            list.GetCurSel() + 1000 < list.GetItemCount() ? platform::kVkNext : platform::kVkHome;
        list.Event(key);
        DispatchPendingMessages(); // repaints and copies what changed
    }
}
BENCHMARK(BM_PageDownIn100000ItemList)->Unit(benchmark::kMicrosecond);

void BM_BuildListFromMarkup(benchmark::State& state)
{
    UiContext context;
    std::wstring markup = L"<Window><VerticalLayout><List itemheight=\"20\">";
    for (int i = 0; i < state.range(0); ++i)
        markup += L"<ListLabelElement text=\"Row " + std::to_wstring(i) + L"\"/>";
    markup += L"</List></VerticalLayout></Window>";
    BuildLayoutPaint(markup, state);
    state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_BuildListFromMarkup)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->Complexity()
    ->Unit(benchmark::kMillisecond);

void BM_ShadowGenerate760x480(benchmark::State& state)
{
    WindowShadow::Settings settings;
    settings.size = 8;
    settings.sharpness = 6;
    const auto rows = WindowShadow::Outline(760, 480, 12, 12);
    for (auto _ : state) {
        auto shadow = WindowShadow::Generate(rows, 760, 480, settings);
        benchmark::DoNotOptimize(shadow->Pixels()[0]);
    }
}
BENCHMARK(BM_ShadowGenerate760x480)->Unit(benchmark::kMillisecond);

} // namespace
