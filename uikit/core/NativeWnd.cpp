/*
 * Binds one native window to an object. Create passes the object to the platform as the window's
 * procedure. WindowProcedure records the handle on the creation message and forwards every message
 * to the virtual HandleMessage. WindowDestroyed clears the handle before the last callback.
 * ShowModal runs its own loop over TranslateAndDispatch, which lets the paint manager consume
 * messages before they are dispatched, and Close ends that loop through a close message whose
 * wParam becomes the result.
 */
#include "uikit/core/NativeWnd.h"

#include "platform/EmbeddedResources.h"
#include "uikit/core/PaintManager.h"
#include "uikit/resources/ImageDecoder.h"

#include <algorithm>

namespace uikit {

NativeWnd::~NativeWnd()
{
    // A window must not outlive the object its messages go to.
    if (platform::IsWindow(m_hWnd))
        platform::DestroyWindow(m_hWnd);
}

platform::WindowHandle NativeWnd::Create(platform::WindowHandle owner, std::wstring_view name,
                                         int x, int y, int width, int height)
{
    platform::WindowSpec spec;
    spec.title = name;
    // A zero or negative width or height becomes 1, so the rectangle is never empty: Create(0,
    // name, 10, 20, 0, 0) asks for {10, 20, 11, 21}.
    spec.rect = {x, y, x + std::max(width, 1), y + std::max(height, 1)};
    spec.owner = owner;
    return platform::CreateNativeWindow(spec, *this);
}

std::intptr_t NativeWnd::WindowProcedure(std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam)
{
    if (message == platform::kMsgCreate)
        m_hWnd = static_cast<platform::WindowHandle>(wParam);
    return HandleMessage(message, wParam, lParam);
}

void NativeWnd::WindowDestroyed(platform::WindowHandle window)
{
    // Cleared first, so the handle no longer names the destroyed window by the time
    // OnWindowDestroyed runs and possibly frees the object.
    m_hWnd = 0;
    OnWindowDestroyed(window); // MUST be last: the object may free itself here
}

std::intptr_t NativeWnd::HandleMessage(std::uint32_t message, std::uintptr_t wParam,
                                       std::intptr_t lParam)
{
    return platform::DefWindowProc(m_hWnd, message, wParam, lParam);
}

void NativeWnd::ShowWindow(bool show, bool takeFocus)
{
    platform::ShowWindow(m_hWnd, show, takeFocus);
}

std::intptr_t NativeWnd::ShowModal()
{
    // Kept in locals because dispatch inside the loop may destroy the window, clear m_hWnd or free
    // this object; the loop never touches members.
    const platform::WindowHandle window = m_hWnd;
    const platform::WindowHandle owner = platform::GetOwner(window);
    platform::SetWindowModal(window);
    platform::ShowWindow(window, true, true);
    if (owner != 0)
        platform::EnableWindow(owner, false);
    std::intptr_t result = 0;
    bool quit = false;
    int exitCode = 0;
    platform::Message message;
    while (platform::IsWindow(window)) {
        // A false GetMessage means a quit was taken; its exit code is kept and posted again once
        // the owner is restored, for the loop outside.
        if (!platform::GetMessage(message)) {
            quit = true;
            exitCode = static_cast<int>(message.wParam);
            break;
        }
        if (message.window == window && message.message == platform::kMsgClose) {
            result = static_cast<std::intptr_t>(message.wParam);
            // The owner is enabled and focused before the close is dispatched, so it is already
            // usable when that dispatch takes the window away.
            if (owner != 0) {
                platform::EnableWindow(owner, true);
                platform::SetFocus(owner);
            }
        }
        TranslateAndDispatch(message);
    }
    if (owner != 0) {
        platform::EnableWindow(owner, true);
        platform::SetFocus(owner);
    }
    if (quit)
        platform::PostQuitMessage(exitCode);
    return result;
}

void NativeWnd::Close(std::intptr_t result)
{
    if (platform::IsWindow(m_hWnd))
        platform::PostMessage(m_hWnd, platform::kMsgClose, static_cast<std::uintptr_t>(result), 0);
}

void NativeWnd::CenterWindow()
{
    const platform::Rect window = platform::GetWindowRect(m_hWnd);
    const platform::Rect work = platform::GetWorkArea(m_hWnd);
    const platform::WindowHandle owner = platform::GetOwner(m_hWnd);
    platform::Rect center = work;
    if (owner != 0 && !platform::IsMinimized(owner))
        center = platform::GetWindowRect(owner);
    int x = center.left + (center.Width() - window.Width()) / 2;
    int y = center.top + (center.Height() - window.Height()) / 2;
    // Clamped to the work area, with the left and top edges winning for a window larger than it.
    // With a work area of 0..1920 and a 400-wide window centred on an owner at 1800..2200, x =
    // 1800 is cut to 1520.
    x = std::max(work.left, std::min(x, work.right - window.Width()));
    y = std::max(work.top, std::min(y, work.bottom - window.Height()));
    platform::MoveWindow(m_hWnd, x, y);
}

void NativeWnd::SetIcon(unsigned resourceId)
{
    const auto bytes = platform::FindEmbeddedResource(L"ICON", resourceId);
    if (bytes.empty())
        return;
    const auto image = DecodeImage(bytes.data(), bytes.size(), 0);
    if (!image)
        return;
    auto bitmap = platform::Bitmap::Create(image->width, image->height);
    if (!bitmap)
        return;
    std::copy(image->pixels.begin(), image->pixels.end(), bitmap->Pixels());
    bitmap->PixelsChanged();
    platform::SetWindowIcon(m_hWnd, *bitmap);
}

std::intptr_t NativeWnd::SendMessage(std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam)
{
    return platform::SendMessage(m_hWnd, message, wParam, lParam);
}

bool NativeWnd::PostMessage(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam)
{
    return platform::PostMessage(m_hWnd, message, wParam, lParam);
}

void TranslateAndDispatch(const platform::Message& message)
{
    if (!PaintManager::PreTranslateMessage(message))
        platform::DispatchMessage(message);
}

bool DispatchPendingMessages()
{
    platform::Message message;
    // Stops at the first quit it takes, even with more messages queued.
    while (platform::PeekMessage(message)) {
        // A quit belongs to the loop that waits outside: it stays posted for that loop.
        if (message.message == platform::kMsgQuit) {
            platform::PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        TranslateAndDispatch(message);
    }
    return true;
}

} // namespace uikit
