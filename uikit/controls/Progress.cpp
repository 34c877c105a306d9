/*
 * Implements Progress, a Label that draws a fore image over the part of its rectangle matching the
 * value's place between a minimum and a maximum. The setters store values with little checking.
 * ForeRect, called at paint time, repairs an empty or inverted range and clamps the value, then
 * scales it to pixels in 64-bit arithmetic. Slider calls ForeRect for the same repairs before its
 * own thumb arithmetic.
 */
#include "uikit/controls/Progress.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

namespace uikit {

namespace {

const AttributeTable<Progress>& ProgressAttributes()
{
    static const AttributeTable<Progress> table = {
        {L"foreimage",
         [](Progress& p, std::wstring_view v) {
             p.SetForeImage(v);
         }},
        {L"hor",
         [](Progress& p, std::wstring_view v) {
             p.SetHorizontal(ParseBool(v));
         }},
        {L"min",
         [](Progress& p, std::wstring_view v) {
             p.SetMinValue(ParseInt(v));
         }},
        {L"max",
         [](Progress& p, std::wstring_view v) {
             p.SetMaxValue(ParseInt(v));
         }},
        {L"value",
         [](Progress& p, std::wstring_view v) {
             p.SetValue(ParseInt(v));
         }},
    };
    return table;
}

} // namespace

// Text is centred on one line, and the bar is 12 pixels tall unless markup sets another height.
Progress::Progress()
{
    m_TextStyle = platform::kTextSingleLine | platform::kTextCenter;
    m_FixedHeight = 12;
}

std::wstring_view Progress::GetClass() const
{
    return L"Progress";
}

void* Progress::GetInterface(std::wstring_view name)
{
    return name == L"Progress" ? this : Label::GetInterface(name);
}

void Progress::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (!SetFromTable(ProgressAttributes(), *this, name, value))
        Label::SetAttribute(name, value);
}

void Progress::SetHorizontal(bool horizontal)
{
    if (m_Horizontal == horizontal)
        return;
    m_Horizontal = horizontal;
    Invalidate();
}

void Progress::SetMinValue(int value)
{
    // Changing the minimum or maximum doesn't reclamp the value; ForeRect does that when the bar
    // is next laid out or painted.
    if (m_Min == value)
        return;
    m_Min = value;
    Invalidate();
    NotifyAccessible(AccessibleChange::Value);
}

void Progress::SetMaxValue(int value)
{
    if (m_Max == value)
        return;
    m_Max = value;
    Invalidate();
    NotifyAccessible(AccessibleChange::Value);
}

void Progress::SetValue(int value)
{
    const int before = m_Value;
    // Values below m_Min end at m_Min even when m_Min exceeds m_Max: with min 10 and max 5,
    // setting 3 gives 10.
    m_Value = std::clamp(value, std::min(m_Min, m_Max), m_Max);
    if (value < m_Min)
        m_Value = m_Min;
    Invalidate();
    // Repaints on every call but tells accessibility only about an actual change.
    if (m_Value != before)
        NotifyAccessible(AccessibleChange::Value);
}

void Progress::GetAccessibleInfo(AccessibleInfo& info) const
{
    Label::GetAccessibleInfo(info);
    info.role = AccessibleRole::ProgressBar;
    info.hasValue = true;
    info.value.minimum = m_Min;
    info.value.maximum = m_Max;
    info.value.current = m_Value;
}

void Progress::SetForeImage(std::wstring_view description)
{
    if (m_ForeImage.GetDescription() == description)
        return;
    m_ForeImage.SetDescription(std::wstring(description));
    Invalidate();
}

Rect Progress::ForeRect()
{
    // Example: min 100 with max 50 becomes 100..101, and the value is then clamped into that
    // range.
    if (m_Max <= m_Min) {
        // An empty range grows by one; at the top of int, downwards.
        if (m_Min == std::numeric_limits<int>::max())
            --m_Min;
        m_Max = m_Min + 1;
    }
    m_Value = std::clamp(m_Value, m_Min, m_Max);
    // In 64 bits: sizes and ranges from markup may be large.
    const long long range = static_cast<long long>(m_Max) - m_Min;
    if (m_Horizontal) {
        // Example: range 0..100, value 25 and width 200 fill 200*25/100 = 50 pixels from the left.
        const auto width =
            static_cast<int>(m_Item.Width() * (static_cast<long long>(m_Value) - m_Min) / range);
        return {m_Item.left, m_Item.top, m_Item.left + width, m_Item.bottom};
    }
    // Vertically the empty part is measured from the top: height 80 at value 25 leaves 80*75/100 =
    // 60 pixels empty and fills the bottom 20.
    const auto top =
        static_cast<int>(m_Item.Height() * (static_cast<long long>(m_Max) - m_Value) / range);
    return {m_Item.left, m_Item.top + top, m_Item.right, m_Item.bottom};
}

void Progress::PaintStateImages(platform::DrawContext& dc)
{
    // ForeRect runs before the early return, so painting repairs the range and value even when no
    // image is set.
    const Rect fore = ForeRect();
    if (m_ForeImage.GetDescription().empty() || m_Manager == nullptr || fore.IsEmpty())
        return;
    // The image is fitted to the filled part, so it grows with the value.
    Renderer::DrawImageString(dc, *m_Manager, fore, platform::Intersect(m_Paint, fore),
                              m_ForeImage);
}

} // namespace uikit
