#pragma once

#include "platform/Bitmap.h"
#include "platform/Font.h"
#include "platform/Window.h"

#include <memory>
#include <string>

namespace uikit {

// The small window that shows a control's tooltip: a borderless pop-up we paint ourselves
// (pale yellow, a grey border, the text wrapped at the maximum width). Made on first use.
// UI thread only.
class ToolTip final : public platform::WindowProc {
public:
    ToolTip() = default;
    ~ToolTip();
    ToolTip(const ToolTip&) = delete;
    ToolTip& operator=(const ToolTip&) = delete;

    // Shows `text` with its top-left corner at `screen` (kept on the work area), at most
    // `maxWidth` pixels wide (no limit when below 1).
    void Show(platform::WindowHandle owner, platform::Point screen, const std::wstring& text,
              int maxWidth, const platform::Font& font);
    void Hide();
    bool IsShown() const;
    const std::wstring& GetText() const { return m_Text; }
    platform::WindowHandle GetWindow() const { return m_Window; }

    static constexpr std::uint32_t kBackground = 0xFFFFFFE1;
    static constexpr std::uint32_t kBorder = 0xFF767676;
    static constexpr std::uint32_t kTextColor = 0xFF000000;

private:
    std::intptr_t WindowProcedure(std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam) override;
    void WindowDestroyed(platform::WindowHandle window) override;

    platform::WindowHandle m_Window = 0;
    std::unique_ptr<platform::Bitmap> m_Picture;
    std::wstring m_Text;
};

} // namespace uikit
