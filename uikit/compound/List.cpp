/*
 * Implements a list control made of a header row of column items above a scrolling body of rows,
 * all styled by one shared ListInfo. The List keeps the header and the body as its two children.
 * It sends header controls to the header and everything else to the body, and gives each ListItem
 * its owner and index so the item can call back to select or expand itself. Once the header is
 * placed, UpdateColumns copies the visible header items' rectangles into the ListInfo, and rows
 * such as ListTextElement and ListHBoxElement draw or lay out their cells in those bands. The body
 * records every item's top in m_Tops but places and paints only the items in view. Key and wheel
 * events from items and the body all end in List::DoEvent, which moves the selection.
 */
#include "uikit/compound/List.h"

#include "platform/Window.h"
#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"
#include "uikit/layout/ScrollBar.h"
#include "uikit/render/HtmlText.h"
#include "uikit/render/Renderer.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

namespace uikit {

namespace {

// Height a visible header takes when none of its visible items estimates a height above zero.
constexpr int kDefaultHeaderHeight = 24;

// The words of an "align"-like attribute, onto a text style's horizontal bits.
unsigned WithAlign(unsigned style, std::wstring_view value)
{
    // The three horizontal bits are cleared first so a later value replaces an earlier one.
    // Matching is by substring and "center" is tested first, so it wins when both words appear. A
    // value naming neither means left.
    style &= ~(platform::kTextLeft | platform::kTextCenter | platform::kTextRight);
    if (value.find(L"center") != std::wstring_view::npos)
        return style | platform::kTextCenter;
    if (value.find(L"right") != std::wstring_view::npos)
        return style | platform::kTextRight;
    return style | platform::kTextLeft;
}

unsigned WithVAlign(unsigned style, std::wstring_view value)
{
    // Top is where text sits when neither vertical bit is set, so "top" only clears them. A value
    // naming neither top nor bottom centres the text vertically.
    style &= ~(platform::kTextVCenter | platform::kTextBottom);
    if (value.find(L"top") != std::wstring_view::npos)
        return style; // the top is where text goes without either bit
    if (value.find(L"bottom") != std::wstring_view::npos)
        return style | platform::kTextBottom;
    return style | platform::kTextVCenter;
}

// Sets or clears one bit. The multiline attributes pass the inverse of their value, so multiline
// true clears kTextSingleLine.
unsigned WithFlag(unsigned style, unsigned flag, bool on)
{
    return on ? style | flag : style & ~flag;
}

// Shrinks each side by the matching side of the padding; e.g. {0,0,100,20} with padding {4,2,4,2}
// gives {4,2,96,18}.
Rect Padded(const Rect& rect, const Rect& padding)
{
    return {rect.left + padding.left, rect.top + padding.top, rect.right - padding.right,
            rect.bottom - padding.bottom};
}

// Shared text drawing for rows and header items. Empty text or an empty area draws nothing. Markup
// goes through the HTML renderer with no link rectangles collected and its link count kept only in
// a local; plain text goes through the plain renderer.
void DrawText(platform::DrawContext& dc, PaintManager& manager, Rect rect, std::wstring_view text,
              std::uint32_t color, int font, unsigned style, bool html)
{
    if (text.empty() || rect.IsEmpty())
        return;
    if (html) {
        int links = 0;
        Renderer::DrawHtmlText(dc, manager, rect, text, color, nullptr, nullptr, links, font,
                               style);
    } else {
        Renderer::DrawText(dc, manager, rect, text, color, font, style);
    }
}

} // namespace

bool ListInfo::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    // Applies one "item…" attribute to the shared row style and returns false for any other name,
    // so List::SetAttribute can try its own attributes next. Heights and line sizes are clamped to
    // zero or more, and itemmultiline true clears the single-line bit.
    if (name == L"itemfont")
        font = ParseInt(value);
    else if (name == L"itemalign")
        textStyle = WithAlign(textStyle, value);
    else if (name == L"itemvalign")
        textStyle = WithVAlign(textStyle, value);
    else if (name == L"itemendellipsis")
        textStyle = WithFlag(textStyle, platform::kTextEndEllipsis, ParseBool(value));
    else if (name == L"itemmultiline")
        textStyle = WithFlag(textStyle, platform::kTextSingleLine, !ParseBool(value));
    else if (name == L"itemtextpadding")
        textPadding = ParseRect(value);
    else if (name == L"itemheight")
        itemHeight = std::max(0, ParseInt(value));
    else if (name == L"itemtextcolor")
        textColor = ParseColor(value);
    else if (name == L"itembkcolor")
        bkColor = ParseColor(value);
    else if (name == L"itembkimage")
        bkImage.SetDescription(std::wstring(value));
    else if (name == L"itemaltbk")
        alternateBk = ParseBool(value);
    else if (name == L"itemselectedtextcolor")
        selectedTextColor = ParseColor(value);
    else if (name == L"itemselectedbkcolor")
        selectedBkColor = ParseColor(value);
    else if (name == L"itemselectedimage")
        selectedImage.SetDescription(std::wstring(value));
    else if (name == L"itemhottextcolor")
        hotTextColor = ParseColor(value);
    else if (name == L"itemhotbkcolor")
        hotBkColor = ParseColor(value);
    else if (name == L"itemhotimage")
        hotImage.SetDescription(std::wstring(value));
    else if (name == L"itemdisabledtextcolor")
        disabledTextColor = ParseColor(value);
    else if (name == L"itemdisabledbkcolor")
        disabledBkColor = ParseColor(value);
    else if (name == L"itemdisabledimage")
        disabledImage.SetDescription(std::wstring(value));
    else if (name == L"itemvlinesize")
        vLineSize = std::max(0, ParseInt(value));
    else if (name == L"itemvlinecolor")
        vLineColor = ParseColor(value);
    else if (name == L"itemhlinesize")
        hLineSize = std::max(0, ParseInt(value));
    else if (name == L"itemhlinecolor")
        hLineColor = ParseColor(value);
    else if (name == L"itemshowhtml")
        showHtml = ParseBool(value);
    else
        return false;
    return true;
}

int ListInfo::ItemHeight(const PaintManager* manager) const
{
    // An explicit itemheight wins; otherwise the height comes from the row font. E.g. a 16-pixel
    // font with text padding 2 on top and 2 below gives 16 + 8 + 2 + 2 = 28.
    if (itemHeight > 0)
        return itemHeight;
    // Without a paint manager there are no font metrics, so a 12-pixel font is assumed.
    const int fontHeight = manager != nullptr ? manager->GetFontInfo(font).Metrics().height : 12;
    return fontHeight + 8 + textPadding.top + textPadding.bottom;
}

// ---- items ----

ListItem* ListItem::Of(Control* control)
{
    // A null control gives null; otherwise the result is whatever As<ListItem> gives, which is
    // null for controls that are not list items.
    return control == nullptr ? nullptr : As<ListItem>(control);
}

bool ListItem::DoListItemEvent(Control& self, UiEvent& event)
{
    // Event handling shared by both kinds of row, given the control the row is. It returns true
    // when the event is used up, and then the caller skips its base class's handling.
    PaintManager* manager = self.GetManager();
    switch (event.type) {
    // Either button selects the row and moves focus to it, but only the left button sends
    // "itemclick". The event is consumed even when the row is disabled or has no owner.
    case kEventButtonDown:
    case kEventRButtonDown:
        if (self.IsEnabled() && m_Owner != nullptr) {
            m_Owner->SelectItem(m_Index, true);
            if (manager != nullptr && event.type == kEventButtonDown)
                manager->SendNotify(&self, L"itemclick");
        }
        return true;
    // A double click selects the row, toggles it when it is expandable, and then sends
    // "itemactivate".
    case kEventDblClick:
        if (self.IsEnabled() && m_Owner != nullptr) {
            m_Owner->SelectItem(m_Index, true);
            if (m_Expandable)
                m_Owner->ExpandItem(m_Index, !m_Expanded);
            if (manager != nullptr)
                manager->SendNotify(&self, L"itemactivate");
        }
        return true;
    // Consumed so that a button release never reaches the base class's handling.
    case kEventButtonUp:
        return true;
    case kEventMouseEnter:
    case kEventMouseLeave:
        // FollowHover is given m_Hot and the event. The row repaints only when it returns true,
        // and a disabled row never repaints here.
        if (self.IsEnabled() && FollowHover(m_Hot, event))
            self.Invalidate();
        return true;
    case kEventKeyDown:
        // Enter activates the row itself. Other keys go to the owner list, which moves the
        // selection as List::DoEvent describes.
        if (event.key == platform::kVkReturn) {
            if (self.IsEnabled() && manager != nullptr)
                manager->SendNotify(&self, L"itemactivate");
            return true;
        }
        if (m_Owner != nullptr)
            m_Owner->DoItemEvent(event);
        return true;
    case kEventScrollWheel:
        // The wheel also goes to the list, which scrolls or moves the selection depending on
        // scrollselect.
        if (m_Owner != nullptr)
            m_Owner->DoItemEvent(event);
        return true;
    default:
        return false;
    }
}

std::wstring ListItem::ItemName(const Control& self, std::wstring_view text) const
{
    // With showhtml off the text is used as it is.
    if (m_Owner == nullptr || !m_Owner->GetListInfo()->showHtml)
        return AccessibleNameOf(self, text);
    const PaintManager* manager = self.GetManager();
    // With showhtml on, the text is first put through the manager's language text and then
    // stripped of markup, so the accessible name holds no tags.
    const std::wstring shown =
        manager != nullptr ? manager->LanguageText(text) : std::wstring(text);
    return AccessibleNameOf(self, ReadHtmlPlainText(shown).text);
}

void ListItem::DescribeListItem(const Control& self, std::wstring_view text,
                                AccessibleInfo& info) const
{
    info.name = ItemName(self, text);
    // Action 0 is "click". Action 1, "expand or collapse", exists only for expandable rows, and
    // DoListItemAction uses the same numbering.
    info.role = AccessibleRole::ListItem;
    info.states |= platform::kAccSelectable;
    if (m_Selected)
        info.states |= platform::kAccSelected;
    info.actions = {L"click"};
    if (m_Expandable) {
        info.states |= platform::kAccExpandable;
        if (m_Expanded)
            info.states |= platform::kAccExpanded;
        info.actions.emplace_back(L"expand or collapse");
    }
}

Control* ListItem::AccessibleParentOf(const Control& self) const
{
    // Reports the owner list's control as the parent, instead of the body, when both share a paint
    // manager; otherwise the row's layout parent is reported.
    Control* owner = m_Owner != nullptr ? m_Owner->GetOwnerControl() : nullptr;
    return owner != nullptr && owner->GetManager() == self.GetManager() ? owner : self.GetParent();
}

bool ListItem::DoListItemAction(Control& self, int index)
{
    // Ownerless, hidden or disabled rows run no action.
    if (m_Owner == nullptr || !self.IsVisible() || !self.IsEnabled())
        return false;
    // Action 1 toggles expansion and fails for a row that can't expand.
    if (index == 1)
        return m_Expandable && m_Owner->ExpandItem(m_Index, !m_Expanded);
    // Action 0 selects with focus and sends "itemclick" as a left press does; any other index
    // fails.
    if (index != 0 || !m_Owner->SelectItem(m_Index, true))
        return false;
    if (PaintManager* manager = self.GetManager())
        manager->SendNotify(&self, L"itemclick");
    return true;
}

void ListItem::SetListItemAttribute(Control& self, std::wstring_view name, std::wstring_view value,
                                    bool& handled)
{
    handled = true;
    // selected=true goes through the owner so that the list's current selection and the other rows
    // follow. For false, or when there is no owner yet, only this row's flag is set.
    if (name == L"selected") {
        if (ParseBool(value) && m_Owner != nullptr)
            m_Owner->SelectItem(m_Index);
        else
            m_Selected = ParseBool(value);
        self.Invalidate();
        self.NotifyAccessible(AccessibleChange::States);
    } else if (name == L"expandable") {
        m_Expandable = ParseBool(value);
    } else {
        handled = false;
    }
}

int ListItem::OwnerItemHeight() const
{
    // Zero without an owner, which makes the rows' EstimateSize fall back to their base estimate.
    return m_Owner != nullptr ? m_Owner->GetListInfo()->ItemHeight(m_Owner->GetOwnerManager()) : 0;
}

std::uint32_t ListItem::ItemTextColor(const Control& self, const ListInfo& info) const
{
    // The text colour follows the precedence disabled, then selected, then hot, then normal.
    if (!self.IsEnabled())
        return info.disabledTextColor;
    if (m_Selected)
        return info.selectedTextColor;
    if (m_Hot)
        return info.hotTextColor;
    return info.textColor;
}

bool ListItem::ShowsState(const Control& self) const
{
    // True when state colours or images will be drawn instead of the plain row background. The two
    // paint steps below split their work on this.
    return !self.IsEnabled() || m_Selected || m_Hot;
}

void ListItem::PaintListItemBk(Control& self, platform::DrawContext& dc, const Rect& paint)
{
    PaintManager* manager = self.GetManager();
    // Only rows in no state get the plain background; the state step paints the others.
    if (m_Owner == nullptr || manager == nullptr || ShowsState(self))
        return;
    ListInfo& info = *m_Owner->GetListInfo();
    const Rect& item = self.GetPos();
    // A colour of 0 means none. With itemaltbk on, only even rows are tinted, so rows 0, 2 and 4
    // get bkColor while 1, 3 and 5 do not.
    if (info.bkColor != 0 && (!info.alternateBk || m_Index % 2 == 0))
        Renderer::DrawColor(dc, item, info.bkColor);
    if (!info.bkImage.GetDescription().empty())
        Renderer::DrawImageString(dc, *manager, item, platform::Intersect(paint, item),
                                  info.bkImage);
}

void ListItem::PaintListItemState(Control& self, platform::DrawContext& dc, const Rect& paint)
{
    PaintManager* manager = self.GetManager();
    if (m_Owner == nullptr || manager == nullptr)
        return;
    ListInfo& info = *m_Owner->GetListInfo();
    const Rect& item = self.GetPos();
    // The state colour and image follow the same precedence as the text colour: disabled, then
    // selected, then hot.
    if (ShowsState(self)) {
        std::uint32_t color = info.hotBkColor;
        DrawInfo* image = &info.hotImage;
        if (!self.IsEnabled()) {
            color = info.disabledBkColor;
            image = &info.disabledImage;
        } else if (m_Selected) {
            color = info.selectedBkColor;
            image = &info.selectedImage;
        }
        if (color != 0)
            Renderer::DrawColor(dc, item, color);
        // A state without an image of its own keeps the items' image.
        if (image->GetDescription().empty() ||
            !Renderer::DrawImageString(dc, *manager, item, platform::Intersect(paint, item),
                                       *image)) {
            if (!info.bkImage.GetDescription().empty())
                Renderer::DrawImageString(dc, *manager, item, platform::Intersect(paint, item),
                                          info.bkImage);
        }
    }
    // The horizontal grid line lies inside the row along its bottom edge and is drawn in every
    // state.
    if (info.hLineSize > 0)
        Renderer::DrawColor(dc, {item.left, item.bottom - info.hLineSize, item.right, item.bottom},
                            info.hLineColor);
    // A vertical line goes inside the right edge of every column except the last, so three header
    // columns give two lines. Without header columns none are drawn.
    if (info.vLineSize > 0) {
        for (int i = 0; i + 1 < info.columns; ++i) {
            const int x = info.column[static_cast<std::size_t>(i)].right;
            Renderer::DrawColor(dc, {x - info.vLineSize, item.top, x, item.bottom},
                                info.vLineColor);
        }
    }
}

std::wstring_view ListLabelElement::GetClass() const
{
    return L"ListLabelElement";
}

void* ListLabelElement::GetInterface(std::wstring_view name)
{
    // Answers its own class name and also the generic "ListElement" name.
    if (name == L"ListLabelElement" || name == L"ListElement")
        return this;
    // "IListItem" gets the ListItem base through a cast, whose address may differ from this under
    // multiple inheritance.
    if (name == L"IListItem")
        return static_cast<ListItem*>(this);
    return Control::GetInterface(name);
}

void ListLabelElement::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    // Row attributes are tried first; names they do not take go to Control.
    bool handled = false;
    SetListItemAttribute(*this, name, value, handled);
    if (!handled)
        Control::SetAttribute(name, value);
}

void ListLabelElement::DoEvent(UiEvent& event)
{
    // When ForwardDisabledMouse returns true the event is finished here.
    if (ForwardDisabledMouse(event))
        return;
    if (!DoListItemEvent(*this, event))
        Control::DoEvent(event);
}

void ListLabelElement::GetAccessibleInfo(AccessibleInfo& info) const
{
    Control::GetAccessibleInfo(info);
    DescribeListItem(*this, m_Text, info);
}

bool ListLabelElement::DoAccessibleAction(int index)
{
    return DoListItemAction(*this, index);
}

Control* ListLabelElement::GetAccessibleParent() const
{
    return AccessibleParentOf(*this);
}

Size ListLabelElement::EstimateSize(Size available)
{
    // Height comes from the row's own fixed height first, then the list's row height, then the
    // control's own estimate. The width is always the fixed width.
    if (GetFixedHeight() > 0)
        return {GetFixedWidth(), GetFixedHeight()};
    if (const int height = OwnerItemHeight(); height > 0)
        return {GetFixedWidth(), height};
    return Control::EstimateSize(available);
}

void ListLabelElement::DrawItemText(platform::DrawContext& dc, Rect rect, std::wstring_view text)
{
    // Before the row has an owner and a manager it has no style to draw with.
    if (m_Owner == nullptr || m_Manager == nullptr)
        return;
    const ListInfo& info = *m_Owner->GetListInfo();
    // Text is padded by the list's text padding and drawn in the state colour with the list's
    // font, style and HTML setting.
    DrawText(dc, *m_Manager, Padded(rect, info.textPadding), text, ItemTextColor(*this, info),
             info.font, info.textStyle, info.showHtml);
}

// The steps of Control::DoPaint between the owner's two layers, without its rounded clip: list
// items stay square.
void ListLabelElement::DoPaint(platform::DrawContext& dc, const Rect& paint)
{
    // m_Paint keeps the visible part of the row for the later steps, and PaintStateImages passes
    // it on to the state painting.
    m_Paint = platform::Intersect(paint, m_Item);
    if (m_Paint.IsEmpty())
        return;
    // The list's row background goes first, so the control's own background colour and image paint
    // over it.
    PaintListItemBk(*this, dc, paint);
    PaintBkColor(dc);
    PaintBkImage(dc);
    PaintStateImages(dc);
    PaintText(dc);
    PaintBorder(dc);
}

void ListLabelElement::PaintStateImages(platform::DrawContext& dc)
{
    PaintListItemState(*this, dc, m_Paint);
}

void ListLabelElement::PaintText(platform::DrawContext& dc)
{
    // The whole row rectangle is the text area; DrawItemText applies the padding.
    DrawItemText(dc, m_Item, m_Text);
}

std::wstring_view ListTextElement::GetClass() const
{
    return L"ListTextElement";
}

void* ListTextElement::GetInterface(std::wstring_view name)
{
    return name == L"ListTextElement" ? this : ListLabelElement::GetInterface(name);
}

// Splits the text on '|' into at most kMaxColumns column texts, so "a|b||c" gives "a", "b", "" and
// "c". Text after the last column that fits is dropped. An empty text still gives one empty
// column.
void ListTextElement::SetText(std::wstring_view text)
{
    ListLabelElement::SetText(text);
    m_Texts.clear();
    std::size_t start = 0;
    for (;;) {
        const std::size_t bar = text.find(L'|', start);
        // When no bar is left, the rest of the text becomes the last column.
        m_Texts.emplace_back(
            text.substr(start, bar == std::wstring_view::npos ? bar : bar - start));
        if (bar == std::wstring_view::npos || m_Texts.size() >= ListInfo::kMaxColumns)
            break;
        start = bar + 1;
    }
}

const std::wstring& ListTextElement::GetColumnText(int column) const
{
    // Columns with no entry read as one shared empty string, so every index yields a valid
    // reference.
    static const std::wstring kNone;
    return column >= 0 && column < static_cast<int>(m_Texts.size())
               ? m_Texts[static_cast<std::size_t>(column)]
               : kNone;
}

void ListTextElement::SetColumnText(int column, std::wstring_view text)
{
    // Indexes outside 0 to kMaxColumns - 1 are ignored. The column list grows with empty texts up
    // to the index, and the control's own text stays as it was.
    if (column < 0 || column >= ListInfo::kMaxColumns)
        return;
    if (static_cast<int>(m_Texts.size()) <= column)
        m_Texts.resize(static_cast<std::size_t>(column) + 1);
    m_Texts[static_cast<std::size_t>(column)] = text;
    Invalidate();
}

void ListTextElement::GetAccessibleInfo(AccessibleInfo& info) const
{
    // Joins the non-empty columns with ", ", so "a", "" and "c" become "a, c". The base info is
    // filled first, and only its name is then replaced.
    std::wstring columns;
    for (const std::wstring& text : m_Texts) {
        if (text.empty())
            continue;
        if (!columns.empty())
            columns += L", ";
        columns += text;
    }
    ListLabelElement::GetAccessibleInfo(info);
    info.name = ItemName(*this, columns);
}

void ListTextElement::PaintText(platform::DrawContext& dc)
{
    const int columns = m_Owner != nullptr ? m_Owner->GetListInfo()->columns : 0;
    // Without header columns the whole row shows column 0 only.
    if (columns == 0) {
        DrawItemText(dc, m_Item, GetColumnText(0));
    } else {
        const ListInfo& info = *m_Owner->GetListInfo();
        // Each column text is drawn in its header column's horizontal band, over the row's full
        // height.
        for (int c = 0; c < columns; ++c) {
            const Rect& column = info.column[static_cast<std::size_t>(c)];
            DrawItemText(dc, {column.left, m_Item.top, column.right, m_Item.bottom},
                         GetColumnText(c));
        }
    }
}

std::wstring_view ListContainerElement::GetClass() const
{
    return L"ListContainerElement";
}

void* ListContainerElement::GetInterface(std::wstring_view name)
{
    // Answers its own class name, and "IListItem" gets the ListItem base through a cast.
    if (name == L"ListContainerElement")
        return this;
    if (name == L"IListItem")
        return static_cast<ListItem*>(this);
    return Container::GetInterface(name);
}

void ListContainerElement::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    bool handled = false;
    // Row attributes are tried first; names they do not take go to Container.
    SetListItemAttribute(*this, name, value, handled);
    if (!handled)
        Container::SetAttribute(name, value);
}

void ListContainerElement::DoEvent(UiEvent& event)
{
    // When ForwardDisabledMouse returns true the event is finished here.
    if (ForwardDisabledMouse(event))
        return;
    if (!DoListItemEvent(*this, event))
        Container::DoEvent(event);
}

void ListContainerElement::GetAccessibleInfo(AccessibleInfo& info) const
{
    Container::GetAccessibleInfo(info);
    DescribeListItem(*this, m_Text, info);
}

bool ListContainerElement::DoAccessibleAction(int index)
{
    return DoListItemAction(*this, index);
}

Control* ListContainerElement::GetAccessibleParent() const
{
    return AccessibleParentOf(*this);
}

Size ListContainerElement::EstimateSize(Size available)
{
    // Same height precedence as the label rows: fixed height, then the list's row height, then the
    // container's estimate.
    if (GetFixedHeight() > 0)
        return {GetFixedWidth(), GetFixedHeight()};
    if (const int height = OwnerItemHeight(); height > 0)
        return {GetFixedWidth(), height};
    return Container::EstimateSize(available);
}

void ListContainerElement::DoPaint(platform::DrawContext& dc, const Rect& paint)
{
    // Rows outside the paint area are skipped. The list's row background is painted beneath
    // everything the container paints.
    if (platform::Intersect(paint, m_Item).IsEmpty())
        return;
    PaintListItemBk(*this, dc, paint);
    Container::DoPaint(dc, paint);
}

void ListContainerElement::PaintStateImages(platform::DrawContext& dc)
{
    // State colours, images and grid lines are drawn over m_Paint, the visible part of the row.
    PaintListItemState(*this, dc, m_Paint);
}

std::wstring_view ListHBoxElement::GetClass() const
{
    return L"ListHBoxElement";
}

void* ListHBoxElement::GetInterface(std::wstring_view name)
{
    return name == L"ListHBoxElement" ? this : ListContainerElement::GetInterface(name);
}

void ListHBoxElement::Arrange()
{
    // Without header columns the children are laid out as in any container.
    const int columns = m_Owner != nullptr ? m_Owner->GetListInfo()->columns : 0;
    if (columns == 0) {
        Container::Arrange();
        return;
    }
    const ListInfo& info = *m_Owner->GetListInfo();
    const Rect content = ContentRect();
    int column = 0;
    // Each visible, non-floating child takes the next header column's horizontal band over the
    // content's height, so cells line up under the header.
    for (auto& item : m_Items) {
        if (!item->IsVisible() || item->IsFloat())
            continue;
        if (column >= columns) {
            // Children beyond the number of columns get an empty rectangle, so they are neither
            // drawn nor hit.
            item->SetPos({}, false); // more children than columns: out of view
            continue;
        }
        const Rect& band = info.column[static_cast<std::size_t>(column++)];
        item->SetPos({band.left, content.top, band.right, content.bottom}, false);
    }
}

// ---- header ----

ListHeaderItem::ListHeaderItem() = default;

std::wstring_view ListHeaderItem::GetClass() const
{
    return L"ListHeaderItem";
}

void* ListHeaderItem::GetInterface(std::wstring_view name)
{
    return name == L"ListHeaderItem" ? this : Control::GetInterface(name);
}

void ListHeaderItem::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (name == L"dragable")
        m_Dragable = ParseBool(value);
    else if (name == L"sepwidth")
        m_SepWidth = ParseInt(value);
    else if (name == L"sepcolor")
        m_SepColor = ParseColor(value);
    else if (name == L"sepimage")
        m_Images[kSep].SetDescription(std::wstring(value));
    else if (name == L"align")
        m_TextStyle = WithAlign(m_TextStyle, value);
    else if (name == L"valign")
        m_TextStyle = WithVAlign(m_TextStyle, value);
    else if (name == L"endellipsis")
        m_TextStyle = WithFlag(m_TextStyle, platform::kTextEndEllipsis, ParseBool(value));
    else if (name == L"multiline")
        m_TextStyle = WithFlag(m_TextStyle, platform::kTextSingleLine, !ParseBool(value));
    else if (name == L"font")
        m_Font = ParseInt(value);
    else if (name == L"textcolor")
        m_TextColor = ParseColor(value);
    else if (name == L"textpadding")
        m_TextPadding = ParseRect(value);
    else if (name == L"showhtml")
        m_ShowHtml = ParseBool(value);
    else if (name == L"normalimage")
        m_Images[kNormal].SetDescription(std::wstring(value));
    else if (name == L"hotimage")
        m_Images[kHot].SetDescription(std::wstring(value));
    else if (name == L"pushedimage")
        m_Images[kPushed].SetDescription(std::wstring(value));
    else if (name == L"focusedimage")
        m_Images[kFocused].SetDescription(std::wstring(value));
    else
        Control::SetAttribute(name, value);
    // Every attribute repaints the item, including those passed on to Control.
    Invalidate();
}

Rect ListHeaderItem::GetThumbRect() const
{
    // The separator's grab strip. A sepwidth of zero or more gives a strip at the right edge; a
    // negative one gives a strip of its absolute width at the left edge. E.g. -4 on an item
    // spanning 100 to 200 gives 100 to 104.
    if (m_SepWidth >= 0)
        return {m_Item.right - m_SepWidth, m_Item.top, m_Item.right, m_Item.bottom};
    return {m_Item.left, m_Item.top, m_Item.left - m_SepWidth, m_Item.bottom};
}

void ListHeaderItem::DoEvent(UiEvent& event)
{
    if (ForwardDisabledMouse(event))
        return;
    switch (event.type) {
    case kEventSetCursor:
        // The resize cursor shows only over the separator of a draggable item.
        platform::SetCursor(m_Dragable && platform::Contains(GetThumbRect(), event.mouse)
                                ? platform::Cursor::SizeWE
                                : platform::Cursor::Arrow);
        return;
    case kEventButtonDown:
    case kEventDblClick:
        if (!IsEnabled())
            return;
        // A press on the separator starts a resize from the current width; a press anywhere else
        // is a push that may end in a click.
        if (m_Dragable && platform::Contains(GetThumbRect(), event.mouse)) {
            m_Dragging = true;
            m_DragFrom = event.mouse.x;
            m_WidthAtDrag = m_Item.Width();
        } else {
            m_Pushed = true;
        }
        Invalidate();
        return;
    case kEventMouseMove:
        if (m_Dragging) {
            // The separator follows the mouse; a column keeps room for its separator.
            const int delta =
                m_SepWidth >= 0 ? event.mouse.x - m_DragFrom : m_DragFrom - event.mouse.x;
            // For a left-edge separator, moving left widens the item. The width never drops below
            // the separator's own width: from 120 with a right separator of 4, dragging 30 left
            // gives 90, and dragging 200 left gives 4.
            const int width = std::max(std::abs(m_SepWidth), m_WidthAtDrag + delta);
            if (width != m_FixedWidth) {
                SetFixedWidth(width);
                // The list lays out again: its columns follow the header.
                if (Control* header = GetParent())
                    header->NeedParentUpdate();
            }
        }
        return;
    case kEventButtonUp:
        if (m_Dragging) {
            m_Dragging = false;
        } else if (m_Pushed) {
            m_Pushed = false;
            // A push becomes "headerclick" only when the button is released over the item.
            if (platform::Contains(m_Item, event.mouse) && m_Manager != nullptr)
                m_Manager->SendNotify(this, L"headerclick");
        }
        Invalidate();
        return;
    case kEventMouseEnter:
    case kEventMouseLeave:
        if (FollowHover(m_Hot, event))
            Invalidate();
        return;
    default:
        break;
    }
    // Events not handled above get the control's default handling.
    Control::DoEvent(event);
}

Size ListHeaderItem::EstimateSize(Size available)
{
    // A fixed height, or no manager to measure with, leaves the size to Control.
    if (m_FixedHeight > 0 || m_Manager == nullptr)
        return Control::EstimateSize(available);
    // Otherwise the height is the font height plus 14, e.g. 26 for a 12-pixel font, and the width
    // is the fixed width.
    return {m_FixedWidth, m_Manager->GetFontInfo(m_Font).Metrics().height + 14};
}

void ListHeaderItem::PaintStateImages(platform::DrawContext& dc)
{
    if (m_Manager == nullptr)
        return;
    // Tries the image for the current state first, then the normal image, and stops at the first
    // one that draws. Pushed wins over hot, and hot wins over focused.
    const Image order[] = {m_Pushed      ? kPushed
                           : m_Hot       ? kHot
                           : IsFocused() ? kFocused
                                         : kNormal,
                           kNormal};
    for (const Image image : order) {
        DrawInfo& info = m_Images[static_cast<std::size_t>(image)];
        if (!info.GetDescription().empty() && DrawImage(dc, info))
            break;
    }
    // The separator is drawn over the item's image: its own image when it has one, else its colour
    // when that is non-zero.
    const Rect thumb = GetThumbRect();
    if (!m_Images[kSep].GetDescription().empty())
        Renderer::DrawImageString(dc, *m_Manager, thumb, platform::Intersect(m_Paint, thumb),
                                  m_Images[kSep]);
    else if (m_SepColor != 0)
        Renderer::DrawColor(dc, thumb, m_SepColor);
}

void ListHeaderItem::PaintText(platform::DrawContext& dc)
{
    if (m_Manager == nullptr)
        return;
    // A text colour of 0 means the manager's default font colour.
    const std::uint32_t color = m_TextColor != 0 ? m_TextColor : m_Manager->GetDefaultFontColor();
    DrawText(dc, *m_Manager, Padded(m_Item, m_TextPadding), m_Text, color, m_Font, m_TextStyle,
             m_ShowHtml);
}

std::wstring_view ListHeader::GetClass() const
{
    return L"ListHeader";
}

void* ListHeader::GetInterface(std::wstring_view name)
{
    return name == L"ListHeader" ? this : HorizontalLayout::GetInterface(name);
}

Size ListHeader::EstimateSize(Size available)
{
    // A fixed height wins.
    if (GetFixedHeight() > 0)
        return {GetFixedWidth(), GetFixedHeight()};
    // Otherwise the height is the tallest visible item's estimate, falling back to
    // kDefaultHeaderHeight when none is above zero.
    int height = 0;
    for (auto& item : m_Items)
        if (item->IsVisible())
            height = std::max(height, item->EstimateSize(available).cy);
    return {GetFixedWidth(), height > 0 ? height : kDefaultHeaderHeight};
}

// ---- body ----

ListBody::ListBody(List& owner)
    : m_Owner(owner)
{
}

int ListBody::ItemTop(int index) const
{
    // m_Tops has one entry more than there are items, and the last entry is the total height. An
    // index outside the items gives 0.
    return index >= 0 && index + 1 < static_cast<int>(m_Tops.size())
               ? m_Tops[static_cast<std::size_t>(index)]
               : 0;
}

int ListBody::ItemHeight(int index) const
{
    // A row's height is the distance to the next top, less the child padding that follows every
    // row except the last. E.g. tops 0, 30 and 60 for two rows with padding 2 give heights 28 and
    // 30.
    if (index < 0 || index + 1 >= static_cast<int>(m_Tops.size()))
        return 0;
    const int next = m_Tops[static_cast<std::size_t>(index) + 1];
    const int gap = index + 2 < static_cast<int>(m_Tops.size()) ? m_ChildPadding : 0;
    return next - m_Tops[static_cast<std::size_t>(index)] - gap;
}

void ListBody::Arrange()
{
    // Measures every row, not only those in view, to fill m_Tops and the total height for the
    // scroll bars, then places only the rows in view.
    Rect view = ContentRect();
    const int count = GetCount();
    m_Tops.assign(static_cast<std::size_t>(count) + 1, 0);
    // Items are as wide as the view, or as the header's columns when those are wider.
    const ListInfo& info = *m_Owner.GetListInfo();
    // Rows start as wide as the view plus any horizontal scroll range.
    int width = view.Width() + (IsVisibleScrollBar(m_HorizontalScrollBar.get())
                                    ? m_HorizontalScrollBar->GetScrollRange()
                                    : 0);
    if (info.columns > 0)
        width = std::max(width, info.column[static_cast<std::size_t>(info.columns) - 1].right -
                                    info.column[0].left);
    int y = 0;
    int widest = width;
    for (int i = 0; i < count; ++i) {
        m_Tops[static_cast<std::size_t>(i)] = y;
        Control& item = *m_Items[static_cast<std::size_t>(i)];
        // Hidden and floating rows keep a top but add no height, so they take no room.
        if (!item.IsVisible() || item.IsFloat())
            continue;
        const Size desired = item.EstimateSize({width, 0});
        const int height = item.GetFixedHeight() > 0 ? item.GetFixedHeight() : desired.cy;
        widest = std::max(widest, desired.cx); // an item may ask for more (a tree's minimum)
        y += std::max(0, height) + (i + 1 < count ? m_ChildPadding : 0);
    }
    m_Tops[static_cast<std::size_t>(count)] = y;
    // Every row gets the widest width. ProcessScrollBar sizes the bars from that width and the
    // total height before PlaceVisible reads their positions.
    width = widest;
    m_Width = width;
    ProcessScrollBar(view, width, y);
    PlaceVisible();
}

void ListBody::PlaceVisible()
{
    if (m_Tops.empty())
        return; // not laid out yet
    const Rect view = ContentRect();
    const int scrollY =
        IsVisibleScrollBar(m_VerticalScrollBar.get()) ? m_VerticalScrollBar->GetScrollPos() : 0;
    const int scrollX =
        IsVisibleScrollBar(m_HorizontalScrollBar.get()) ? m_HorizontalScrollBar->GetScrollPos() : 0;
    // The count is limited by m_Tops as well, which may be shorter than the item list until the
    // next Arrange.
    const int count = std::min(GetCount(), static_cast<int>(m_Tops.size()) - 1);
    // The first item whose bottom is below the top of the view.
    const auto firstTop = std::upper_bound(m_Tops.begin(), m_Tops.begin() + count, scrollY);
    int first = static_cast<int>(firstTop - m_Tops.begin()) - 1;
    first = std::clamp(first, 0, std::max(0, count));
    int last = first;
    // Rows are taken in while their top is still above the bottom of the view.
    while (last < count && m_Tops[static_cast<std::size_t>(last)] - scrollY < view.Height())
        ++last;
    // Items that were in view and are no more leave it: a hit test never finds them.
    for (int i = m_First; i < std::min(m_Last, count); ++i) {
        if (i < first || i >= last)
            m_Items[static_cast<std::size_t>(i)]->SetPos({}, false);
    }
    for (int i = first; i < last; ++i) {
        Control& item = *m_Items[static_cast<std::size_t>(i)];
        if (!item.IsVisible() || item.IsFloat())
            continue;
        // Each row in view is shifted by both scroll offsets and given the measured width and its
        // own height.
        const int top = view.top + m_Tops[static_cast<std::size_t>(i)] - scrollY;
        item.SetPos({view.left - scrollX, top, view.left - scrollX + m_Width, top + ItemHeight(i)},
                    false);
    }
    // Accessibility hears of a change only when the range of rows in view changed.
    const bool others = first != m_First || last != m_Last;
    m_First = first;
    m_Last = last;
    m_View = view;
    if (others)
        m_Owner.NotifyAccessible(AccessibleChange::Children); // the list's reader sees these
}

void ListBody::GetAccessibleChildren(std::vector<Control*>& children) const
{
    // Exposes only the rows placed by PlaceVisible that are visible and overlap the content area.
    const Rect content = ContentRect();
    const int last = std::min(m_Last, GetCount());
    for (int i = std::max(0, m_First); i < last; ++i) {
        Control* item = m_Items[static_cast<std::size_t>(i)].get();
        if (item->IsVisible() && !platform::Intersect(content, item->GetPos()).IsEmpty())
            children.push_back(item);
    }
}

void ListBody::SetScrollPos(Size position)
{
    bool moved = false;
    // Each visible bar takes its own part of the position, vertical from cy and horizontal from
    // cx; hidden bars are skipped.
    for (auto [bar, wanted] : {std::pair{m_VerticalScrollBar.get(), position.cy},
                               std::pair{m_HorizontalScrollBar.get(), position.cx}}) {
        if (!IsVisibleScrollBar(bar))
            continue;
        const int old = bar->GetScrollPos();
        bar->SetScrollPos(wanted);
        moved = moved || bar->GetScrollPos() != old;
    }
    // Rows are placed again and repainted only when some bar's position differs after the change.
    if (!moved)
        return;
    PlaceVisible();
    Invalidate();
}

Control* ListBody::FindControl(const Visitor& visitor, const Point* hit, unsigned flags)
{
    const bool hitTest = (flags & kFindHitTest) != 0;
    // Other searches, update tests and a body waiting for layout use the container's full search.
    // A hit test can't use it, because rows out of view keep stale or empty places.
    if (!hitTest || (flags & kFindUpdateTest) != 0 || m_UpdateNeeded)
        return VerticalLayout::FindControl(visitor, hit, flags);
    // Only the items in view can be under the point.
    if ((flags & kFindVisible) != 0 && !IsVisible())
        return nullptr;
    if ((flags & kFindEnabled) != 0 && !IsEnabled())
        return nullptr;
    if (hit == nullptr || !platform::Contains(m_Item, *hit))
        return nullptr;
    // Scroll bars come before rows, since they lie over the content.
    for (ScrollBar* bar : {m_VerticalScrollBar.get(), m_HorizontalScrollBar.get()}) {
        if (bar != nullptr)
            if (Control* found = bar->FindControl(visitor, hit, flags))
                return found;
    }
    const int last = std::min(m_Last, GetCount());
    for (int i = m_First; i < last; ++i)
        if (Control* found = m_Items[static_cast<std::size_t>(i)]->FindControl(visitor, hit, flags))
            return found;
    // When nothing else is under the point, the body itself is the answer if it takes mouse input.
    return IsMouseEnabled() ? visitor(this) : nullptr;
}

void ListBody::DoEvent(UiEvent& event)
{
    // Keys always go to the list so they move the selection, and the wheel does too when
    // scrollselect is on. Anything else goes to the layout.
    if (event.type == kEventKeyDown ||
        (event.type == kEventScrollWheel && m_Owner.IsScrollSelect())) {
        m_Owner.DoItemEvent(event);
        return;
    }
    VerticalLayout::DoEvent(event);
}

void ListBody::DoPaint(platform::DrawContext& dc, const Rect& paint)
{
    const Rect area = platform::Intersect(paint, m_Item);
    if (area.IsEmpty())
        return;
    // The body's own painting, not the container's, which would visit every item.
    // NOLINTNEXTLINE(bugprone-parent-virtual-call)
    Control::DoPaint(dc, paint);
    // Rows paint with a clip to the content area, so partly visible rows can't draw over the
    // scroll bars. The bars paint afterwards, outside that clip, within the body's area.
    const Rect content = platform::Intersect(ContentRect(), area);
    const int last = std::min(m_Last, GetCount());
    dc.PushClip(content);
    for (int i = m_First; i < last; ++i) {
        Control& item = *m_Items[static_cast<std::size_t>(i)];
        if (item.IsVisible() && !platform::Intersect(content, item.GetPos()).IsEmpty())
            item.Paint(dc, content);
    }
    dc.PopClip();
    for (ScrollBar* bar : {m_VerticalScrollBar.get(), m_HorizontalScrollBar.get()}) {
        if (bar != nullptr && bar->IsVisible())
            bar->Paint(dc, area);
    }
}

// ---- list ----

List::List()
{
    // Qualified calls: Add would come back to this class's own Add, which takes items.
    auto header = std::make_unique<ListHeader>();
    m_Header = header.get();
    VerticalLayout::AddAt(std::move(header), 0);
    auto body = std::make_unique<ListBody>(*this);
    m_Body = body.get();
    // The body starts with a vertical scroll bar only.
    m_Body->EnableScrollBar(true, false);
    VerticalLayout::AddAt(std::move(body), 1);
}

List::~List() = default;

std::wstring_view List::GetClass() const
{
    return L"List";
}

void* List::GetInterface(std::wstring_view name)
{
    if (name == L"List" || name == L"IList")
        return this;
    if (name == L"IListOwner")
        return static_cast<ListOwner*>(this);
    return VerticalLayout::GetInterface(name);
}

unsigned List::GetBehaviourFlags() const
{
    // The list is a tab stop only while keyboard input is enabled.
    return IsKeyboardEnabled() ? unsigned{kFlagTabStop} : 0u;
}

void List::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    // Row style attributes come first, and each one repaints the list.
    if (m_Info.SetAttribute(name, value)) {
        Invalidate();
        return;
    }
    if (name == L"header") {
        // Any value other than "hidden" shows the header.
        m_Header->SetVisible(value != L"hidden");
    } else if (name == L"headerbkimage") {
        m_Header->SetBkImage(value);
    } else if (name == L"scrollselect") {
        m_ScrollSelect = ParseBool(value);
    } else if (name == L"multiexpanding") {
        m_Info.multiExpand = ParseBool(value);
    } else if (name == L"vscrollbar" || name == L"hscrollbar") {
        // The items scroll, not the list with its header.
        const bool vertical =
            name == L"vscrollbar" ? ParseBool(value) : m_Body->GetVerticalScrollBar() != nullptr;
        const bool horizontal =
            name == L"hscrollbar" ? ParseBool(value) : m_Body->GetHorizontalScrollBar() != nullptr;
        m_Body->EnableScrollBar(vertical, horizontal);
    } else if (name == L"inset" || name == L"childpadding" || name == L"vscrollbarstyle" ||
               name == L"hscrollbarstyle") {
        // Spacing and scroll-bar styles belong to the body, which holds the rows.
        m_Body->SetAttribute(name, value);
    } else {
        VerticalLayout::SetAttribute(name, value);
    }
}

bool List::Add(std::unique_ptr<Control> control)
{
    // Appends after the last row.
    return AddAt(std::move(control), GetItemCount());
}

bool List::AddAt(std::unique_ptr<Control> control, int index)
{
    if (!control)
        return false;
    // A ListHeader from markup replaces the current header at index 0, taking over its visibility.
    // Take removes the old header from the list.
    if (auto* header = As<ListHeader>(control.get())) {
        // The markup's header takes the place of the empty one.
        const bool visible = m_Header->IsVisible();
        auto old = Take(m_Header);
        m_Header = header;
        m_Header->SetVisible(visible);
        return VerticalLayout::AddAt(std::move(control), 0);
    }
    // A header item goes into the header, whatever index was given.
    if (As<ListHeaderItem>(control.get()) != nullptr)
        return m_Header->Add(std::move(control));
    // The index may equal the count, which appends.
    if (index < 0 || index > GetItemCount())
        return false;
    // Owner and index are set before insertion, so the row can reach the list as soon as it is in
    // the body.
    if (ListItem* item = ListItem::Of(control.get())) {
        item->SetOwner(this);
        item->SetIndex(index);
    }
    if (!m_Body->AddAt(std::move(control), index))
        return false;
    // Rows after the insertion point get new indexes, and the selection moves with its row:
    // inserting at 2 while row 3 is selected makes the selection 4.
    if (index + 1 < GetItemCount())
        Renumber(index);
    if (m_CurSel >= index && index + 1 < GetItemCount())
        ++m_CurSel;
    NotifyAccessible(AccessibleChange::Children);
    return true;
}

bool List::Remove(Control* control)
{
    const int index = m_Body->GetItemIndex(control);
    // Controls that are not rows, such as the header, are removed by the layout.
    if (index < 0)
        return VerticalLayout::Remove(control);
    if (!m_Body->Remove(control))
        return false;
    // Later rows are renumbered. The selection and the expanded row are cleared when they were the
    // removed row, and shift up by one when they came after it.
    Renumber(index);
    if (m_CurSel == index)
        m_CurSel = -1;
    else if (m_CurSel > index)
        --m_CurSel;
    if (m_Expanded == index)
        m_Expanded = -1;
    else if (m_Expanded > index)
        --m_Expanded;
    NotifyAccessible(AccessibleChange::Children);
    return true;
}

void List::RemoveAll()
{
    // Both indexes are reset before the rows go, so no index outlives its row.
    m_CurSel = -1;
    m_Expanded = -1;
    m_Body->RemoveAll();
    NotifyAccessible(AccessibleChange::Children);
}

int List::GetItemCount() const
{
    return m_Body->GetCount();
}

Control* List::GetListItemAt(int index) const
{
    return m_Body->GetItemAt(index);
}

void List::GetAccessibleInfo(AccessibleInfo& info) const
{
    VerticalLayout::GetAccessibleInfo(info);
    info.role = AccessibleRole::List;
}

void List::GetAccessibleChildren(std::vector<Control*>& children) const
{
    m_Body->GetAccessibleChildren(children);
}

void List::Renumber(int from)
{
    // Gives each row from `from` onward its position in the body as its index; non-row controls
    // are skipped.
    for (int i = std::max(0, from); i < GetItemCount(); ++i)
        if (ListItem* item = ListItem::Of(m_Body->GetItemAt(i)))
            item->SetIndex(i);
}

int List::DefaultItemHeight() const
{
    return m_Info.ItemHeight(m_Manager);
}

void List::Arrange()
{
    const Rect content = ContentRect();
    int top = content.top;
    // The header takes its estimated height above the body; a visible header with no items gets
    // zero height.
    if (m_Header->IsVisible() && m_Header->GetCount() > 0) {
        const int height = m_Header->EstimateSize({content.Width(), content.Height()}).cy;
        m_Header->SetPos({content.left, top, content.right, top + height}, false);
        top += height;
    } else if (m_Header->IsVisible()) {
        m_Header->SetPos({content.left, top, content.right, top}, false);
    }
    // Columns are read after the header is placed and before the body is placed, so the rows use
    // this pass's columns.
    UpdateColumns();
    m_Body->SetPos({content.left, top, content.right, content.bottom}, false);
    // An EnsureVisible asked for before the list had a size is done now, once.
    if (m_PendingVisible >= 0 && !m_Item.IsEmpty()) {
        const int index = std::exchange(m_PendingVisible, -1);
        EnsureVisible(index);
    }
}

void List::UpdateColumns()
{
    // Copies the rectangles of up to kMaxColumns visible, non-floating header items. A hidden
    // header means no columns, so rows draw as a single text.
    m_Info.columns = 0;
    if (!m_Header->IsVisible())
        return;
    for (int i = 0; i < m_Header->GetCount() && m_Info.columns < ListInfo::kMaxColumns; ++i) {
        Control* column = m_Header->GetItemAt(i);
        if (!column->IsVisible() || column->IsFloat())
            continue;
        m_Info.column[static_cast<std::size_t>(m_Info.columns++)] = column->GetPos();
    }
}

bool List::SelectItem(int index, bool takeFocus)
{
    // An index of -1 clears the selection; anything outside -1 to count - 1 fails.
    if (index < -1 || index >= GetItemCount())
        return false;
    Control* control = index >= 0 ? GetListItemAt(index) : nullptr;
    // Hidden or disabled rows can't be selected and return false, which MoveSelection uses to pass
    // over them.
    if (control != nullptr && (!control->IsVisible() || !control->IsEnabled()))
        return false;
    // Selecting the current row again only moves focus and sends no notification.
    if (index == m_CurSel) {
        if (takeFocus && control != nullptr)
            control->SetFocus();
        return true;
    }
    const int old = m_CurSel;
    if (ListItem* previous = ListItem::Of(old >= 0 ? GetListItemAt(old) : nullptr)) {
        previous->m_Selected = false;
        GetListItemAt(old)->Invalidate();
        GetListItemAt(old)->NotifyAccessible(AccessibleChange::States);
    }
    m_CurSel = index;
    if (ListItem* item = ListItem::Of(control)) {
        item->m_Selected = true;
        control->Invalidate();
        control->NotifyAccessible(AccessibleChange::States);
    }
    if (index >= 0) {
        EnsureVisible(index);
        if (takeFocus && control != nullptr)
            control->SetFocus();
    }
    // "itemselect" carries the new index and the old one, each -1 for none, cast to the
    // notification's parameter types.
    if (m_Manager != nullptr)
        m_Manager->SendNotify(this, L"itemselect", static_cast<std::uintptr_t>(index),
                              static_cast<std::intptr_t>(old));
    return true;
}

bool List::ExpandItem(int index, bool expand)
{
    ListItem* item = ListItem::Of(GetListItemAt(index));
    if (item == nullptr || !item->IsExpandable())
        return false;
    // Asking for the state the row already has succeeds with no notification.
    if (item->m_Expanded == expand)
        return true;
    // Without multiexpanding, the row expanded before is collapsed first, and that sends its own
    // "itemcollapse".
    if (expand && !m_Info.multiExpand && m_Expanded >= 0 && m_Expanded != index)
        ExpandItem(m_Expanded, false);
    item->m_Expanded = expand;
    // m_Expanded keeps the last row expanded and becomes -1 only when that row collapses.
    if (expand)
        m_Expanded = index;
    else if (m_Expanded == index)
        m_Expanded = -1;
    GetListItemAt(index)->Invalidate();
    GetListItemAt(index)->NotifyAccessible(AccessibleChange::States);
    if (m_Manager != nullptr)
        m_Manager->SendNotify(GetListItemAt(index), expand ? L"itemexpand" : L"itemcollapse",
                              static_cast<std::uintptr_t>(index));
    return true;
}

void List::EnsureVisible(int index)
{
    if (index < 0 || index >= GetItemCount())
        return;
    // Before the list has a size the request waits for Arrange.
    if (m_Item.IsEmpty()) {
        m_PendingVisible = index; // not laid out yet: once it is
        return;
    }
    // A pending layout runs now, because m_Tops must be current.
    if (m_Body->IsUpdateNeeded() || m_UpdateNeeded)
        SetPos(m_Item, false); // the items' places are needed now
    const int top = m_Body->ItemTop(index);
    const int bottom = top + m_Body->ItemHeight(index);
    const Size at = m_Body->GetScrollPos();
    const int view = m_Body->GetPos().Height();
    // Scrolls as little as needed: a row above the view goes to its top and a row below goes to
    // its bottom. E.g. a 100-pixel view at 0 and a row at 150 of height 30 scroll to 80.
    if (top < at.cy)
        m_Body->SetScrollPos({at.cx, top});
    else if (bottom > at.cy + view)
        m_Body->SetScrollPos({at.cx, bottom - view});
}

void List::MoveSelection(int delta)
{
    const int count = GetItemCount();
    if (count == 0)
        return;
    // With no selection, a move counts from before the first row when going forward and from after
    // the last row when going back, so Down selects row 0 and Up selects the last row.
    const int from = m_CurSel < 0 ? (delta > 0 ? -1 : count) : m_CurSel;
    // Computed in long long so a very large delta can't overflow before clamping. E.g. 10 rows at
    // 8 with a page of 5 go to 9.
    const long long wanted = static_cast<long long>(from) + delta;
    int index = static_cast<int>(std::clamp<long long>(wanted, 0, count - 1));
    // Items that can't be selected are passed over in the direction of the move.
    const int step = delta >= 0 ? 1 : -1;
    // When the target can't be selected, the search goes on in the direction of the move. Passing
    // either end stops it with the selection unchanged.
    while (index >= 0 && index < count && !SelectItem(index, true))
        index += step;
}

void List::DoItemEvent(UiEvent& event)
{
    // Events forwarded by rows and the body go through the list's own handling.
    DoEvent(event);
}

void List::DoEvent(UiEvent& event)
{
    if (ForwardDisabledMouse(event))
        return;
    if (event.type == kEventKeyDown && IsEnabled()) {
        // A page is as many default-height rows as fit in the body, at least one: a 200-pixel body
        // with 28-pixel rows gives 7.
        const int page = std::max(1, m_Body->GetPos().Height() / std::max(1, DefaultItemHeight()));
        switch (event.key) {
        case platform::kVkUp:
            MoveSelection(-1);
            return;
        case platform::kVkDown:
            MoveSelection(1);
            return;
        case platform::kVkPrior:
            MoveSelection(-page);
            return;
        case platform::kVkNext:
            MoveSelection(page);
            return;
        // Home and End move by the whole count, which MoveSelection clamps to the first or last
        // row.
        case platform::kVkHome:
            MoveSelection(-GetItemCount());
            return;
        case platform::kVkEnd:
            MoveSelection(GetItemCount());
            return;
        case platform::kVkReturn:
            // Enter sends "itemactivate" from the selected row; with no selection it does nothing.
            if (m_CurSel >= 0 && m_Manager != nullptr)
                m_Manager->SendNotify(GetListItemAt(m_CurSel), L"itemactivate");
            return;
        default:
            break;
        }
    }
    if (event.type == kEventScrollWheel && IsEnabled()) {
        // A wParam of 1 is taken as the wheel turning down. Each turn moves the selection with
        // scrollselect on, and scrolls one line otherwise.
        const bool down = event.wParam == 1;
        if (m_ScrollSelect)
            MoveSelection(down ? 1 : -1);
        else
            down ? m_Body->LineDown() : m_Body->LineUp();
        return;
    }
    VerticalLayout::DoEvent(event);
}

} // namespace uikit
