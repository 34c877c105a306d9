/*
 * Implements Slider, a Progress with a thumb that the mouse, the wheel, the arrow keys and
 * accessibility clients can move. GetThumbRect and ValueAt map between a value and a position
 * along the track that is left after the thumb's own size, so the thumb's centre follows the
 * pointer. Every user change goes through UserSetsValue, which reports whether the clamped value
 * really changed, and "valuechanged" is sent only then. In immediate mode it is sent during the
 * drag; otherwise it is sent once at release, if the value differs from the one at the press.
 */
#include "uikit/controls/Slider.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"

#include <algorithm>
#include <cmath>

namespace uikit {

namespace {

const AttributeTable<Slider>& SliderAttributes()
{
    static const AttributeTable<Slider> table = {
        {L"thumbimage",
         [](Slider& s, std::wstring_view v) {
             s.SetThumbImage(Slider::kThumbNormal, v);
         }},
        {L"thumbhotimage",
         [](Slider& s, std::wstring_view v) {
             s.SetThumbImage(Slider::kThumbHot, v);
         }},
        {L"thumbpushedimage",
         [](Slider& s, std::wstring_view v) {
             s.SetThumbImage(Slider::kThumbPushed, v);
         }},
        {L"thumbsize",
         [](Slider& s, std::wstring_view v) {
             // The two numbers fill a rectangle's first two fields: "12,20" gives a thumb 12 wide
             // and 20 tall.
             const Rect r = ParseRect(v); // "cx,cy"
             s.SetThumbSize({r.left, r.top});
         }},
        {L"step",
         [](Slider& s, std::wstring_view v) {
             s.SetChangeStep(ParseInt(v));
         }},
        {L"imm",
         [](Slider& s, std::wstring_view v) {
             s.SetImmediate(ParseBool(v));
         }},
    };
    return table;
}

// a * b / c in 64 bits, for ranges and sizes that markup may make large; 0 when c is 0.
long long Scale(long long a, long long b, long long c)
{
    return c == 0 ? 0 : a * b / c;
}

} // namespace

Slider::Slider()
{
    m_TextStyle = platform::kTextSingleLine | platform::kTextCenter;
}

std::wstring_view Slider::GetClass() const
{
    return L"Slider";
}

void* Slider::GetInterface(std::wstring_view name)
{
    return name == L"Slider" ? this : Progress::GetInterface(name);
}

unsigned Slider::GetBehaviourFlags() const
{
    // The slider joins the tab order only while keyboard input is enabled, and always asks to set
    // the cursor.
    return (IsKeyboardEnabled() ? unsigned{kFlagTabStop} : 0u) | kFlagSetCursor;
}

void Slider::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (!SetFromTable(SliderAttributes(), *this, name, value))
        Progress::SetAttribute(name, value);
}

void Slider::SetThumbSize(Size size)
{
    // Negative sizes become 0.
    m_ThumbSize = {std::max(0, size.cx), std::max(0, size.cy)};
    Invalidate();
}

void Slider::SetThumbImage(ThumbImage which, std::wstring_view description)
{
    m_ThumbImages[which].SetDescription(std::wstring(description));
    Invalidate();
}

Rect Slider::GetThumbRect()
{
    ForeRect(); // mends an empty range and a value outside it, as the bar is drawn
    const long long range = static_cast<long long>(GetMaxValue()) - GetMinValue();
    const long long offset = static_cast<long long>(GetValue()) - GetMinValue();
    const Size thumb = m_ThumbSize;
    if (IsHorizontal()) {
        // The track is how far the thumb can travel: width 200 with a 20-wide thumb gives 180, so
        // value 50 of 0..100 puts the thumb's left edge 90 pixels in. Across the bar the thumb is
        // centred.
        const long long track = std::max(0, m_Item.Width() - thumb.cx);
        const auto left = static_cast<int>(m_Item.left + Scale(track, offset, range));
        const int top = m_Item.top + (m_Item.Height() - thumb.cy) / 2;
        return {left, top, left + thumb.cx, top + thumb.cy};
    }
    const long long track = std::max(0, m_Item.Height() - thumb.cy);
    // Vertically the offset counts up from the bottom, so the minimum puts the thumb at the bottom
    // edge.
    const auto top = static_cast<int>(m_Item.bottom - thumb.cy - Scale(track, offset, range));
    const int left = m_Item.left + (m_Item.Width() - thumb.cx) / 2;
    return {left, top, left + thumb.cx, top + thumb.cy};
}

int Slider::ValueAt(Point point)
{
    ForeRect();
    const long long range = static_cast<long long>(GetMaxValue()) - GetMinValue();
    long long along = 0;
    long long track = 0;
    if (IsHorizontal()) {
        track = std::max(0, m_Item.Width() - m_ThumbSize.cx);
        // Half the thumb is subtracted so the pointer marks the thumb's centre, matching
        // GetThumbRect.
        along = static_cast<long long>(point.x) - m_Item.left - m_ThumbSize.cx / 2;
    } else {
        track = std::max(0, m_Item.Height() - m_ThumbSize.cy);
        along = static_cast<long long>(m_Item.bottom) - m_ThumbSize.cy / 2 - point.y;
    }
    // Positions before or past the track are held to its ends.
    along = std::clamp(along, 0LL, track);
    // Rounded to the nearest value, so that the thumb lands where it was let go.
    const long long value = GetMinValue() + (track == 0 ? 0 : (along * range + track / 2) / track);
    return static_cast<int>(std::clamp<long long>(value, GetMinValue(), GetMaxValue()));
}

int Slider::Stepped(int steps)
{
    ForeRect();
    // In 64 bits: a step near the ends of int stays within the range instead of wrapping.
    const long long value =
        static_cast<long long>(GetValue()) + static_cast<long long>(steps) * m_Step;
    return static_cast<int>(std::clamp<long long>(value, GetMinValue(), GetMaxValue()));
}

bool Slider::UserSetsValue(int value)
{
    const int before = GetValue();
    SetValue(value);
    // True only when the value changed after SetValue's clamping; every notification below depends
    // on this.
    return GetValue() != before;
}

void Slider::NotifyValueChanged()
{
    if (m_Manager != nullptr)
        m_Manager->SendNotify(this, L"valuechanged");
}

void Slider::GetAccessibleInfo(AccessibleInfo& info) const
{
    Progress::GetAccessibleInfo(info);
    info.role = AccessibleRole::Slider;
    info.value.step = m_Step;
}

bool Slider::SetAccessibleValue(double value)
{
    // Refuses hidden or disabled sliders and NaN. Any other number is accepted and clamped, so
    // true means accepted, not changed.
    if (!IsVisible() || !IsEnabled() || std::isnan(value))
        return false;
    const double low = std::min(GetMinValue(), GetMaxValue());
    const double high = std::max(GetMinValue(), GetMaxValue());
    // The bounds are ordered with min and max, so the clamp is valid even for an inverted range;
    // the result is rounded to the nearest integer.
    if (UserSetsValue(static_cast<int>(std::lround(std::clamp(value, low, high)))))
        NotifyValueChanged();
    return true;
}

void Slider::DoEvent(UiEvent& event)
{
    if (ForwardDisabledMouse(event))
        return;
    switch (event.type) {
    case kEventButtonDown:
    case kEventDblClick:
        // A press outside the item, or while disabled, starts no drag.
        if (!IsEnabled() || !platform::Contains(m_Item, event.mouse))
            return;
        m_Dragging = true;
        // Remembered so the release can tell whether a non-immediate drag changed anything.
        m_ValueAtPress = GetValue();
        // A press beside the thumb moves it there at once.
        if (!platform::Contains(GetThumbRect(), event.mouse) &&
            UserSetsValue(ValueAt(event.mouse)) && m_Immediate)
            NotifyValueChanged();
        Invalidate();
        return;
    case kEventMouseMove:
        // Moves with no drag in progress are ignored.
        if (m_Dragging && UserSetsValue(ValueAt(event.mouse)) && m_Immediate)
            NotifyValueChanged();
        return;
    case kEventButtonUp:
        if (!m_Dragging)
            return;
        m_Dragging = false;
        UserSetsValue(ValueAt(event.mouse));
        // Non-immediate mode notifies once, when the final value differs from the one at the
        // press, however many moves came in between.
        if (!m_Immediate && GetValue() != m_ValueAtPress)
            NotifyValueChanged();
        Invalidate();
        return;
    case kEventScrollWheel:
        // A wheel wParam of 1 steps down one step; any other value steps up.
        if (IsEnabled() && UserSetsValue(Stepped(event.wParam == 1 ? -1 : 1)))
            NotifyValueChanged();
        return;
    case kEventKeyDown:
        if (IsEnabled() && IsKeyboardEnabled()) {
            int value = 0;
            // Left and down decrease, right and up increase, and Home and End jump to the ends;
            // any other key goes to Progress.
            switch (event.key) {
            case platform::kVkLeft:
            case platform::kVkDown:
                value = Stepped(-1);
                break;
            case platform::kVkRight:
            case platform::kVkUp:
                value = Stepped(1);
                break;
            case platform::kVkHome:
                value = GetMinValue();
                break;
            case platform::kVkEnd:
                value = GetMaxValue();
                break;
            default:
                Progress::DoEvent(event);
                return;
            }
            if (UserSetsValue(value))
                NotifyValueChanged();
            return;
        }
        // With keyboard input disabled, the key goes on to Progress.
        break;
    case kEventMouseEnter:
    case kEventMouseLeave:
        // Enter and leave only update the hot flag that picks the thumb image, and are not passed
        // on.
        if (FollowHover(m_Hot, event))
            Invalidate();
        return;
    default:
        break;
    }
    Progress::DoEvent(event);
}

void Slider::PaintStateImages(platform::DrawContext& dc)
{
    Progress::PaintStateImages(dc);
    if (m_Manager == nullptr)
        return;
    const Rect thumb = GetThumbRect();
    // The image for the current state is tried first and the normal image second as a fallback;
    // the first one that draws ends the loop.
    const ThumbImage order[] = {m_Dragging ? kThumbPushed
                                : m_Hot    ? kThumbHot
                                           : kThumbNormal,
                                kThumbNormal};
    for (const ThumbImage which : order) {
        if (!m_ThumbImages[which].GetDescription().empty() &&
            Renderer::DrawImageString(dc, *m_Manager, thumb, platform::Intersect(m_Paint, thumb),
                                      m_ThumbImages[which]))
            return;
    }
}

} // namespace uikit
