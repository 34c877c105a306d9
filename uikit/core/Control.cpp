/*
 * Control is the base of the widget tree. It keeps position, layout limits, colours, border,
 * background picture, text and screen-reader data. A skin sets these through SetAttribute, which
 * looks the name up in a table of setters; any other non-empty name and value are kept as custom
 * attributes. Paint runs DoPaint, which clips to the item (and to its rounded corners) and draws
 * background colour, background picture, state images, text and border in that order, then paints
 * the cover control on top. Events pass through the OnEvent hooks and then DoEvent, which handles
 * cursor, focus, timer and context menu and hands anything else to the parent's DoEvent. Setters
 * that change layout call NeedParentUpdate so the manager lays out again, visual setters call
 * Invalidate, and changes to name or state reach readers through the manager.
 */
#include "uikit/core/Control.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"

#include <algorithm>
#include <cwctype>
#include <unordered_map>

namespace uikit {

Size ParseSizeValue(std::wstring_view value)
{
    // Reads "cx,cy". Exactly one character after the first number is skipped as the separator,
    // whatever it is. If the text ends there, cy is 0.
    std::size_t at = 0;
    const std::int64_t cx = ReadNumber(value, at, 10);
    ++at;
    const std::int64_t cy = at < value.size() ? ReadNumber(value, at, 10) : 0;
    // Clamping to plus or minus a million keeps the cast to int from overflowing on a very large
    // number.
    return {static_cast<int>(std::clamp<std::int64_t>(cx, -1000000, 1000000)),
            static_cast<int>(std::clamp<std::int64_t>(cy, -1000000, 1000000))};
}

std::uint32_t ParseColorValue(std::wstring_view value, bool skipBlanks)
{
    // Only leading blanks are skipped. The background colour attributes ask for this, but the
    // border colours do not.
    if (skipBlanks) {
        while (!value.empty() && std::iswspace(value.front()) != 0)
            value.remove_prefix(1);
    }
    return ParseColor(value);
}

namespace {

// Clamps a size attribute into what a layout can work with.
int SizeValue(std::wstring_view value)
{
    // Negative values become 0 and huge ones become 100000, so the setters' check against negative
    // values never rejects a value that came from a skin.
    return std::clamp(ParseInt(value), 0, 100000);
}

const AttributeTable<Control>& ControlAttributes()
{
    // The table is built once, on first use. Each entry maps one attribute name to a setter;
    // SetFromTable uses it and reports names it does not know.
    static const AttributeTable<Control> table = {
        {L"pos",
         [](Control& c, std::wstring_view v) {
             // For example, "10,10,110,40" gives origin (10,10), width 100 and height 30. A
             // rectangle whose right or bottom edge comes before its left or top edge gives size
             // 0.
             const Rect rect = ParseRect(v);
             c.SetFixedXY({rect.left, rect.top});
             c.SetFixedWidth(std::clamp(rect.Width(), 0, 100000));
             c.SetFixedHeight(std::clamp(rect.Height(), 0, 100000));
         }},
        {L"padding",
         [](Control& c, std::wstring_view v) {
             c.SetPadding(ParseRect(v));
         }},
        {L"bkcolor",
         [](Control& c, std::wstring_view v) {
             c.SetBkColor(ParseColorValue(v, true));
         }},
        {L"bkcolor1",
         [](Control& c, std::wstring_view v) {
             // "bkcolor1" is another name for "bkcolor" and sets the same first colour.
             c.SetBkColor(ParseColorValue(v, true));
         }},
        {L"bkcolor2",
         [](Control& c, std::wstring_view v) {
             c.SetBkColor2(ParseColorValue(v, true));
         }},
        {L"bkcolor3",
         [](Control& c, std::wstring_view v) {
             c.SetBkColor3(ParseColorValue(v, true));
         }},
        {L"bordercolor",
         [](Control& c, std::wstring_view v) {
             c.SetBorderColor(ParseColorValue(v));
         }},
        {L"focusbordercolor",
         [](Control& c, std::wstring_view v) {
             c.SetFocusBorderColor(ParseColorValue(v));
         }},
        {L"colorhsl",
         [](Control& c, std::wstring_view v) {
             c.SetColorHsl(ParseBool(v));
         }},
        {L"bordersize",
         [](Control& c, std::wstring_view v) {
             // A single number sets all four sides. "1,2,1,2" sets left, top, right and bottom
             // separately, each kept within 0 to 1000.
             if (v.find(L',') == std::wstring_view::npos) {
                 const int width = std::clamp(ParseInt(v), 0, 1000);
                 c.SetBorderSize({width, width, width, width});
             } else {
                 const Rect r = ParseRect(v);
                 c.SetBorderSize({std::clamp(r.left, 0, 1000), std::clamp(r.top, 0, 1000),
                                  std::clamp(r.right, 0, 1000), std::clamp(r.bottom, 0, 1000)});
             }
         }},
        {L"borderstyle",
         [](Control& c, std::wstring_view v) {
             c.SetBorderStyle(ParseInt(v));
         }},
        {L"borderround",
         [](Control& c, std::wstring_view v) {
             // Takes the corner width and height. PaintBorder rounds when either is above 0, but
             // DoPaint clips to round corners only when both are.
             const Size s = ParseSizeValue(v);
             c.SetBorderRound({std::clamp(s.cx, 0, 10000), std::clamp(s.cy, 0, 10000)});
         }},
        {L"bkimage",
         [](Control& c, std::wstring_view v) {
             c.SetBkImage(v);
         }},
        {L"width",
         [](Control& c, std::wstring_view v) {
             c.SetFixedWidth(SizeValue(v));
         }},
        {L"height",
         [](Control& c, std::wstring_view v) {
             c.SetFixedHeight(SizeValue(v));
         }},
        {L"minwidth",
         [](Control& c, std::wstring_view v) {
             c.SetMinWidth(SizeValue(v));
         }},
        {L"minheight",
         [](Control& c, std::wstring_view v) {
             c.SetMinHeight(SizeValue(v));
         }},
        {L"maxwidth",
         [](Control& c, std::wstring_view v) {
             c.SetMaxWidth(SizeValue(v));
         }},
        {L"maxheight",
         [](Control& c, std::wstring_view v) {
             c.SetMaxHeight(SizeValue(v));
         }},
        {L"name",
         [](Control& c, std::wstring_view v) {
             c.SetName(v);
         }},
        {L"text",
         [](Control& c, std::wstring_view v) {
             c.SetText(v);
         }},
        {L"tooltip",
         [](Control& c, std::wstring_view v) {
             c.SetToolTip(v);
         }},
        {L"accname",
         [](Control& c, std::wstring_view v) {
             c.SetAccessibleName(v);
         }},
        {L"accrole",
         [](Control& c, std::wstring_view v) {
             c.SetAccessibleRoleOverride(v);
         }},
        {L"accdesc",
         [](Control& c, std::wstring_view v) {
             c.SetAccessibleDescription(v);
         }},
        {L"userdata",
         [](Control& c, std::wstring_view v) {
             c.SetUserData(v);
         }},
        {L"tag",
         [](Control& c, std::wstring_view v) {
             c.SetTag(ParseInt(v));
         }},
        {L"enabled",
         [](Control& c, std::wstring_view v) {
             c.SetEnabled(ParseBool(v));
         }},
        {L"mouse",
         [](Control& c, std::wstring_view v) {
             c.SetMouseEnabled(ParseBool(v));
         }},
        {L"keyboard",
         [](Control& c, std::wstring_view v) {
             c.SetKeyboardEnabled(ParseBool(v));
         }},
        {L"visible",
         [](Control& c, std::wstring_view v) {
             c.SetVisible(ParseBool(v));
         }},
        {L"float",
         [](Control& c, std::wstring_view v) {
             c.SetFloatAttribute(v);
         }},
        {L"shortcut",
         [](Control& c, std::wstring_view v) {
             // Only the first character becomes the shortcut; an empty value clears it to 0.
             c.SetShortcut(v.empty() ? 0 : v[0]);
         }},
        {L"menu",
         [](Control& c, std::wstring_view v) {
             c.SetMenuEnabled(ParseBool(v));
         }},
        {L"virtualwnd",
         [](Control& c, std::wstring_view v) {
             c.SetVirtualWnd(v);
         }},
    };
    return table;
}

// The counter is per thread, so GetCreatedCount counts only the controls built on the calling
// thread.
thread_local std::uint64_t t_CreatedControls = 0;

} // namespace

Control::Control()
{
    ++t_CreatedControls;
}

std::uint64_t Control::GetCreatedCount()
{
    return t_CreatedControls;
}

Control::~Control()
{
    // The manager is told so it can drop every reference it holds to this control, including
    // screen-reader keys, before the object goes.
    if (m_Manager != nullptr)
        m_Manager->ForgetControl(this);
}

std::wstring_view Control::GetClass() const
{
    return L"Control";
}

void* Control::GetInterface(std::wstring_view name)
{
    return name == L"Control" ? this : nullptr;
}

bool Control::Activate()
{
    return IsVisible() && IsEnabled();
}

void Control::SetManager(PaintManager* manager, Control* parent, bool init)
{
    // The cover is given the same manager first, with this control as its parent.
    if (m_Cover)
        m_Cover->SetManager(manager, this, init);
    m_Manager = manager;
    m_Parent = parent;
    // Init runs only when asked and only for a control that has a parent; a control without one is
    // never initialised here.
    if (init && m_Parent != nullptr)
        Init();
}

void Control::SetCover(std::unique_ptr<Control> cover)
{
    m_Cover = std::move(cover);
    if (m_Cover) {
        // The cover gets its parent directly, without SetManager. Its internal visibility follows
        // this control's.
        m_Cover->m_Parent = this;
        m_Cover->SetInternVisible(IsVisible());
    }
}

void Control::SetText(std::wstring_view text)
{
    // Setting the same text does nothing: no repaint and no reader notification.
    if (m_Text == text)
        return;
    m_Text = text;
    Invalidate();
    // The accessible name comes from the text through AccessibleNameOf, so readers are told that
    // the name changed.
    NotifyAccessible(AccessibleChange::Name);
}

Rect Control::GetRelativePos() const
{
    // A control with no parent keeps its rectangle in window coordinates.
    if (m_Parent == nullptr)
        return m_Item;
    const Rect& parent = m_Parent->GetPos();
    return {m_Item.left - parent.left, m_Item.top - parent.top, m_Item.right - parent.left,
            m_Item.bottom - parent.top};
}

void Control::SetPos(const Rect& rect, bool invalidate)
{
    Rect next = rect;
    // A flipped rectangle becomes zero width or height instead of negative.
    if (next.right < next.left)
        next.right = next.left;
    if (next.bottom < next.top)
        next.bottom = next.top;
    if (next == m_Item) {
        // The update flag is cleared even when the rectangle is unchanged, so layout still counts
        // this control as placed.
        m_UpdateNeeded = false;
        return;
    }
    const Rect old = m_Item;
    m_Item = next;
    m_UpdateNeeded = false;
    if (invalidate && m_Manager != nullptr && IsVisible()) {
        // Both the old and the new area are repainted, so the area the control left is cleared
        // too.
        m_Manager->Invalidate(old);
        Invalidate();
    }
    if (m_Cover)
        m_Cover->SetPos(m_Item, false);
}

void Control::Move(Size offset, bool invalidate)
{
    Rect moved = m_Item;
    moved.left += offset.cx;
    moved.right += offset.cx;
    moved.top += offset.cy;
    moved.bottom += offset.cy;
    SetPos(moved, invalidate);
}

void Control::SetPadding(const Rect& padding)
{
    m_Padding = padding;
    NeedParentUpdate();
}

void Control::SetFixedXY(Point xy)
{
    m_FixedXY = xy;
    NeedParentUpdate();
}

void Control::SetFixedWidth(int width)
{
    // Negative sizes are ignored. A fixed size of 0 is what FitFloatToImage treats as unset.
    if (width < 0)
        return;
    m_FixedWidth = width;
    NeedParentUpdate();
}

void Control::SetFixedHeight(int height)
{
    if (height < 0)
        return;
    m_FixedHeight = height;
    NeedParentUpdate();
}

void Control::SetMinWidth(int width)
{
    // Equal or negative values return early, so no relayout is requested.
    if (width < 0 || m_MinWidth == width)
        return;
    m_MinWidth = width;
    NeedParentUpdate();
}

void Control::SetMaxWidth(int width)
{
    if (width < 0 || m_MaxWidth == width)
        return;
    m_MaxWidth = width;
    NeedParentUpdate();
}

void Control::SetMinHeight(int height)
{
    if (height < 0 || m_MinHeight == height)
        return;
    m_MinHeight = height;
    NeedParentUpdate();
}

void Control::SetMaxHeight(int height)
{
    if (height < 0 || m_MaxHeight == height)
        return;
    m_MaxHeight = height;
    NeedParentUpdate();
}

void Control::SetFloatAttribute(std::wstring_view value)
{
    // Without a comma, "float" is a plain flag. With commas, up to four numbers become
    // m_FloatPercent: for example, "0.5,0,0.5,0" gives 0.5, 0, 0.5 and 0, any missing numbers stay
    // 0, and numbers past the fourth are ignored.
    if (value.find(L',') == std::wstring_view::npos) {
        SetFloat(ParseBool(value));
        return;
    }
    double numbers[4] = {};
    std::size_t at = 0;
    for (double& number : numbers) {
        const std::size_t end = value.find(L',', at);
        const std::wstring part(
            value.substr(at, end == std::wstring_view::npos ? value.size() - at : end - at));
        wchar_t* stop = nullptr;
        number = std::wcstod(part.c_str(), &stop);
        // Values outside -1000 to 1000 become 0. NaN fails both comparisons, so it becomes 0 as
        // well.
        if (!(number > -1000 && number < 1000))
            number = 0; // also drops NaN
        if (end == std::wstring_view::npos)
            break;
        at = end + 1;
    }
    m_FloatPercent = {numbers[0], numbers[1], numbers[2], numbers[3]};
    SetFloat(true);
}

const std::wstring& Control::GetVirtualWnd() const
{
    // The name is inherited from the nearest ancestor that has one set. If none has, the root's
    // empty name is returned.
    if (!m_VirtualWnd.empty() || m_Parent == nullptr)
        return m_VirtualWnd;
    return m_Parent->GetVirtualWnd();
}

void Control::SetVirtualWnd(std::wstring_view name)
{
    m_VirtualWnd = name;
    // The manager only records that some control now uses a virtual window name.
    if (m_Manager != nullptr)
        m_Manager->SetUsedVirtualWnd(true);
}

void Control::SetVisible(bool visible)
{
    if (m_Visible == visible)
        return;
    // IsVisible also depends on internal visibility, so layout and readers are told only when the
    // visibility that actually counts has changed.
    const bool wasVisible = IsVisible();
    m_Visible = visible;
    if (m_Focused && !visible)
        m_Focused = false;
    // Hiding the control that has the window's focus clears that focus, so keys do not go to a
    // hidden control.
    if (!visible && m_Manager != nullptr && m_Manager->GetFocus() == this)
        m_Manager->SetFocus(nullptr, false);
    if (IsVisible() != wasVisible) {
        NeedParentUpdate();
        if (m_Parent != nullptr)
            m_Parent->NotifyAccessible(AccessibleChange::Children);
    }
    if (m_Cover)
        m_Cover->SetInternVisible(IsVisible());
}

void Control::SetInternVisible(bool visible)
{
    // Unlike SetVisible, this has no early return and requests no layout; it only drops focus and
    // passes the result on to the cover.
    m_InternVisible = visible;
    if (!visible && m_Manager != nullptr && m_Manager->GetFocus() == this)
        m_Manager->SetFocus(nullptr, false);
    if (m_Cover)
        m_Cover->SetInternVisible(IsVisible());
}

void Control::SetEnabled(bool enabled)
{
    if (m_Enabled == enabled)
        return;
    m_Enabled = enabled;
    Invalidate();
    NotifyAccessible(AccessibleChange::States);
}

void Control::GetAccessibleInfo(AccessibleInfo& info) const
{
    // A control that draws neither a colour nor a picture is reported as a filler rather than a
    // panel.
    const bool drawsSomething = m_BkColor != 0 || !m_BkImage.GetDescription().empty();
    info.role = drawsSomething ? AccessibleRole::Panel : AccessibleRole::Filler;
    info.name = AccessibleNameOf(*this, m_Text);
    info.description = m_AccessibleDescription;
    info.bounds = m_Item;
    if (IsEnabled())
        info.states |= platform::kAccEnabled;
    if (IsVisible())
        info.states |= platform::kAccVisible | platform::kAccShowing;
    // Readers are told a control is focusable only when it is a tab stop and keyboard input is
    // enabled.
    if ((GetBehaviourFlags() & kFlagTabStop) != 0 && IsKeyboardEnabled())
        info.states |= platform::kAccFocusable;
    if (IsFocused())
        info.states |= platform::kAccFocused;
}

void Control::DescribeToReaders(AccessibleInfo& info) const
{
    GetAccessibleInfo(info);
    if (m_AccessibleRole) {
        // What the class's own role said of ticks no longer applies.
        info.role = *m_AccessibleRole;
        info.states &= ~(platform::kAccCheckable | platform::kAccChecked);
    }
}

void Control::GetAccessibleChildren(std::vector<Control*>& /*children*/) const {}

bool Control::DoAccessibleAction(int index)
{
    // Action 0 is the default action. Its result is whether Activate accepts it, meaning the
    // control is visible and enabled.
    return index == 0 && Activate();
}

bool Control::SetAccessibleValue(double /*value*/)
{
    return false;
}

bool Control::SetAccessibleSelection(int /*start*/, int /*end*/)
{
    return false;
}

void Control::SetAccessibleName(std::wstring_view name)
{
    if (m_AccessibleName == name)
        return;
    m_AccessibleName = name;
    NotifyAccessible(AccessibleChange::Name);
}

void Control::SetAccessibleDescription(std::wstring_view description)
{
    if (m_AccessibleDescription == description)
        return;
    m_AccessibleDescription = description;
    // A new description is reported to readers as a Name change.
    NotifyAccessible(AccessibleChange::Name);
}

void Control::SetAccessibleRoleOverride(std::wstring_view role)
{
    static constexpr std::pair<std::wstring_view, AccessibleRole> kRoles[] = {
        {L"link", AccessibleRole::Link},   {L"button", AccessibleRole::PushButton},
        {L"label", AccessibleRole::Label}, {L"image", AccessibleRole::Image},
        {L"panel", AccessibleRole::Panel},
    };
    // Names must match exactly, case included. Anything other than the five listed names, the
    // empty name among them, clears the override.
    m_AccessibleRole.reset();
    for (const auto& [name, value] : kRoles) {
        if (role == name)
            m_AccessibleRole = value;
    }
}

void Control::NotifyAccessible(AccessibleChange change) const
{
    if (m_Manager != nullptr)
        m_Manager->NotifyAccessible(this, change);
}

std::wstring AccessibleNameOf(const Control& control, std::wstring_view shownText)
{
    const PaintManager* manager = control.GetManager();
    std::wstring name =
        manager != nullptr ? manager->LanguageText(shownText) : std::wstring(shownText);
    // A text made only of spaces, tabs or line breaks counts as empty. For example, " " falls back
    // to the tooltip, and if there is none, to "accname".
    if (name.find_first_not_of(L" \t\r\n") == std::wstring::npos)
        name = control.GetToolTip();
    if (name.empty())
        name = control.GetAccessibleName();
    return name;
}

void Control::SetFocus()
{
    // The control's own m_Focused flag is set later, when kEventSetFocus reaches DoEvent.
    if (m_Manager != nullptr)
        m_Manager->SetFocus(this, false);
}

void Control::SetFloat(bool floating)
{
    if (m_Float == floating)
        return;
    m_Float = floating;
    // Turning "float" on sizes the control to its picture if it has no fixed size yet.
    FitFloatToImage();
    NeedParentUpdate();
}

Control* Control::FindControl(const Visitor& visitor, const Point* hit, unsigned flags)
{
    // Each flag is a filter. The visitor makes the final decision, and its result is passed on
    // unchanged.
    if ((flags & kFindVisible) != 0 && !IsVisible())
        return nullptr;
    if ((flags & kFindEnabled) != 0 && !IsEnabled())
        return nullptr;
    if ((flags & kFindHitTest) != 0) {
        // The hit test is half-open: a point on the right or bottom edge is outside. It also fails
        // when no point is given.
        if (hit == nullptr || hit->x < m_Item.left || hit->x >= m_Item.right ||
            hit->y < m_Item.top || hit->y >= m_Item.bottom)
            return nullptr;
        // A control with the mouse disabled is never hit, so the search can carry on past it.
        if (!m_MouseEnabled)
            return nullptr;
    }
    // Only controls that NeedUpdate marked and SetPos has not yet placed pass this test.
    if ((flags & kFindUpdateTest) != 0 && !m_UpdateNeeded)
        return nullptr;
    return visitor(this);
}

void Control::Init()
{
    // A control made in code may have had its picture and "float" before it had a window to
    // resolve the picture in.
    FitFloatToImage();
    DoInit();
    // The hooks run after the class's own DoInit.
    for (auto& hook : OnInit)
        hook(*this);
}

void Control::Event(UiEvent& event)
{
    for (auto& hook : OnEvent) {
        // A hook that returns false swallows the event: later hooks and DoEvent never see it.
        if (!hook(event))
            return;
    }
    DoEvent(event);
}

void Control::DoEvent(UiEvent& event)
{
    switch (event.type) {
    case kEventSetCursor:
        platform::SetCursor(platform::Cursor::Arrow);
        return;
    case kEventSetFocus:
        m_Focused = true;
        Invalidate();
        return;
    case kEventKillFocus:
        m_Focused = false;
        Invalidate();
        return;
    case kEventTimer:
        if (m_Manager != nullptr)
            m_Manager->SendNotify(this, L"timer", event.wParam, event.lParam);
        return;
    case kEventContextMenu:
        if (IsMenuEnabled() && m_Manager != nullptr)
            m_Manager->SendNotify(this, L"menu", event.wParam, event.lParam);
        return;
    default:
        break;
    }
    // Unhandled events go to the parent's DoEvent, not its Event, so the parent's OnEvent hooks
    // are skipped.
    if (m_Parent != nullptr)
        m_Parent->DoEvent(event);
}

bool Control::ForwardDisabledMouse(UiEvent& event)
{
    // Mouse events sent to a control with the mouse disabled are passed to the parent and reported
    // as handled. Everything else gives false, and the caller handles it.
    if (IsMouseEnabled() || !IsMouseEvent(event.type))
        return false;
    if (m_Parent != nullptr)
        m_Parent->DoEvent(event);
    return true;
}

void Control::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    // Names that are not in the table are kept as custom attributes, provided both name and value
    // are non-empty.
    if (!SetFromTable(ControlAttributes(), *this, name, value))
        AddCustomAttribute(name, value);
}

void Control::ApplyAttributeList(std::wstring_view list)
{
    // Expects name="value" pairs separated by exactly one space. It stops at the first malformed
    // part and keeps the pairs already applied. For example, in `a="1"  b="2"` the name ` b` has a
    // space in it, so only a is set.
    std::size_t at = 0;
    while (at < list.size()) {
        const std::size_t equals = list.find(L'=', at);
        if (equals == std::wstring_view::npos || equals + 1 >= list.size() ||
            list[equals + 1] != L'"')
            return;
        const std::wstring_view name = list.substr(at, equals - at);
        if (name.empty() || name.find(L' ') != std::wstring_view::npos)
            return;
        // Values cannot contain a quote, because the first quote after the opening one ends the
        // value.
        const std::size_t close = list.find(L'"', equals + 2);
        if (close == std::wstring_view::npos)
            return;
        SetAttribute(name, list.substr(equals + 2, close - equals - 2));
        at = close + 1;
        if (at == list.size())
            return;
        if (list[at] != L' ')
            return;
        ++at;
    }
}

Size Control::EstimateSize(Size /*available*/)
{
    // By default the estimate is just the fixed size; the available space is ignored.
    return {m_FixedWidth, m_FixedHeight};
}

void Control::Paint(platform::DrawContext& dc, const Rect& paint)
{
    DoPaint(dc, paint);
    // The cover is painted after this control, so it sits on top.
    if (m_Cover)
        m_Cover->Paint(dc, paint);
}

void Control::DoPaint(platform::DrawContext& dc, const Rect& paint)
{
    // The visible part is stored for the colour and picture steps, which draw only within it.
    m_Paint = platform::Intersect(paint, m_Item);
    if (m_Paint.IsEmpty())
        return;
    dc.PushClip(m_Paint);
    // A rounded control shows nothing of itself past its corners: colour, gradient, images,
    // text and border all stay within the rounded rectangle. A container's children are not
    // cut by its corners (Container::DoPaint clips them to its content rectangle): a child
    // placed in a corner rounds itself if it wants to.
    const bool rounded = m_BorderRound.cx > 0 && m_BorderRound.cy > 0;
    // The round clip is pushed inside the rectangle clip and popped first, so the pushes and pops
    // stay paired.
    if (rounded)
        dc.PushRoundClip(m_Item, m_BorderRound.cx, m_BorderRound.cy);
    PaintBkColor(dc);
    PaintBkImage(dc);
    PaintStateImages(dc);
    PaintText(dc);
    PaintBorder(dc);
    if (rounded)
        dc.PopClip();
    dc.PopClip();
}

void Control::PaintBkColor(platform::DrawContext& dc)
{
    if (m_BkColor == 0)
        return;
    const std::uint32_t first = ApplyHslAdjustment(m_BkColor);
    if (m_BkColor2 == 0) {
        // An opaque colour fills only the part being repainted. A translucent one is drawn over
        // the whole item, still clipped to that part.
        const bool opaque = (m_BkColor >> 24) == 0xFF;
        Renderer::DrawColor(dc, opaque ? m_Paint : m_Item, first);
        return;
    }
    const std::uint32_t second = ApplyHslAdjustment(m_BkColor2);
    if (m_BkColor3 == 0) {
        // With two colours, one gradient runs across the whole item. With three, two half-height
        // gradients meet at the middle in the second colour: for an item from top 0 to bottom 101,
        // the middle is 50.
        Renderer::DrawGradient(dc, m_Item, first, second, true, 16);
        return;
    }
    const int middle = m_Item.top + m_Item.Height() / 2;
    Renderer::DrawGradient(dc, {m_Item.left, m_Item.top, m_Item.right, middle}, first, second, true,
                           8);
    Renderer::DrawGradient(dc, {m_Item.left, middle, m_Item.right, m_Item.bottom}, second,
                           ApplyHslAdjustment(m_BkColor3), true, 8);
}

void Control::PaintBkImage(platform::DrawContext& dc)
{
    DrawImage(dc, m_BkImage);
}

void Control::PaintStateImages(platform::DrawContext& /*dc*/) {}

void Control::PaintText(platform::DrawContext& /*dc*/) {}

bool Control::HasBorder() const
{
    return m_BorderSize.left >= 1 || m_BorderSize.top >= 1 || m_BorderSize.right >= 1 ||
           m_BorderSize.bottom >= 1;
}

void Control::PaintBorder(platform::DrawContext& dc)
{
    // Nothing is drawn without a border width of at least 1 on some side and at least one border
    // colour.
    if (!HasBorder() || (m_BorderColor == 0 && m_FocusBorderColor == 0))
        return;
    const std::uint32_t color = ApplyHslAdjustment(
        IsFocused() && m_FocusBorderColor != 0 ? m_FocusBorderColor : m_BorderColor);
    // For example, with only a focus colour set and the control not focused, the chosen colour is
    // 0 and nothing is drawn.
    if (color == 0)
        return;
    if (m_BorderRound.cx > 0 || m_BorderRound.cy > 0) {
        // A rounded border uses only the left width for every side.
        Renderer::DrawRoundRect(dc, m_Item, m_BorderSize.left, m_BorderRound.cx, m_BorderRound.cy,
                                color, m_BorderStyle);
        return;
    }
    const Rect& b = m_BorderSize;
    if (b.left == b.top && b.left == b.right && b.left == b.bottom) {
        Renderer::DrawRect(dc, m_Item, b.left, color, m_BorderStyle);
        return;
    }
    // Each side its own line in the pen style, inside the item: a pen of width w drawn along
    // `edge + w / 2` covers the w pixels from the edge inwards (the line is put on whole
    // pixels). The lines run the whole length of their side.
    const Rect& r = m_Item;
    if (b.left > 0) {
        // For example, left edge 10 with width 3 gives x 11, covering 10 to 12. Right edge 100
        // with width 3 gives 100 - 3 + 1, which is 98, covering 97 to 99.
        const int x = r.left + b.left / 2;
        Renderer::DrawLine(dc, {x, r.top, x, r.bottom}, b.left, color, m_BorderStyle);
    }
    if (b.top > 0) {
        const int y = r.top + b.top / 2;
        Renderer::DrawLine(dc, {r.left, y, r.right, y}, b.top, color, m_BorderStyle);
    }
    if (b.right > 0) {
        const int x = r.right - b.right + b.right / 2;
        Renderer::DrawLine(dc, {x, r.top, x, r.bottom}, b.right, color, m_BorderStyle);
    }
    if (b.bottom > 0) {
        const int y = r.bottom - b.bottom + b.bottom / 2;
        Renderer::DrawLine(dc, {r.left, y, r.right, y}, b.bottom, color, m_BorderStyle);
    }
}

void Control::Invalidate()
{
    // A hidden control, or one with no manager, asks for no repaint.
    if (!IsVisible() || m_Manager == nullptr)
        return;
    Rect area = m_Item;
    // The area is cut down by every ancestor's rectangle in turn. A hidden ancestor, or an
    // intersection that comes out empty, means nothing needs repainting.
    for (const Control* parent = m_Parent; parent != nullptr; parent = parent->m_Parent) {
        if (!parent->IsVisible())
            return;
        area = platform::Intersect(area, parent->GetPos());
        if (area.IsEmpty())
            return;
    }
    m_Manager->Invalidate(area);
}

void Control::NeedUpdate()
{
    // A hidden control is not marked as needing an update and asks for no layout.
    if (!IsVisible())
        return;
    m_UpdateNeeded = true;
    Invalidate();
    if (m_Manager != nullptr)
        m_Manager->RequestLayout();
}

void Control::NeedParentUpdate()
{
    if (m_Parent != nullptr) {
        // The parent is marked so the next layout places this control again.
        m_Parent->NeedUpdate();
        m_Parent->Invalidate();
    } else {
        NeedUpdate();
    }
    if (m_Manager != nullptr)
        m_Manager->RequestLayout();
}

std::uint32_t Control::ApplyHslAdjustment(std::uint32_t color) const
{
    // The adjustment is applied only when "colorhsl" is set. It uses one setting shared by the
    // whole manager class.
    return m_ColorHsl ? PaintManager::AdjustColor(color) : color;
}

RenderResources* Control::Resources() const
{
    // The manager itself serves as the render resources, so the result is null until a manager is
    // set.
    return m_Manager;
}

bool Control::DrawImage(platform::DrawContext& dc, DrawInfo& image)
{
    // Without a picture description or a manager, nothing is drawn and false is returned.
    if (image.GetDescription().empty() || m_Manager == nullptr)
        return false;
    return Renderer::DrawImageString(dc, *m_Manager, m_Item, m_Paint, image);
}

const std::wstring* Control::GetCustomAttribute(std::wstring_view name) const
{
    const auto it = m_CustomAttributes.find(name);
    return it == m_CustomAttributes.end() ? nullptr : &it->second;
}

void Control::AddCustomAttribute(std::wstring_view name, std::wstring_view value)
{
    if (name.empty() || value.empty())
        return;
    m_CustomAttributes.emplace(std::wstring(name), std::wstring(value));
}

bool Control::RemoveCustomAttribute(std::wstring_view name)
{
    const auto it = m_CustomAttributes.find(name);
    if (it == m_CustomAttributes.end())
        return false;
    m_CustomAttributes.erase(it);
    return true;
}

void Control::SetBkColor(std::uint32_t color)
{
    if (m_BkColor == color)
        return;
    m_BkColor = color;
    Invalidate();
}

void Control::SetBkColor2(std::uint32_t color)
{
    if (m_BkColor2 == color)
        return;
    m_BkColor2 = color;
    Invalidate();
}

void Control::SetBkColor3(std::uint32_t color)
{
    if (m_BkColor3 == color)
        return;
    m_BkColor3 = color;
    Invalidate();
}

void Control::SetBorderColor(std::uint32_t color)
{
    if (m_BorderColor == color)
        return;
    m_BorderColor = color;
    Invalidate();
}

void Control::SetFocusBorderColor(std::uint32_t color)
{
    // Unlike the other colour setters, this one repaints even when the colour is unchanged.
    m_FocusBorderColor = color;
    Invalidate();
}

void Control::SetBorderSize(const Rect& widths)
{
    m_BorderSize = widths;
    Invalidate();
}

void Control::SetBkImage(std::wstring_view description)
{
    if (m_BkImage.GetDescription() == description)
        return;
    m_BkImage.SetDescription(std::wstring(description));
    // A new picture can give a floating control without a fixed size its size.
    FitFloatToImage();
    Invalidate();
}

Size Control::FloatImageSize()
{
    // The size is 0x0 when there is no manager, no picture, or a picture that cannot be resolved.
    if (m_Manager == nullptr || m_BkImage.GetDescription().empty() ||
        Renderer::ResolveImage(*m_Manager, m_BkImage) == nullptr)
        return {};
    const Rect source = Renderer::ImageSource(m_BkImage);
    return {source.Width(), source.Height()};
}

void Control::FitFloatToImage()
{
    // Only floating controls with neither a fixed width nor a fixed height are fitted to their
    // picture.
    if (!m_Float || m_FixedWidth != 0 || m_FixedHeight != 0)
        return;
    const Size size = FloatImageSize();
    // The fit happens as long as at least one side is positive. A negative side is then dropped by
    // the setter's check against negative values.
    if (size.cx <= 0 && size.cy <= 0)
        return;
    SetFixedWidth(size.cx);
    SetFixedHeight(size.cy);
}

} // namespace uikit
