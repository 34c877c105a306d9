/*
 * Implements a single-line text box with a placeholder ("tipvalue"), a password mask, undo history
 * and input-method composition. Focus starts an editing session (BeginEditing) and losing it ends
 * the session (EndEditing). m_Editing gates keys, typed characters, mouse selection and the
 * editing paint. The text lives in m_Text, and the m_Anchor/m_Caret indexes mark the selection.
 * Each edit goes through DeleteSelection or Insert, both of which record into m_History, and then
 * Changed, which repaints, notifies and sends "textchanged". The placeholder is written into
 * m_Text while the box is empty, and m_TipMarker flags that state so it is not taken for real
 * text.
 */
#include "uikit/controls/Edit.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/AccessibleText.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"

#include "platform/TextLayout.h"

#include <algorithm>

namespace uikit {

namespace {

// Prefix of m_TipMarker. A non-empty marker means the current m_Text was put there as the
// placeholder.
constexpr wchar_t kTipMarker[] = L"__IsTipValue__";

const AttributeTable<Edit>& EditAttributes()
{
    static const AttributeTable<Edit> table = {
        {L"readonly",
         [](Edit& e, std::wstring_view v) {
             e.SetReadOnly(ParseBool(v));
         }},
        {L"numberonly",
         [](Edit& e, std::wstring_view v) {
             e.SetNumberOnly(ParseBool(v));
         }},
        {L"password",
         [](Edit& e, std::wstring_view v) {
             e.SetPasswordMode(ParseBool(v));
         }},
        {L"autoselall",
         [](Edit& e, std::wstring_view v) {
             e.SetSelectAllOnFocus(ParseBool(v));
         }},
        {L"maxchar",
         [](Edit& e, std::wstring_view v) {
             // SetMaxChar clamps the parsed value to 0..1,048,576 (1 << 20).
             e.SetMaxChar(ParseInt(v));
         }},
        {L"normalimage",
         [](Edit& e, std::wstring_view v) {
             e.SetStateImage(Edit::kNormal, v);
         }},
        {L"hotimage",
         [](Edit& e, std::wstring_view v) {
             e.SetStateImage(Edit::kHot, v);
         }},
        {L"focusedimage",
         [](Edit& e, std::wstring_view v) {
             e.SetStateImage(Edit::kFocused, v);
         }},
        {L"disabledimage",
         [](Edit& e, std::wstring_view v) {
             e.SetStateImage(Edit::kDisabled, v);
         }},
        {L"nativebkcolor",
         [](Edit& e, std::wstring_view v) {
             e.SetNativeEditBkColor(ParseColorValue(v));
         }},
        {L"nativetextcolor",
         [](Edit& e, std::wstring_view v) {
             e.SetNativeEditTextColor(ParseColorValue(v));
         }},
        {L"tipvaluecolor",
         [](Edit& e, std::wstring_view v) {
             e.SetTipValueColor(ParseColorValue(v));
         }},
        {L"tipvalue",
         [](Edit& e, std::wstring_view v) {
             e.SetTipValue(v);
         }},
    };
    return table;
}

// C0 controls, DEL and the C1 range 0x7F–0x9F. Insert drops them, so characters such as tab or
// newline never enter the text.
bool IsControlCharacter(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c < 0xA0);
}

} // namespace

Edit::Edit()
{
    m_TextPadding = {4, 3, 4, 3};
    m_BkColor = 0xFFFFFFFF;
}

std::wstring_view Edit::GetClass() const
{
    return L"Edit";
}

void* Edit::GetInterface(std::wstring_view name)
{
    return name == L"Edit" ? this : Label::GetInterface(name);
}

unsigned Edit::GetBehaviourFlags() const
{
    if (!IsEnabled())
        return 0;
    return kFlagSetCursor | (IsKeyboardEnabled() ? unsigned{kFlagTabStop} : 0u);
}

void Edit::SetText(std::wstring_view text)
{
    // The marker survives only when the text set equals a non-empty tip; any other text ends the
    // placeholder state.
    if (text != m_TipValue || m_TipValue.empty())
        m_TipMarker.clear();
    const bool changed = text != m_Text;
    Label::SetText(text);
    // Undo cannot reach back across a SetText, and the caret and anchor are pulled back inside the
    // new text.
    m_History.Clear();
    m_Caret = std::min(m_Caret, m_Text.size());
    m_Anchor = std::min(m_Anchor, m_Text.size());
    if (changed)
        NotifyAccessible(AccessibleChange::Text);
}

Size Edit::EstimateSize(Size /*available*/)
{
    // A box to type in fills what its layout gives it unless its width is fixed.
    if (m_FixedHeight > 0 || m_Manager == nullptr)
        return {m_FixedWidth, m_FixedHeight};
    return {m_FixedWidth, m_Manager->GetFontInfo(m_Font).Metrics().height + 6};
}

void Edit::SetEnabled(bool enabled)
{
    Label::SetEnabled(enabled);
    // Disabling clears the hover look and closes any editing session, which may restore the
    // placeholder.
    if (!IsEnabled()) {
        m_Hot = false;
        EndEditing();
    }
}

void Edit::SetMaxChar(int count)
{
    m_MaxChar = std::clamp(count, 0, 1 << 20);
}

void Edit::SetPasswordMode(bool on)
{
    if (m_Password == on)
        return;
    m_Password = on;
    Invalidate();
    NotifyAccessible(AccessibleChange::Text);
}

void Edit::SetSelectAllOnFocus(bool on)
{
    m_SelectAllOnFocus = on;
}

void Edit::SetTipValue(std::wstring_view tip)
{
    m_TipValue = tip;
    // Label::SetText is called directly, so Edit::SetText's marker clearing and history reset do
    // not run here. A non-empty text keeps its contents and only the tip is stored.
    if (m_Text.empty() && !tip.empty()) {
        Label::SetText(tip);
        m_TipMarker = std::wstring(kTipMarker) + std::wstring(tip);
    }
    Invalidate();
}

void Edit::SetStateImage(ImageSlot slot, std::wstring_view description)
{
    // Unlike Button, this assigns and repaints even when the description is unchanged.
    m_Images[slot].SetDescription(std::wstring(description));
    Invalidate();
}

void Edit::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (!SetFromTable(EditAttributes(), *this, name, value))
        Label::SetAttribute(name, value);
}

bool Edit::ShowsTip() const
{
    // Both conditions are needed: text the user types that matches the tip comes after Changed has
    // cleared the marker, so it does not count as the placeholder.
    return !m_TipMarker.empty() && m_Text == m_TipValue;
}

std::pair<std::size_t, std::size_t> Edit::GetSelection() const
{
    // The pair is ordered, so the caret may be on either side of the anchor.
    return {std::min(m_Caret, m_Anchor), std::max(m_Caret, m_Anchor)};
}

void Edit::SetSelection(std::size_t anchor, std::size_t caret)
{
    // Both ends are clamped to the text length before the caret is scrolled into view.
    m_Anchor = std::min(anchor, m_Text.size());
    m_Caret = std::min(caret, m_Text.size());
    KeepCaretVisible();
    Invalidate();
    NotifyAccessible(AccessibleChange::Text);
}

void Edit::GetAccessibleInfo(AccessibleInfo& info) const
{
    Label::GetAccessibleInfo(info);
    info.name = AccessibleNameOf(*this, {});
    if (info.name.empty())
        info.name = m_Manager != nullptr ? m_Manager->LanguageText(m_TipValue) : m_TipValue;
    info.role = m_Password ? AccessibleRole::PasswordText : AccessibleRole::Entry;
    info.states |=
        platform::kAccSingleLine | (m_ReadOnly ? platform::kAccReadOnly : platform::kAccEditable);
    info.hasText = true;
    // The placeholder stands for an empty text.
    info.text =
        ShowsTip() ? MakeAccessibleText({}, 0, 0) : MakeAccessibleText(Shown(), m_Caret, m_Anchor);
}

bool Edit::SetAccessibleSelection(int start, int end)
{
    if (!IsVisible() || !IsEnabled())
        return false;
    // While the placeholder shows, the text counts as empty, so every position maps into an empty
    // string.
    const std::wstring_view text = ShowsTip() ? std::wstring_view() : std::wstring_view(m_Text);
    SetSelection(UnitIndexOf(text, start), UnitIndexOf(text, end));
    return true;
}

void Edit::BeginEditing()
{
    // Called on each focus gain and on clicks; the m_Editing test makes repeat calls harmless.
    if (m_Editing || !IsEnabled())
        return;
    m_Editing = true;
    // The placeholder stands for an empty text: editing starts from nothing.
    if (ShowsTip()) {
        m_TipMarker.clear();
        // m_Text is cleared directly, with no Changed, so leaving the placeholder sends no
        // "textchanged".
        m_Text.clear();
        m_History.Clear();
    }
    // With select-all-on-focus the whole text is selected; otherwise the caret goes to the end.
    if (m_SelectAllOnFocus && !m_Text.empty())
        SetSelection(0, m_Text.size());
    else
        SetSelection(m_Text.size(), m_Text.size());
}

void Edit::EndEditing()
{
    if (!m_Editing)
        return;
    m_Editing = false;
    m_Dragging = false;
    m_Composition.clear();
    m_InputRect = {};
    m_ScrollX = 0;
    // Leaving with an empty text puts the placeholder back into m_Text through SetTipValue.
    if (m_Text.empty() && !m_TipValue.empty())
        SetTipValue(m_TipValue);
    Invalidate();
}

std::wstring Edit::Shown() const
{
    // Each UTF-16 unit is masked by one m_PasswordChar, while the placeholder is shown unmasked.
    if (m_Password && !ShowsTip())
        return std::wstring(m_Text.size(), m_PasswordChar);
    return m_Text;
}

Edit::View Edit::EditingView() const
{
    // Composition replaces the selection in this view only, and m_Text is untouched. For text
    // "abcd" with selection 1..3 and composition "xy" at cursor 1, the view is "axyd" with compose
    // 1..3, caret 2, and the selection collapsed at 1.
    View view{Shown(), m_Caret, 0, 0, 0, 0};
    std::tie(view.selectFrom, view.selectTo) = GetSelection();
    if (m_Composition.empty())
        return view;
    const std::wstring composed =
        m_Password ? std::wstring(m_Composition.size(), m_PasswordChar) : m_Composition;
    view.text.replace(view.selectFrom, view.selectTo - view.selectFrom, composed);
    view.composeFrom = view.selectFrom;
    view.composeTo = view.selectFrom + composed.size();
    view.caret = view.selectFrom + std::min(m_CompositionCursor, composed.size());
    view.selectTo = view.selectFrom;
    return view;
}

void Edit::OnComposition()
{
    if (!m_Editing || m_ReadOnly || m_Manager == nullptr)
        return;
    m_Composition = platform::GetCompositionText(m_Manager->GetPaintWindow(), &m_CompositionCursor);
    KeepCaretVisible();
    Invalidate();
}

Rect Edit::TextArea() const
{
    return {m_Item.left + m_TextPadding.left, m_Item.top + m_TextPadding.top,
            m_Item.right - m_TextPadding.right, m_Item.bottom - m_TextPadding.bottom};
}

std::size_t Edit::StepFrom(std::size_t at, bool forward) const
{
    // Without a manager the step is one code unit. With one, the font's cursor positions are used:
    // upper_bound finds the first position after at, and the one before lower_bound is the last
    // position before it. With positions {0,1,3,4}, 1 forward gives 3 and 3 back gives 1.
    if (m_Manager == nullptr)
        return forward ? std::min(at + 1, m_Text.size()) : (at == 0 ? 0 : at - 1);
    const std::vector<std::size_t> positions =
        platform::CursorPositions(*m_Manager->GetFont(m_Font), m_Text);
    if (forward) {
        const auto next = std::upper_bound(positions.begin(), positions.end(), at);
        return next == positions.end() ? m_Text.size() : *next;
    }
    auto previous = std::lower_bound(positions.begin(), positions.end(), at);
    return previous == positions.begin() ? 0 : *std::prev(previous);
}

int Edit::AlignOffset(std::wstring_view shown) const
{
    const unsigned horizontal = m_TextStyle & (platform::kTextCenter | platform::kTextRight);
    if (horizontal == 0 || m_Manager == nullptr)
        return 0;
    // The caret after the last character takes a pixel of its own.
    const int room = TextArea().Width() - 1 -
                     platform::MeasureTextLine(*m_Manager->GetFont(m_Font), shown).width;
    if (room <= 0)
        return 0; // a text too long to fit scrolls as left-aligned text does
    // With an area 101 wide and text 60 wide, room is 40: right alignment shifts the text by 40
    // and centring by 20.
    return (horizontal & platform::kTextRight) != 0 ? room : room / 2;
}

int Edit::TextLeft(std::wstring_view shown) const
{
    // Aligned text is all in view; only text that does not fit scrolls.
    const int offset = AlignOffset(shown);
    // A positive offset means the text fits and never scrolls; otherwise it shifts left by
    // m_ScrollX.
    return TextArea().left + (offset > 0 ? offset : -m_ScrollX);
}

std::size_t Edit::CaretAtPoint(Point point) const
{
    if (m_Manager == nullptr)
        return m_Text.size();
    const std::wstring shown = Shown();
    // The click's x is converted to a distance from where the shown text starts, so masking,
    // alignment and scroll are taken into account.
    return platform::CaretAt(*m_Manager->GetFont(m_Font), shown, point.x - TextLeft(shown));
}

void Edit::KeepCaretVisible()
{
    if (m_Manager == nullptr)
        return;
    // A width of at least 1 keeps the arithmetic below meaningful for a collapsed area.
    const int width = std::max(TextArea().Width(), 1);
    const View view = EditingView();
    if (AlignOffset(view.text) > 0) {
        m_ScrollX = 0; // the whole text is in view where its alignment puts it
        return;
    }
    const int x = platform::CaretX(*m_Manager->GetFont(m_Font), view.text, view.caret);
    // Keeps the caret inside [m_ScrollX, m_ScrollX + width − 1]. With width 100, a caret at 250
    // and scroll 0, the scroll becomes 151; scroll never goes below 0.
    if (x - m_ScrollX > width - 1)
        m_ScrollX = x - width + 1;
    if (x < m_ScrollX)
        m_ScrollX = x;
    m_ScrollX = std::max(m_ScrollX, 0);
}

bool Edit::DeleteSelection()
{
    const auto [first, last] = GetSelection();
    if (first == last)
        return false;
    // The removed text is recorded with the anchor and caret from before the edit, so undo can
    // restore the selection.
    m_History.Record(first, std::wstring_view(m_Text).substr(first, last - first), {}, m_Anchor,
                     m_Caret);
    m_Text.erase(first, last - first);
    m_Caret = m_Anchor = first;
    return true;
}

bool Edit::Insert(std::wstring_view text)
{
    if (m_ReadOnly)
        return false;
    const auto [first, last] = GetSelection();
    // The room left after removing the selection. With a limit of 10, text of 8 and a selection of
    // 2, room is 4; text already at or over the limit leaves 0.
    const std::size_t room = static_cast<std::size_t>(m_MaxChar) -
                             std::min<std::size_t>(m_Text.size() - (last - first), m_MaxChar);
    std::wstring accepted;
    for (const wchar_t c : text) {
        if (accepted.size() >= room)
            break; // pasting a book stops at the limit
        // Number-only mode accepts only ASCII 0–9. Rejected characters are skipped without
        // counting against the room.
        if (IsControlCharacter(c) || (m_NumberOnly && (c < L'0' || c > L'9')))
            continue;
        accepted += c;
    }
    if (accepted.empty())
        return false; // nothing typed that fits: the selection stays as it is
    // Replacing a selection records two history steps, first the deletion and then the insertion
    // at the collapsed caret.
    DeleteSelection();
    m_History.Record(m_Caret, {}, accepted, m_Anchor, m_Caret);
    m_Text.insert(m_Caret, accepted);
    m_Caret = m_Anchor = m_Caret + accepted.size();
    return true;
}

void Edit::Changed()
{
    // Any edit ends the placeholder state. EstimateChanged lets the layout measure the control
    // again.
    m_TipMarker.clear();
    Label::EstimateChanged();
    KeepCaretVisible();
    Invalidate();
    NotifyAccessible(AccessibleChange::Text);
    if (m_Manager != nullptr)
        m_Manager->SendNotify(this, L"textchanged");
}

void Edit::OnKey(UiEvent& event)
{
    const bool shift = (event.keyState & kKeyStateShift) != 0;
    const bool control = (event.keyState & kKeyStateControl) != 0;
    // Shift leaves the anchor in place, so the move extends the selection instead of collapsing
    // it.
    auto moveTo = [&](std::size_t at) {
        m_Caret = at;
        if (!shift)
            m_Anchor = at;
        KeepCaretVisible();
        Invalidate();
        NotifyAccessible(AccessibleChange::Text);
    };
    const auto [first, last] = GetSelection();
    switch (event.key) {
    case platform::kVkLeft:
        // Without shift, Left or Right on a selection collapses it to that end rather than
        // stepping.
        moveTo(!shift && first != last ? first : StepFrom(m_Caret, false));
        return;
    case platform::kVkRight:
        moveTo(!shift && first != last ? last : StepFrom(m_Caret, true));
        return;
    case platform::kVkHome:
        moveTo(0);
        return;
    case platform::kVkEnd:
        moveTo(m_Text.size());
        return;
    case platform::kVkBack:
    case platform::kVkDelete:
        if (m_ReadOnly)
            return;
        // With no selection, the anchor is set one step away (back for Backspace, forward for
        // Delete) so DeleteSelection removes that step. At either end of the text the step comes
        // back equal and nothing is deleted.
        if (first == last) {
            const std::size_t other = StepFrom(m_Caret, event.key == platform::kVkDelete);
            m_Anchor = other;
        }
        if (DeleteSelection())
            Changed();
        return;
    case platform::kVkReturn:
        if (m_Manager != nullptr)
            m_Manager->SendNotify(this, L"return");
        return;
    default:
        break;
    }
    // Other keys held with Control are handed to OnShortcut along with the shift state.
    if (control)
        OnShortcut(event.key, shift);
}

void Edit::SelectAll()
{
    SetSelection(0, m_Text.size());
}

std::optional<std::wstring> Edit::CopyableSelection() const
{
    const auto [first, last] = GetSelection();
    // A password text is never handed out for copying.
    if (first == last || m_Password)
        return std::nullopt;
    return m_Text.substr(first, last - first);
}

void Edit::CutSelection()
{
    if (!m_ReadOnly && DeleteSelection())
        Changed();
}

void Edit::Paste(std::wstring_view text)
{
    if (Insert(text))
        Changed();
}

void Edit::UndoOrRedo(bool redo)
{
    if (m_ReadOnly)
        return;
    // Take is given the current length and yields nothing when there is no step in that direction.
    const auto step = m_History.Take(redo, m_Text.size());
    if (!step)
        return;
    m_Text.replace(step->at, step->count, step->text);
    m_Anchor = step->anchor;
    m_Caret = step->caret;
    Changed();
}

void Edit::DoEvent(UiEvent& event)
{
    if (ForwardDisabledMouse(event))
        return;
    switch (event.type) {
    case kEventSetCursor:
        platform::SetCursor(IsEnabled() ? platform::Cursor::IBeam : platform::Cursor::Arrow);
        return;
    case kEventWindowSize:
        return;
    // While editing, the wheel is swallowed; otherwise Label handles it.
    case kEventScrollWheel:
        if (m_Editing)
            return;
        break;
    case kEventSetFocus:
        m_Focused = true;
        BeginEditing();
        Invalidate();
        return;
    case kEventKillFocus:
        m_Focused = false;
        EndEditing();
        Invalidate();
        return;
    case kEventButtonDown:
    case kEventDblClick:
    case kEventRButtonDown:
        if (!IsEnabled())
            return;
        if (m_Manager != nullptr)
            m_Manager->ReleaseCapture();
        // A click on a box that is not editing only starts editing if the box is focused, and
        // places no caret.
        if (!m_Editing) {
            if (IsFocused())
                BeginEditing();
            return;
        }
        if (event.type == kEventDblClick) {
            SetSelection(0, m_Text.size());
            return;
        }
        // With select-all-on-focus a single click keeps the selection. Shift-click extends from
        // the existing anchor.
        if (event.type == kEventButtonDown && !m_SelectAllOnFocus) {
            const std::size_t at = CaretAtPoint(event.mouse);
            const bool extend = (event.keyState & kKeyStateShift) != 0;
            SetSelection(extend ? m_Anchor : at, at);
            m_Dragging = true;
        }
        return;
    case kEventMouseMove:
        if (m_Dragging && m_Editing)
            SetSelection(m_Anchor, CaretAtPoint(event.mouse));
        return;
    case kEventButtonUp:
        m_Dragging = false;
        return;
    case kEventContextMenu:
        return;
    case kEventMouseEnter:
        if (IsEnabled()) {
            m_Hot = true;
            Invalidate();
        }
        return;
    case kEventMouseLeave:
        m_Hot = false;
        Invalidate();
        return;
    case kEventKeyDown:
        if (m_Editing) {
            OnKey(event);
            return;
        }
        break;
    case kEventChar:
        if (m_Editing) {
            // Typed text passes through Insert's filtering and limit, and only accepted text
            // counts as a change.
            if (Insert(TypedText(event)))
                Changed();
            return;
        }
        break;
    case kEventImeComposition:
        OnComposition();
        return;
    default:
        break;
    }
    Label::DoEvent(event);
}

void Edit::PaintStateImages(platform::DrawContext& dc)
{
    if (m_Manager == nullptr)
        return;
    ImageSlot slot = kNormal;
    if (!IsEnabled())
        slot = kDisabled;
    else if (IsFocused())
        slot = kFocused;
    else if (m_Hot)
        slot = kHot;
    // Priority is disabled, then focused, then hot. A missing or failed state image falls back to
    // the normal one.
    if (slot != kNormal && !m_Images[slot].GetDescription().empty() &&
        Renderer::DrawImageString(dc, *m_Manager, m_Item, m_Paint, m_Images[slot]))
        return;
    if (!m_Images[kNormal].GetDescription().empty())
        Renderer::DrawImageString(dc, *m_Manager, m_Item, m_Paint, m_Images[kNormal]);
}

void Edit::PaintText(platform::DrawContext& dc)
{
    if (m_Manager == nullptr)
        return;
    const Rect area = TextArea();
    if (area.IsEmpty())
        return;
    const platform::Font& font = *m_Manager->GetFont(m_Font);
    const int lineHeight = font.Metrics().height;
    // Centres one line vertically: an area 30 high with a 16-pixel line starts 7 below the top.
    const int top = area.top + std::max(0, (area.Height() - lineHeight) / 2);
    // A colour of 0 means unset and falls back to the manager's default. The editing text colour
    // applies only while editing and enabled.
    std::uint32_t color = m_TextColor != 0 ? m_TextColor : m_Manager->GetDefaultFontColor();
    if (!IsEnabled())
        color =
            m_DisabledTextColor != 0 ? m_DisabledTextColor : m_Manager->GetDefaultDisabledColor();
    else if (m_Editing && m_NativeTextColor != 0)
        color = m_NativeTextColor;
    // Outside editing, an empty or placeholder text draws m_TipValue in the tip colour.
    if (!m_Editing && (m_Text.empty() || ShowsTip())) {
        color = m_TipValueColor != 0 ? m_TipValueColor : kDefaultTipColor;
        dc.PushClip(area);
        dc.TextLine(font, m_TipValue, TextLeft(m_TipValue), top, color);
        dc.PopClip();
        return;
    }
    dc.PushClip(area);
    if (m_Editing) {
        dc.Fill(area, m_NativeBkColor);
        const View view = EditingView();
        platform::TextLayout::Options options;
        options.wrap = false;
        options.underlineFrom = view.composeFrom;
        options.underlineTo = view.composeTo;
        const platform::TextLayout layout(font, view.text, options);
        const int left = TextLeft(view.text);
        // Selection rectangles come relative to the layout, so they are offset by the text's left
        // edge.
        for (const Rect& r : layout.SelectionRects(view.selectFrom, view.selectTo))
            dc.Fill({left + r.left, top, left + r.right, top + lineHeight},
                    m_Manager->GetDefaultSelectedBkColor());
        layout.Draw(dc, left, top, color);
        const int caret = left + layout.CaretRect(view.caret).left;
        const Rect caretRect{caret, top, caret + 1, top + lineHeight};
        dc.Fill(caretRect, color);
        // The platform's text input rectangle is updated only when the 1-pixel caret has moved.
        if (caretRect != m_InputRect) {
            m_InputRect = caretRect;
            platform::SetTextInputRect(m_Manager->GetPaintWindow(), caretRect);
        }
    } else {
        const std::wstring shown = Shown();
        dc.TextLine(font, shown, TextLeft(shown), top, color);
    }
    dc.PopClip();
}

} // namespace uikit
