/*
 * Draws and drives a scroll bar made of two optional end buttons, a track and a thumb, whose
 * rectangles Layout works out from the bar's rectangle, the range and the position. Each setter
 * clamps the position into 0..range and runs Layout again, so hit testing and painting only need
 * to read those rectangles. A press picks a part with PartAt and moves the position through
 * ScrollBy. ScrollBy goes to the owner container when there is one and to this bar otherwise, and
 * it ends with a "scroll" notification. Button and rail presses repeat on a timer until the button
 * is released.
 */
#include "uikit/layout/ScrollBar.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"
#include "uikit/layout/Container.h"
#include "uikit/render/Renderer.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace uikit {

ScrollBar::ScrollBar()
{
    m_FixedWidth = kDefaultThickness;
    m_FixedHeight = 0;
}

std::wstring_view ScrollBar::GetClass() const
{
    return L"ScrollBar";
}

void* ScrollBar::GetInterface(std::wstring_view name)
{
    return name == L"ScrollBar" ? this : Control::GetInterface(name);
}

void ScrollBar::SetHorizontal(bool horizontal)
{
    if (m_Horizontal == horizontal)
        return;
    m_Horizontal = horizontal;
    // The thickness follows the axis. A vertical bar 16 wide and 0 high becomes one 0 wide and 16
    // high, and GetThickness then reads it from the height.
    std::swap(m_FixedWidth, m_FixedHeight);
    if (m_Owner != nullptr)
        m_Owner->NeedUpdate();
    else
        NeedParentUpdate();
}

void ScrollBar::SetScrollRange(int range)
{
    // A negative range counts as 0, and then the thumb fills the whole track. The position is
    // pulled into the new range before Layout, so position 80 with the range cut to 50 becomes 50.
    range = std::max(range, 0);
    if (m_Range == range)
        return;
    m_Range = range;
    m_Position = std::clamp(m_Position, 0, m_Range);
    Layout();
    NotifyAccessible(AccessibleChange::Value);
}

void ScrollBar::SetScrollPos(int position)
{
    position = std::clamp(position, 0, m_Range);
    if (m_Position == position)
        return;
    m_Position = position;
    Layout();
    NotifyAccessible(AccessibleChange::Value);
}

void ScrollBar::GetAccessibleInfo(AccessibleInfo& info) const
{
    Control::GetAccessibleInfo(info);
    info.role = AccessibleRole::ScrollBar;
    info.hasValue = true;
    info.value.maximum = m_Range;
    info.value.current = m_Position;
    info.value.step = m_LineSize;
}

bool ScrollBar::SetAccessibleValue(double value)
{
    // Hidden or disabled bars and NaN refuse the value. Any other value is clamped and rounded, so
    // 42.6 with range 100 gives 43. It then goes through ScrollBy, so the owner scrolls and a
    // notification is sent. An unchanged value still counts as accepted.
    if (!IsVisible() || !IsEnabled() || std::isnan(value))
        return false;
    const int wanted =
        static_cast<int>(std::lround(std::clamp(value, 0.0, static_cast<double>(m_Range))));
    if (wanted != m_Position)
        ScrollBy(wanted - m_Position);
    return true;
}

void ScrollBar::SetPos(const Rect& rect, bool invalidate)
{
    Control::SetPos(rect, invalidate);
    Layout();
}

void ScrollBar::Layout()
{
    // The work is done in one dimension, with length along the axis and thickness across it. Each
    // end button is a square of the thickness. When both buttons cannot fit, both are dropped and
    // the track takes the whole length.
    const Rect& r = m_Item;
    const int length = m_Horizontal ? r.Width() : r.Height();
    const int thickness = m_Horizontal ? r.Height() : r.Width();
    int button1 = m_ShowButton1 ? thickness : 0;
    int button2 = m_ShowButton2 ? thickness : 0;
    if (button1 + button2 > length)
        button1 = button2 = 0;
    const int track = length - button1 - button2;
    // The bar's own length stands for the visible size. Take a vertical bar 200 long and 16 thick
    // with range 100: the track is 168, the thumb 168*200/300 = 112 and the travel 56. At position
    // 50 the offset is 56*50/100 = 28. Products are taken in long long so that large ranges do not
    // overflow int.
    const long long view = length;
    int thumb = m_Range > 0 ? static_cast<int>(track * view / (view + m_Range)) : track;
    // The thumb is at least kMinThumb long but never longer than the track. A track under 16 gives
    // a thumb as long as the track and no travel.
    thumb = std::min(std::max(thumb, kMinThumb), track);
    const int travel = track - thumb;
    const int offset =
        m_Range > 0 ? static_cast<int>(static_cast<long long>(travel) * m_Position / m_Range) : 0;
    if (m_Horizontal) {
        m_Button1 = {r.left, r.top, r.left + button1, r.bottom};
        m_Button2 = {r.right - button2, r.top, r.right, r.bottom};
        m_Thumb = {r.left + button1 + offset, r.top, r.left + button1 + offset + thumb, r.bottom};
    } else {
        m_Button1 = {r.left, r.top, r.right, r.top + button1};
        m_Button2 = {r.left, r.bottom - button2, r.right, r.bottom};
        m_Thumb = {r.left, r.top + button1 + offset, r.right, r.top + button1 + offset + thumb};
    }
    Invalidate();
}

void ScrollBar::ScrollBy(int delta)
{
    // With an owner, the delta is added to the owner's scroll offset on this bar's axis, and this
    // bar does not set its own position. Without an owner, the bar moves itself and the move is
    // clamped. The notification carries m_Position as it is afterwards.
    if (m_Owner != nullptr) {
        const Size at = m_Owner->GetScrollPos();
        if (m_Horizontal)
            m_Owner->SetScrollPos({at.cx + delta, at.cy});
        else
            m_Owner->SetScrollPos({at.cx, at.cy + delta});
    } else {
        SetScrollPos(m_Position + delta);
    }
    Scrolled();
}

void ScrollBar::Scrolled()
{
    if (m_Manager != nullptr) {
        Notification notification;
        notification.type = L"scroll";
        notification.sender = this;
        notification.wParam = static_cast<std::uintptr_t>(m_Position);
        notification.lParam = m_PushedPart;
        m_Manager->SendNotify(notification, true, false);
    }
}

int ScrollBar::PartAt(Point point) const
{
    // The order of checks matters: buttons, then the thumb, then the whole item. Anything inside
    // the bar that is not a button or the thumb is the rail, and a point outside the bar gives -1.
    if (platform::Contains(m_Button1, point))
        return kButton1;
    if (platform::Contains(m_Button2, point))
        return kButton2;
    if (platform::Contains(m_Thumb, point))
        return kThumb;
    return platform::Contains(m_Item, point) ? kRail : -1;
}

void ScrollBar::DoEvent(UiEvent& event)
{
    if (!IsMouseEnabled() && IsMouseEvent(event.type)) {
        if (m_Owner != nullptr)
            m_Owner->DoEvent(event);
        return;
    }
    // A line step is the line size times the scroll unit, at least 1 (8 by default). A page is the
    // length less two thicknesses, for example 200 - 32 = 168, but never less than a step.
    const int step = std::max(m_LineSize * m_ScrollUnit, 1);
    const int page =
        std::max((m_Horizontal ? m_Item.Width() : m_Item.Height()) - 2 * GetThickness(), step);
    switch (event.type) {
    case kEventButtonDown:
    case kEventDblClick: {
        if (!IsEnabled())
            return;
        // A press on a button scrolls one step toward that button, and a press on the rail scrolls
        // one page toward the click. The first move happens at once and the 100 ms timer repeats
        // it. A press on the thumb only records where the thumb was grabbed.
        m_PushedPart = PartAt(event.mouse);
        if (m_PushedPart == kButton1)
            m_RepeatDirection = -step;
        else if (m_PushedPart == kButton2)
            m_RepeatDirection = step;
        else if (m_PushedPart == kThumb)
            m_DragOffset =
                m_Horizontal ? event.mouse.x - m_Thumb.left : event.mouse.y - m_Thumb.top;
        else if (m_PushedPart == kRail) {
            const bool before =
                m_Horizontal ? event.mouse.x < m_Thumb.left : event.mouse.y < m_Thumb.top;
            m_RepeatDirection = before ? -page : page;
        }
        if (m_RepeatDirection != 0) {
            ScrollBy(m_RepeatDirection);
            if (m_Manager != nullptr)
                m_Manager->SetTimer(this, kRepeatTimer, 100);
        }
        Invalidate();
        return;
    }
    case kEventButtonUp:
        m_PushedPart = -1;
        m_RepeatDirection = 0;
        if (m_Manager != nullptr)
            m_Manager->KillTimer(this, kRepeatTimer);
        Invalidate();
        return;
    case kEventMouseMove:
        // This reverses Layout's offset. With travel 56 and range 100, a thumb start 28 into the
        // track gives 28*100/56 = 50. Clamping to the travel stops a drag at 0 or at the range,
        // and with no travel the thumb cannot move.
        if (m_PushedPart == kThumb) {
            const int length = m_Horizontal ? m_Item.Width() : m_Item.Height();
            const int thumb = m_Horizontal ? m_Thumb.Width() : m_Thumb.Height();
            const int button1 = m_Horizontal ? m_Button1.Width() : m_Button1.Height();
            const int button2 = m_Horizontal ? m_Button2.Width() : m_Button2.Height();
            const int travel = length - button1 - button2 - thumb;
            const int at =
                (m_Horizontal ? event.mouse.x - m_Item.left : event.mouse.y - m_Item.top) -
                button1 - m_DragOffset;
            if (travel > 0) {
                const int wanted = static_cast<int>(
                    static_cast<long long>(std::clamp(at, 0, travel)) * m_Range / travel);
                ScrollBy(wanted - m_Position);
            }
            return;
        }
        if (PartAt(event.mouse) != m_HotPart) {
            m_HotPart = PartAt(event.mouse);
            Invalidate();
        }
        return;
    case kEventMouseLeave:
        m_HotPart = -1;
        Invalidate();
        return;
    case kEventTimer:
        if (event.wParam == kRepeatTimer && m_RepeatDirection != 0) {
            ScrollBy(m_RepeatDirection);
            return;
        }
        break;
    case kEventScrollWheel:
        // The wheel always goes to the owner, and without an owner it is dropped.
        if (m_Owner != nullptr)
            m_Owner->DoEvent(event);
        return;
    default:
        break;
    }
    Control::DoEvent(event);
}

void ScrollBar::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    struct ImageName {
        const wchar_t* name;
        Part part;
        State state;
    };
    static const ImageName kImages[] = {
        {L"button1normalimage", kButton1, kNormal}, {L"button1hotimage", kButton1, kHot},
        {L"button1pushedimage", kButton1, kPushed}, {L"button1disabledimage", kButton1, kDisabled},
        {L"button2normalimage", kButton2, kNormal}, {L"button2hotimage", kButton2, kHot},
        {L"button2pushedimage", kButton2, kPushed}, {L"button2disabledimage", kButton2, kDisabled},
        {L"thumbnormalimage", kThumb, kNormal},     {L"thumbhotimage", kThumb, kHot},
        {L"thumbpushedimage", kThumb, kPushed},     {L"thumbdisabledimage", kThumb, kDisabled},
        {L"railnormalimage", kRail, kNormal},       {L"railhotimage", kRail, kHot},
        {L"railpushedimage", kRail, kPushed},       {L"raildisabledimage", kRail, kDisabled},
        {L"bknormalimage", kBk, kNormal},           {L"bkhotimage", kBk, kHot},
        {L"bkpushedimage", kBk, kPushed},           {L"bkdisabledimage", kBk, kDisabled},
    };
    for (const ImageName& image : kImages) {
        if (name == image.name) {
            m_Images[image.part][image.state].SetDescription(std::wstring(value));
            Invalidate();
            return;
        }
    }
    // Each of these attributes may change sizes or places, so Layout runs once after any of them.
    // Names not listed here go to Control without a relayout.
    if (name == L"button1color")
        m_Button1Color = ParseColorValue(value);
    else if (name == L"button2color")
        m_Button2Color = ParseColorValue(value);
    else if (name == L"thumbcolor")
        m_ThumbColor = ParseColorValue(value);
    else if (name == L"hor")
        SetHorizontal(ParseBool(value));
    else if (name == L"linesize")
        SetLineSize(ParseInt(value));
    else if (name == L"range")
        SetScrollRange(ParseInt(value));
    else if (name == L"value")
        SetScrollPos(ParseInt(value));
    else if (name == L"scrollunit")
        m_ScrollUnit = std::clamp(ParseInt(value), 1, 10000);
    else if (name == L"showbutton1")
        m_ShowButton1 = ParseBool(value);
    else if (name == L"showbutton2")
        m_ShowButton2 = ParseBool(value);
    else {
        Control::SetAttribute(name, value);
        return;
    }
    Layout();
}

ScrollBar::State ScrollBar::StateOf(Part part) const
{
    if (!IsEnabled())
        return kDisabled;
    switch (part) {
    case kBk:
        // The background lies under every part: it is hot or pushed with any of them.
        if (m_PushedPart >= 0)
            return kPushed;
        return m_HotPart >= 0 ? kHot : kNormal;
    case kRail:
        // The rail images are the thumb's grip, drawn over it: they look as the thumb does,
        // not as the empty track (which PartAt also calls the rail) does.
        return StateOf(kThumb);
    default:
        if (m_PushedPart == part)
            return kPushed;
        return m_HotPart == part ? kHot : kNormal;
    }
}

void ScrollBar::PaintPart(platform::DrawContext& dc, Part part, const Rect& rect,
                          std::uint32_t color)
{
    if (rect.IsEmpty() || m_Manager == nullptr)
        return;
    const State state = StateOf(part);
    auto& images = m_Images[part];
    // A state without its own image falls back to the normal one. The colour fill is used only
    // when there is no image or drawing it fails, and a colour of 0 means no fill.
    DrawInfo* image = images[state].GetDescription().empty() ? &images[kNormal] : &images[state];
    if (!image->GetDescription().empty() &&
        Renderer::DrawImageString(dc, *m_Manager, rect, m_Paint, *image))
        return;
    if (color != 0)
        Renderer::DrawColor(dc, rect, color);
}

void ScrollBar::DoPaint(platform::DrawContext& dc, const Rect& paint)
{
    m_Paint = platform::Intersect(paint, m_Item);
    if (m_Paint.IsEmpty())
        return;
    dc.PushClip(m_Paint);
    PaintBkColor(dc);
    PaintBkImage(dc);
    // The order of painting decides what overlaps: the background, then the buttons, then the
    // thumb (grey when no thumb colour is set), and last the rail images laid over the thumb as
    // its grip.
    PaintPart(dc, kBk, m_Item, 0);
    PaintPart(dc, kButton1, m_Button1, m_Button1Color);
    PaintPart(dc, kButton2, m_Button2, m_Button2Color);
    PaintPart(dc, kThumb, m_Thumb, m_ThumbColor != 0 ? m_ThumbColor : 0xFFC2C2C2);
    PaintPart(dc, kRail, m_Thumb, 0);
    PaintBorder(dc);
    dc.PopClip();
}

} // namespace uikit
