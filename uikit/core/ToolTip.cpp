/*
 * Shows text in a pop-up window that paints itself from a bitmap. Show measures the text, renders
 * it into m_Picture, makes the native window on first use, then sizes it, keeps it on the owner's
 * work area, shows it and invalidates it. The paint message copies the bitmap to the window.
 * WindowDestroyed zeroes the handle, so the next Show makes a new window.
 */
#include "uikit/core/ToolTip.h"

#include "platform/DrawContext.h"

#include <algorithm>

namespace uikit {

namespace {

constexpr int kPadding = 4;
constexpr unsigned kFormat = platform::kTextWordBreak | platform::kTextNoPrefix;

} // namespace

ToolTip::~ToolTip()
{
    if (platform::IsWindow(m_Window))
        platform::DestroyWindow(m_Window);
}

void ToolTip::Show(platform::WindowHandle owner, platform::Point screen, const std::wstring& text,
                   int maxWidth, const platform::Font& font)
{
    // Empty text hides the tooltip and keeps the old bitmap and text.
    if (text.empty()) {
        Hide();
        return;
    }
    const platform::Rect work = platform::GetWorkArea(owner);
    // A maxWidth below 1 falls back to the work-area width less both paddings, with at least 1.
    const int widest = maxWidth > 0 ? maxWidth : std::max(work.Width() - 2 * kPadding, 1);
    const platform::Rect extent =
        platform::MeasureText(font, text, {0, 0, widest, 100000}, kFormat);
    const int width = std::min(extent.Width(), widest) + 2 * kPadding;
    // Height is capped at the work area, so taller text is cut off at the bottom.
    const int height = std::min(extent.Height(), work.Height()) + 2 * kPadding;
    m_Picture = platform::Bitmap::Create(std::max(width, 1), std::max(height, 1));
    if (!m_Picture)
        return;
    {
        // The braces end the draw context's lifetime before the window is touched.
        platform::DrawContext dc(*m_Picture);
        dc.Fill({0, 0, width, height}, kBackground);
        dc.Outline({0, 0, width, height}, {1, kBorder, platform::PenStyle::Solid});
        platform::Rect area{kPadding, kPadding, width - kPadding, height - kPadding};
        dc.Text(font, text, area, kTextColor, kFormat);
    }
    m_Text = text;
    if (!platform::IsWindow(m_Window)) {
        platform::WindowSpec spec;
        spec.title = L"tooltip";
        spec.rect = {screen.x, screen.y, screen.x + width, screen.y + height};
        spec.owner = owner;
        spec.kind = platform::WindowKind::Tooltip;
        spec.resizable = false;
        m_Window = platform::CreateNativeWindow(spec, *this);
        // On failure the bitmap and text are already replaced, but nothing is shown.
        if (m_Window == 0)
            return;
    }
    // std::max keeps std::clamp's low bound at or below its high bound when the tooltip is wider
    // than the work area. For example, left 0, right 100 and width 150 give the range 0 to 0, so x
    // becomes 0.
    const int x = std::clamp(screen.x, work.left, std::max(work.left, work.right - width));
    const int y = std::clamp(screen.y, work.top, std::max(work.top, work.bottom - height));
    platform::ResizeWindow(m_Window, width, height);
    platform::MoveWindow(m_Window, x, y);
    platform::ShowWindow(m_Window, true, false);
    platform::InvalidateRect(m_Window, nullptr);
}

void ToolTip::Hide()
{
    if (platform::IsWindow(m_Window))
        platform::ShowWindow(m_Window, false, false);
}

bool ToolTip::IsShown() const
{
    return platform::IsWindowVisible(m_Window);
}

std::intptr_t ToolTip::WindowProcedure(std::uint32_t message, std::uintptr_t wParam,
                                       std::intptr_t lParam)
{
    if (message == platform::kMsgPaint) {
        const platform::Rect area = platform::BeginPaint(m_Window);
        if (m_Picture)
            platform::Present(m_Window, *m_Picture, area);
        return 0;
    }
    return platform::DefWindowProc(m_Window, message, wParam, lParam);
}

void ToolTip::WindowDestroyed(platform::WindowHandle)
{
    // With the handle at 0, Hide does nothing and Show makes a new window.
    m_Window = 0;
}

} // namespace uikit
