// A random sequence of mouse, wheel, key, text and input-method input against a built window
// (the sample installer page, or the text boxes' page when the first byte is odd): the window
// handles it, or closes, and never crashes.
#include "fuzz/FuzzTarget.h"
#include "platform/Utf8.h"
#include "platform/Window.h"
#include "uikit/core/UiContext.h"
#include "uikit/resources/ResourceLocation.h"
#include "uikit/window/SkinWnd.h"

#include <cstdlib>
#include <string>

using namespace uikit;

namespace {

// A window that builds from the skin file given at construction, with an empty skin folder;
// OnBuildFailed does nothing, so a failed build is seen only through what Create returns.
class SampleWindow : public SkinWnd {
public:
    explicit SampleWindow(std::wstring file)
        : m_File(std::move(file))
    {
    }
    std::wstring_view GetWindowClassName() const override { return L"FuzzWindow"; }
    std::wstring GetSkinFolder() override { return {}; }
    std::wstring GetSkinFile() override { return m_File; }
    void OnBuildFailed(const std::wstring&) override {}

private:
    std::wstring m_File;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // Set before the UiContext is made, so that SDL runs with its offscreen video driver and needs
    // no display.
    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    UiContext context;
    ResourceLocation::SetResourcePath(platform::DecodeUtf8(TOVANEL_SAMPLE_SKIN_DIR "/"));
    // One byte is needed to choose the page, so an empty input does nothing.
    if (size == 0)
        return 0;
    // The low bit of the first byte picks the page; that byte is then dropped, so events start at
    // the next byte and a trailing group of fewer than four bytes is ignored.
    SampleWindow window((data[0] & 1) != 0 ? L"TextEntry.xml" : L"Sample.xml");
    ++data;
    --size;
    if (window.Create(0, L"fuzz", 0, 0, 480, 320) == 0)
        return 0;
    window.ShowWindow(true, true);
    // Handles the messages from showing the window before the first event is sent.
    DispatchPendingMessages();
    // Nineteen keys; the x byte picks one with `% std::size(kKeys)`, so every byte value maps to a
    // key.
    static const std::uintptr_t kKeys[] = {platform::kVkTab,
                                           platform::kVkReturn,
                                           platform::kVkEscape,
                                           platform::kVkSpace,
                                           platform::kVkUp,
                                           platform::kVkDown,
                                           platform::kVkPrior,
                                           platform::kVkNext,
                                           'A',
                                           'N',
                                           platform::kVkHome,
                                           platform::kVkEnd,
                                           platform::kVkLeft,
                                           platform::kVkRight,
                                           platform::kVkBack,
                                           platform::kVkDelete,
                                           'C',
                                           'V',
                                           'X'};
    // Four bytes an event: what, x, y, a modifier.
    for (std::size_t at = 0; at + 4 <= size && platform::IsWindow(window.GetHWND()); at += 4) {
        // Read again each time, because the loop stops as soon as the window is gone and an event
        // may have closed it.
        const platform::WindowHandle hwnd = window.GetHWND();
        // x runs from -16 to 494 and y from -16 to 366 (255 * 3 / 2 - 16), so points fall outside
        // the 480x320 window on every side.
        const int x = data[at + 1] * 2 - 16;
        const int y = data[at + 2] * 3 / 2 - 16;
        const bool flag = (data[at + 3] & 1) != 0;
        switch (data[at] % 11) {
        case 0:
            platform::SimulateMouseMove(hwnd, x, y);
            break;
        case 1:
            // A button press; the last argument is 1 or 2, taken from the top bit of the modifier
            // byte.
            platform::SimulateMouseButton(hwnd, x, y, flag, true, 1 + (data[at + 3] >> 7));
            break;
        case 2:
            platform::SimulateMouseButton(hwnd, x, y, flag, false);
            break;
        case 3:
            platform::SimulateMouseWheel(hwnd, flag ? 1 : -1);
            break;
        case 4:
            // A key press with three modifier bits of the fourth byte (bits 0, 1 and 2); the
            // release below passes only bit 0.
            platform::SimulateKey(hwnd, kKeys[data[at + 1] % std::size(kKeys)], true, flag,
                                  (data[at + 3] & 2) != 0, (data[at + 3] & 4) != 0);
            break;
        case 5:
            platform::SimulateKey(hwnd, kKeys[data[at + 1] % std::size(kKeys)], false, flag);
            break;
        case 6:
            // One character from U+0020 to U+011F.
            platform::SimulateText(hwnd,
                                   std::wstring(1, static_cast<wchar_t>(0x20 + data[at + 1])));
            break;
        case 7:
            platform::SimulateLeave(hwnd);
            break;
        case 8:
            // Sends a "scroll" notification straight to whatever control lies under the point,
            // without any simulated input.
            window.GetPaintManager().SendNotify(window.GetPaintManager().FindControlAt({x, y}),
                                                L"scroll", x, y, true);
            break;
        // The text is 0 to 39 copies of one character between U+4E00 and U+4EFF, and the cursor
        // byte (0 to 255) can lie past its end.
        case 9:
            // An input method composing: text of any length, the cursor anywhere in it.
            platform::SimulateComposition(
                hwnd, std::wstring(data[at + 1] % 40, static_cast<wchar_t>(0x4E00 + data[at + 2])),
                data[at + 3]);
            break;
        // Up to 255 copies of each filler around the fixed middle; the clipboard is only filled
        // here, for a later paste key to use.
        case 10:
            // The clipboard holds a line break, a control character, text from another script.
            platform::SetClipboardText(std::wstring(data[at + 1], L'\u05D0') + L"\r\n\x01" +
                                       std::wstring(data[at + 2], L'x'));
            break;
        }
        // Every event is handled in full before the next one is sent.
        DispatchPendingMessages();
    }
    return 0;
}
