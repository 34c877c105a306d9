/*
 * Draws word-wrapped text whose tagged ("showhtml") content can hold clickable links. PaintText
 * has the HTML renderer fill in each link's rectangles and text and stores how many it found in
 * m_LinkCount. DoEvent then tests the mouse against those through LinkAt, so clicks and the hand
 * cursor only work on links that a paint has already laid out. Screen readers get the plain text
 * as read-only multi-line text. When the shown text is exactly one link, readers get a link role
 * with a single "click" action, which sends the same "link" notify as a mouse click on link 0.
 */
#include "uikit/controls/Text.h"

#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"

namespace uikit {

Text::Text()
{
    m_TextStyle = platform::kTextWordBreak;
    m_TextPadding = {2, 0, 2, 0};
}

std::wstring_view Text::GetClass() const
{
    return L"Text";
}

void* Text::GetInterface(std::wstring_view name)
{
    return name == L"Text" ? this : Label::GetInterface(name);
}

unsigned Text::GetBehaviourFlags() const
{
    // Cursor events are asked for only while the control is enabled, and the hand cursor over
    // links depends on them.
    return IsEnabled() ? unsigned{kFlagSetCursor} : 0u;
}

void Text::DoEvent(UiEvent& event)
{
    if (ForwardDisabledMouse(event))
        return;
    switch (event.type) {
    case kEventSetCursor:
        platform::SetCursor(LinkAt(event.mouse) >= 0 ? platform::Cursor::Hand
                                                     : platform::Cursor::Arrow);
        return;
    case kEventButtonDown:
    case kEventDblClick:
        // A press on a link only repaints it. The "link" notify waits for the button-up and goes
        // to whichever link is under the mouse at that moment.
        if (IsEnabled() && LinkAt(event.mouse) >= 0)
            Invalidate();
        return;
    case kEventButtonUp:
        if (IsEnabled() && m_Manager != nullptr) {
            const int link = LinkAt(event.mouse);
            if (link >= 0)
                m_Manager->SendNotify(this, L"link", static_cast<std::uintptr_t>(link));
        }
        return;
    case kEventMouseEnter:
    case kEventMouseLeave:
    case kEventMouseMove:
        FollowLinkHover(event);
        return;
    default:
        break;
    }
    Label::DoEvent(event);
}

bool Text::IsOneLink() const
{
    // Plain text has no links at all, so only tagged text can be a single link.
    if (!m_ShowHtml)
        return false;
    const HtmlPlainText plain = ShownPlainText();
    return plain.links == 1 && plain.onlyLinks;
}

void Text::GetAccessibleInfo(AccessibleInfo& info) const
{
    Label::GetAccessibleInfo(info);
    HtmlPlainText plain = ShownPlainText();
    if (plain.links == 1 && plain.onlyLinks) {
        info.role = AccessibleRole::Link;
        info.actions = {L"click"};
    }
    // These states are added on top of the label's own, whatever role was chosen above.
    info.states |= platform::kAccReadOnly | platform::kAccMultiLine;
    info.hasText = true;
    info.text.text = std::move(plain.text);
}

bool Text::DoAccessibleAction(int index)
{
    // The one link's first rectangle is link 0, as a click on it sends.
    if (index != 0 || !IsOneLink() || !IsVisible() || !IsEnabled() || m_Manager == nullptr)
        return false;
    m_Manager->SendNotify(this, L"link", 0);
    return true;
}

void Text::PaintText(platform::DrawContext& dc)
{
    // The count is cleared before every paint, so a plain-text paint or a missing manager leaves
    // no old link rectangles for LinkAt to hit.
    m_LinkCount = 0;
    if (!m_ShowHtml || m_Manager == nullptr) {
        Label::PaintText(dc);
        return;
    }
    // A colour of 0 means unset: the window's default colour is used instead.
    const std::uint32_t enabled = m_TextColor != 0 ? m_TextColor : m_Manager->GetDefaultFontColor();
    const std::uint32_t disabled =
        m_DisabledTextColor != 0 ? m_DisabledTextColor : m_Manager->GetDefaultDisabledColor();
    const unsigned style = DrawingStyle();
    Rect rect = TextRect(m_Text, style);
    // On the way in, this is the capacity of the link arrays. On the way out, it is how many links
    // the renderer filled in, and that becomes m_LinkCount.
    int links = kMaxLinks;
    Renderer::DrawHtmlText(dc, *m_Manager, rect, m_Text, IsEnabled() ? enabled : disabled,
                           m_LinkRects.data(), m_LinkTexts.data(), links, m_Font, style,
                           m_HoverLink);
    m_LinkCount = links;
}

} // namespace uikit
