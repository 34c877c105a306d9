/*
 * Implements Label, a control that draws one string in a chosen font, colour, alignment and
 * padding. The string is drawn as plain text, as tagged text with clickable links, or through the
 * effects renderer. Markup attributes reach it through a table of setters looked up by name, and
 * each setter that can change the measured text marks the cached size estimate stale and repaints.
 * EstimateSize measures on a shared one-pixel context and keeps its result until something marks
 * it stale or, for wrapped text, the available width changes. Painting clears and then refills the
 * link rectangles that hover tracking tests the mouse against, so hovering follows the last
 * painted layout.
 */
#include "uikit/controls/Label.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/controls/TextEffects.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"

#include <algorithm>
#include <cwchar>
#include <unordered_map>

namespace uikit {

namespace {

// True when `word` appears anywhere in `value`, so an attribute value holding several words can
// match several checks.
bool Contains(std::wstring_view value, std::wstring_view word)
{
    return value.find(word) != std::wstring_view::npos;
}

// The view is copied into a string because wcstod needs a terminated buffer. Text that doesn't
// start with a number gives 0, anything not strictly between -1e6 and 1e6 gives 0, and NaN gives 0
// too, since both comparisons are false for it.
double ReadDouble(std::wstring_view value)
{
    const std::wstring text(value);
    const double number = std::wcstod(text.c_str(), nullptr);
    return number > -1e6 && number < 1e6 ? number : 0;
}

const AttributeTable<Label>& LabelAttributes()
{
    // Built once, on first use, and shared by every Label; a name not found here goes on to
    // Control's attributes.
    static const AttributeTable<Label> table = {
        {L"align",
         [](Label& l, std::wstring_view v) {
             unsigned style = l.GetTextStyle();
             const unsigned horizontal = platform::kTextCenter | platform::kTextRight;
             // The three checks run in order and each clears both horizontal bits first, so when
             // the value names several words the last match wins: "left right" ends right-aligned.
             if (Contains(v, L"left"))
                 style = (style & ~horizontal) | platform::kTextLeft;
             if (Contains(v, L"center"))
                 style = (style & ~horizontal) | platform::kTextCenter;
             if (Contains(v, L"right"))
                 style = (style & ~horizontal) | platform::kTextRight;
             l.SetTextStyle(style);
         }},
        {L"valign",
         [](Label& l, std::wstring_view v) {
             unsigned style = l.GetTextStyle();
             const unsigned vertical = platform::kTextVCenter | platform::kTextBottom;
             // Top alignment is the absence of both vertical bits, so "top" only clears them.
             if (Contains(v, L"top"))
                 style &= ~vertical;
             if (Contains(v, L"vcenter"))
                 style = (style & ~vertical) | platform::kTextVCenter;
             if (Contains(v, L"bottom"))
                 style = (style & ~vertical) | platform::kTextBottom;
             l.SetTextStyle(style);
         }},
        {L"endellipsis",
         [](Label& l, std::wstring_view v) {
             const unsigned style = l.GetTextStyle();
             // Only the ellipsis bit changes; the other style bits are kept.
             l.SetTextStyle(ParseBool(v) ? style | platform::kTextEndEllipsis
                                         : style & ~platform::kTextEndEllipsis);
         }},
        {L"font",
         [](Label& l, std::wstring_view v) {
             l.SetFont(ParseInt(v));
         }},
        {L"textcolor",
         [](Label& l, std::wstring_view v) {
             l.SetTextColor(ParseColorValue(v));
         }},
        {L"disabledtextcolor",
         [](Label& l, std::wstring_view v) {
             l.SetDisabledTextColor(ParseColorValue(v));
         }},
        {L"textpadding",
         [](Label& l, std::wstring_view v) {
             l.SetTextPadding(ParseRect(v));
         }},
        {L"multiline",
         [](Label& l, std::wstring_view v) {
             unsigned style = l.GetTextStyle();
             // Turning multiline on drops the single-line bit and adds word breaking; turning it
             // off sets single-line again but leaves the word-break bit as it was.
             if (ParseBool(v))
                 style = (style & ~platform::kTextSingleLine) | platform::kTextWordBreak;
             else
                 style |= platform::kTextSingleLine;
             l.SetTextStyle(style);
         }},
        {L"showhtml",
         [](Label& l, std::wstring_view v) {
             l.SetShowHtml(ParseBool(v));
         }},
        {L"enabledeffect",
         [](Label& l, std::wstring_view v) {
             // Effect fields are written straight into the struct, which has no setter of its own,
             // so each lambda asks for the repaint itself.
             l.GetEffects().enabled = ParseBool(v);
             l.Invalidate();
         }},
        {L"enabledluminous",
         [](Label& l, std::wstring_view v) {
             l.GetEffects().luminous = ParseBool(v);
             l.Invalidate();
         }},
        {L"luminousfuzzy",
         [](Label& l, std::wstring_view v) {
             // ReadDouble has already turned unparsable or huge text into 0; the result is then
             // held to 0..100.
             l.GetEffects().luminousFuzzy = std::clamp(ReadDouble(v), 0.0, 100.0);
             l.Invalidate();
         }},
        {L"gradientangle",
         [](Label& l, std::wstring_view v) {
             l.GetEffects().gradientAngle = ParseInt(v);
             l.Invalidate();
         }},
        {L"gradientlength",
         [](Label& l, std::wstring_view v) {
             l.GetEffects().gradientLength = ParseInt(v);
             l.Invalidate();
         }},
        {L"enabledstroke",
         [](Label& l, std::wstring_view v) {
             l.GetEffects().stroke = ParseBool(v);
             l.Invalidate();
         }},
        {L"strokecolor",
         [](Label& l, std::wstring_view v) {
             l.GetEffects().strokeColor = ParseColorValue(v);
             l.Invalidate();
         }},
        {L"enabledshadow",
         [](Label& l, std::wstring_view v) {
             l.GetEffects().shadow = ParseBool(v);
             l.Invalidate();
         }},
        {L"shadowoffset",
         [](Label& l, std::wstring_view v) {
             // cx is read as the offset and cy as the angle; a rejected angle leaves both fields
             // unchanged, while the offset is clamped, so "2000,45" gives offset 1000 at angle 45.
             const Size s = ParseSizeValue(v);
             if (s.cy < -180 || s.cy > 180)
                 return; // the angle must lie in -180..180
             l.GetEffects().shadowOffset = std::clamp(s.cx, -1000, 1000);
             l.GetEffects().shadowAngle = s.cy;
             l.Invalidate();
         }},
        {L"textshadowcolora",
         [](Label& l, std::wstring_view v) {
             l.GetEffects().shadowColorA = ParseColorValue(v);
             l.Invalidate();
         }},
        {L"textshadowcolorb",
         [](Label& l, std::wstring_view v) {
             l.GetEffects().shadowColorB = ParseColorValue(v);
             l.Invalidate();
         }},
        {L"textcolor1",
         [](Label& l, std::wstring_view v) {
             l.GetEffects().secondColor = ParseColorValue(v);
             l.Invalidate();
         }},
    };
    return table;
}

// Measuring needs a context; one pixel is enough.
platform::DrawContext& MeasuringContext()
{
    // Function-local statics: the bitmap is created first and so is destroyed after the context
    // that draws into it.
    static const std::unique_ptr<platform::Bitmap> bitmap = platform::Bitmap::Create(1, 1);
    static platform::DrawContext dc(*bitmap);
    return dc;
}

} // namespace

// Colours start at 0, which PaintText treats as unset and replaces with the manager's defaults.
Label::Label()
    : m_TextStyle(platform::kTextVCenter | platform::kTextSingleLine)
{
}

std::wstring_view Label::GetClass() const
{
    return L"Label";
}

void* Label::GetInterface(std::wstring_view name)
{
    return name == L"Label" ? this : Control::GetInterface(name);
}

void Label::SetText(std::wstring_view text)
{
    // Setting the same text does nothing, so there is no relayout and no hover reset.
    if (m_Text == text)
        return;
    m_HoverLink = -1; // the links are others now
    EstimateChanged();
    Control::SetText(text);
    // A size that is fixed in both directions can't depend on the text, so the parent is asked to
    // lay out again only when one of them is unset.
    if (m_FixedWidth == 0 || m_FixedHeight == 0)
        NeedParentUpdate();
}

void Label::SetFixedWidth(int width)
{
    // The fixed width is the wrap width and part of EstimateSize's short-cut, so the cached
    // estimate must be measured again.
    EstimateChanged();
    Control::SetFixedWidth(width);
}

void Label::SetFixedHeight(int height)
{
    EstimateChanged();
    Control::SetFixedHeight(height);
}

void Label::SetTextStyle(unsigned style)
{
    // Style bits change both measuring and drawing, hence the stale estimate as well as the
    // repaint; font and padding follow the same rule below.
    m_TextStyle = style;
    EstimateChanged();
    Invalidate();
}

void Label::SetTextColor(std::uint32_t color)
{
    // Colour affects only painting, so the size estimate is kept.
    m_TextColor = color;
    Invalidate();
}

void Label::SetDisabledTextColor(std::uint32_t color)
{
    m_DisabledTextColor = color;
    Invalidate();
}

void Label::SetFont(int font)
{
    m_Font = font;
    EstimateChanged();
    Invalidate();
}

void Label::SetTextPadding(const Rect& padding)
{
    m_TextPadding = padding;
    EstimateChanged();
    Invalidate();
}

void Label::SetShowHtml(bool on)
{
    if (m_ShowHtml == on)
        return;
    m_ShowHtml = on;
    EstimateChanged();
    Invalidate();
}

void Label::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    // Label's own names are tried first; any name it doesn't know goes on to Control.
    if (!SetFromTable(LabelAttributes(), *this, name, value))
        Control::SetAttribute(name, value);
}

Size Label::EstimateSize(Size available)
{
    // Fixed in both directions needs no measuring and bypasses the cache.
    if (m_FixedWidth > 0 && m_FixedHeight > 0)
        return {m_FixedWidth, m_FixedHeight};
    const bool singleLine = (m_TextStyle & platform::kTextSingleLine) != 0;
    // Single-line text doesn't wrap, so its cached size holds for any available width; wrapped
    // text is reused only at the width it was measured at.
    if (!m_EstimateStale && (singleLine || available.cx == m_EstimateWidth))
        return m_Estimate;
    m_EstimateStale = false;
    m_EstimateWidth = available.cx;
    // Without a manager there are no fonts to measure with, so the fixed sizes (0 where unset) are
    // cached and returned.
    if (m_Manager == nullptr)
        return m_Estimate = {m_FixedWidth, m_FixedHeight};
    const Rect& pad = m_TextPadding;
    if (singleLine) {
        const int fontHeight = m_Manager->GetFontInfo(m_Font).Metrics().height;
        // The height comes from the font and is not measured: padding of 4 top and 4 bottom with a
        // 16-pixel font gives 4+4+16+8 = 32.
        m_Estimate.cy = m_FixedHeight > 0 ? m_FixedHeight : pad.top + pad.bottom + fontHeight + 8;
        if (m_FixedWidth > 0) {
            m_Estimate.cx = m_FixedWidth;
        } else {
            // The 9999-square box lets the text take its natural width, and the ellipsis flag is
            // dropped so the text isn't measured cut short. kTextCalcRect makes DrawText write the
            // needed size into `box` instead of drawing.
            Rect box{0, 0, 9999, 9999};
            Renderer::DrawText(MeasuringContext(), *m_Manager, box, m_Text, 0, m_Font,
                               platform::kTextCalcRect |
                                   (DrawingStyle() & ~platform::kTextEndEllipsis));
            m_Estimate.cx = box.Width() + pad.left + pad.right;
        }
        return m_Estimate;
    }
    // Wrapped text takes the whole available width unless its width is fixed. Its height is
    // measured at that width less the padding, never below 1 pixel, so the measuring box is never
    // empty or negative.
    m_Estimate.cx = m_FixedWidth > 0 ? m_FixedWidth : available.cx;
    Rect box{0, 0, std::max(m_Estimate.cx - pad.left - pad.right, 1), 9999};
    Renderer::DrawText(MeasuringContext(), *m_Manager, box, m_Text, 0, m_Font,
                       platform::kTextCalcRect | DrawingStyle());
    m_Estimate.cy = m_FixedHeight > 0 ? m_FixedHeight : box.Height() + pad.top + pad.bottom;
    return m_Estimate;
}

void Label::GetAccessibleInfo(AccessibleInfo& info) const
{
    // With tagged text the accessible name comes from the text with its tags removed, so readers
    // don't hear markup.
    Control::GetAccessibleInfo(info);
    info.role = AccessibleRole::Label;
    if (m_ShowHtml)
        info.name = AccessibleNameOf(*this, ShownPlainText().text);
}

HtmlPlainText Label::ShownPlainText() const
{
    // Language tokens are resolved through the manager when there is one; without one the raw text
    // is used.
    std::wstring shown = m_Manager != nullptr ? m_Manager->LanguageText(m_Text) : m_Text;
    if (m_ShowHtml)
        return ReadHtmlPlainText(shown);
    HtmlPlainText plain;
    plain.text = std::move(shown);
    return plain;
}

int Label::LinkAt(Point point) const
{
    // Only rectangles filled by the last paint count, and painting starts by zeroing the count, so
    // a label drawn without links reports -1 everywhere.
    for (int i = 0; i < m_LinkCount; ++i)
        if (platform::Contains(m_LinkRects[static_cast<std::size_t>(i)], point))
            return i;
    return -1;
}

void Label::FollowLinkHover(const UiEvent& event)
{
    // Leaving the control or being disabled counts as being over no link, which clears the hover
    // highlight.
    const bool over = event.type != kEventMouseLeave && IsEnabled();
    const int link = over ? LinkAt(event.mouse) : -1;
    // Repaints only when the hovered link actually changes, not on every mouse move.
    if (link == m_HoverLink)
        return;
    m_HoverLink = link;
    Invalidate();
}

void Label::DoEvent(UiEvent& event)
{
    // Hover tracking comes first, and these mouse events still go on to Control below.
    if (event.type == kEventMouseEnter || event.type == kEventMouseMove ||
        event.type == kEventMouseLeave)
        FollowLinkHover(event);
    // Focus changes are only recorded here and are not passed to Control.
    if (event.type == kEventSetFocus) {
        m_Focused = true;
        return;
    }
    if (event.type == kEventKillFocus) {
        m_Focused = false;
        return;
    }
    Control::DoEvent(event);
}

Rect Label::TextRect(const std::wstring& shown, unsigned style)
{
    Rect rect{m_Item.left + m_TextPadding.left, m_Item.top + m_TextPadding.top,
              m_Item.right - m_TextPadding.right, m_Item.bottom - m_TextPadding.bottom};
    const bool singleLine = (style & platform::kTextSingleLine) != 0;
    const unsigned vertical = style & (platform::kTextVCenter | platform::kTextBottom);
    // Single-line or top-aligned text, a missing manager, or padding that leaves no room all use
    // the padded rectangle as it is.
    if (singleLine || vertical == 0 || m_Manager == nullptr || rect.IsEmpty())
        return rect;
    // Word-wrapped text is placed by moving its rectangle down by the free space.
    Rect measured{0, 0, rect.Width(), 9999};
    Renderer::DrawText(MeasuringContext(), *m_Manager, measured, shown, 0, m_Font,
                       platform::kTextCalcRect | style);
    // Example: a 100-pixel rectangle holding 40 pixels of text leaves 60 free; centred text starts
    // 30 lower and bottom-aligned text 60 lower. Text taller than the rectangle keeps its top.
    const int free = rect.Height() - measured.Height();
    if (free > 0)
        rect.top += (vertical & platform::kTextBottom) != 0 ? free : free / 2;
    return rect;
}

void Label::DrawLabelText(platform::DrawContext& dc, std::uint32_t color)
{
    // Cleared before any early return, so links from an earlier paint don't outlive text that is
    // no longer drawn.
    m_LinkCount = 0;
    if (m_Text.empty() || m_Manager == nullptr)
        return;
    const unsigned style = DrawingStyle();
    Rect rect = TextRect(m_Text, style);
    if (rect.IsEmpty())
        return;
    if (m_Effects.enabled) {
        // Effects get the language-resolved text; this path reads no tags and records no links.
        DrawTextWithEffects(dc, *m_Manager, rect, m_Manager->LanguageText(m_Text), color, m_Font,
                            style, m_Effects);
        return;
    }
    if (m_ShowHtml) {
        // Starts at the array's capacity; whatever it holds after the call becomes the link count.
        int links = kMaxLinks;
        Renderer::DrawHtmlText(dc, *m_Manager, rect, m_Text, color, m_LinkRects.data(), nullptr,
                               links, m_Font, style, m_HoverLink);
        m_LinkCount = links;
        return;
    }
    Renderer::DrawText(dc, *m_Manager, rect, m_Text, color, m_Font, style);
}

void Label::PaintText(platform::DrawContext& dc)
{
    if (m_Manager == nullptr)
        return;
    // A colour of 0 means unset and falls back to the manager's default, so neither colour can be
    // set to 0 itself.
    const std::uint32_t enabled = m_TextColor != 0 ? m_TextColor : m_Manager->GetDefaultFontColor();
    const std::uint32_t disabled =
        m_DisabledTextColor != 0 ? m_DisabledTextColor : m_Manager->GetDefaultDisabledColor();
    DrawLabelText(dc, IsEnabled() ? enabled : disabled);
}

} // namespace uikit
