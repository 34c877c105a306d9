/*
 * Shows a placeholder for a hosted component object, and a web-page control that draws its
 * "homepage" as a link the desktop's browser opens. Attributes pass down the SetAttribute chain,
 * from WebBrowser through ActiveX to Control, so each level handles its own names and passes the
 * rest to its base. WebBrowser::PaintText draws the link and records its rectangle in m_LinkRect.
 * DoEvent then uses that rectangle for clicks and for the cursor. Every path that opens the page
 * goes through OpenHomePage, which accepts only http and https addresses.
 */
#include "uikit/controls/ActiveX.h"

#include "platform/DesktopServices.h"
#include "platform/Window.h"
#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"

namespace uikit {

std::wstring_view ActiveX::GetClass() const
{
    return L"ActiveX";
}

void* ActiveX::GetInterface(std::wstring_view name)
{
    return name == L"ActiveX" ? this : Control::GetInterface(name);
}

void ActiveX::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    // Names not matched here fall through to Control, so the common control attributes still apply
    // to an ActiveX element.
    if (name == L"clsid")
        m_Clsid = value;
    else if (name == L"modulename")
        m_ModuleName = value; // kept, never loaded
    else if (name == L"delaycreate")
        m_DelayCreate = ParseBool(value);
    else
        Control::SetAttribute(name, value);
}

void ActiveX::GetAccessibleInfo(AccessibleInfo& info) const
{
    Control::GetAccessibleInfo(info);
    info.role = AccessibleRole::Panel; // whatever it hosts would answer for itself
}

std::wstring_view WebBrowser::GetClass() const
{
    return L"WebBrowser";
}

void* WebBrowser::GetInterface(std::wstring_view name)
{
    return name == L"WebBrowser" ? this : ActiveX::GetInterface(name);
}

unsigned WebBrowser::GetBehaviourFlags() const
{
    // Only the set-cursor flag, so kEventSetCursor reaches DoEvent. Without the tab-stop flag the
    // link is reached through the accessible "click" action rather than by keyboard focus.
    return kFlagSetCursor;
}

void WebBrowser::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (name == L"homepage")
        SetHomePage(value);
    else if (name == L"autonavi")
        m_AutoNavigate = ParseBool(value);
    else
        ActiveX::SetAttribute(name, value);
}

void WebBrowser::GetAccessibleInfo(AccessibleInfo& info) const
{
    ActiveX::GetAccessibleInfo(info);
    // Without a home page the control stays the plain panel the base reported, with no name or
    // action of its own.
    if (m_HomePage.empty())
        return;
    info.role = AccessibleRole::Link;
    info.name = AccessibleNameOf(*this, m_HomePage);
    info.actions = {L"click"};
}

bool WebBrowser::DoAccessibleAction(int index)
{
    // Index 0 is the only action. The short-circuit keeps a hidden or disabled control from
    // opening anything, and the result is whatever OpenHomePage returned.
    return index == 0 && IsVisible() && IsEnabled() && OpenHomePage();
}

void WebBrowser::SetHomePage(std::wstring_view address)
{
    m_HomePage = address;
    // Repainting makes PaintText redraw the link and recompute m_LinkRect for the new address.
    Invalidate();
}

bool WebBrowser::OpenHomePage() const
{
    const bool web = m_HomePage.rfind(L"http://", 0) == 0 || m_HomePage.rfind(L"https://", 0) == 0;
    return web && platform::OpenWithDesktop(m_HomePage);
}

void WebBrowser::DoEvent(UiEvent& event)
{
    // A click counts only inside the rectangle from the last paint. When it opens the page, the
    // button-up is not passed on to the base.
    if (event.type == kEventButtonUp && IsEnabled() &&
        platform::Contains(m_LinkRect, event.mouse)) {
        OpenHomePage();
        return;
    }
    if (event.type == kEventSetCursor) {
        platform::SetCursor(platform::Contains(m_LinkRect, event.mouse) ? platform::Cursor::Hand
                                                                        : platform::Cursor::Arrow);
        return;
    }
    ActiveX::DoEvent(event);
}

void WebBrowser::PaintText(platform::DrawContext& dc)
{
    // Reset first so that the early return below leaves no stale hit area from an earlier home
    // page.
    m_LinkRect = {};
    if (m_Manager == nullptr || m_HomePage.empty())
        return;
    // Needs a paint window that is on screen. m_Navigated is set before opening, so there is
    // exactly one attempt, even if OpenHomePage returns false.
    if (m_AutoNavigate && !m_Navigated && m_Manager->GetPaintWindow() != 0 &&
        platform::IsWindowVisible(m_Manager->GetPaintWindow())) {
        m_Navigated = true; // once, whatever the desktop makes of it
        OpenHomePage();
    }
    // The address is shown as it stands: characters of the text markup are left out of it.
    std::wstring shown;
    for (const wchar_t c : m_HomePage)
        if (c != L'<' && c != L'>' && c != L'{' && c != L'}')
            shown.push_back(c);
    Rect rect = m_Item;
    Rect links[1];
    std::wstring targets[1];
    // linkCount goes in as the capacity of links and targets (one) and comes back as the number of
    // links drawn; only the first rectangle is kept.
    int linkCount = 1;
    Renderer::DrawHtmlText(dc, *m_Manager, rect, L"<a>" + shown + L"</a>",
                           m_Manager->GetDefaultFontColor(), links, targets, linkCount, -1,
                           platform::kTextSingleLine | platform::kTextCenter |
                               platform::kTextVCenter | platform::kTextEndEllipsis);
    if (linkCount > 0)
        m_LinkRect = links[0];
}

} // namespace uikit
