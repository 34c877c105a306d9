#pragma once

// Real windows for tests: SDL's offscreen driver, the toolkit's own message loop, input queued
// through the same translation as the desktop's.
#include "platform/Environment.h"
#include "platform/Window.h"
#include "uikit/core/UiContext.h"
#include "uikit/window/SkinWnd.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace test {

// Must run before the first window of the process. (Windows tests run in a Wine prefix whose
// display driver shows nothing: the same there.)
inline void UseOffscreenWindows()
{
    platform::SetEnvironmentValue(L"SDL_VIDEODRIVER", L"offscreen");
}

// Dispatches what is queued (paints included) until nothing is left.
inline void RunUntilIdle()
{
    uikit::DispatchPendingMessages();
}

struct Note {
    std::wstring type;
    std::wstring sender;
    std::uintptr_t wParam = 0;
    std::intptr_t lParam = 0;
    bool operator==(const Note&) const = default;
};

// A SkinWnd built from markup text, recording every notification it hears.
class TestWindow : public uikit::SkinWnd {
public:
    explicit TestWindow(std::wstring markup)
        : m_Markup(std::move(markup))
    {
    }

    std::wstring_view GetWindowClassName() const override { return L"TestWindow"; }
    std::wstring GetSkinFolder() override { return {}; }
    std::wstring GetSkinFile() override { return m_Markup; }

    void Notify(uikit::Notification& notification) override
    {
        notes.push_back({notification.type,
                         notification.sender != nullptr ? notification.sender->GetName() : L"",
                         notification.wParam, notification.lParam});
        if (onNote)
            onNote(notes.back());
        SkinWnd::Notify(notification);
    }
    void OnBuildFailed(const std::wstring& reason) override
    {
        buildFailed = true;
        failure = reason;
    }

    // Creates, sizes to the markup's "size", shows and paints the window.
    platform::WindowHandle Open(platform::WindowHandle owner = 0)
    {
        UseOffscreenWindows();
        if (Create(owner, L"test", 0, 0, 100, 100) == 0)
            return 0;
        const uikit::Size size = m_PaintManager.GetInitSize();
        if (size.cx > 0 && size.cy > 0)
            platform::ResizeWindow(m_hWnd, size.cx, size.cy);
        ShowWindow(true, true);
        RunUntilIdle();
        return m_hWnd;
    }

    uikit::Control* Find(std::wstring_view name) { return m_PaintManager.FindControl(name); }

    void OnWindowDestroyed(platform::WindowHandle window) override
    {
        SkinWnd::OnWindowDestroyed(window);
        if (onDestroyed)
            onDestroyed();
    }

    // The notifications of one type, in order.
    std::vector<Note> NotesOf(std::wstring_view type) const
    {
        std::vector<Note> found;
        for (const Note& note : notes) {
            if (note.type == type)
                found.push_back(note);
        }
        return found;
    }

    std::vector<Note> notes;
    std::function<void(const Note&)> onNote; // runs as each notification arrives
    std::function<void()> onDestroyed;       // runs once the native window is gone
    bool buildFailed = false;
    std::wstring failure;

private:
    std::wstring m_Markup;
};

inline platform::Point CenterOf(const uikit::Control& control)
{
    const platform::Rect& r = control.GetPos();
    return {r.left + r.Width() / 2, r.top + r.Height() / 2};
}

// A left click in the middle of a control, as the desktop would deliver it.
inline void Click(platform::WindowHandle window, const uikit::Control& control)
{
    const platform::Point at = CenterOf(control);
    platform::SimulateMouseMove(window, at.x, at.y);
    platform::SimulateMouseButton(window, at.x, at.y, false, true);
    platform::SimulateMouseButton(window, at.x, at.y, false, false);
    RunUntilIdle();
}

inline void PressKey(platform::WindowHandle window, std::uintptr_t key, bool shift = false,
                     bool alt = false)
{
    platform::SimulateKey(window, key, true, shift, alt);
    platform::SimulateKey(window, key, false, shift, alt);
    RunUntilIdle();
}

// Ctrl+key (Ctrl+Shift+key with `shift`), the modifier reported with the key as the desktop
// does, then Ctrl let go.
inline void PressControlKey(platform::WindowHandle window, std::uintptr_t key, bool shift = false)
{
    platform::SimulateKey(window, key, true, shift, false, true);
    platform::SimulateKey(window, key, false, shift, false, true);
    platform::SimulateKey(window, platform::kVkControl, false);
    RunUntilIdle();
}

} // namespace test
