#pragma once

#include "uikit/layout/StackLayout.h"
#include "uikit/render/DrawInfo.h"

#include <array>
#include <vector>

namespace uikit {

class List;
class ListHeader;

// How the items of a list (or of a combo box's drop-down list) look: set on the owner with the
// "item..." attributes and shared by all its items. Columns come from the list's header.
struct ListInfo {
    static constexpr int kMaxColumns = 32;
    int columns = 0;
    std::array<Rect, kMaxColumns> column{};
    int font = -1;
    unsigned textStyle = platform::kTextVCenter | platform::kTextSingleLine;
    Rect textPadding;
    int itemHeight = 0; // 0: the font's height and some room
    std::uint32_t textColor = 0xFF000000;
    std::uint32_t bkColor = 0;
    DrawInfo bkImage;
    bool alternateBk = false;
    std::uint32_t selectedTextColor = 0xFF000000;
    std::uint32_t selectedBkColor = 0xFFC1E3FF;
    DrawInfo selectedImage;
    std::uint32_t hotTextColor = 0xFF000000;
    std::uint32_t hotBkColor = 0xFFE9F5FF;
    DrawInfo hotImage;
    std::uint32_t disabledTextColor = 0xFFCCCCCC;
    std::uint32_t disabledBkColor = 0xFFFFFFFF;
    DrawInfo disabledImage;
    int vLineSize = 0;
    std::uint32_t vLineColor = 0xFF3C3C3C;
    int hLineSize = 0;
    std::uint32_t hLineColor = 0xFF3C3C3C;
    bool showHtml = false;
    bool multiExpand = false;

    // An "item..." attribute of a list or combo box; false when `name` is none of them.
    bool SetAttribute(std::wstring_view name, std::wstring_view value);
    // The height of an item that says nothing itself: "itemheight", else the item font's
    // height and some room.
    int ItemHeight(const PaintManager* manager) const;
};

// What list items ask of the list (or combo box) they are in ("IListOwner").
class ListOwner {
public:
    virtual ListInfo* GetListInfo() = 0;
    virtual int GetCurSel() const = 0;
    // Selects the item at `index` (-1: none) and tells of it ("itemselect"); false when there is
    // no such item or it can't be selected.
    virtual bool SelectItem(int index, bool takeFocus = false) = 0;
    // An item's event the owner handles (keys, the wheel).
    virtual void DoItemEvent(UiEvent& event) = 0;
    virtual PaintManager* GetOwnerManager() const = 0;
    virtual Control* GetOwnerControl() = 0;
    // Expands or collapses an expandable item; false when the owner has no such notion.
    virtual bool ExpandItem(int /*index*/, bool /*expand*/) { return false; }

protected:
    ~ListOwner() = default;
};

// The state every list item has ("IListItem"), whatever its base class.
class ListItem {
public:
    // The control's list-item side, or null when it is no list item.
    static ListItem* Of(Control* control);

    int GetIndex() const { return m_Index; }
    void SetIndex(int index) { m_Index = index; }
    ListOwner* GetOwner() const { return m_Owner; }
    void SetOwner(ListOwner* owner) { m_Owner = owner; }
    bool IsSelected() const { return m_Selected; }
    bool IsHot() const { return m_Hot; }
    bool IsExpandable() const { return m_Expandable; }
    bool IsExpanded() const { return m_Expanded; }

protected:
    ~ListItem() = default;
    // The events all items handle alike: selection by mouse and the owner's keys, hot state,
    // "itemclick" and "itemactivate". True when the event was handled.
    bool DoListItemEvent(Control& self, UiEvent& event);
    // The owner's look for the item comes in two layers, with the item's own background
    // ("bkcolor", "bkimage") between them: an item coloured on its own still shows that it is
    // hot, selected or disabled.
    //   under: the plain look ("itembkcolor", alternate rows, "itembkimage"), when in no state;
    //   over:  the hot, selected or disabled look, then the lines.
    void PaintListItemBk(Control& self, platform::DrawContext& dc, const Rect& paint);
    void PaintListItemState(Control& self, platform::DrawContext& dc, const Rect& paint);
    bool ShowsState(const Control& self) const;
    void SetListItemAttribute(Control& self, std::wstring_view name, std::wstring_view value,
                              bool& handled);
    std::uint32_t ItemTextColor(const Control& self, const ListInfo& info) const;
    // The height the owner gives items that say nothing themselves; 0 without an owner.
    int OwnerItemHeight() const;
    // What a reader reads of the item: a selectable list item, expandable where it is, named
    // by ItemName of its text, with the actions "click" (select it as a click does) and, when it
    // expands, "expand or collapse".
    void DescribeListItem(const Control& self, std::wstring_view text, AccessibleInfo& info) const;
    // The item's text as shown (language tokens resolved, tags taken out where the owner shows
    // them), else its tooltip or "accname".
    std::wstring ItemName(const Control& self, std::wstring_view text) const;
    bool DoListItemAction(Control& self, int index);
    // Who lists the item to readers: its list, which lists its rows past the body they sit in;
    // else (an item shown in another window, as a drop-down's) its parent.
    Control* AccessibleParentOf(const Control& self) const;

    int m_Index = -1;
    ListOwner* m_Owner = nullptr;
    bool m_Selected = false;
    bool m_Hot = false;
    bool m_Expandable = false;
    bool m_Expanded = false;

    friend class List;
    friend class Combo;
};

// An item: one line of text in the owner's item look.
class ListLabelElement : public Control, public ListItem {
public:
    static constexpr ElementName kElementNames[] = {{L"ListLabelElement"}};
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    unsigned GetBehaviourFlags() const override { return kFlagSetCursor; }
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoEvent(UiEvent& event) override;
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    bool DoAccessibleAction(int index) override;
    Control* GetAccessibleParent() const override;
    Size EstimateSize(Size available) override;
    void DoPaint(platform::DrawContext& dc, const Rect& paint) override;
    void PaintStateImages(platform::DrawContext& dc) override;
    void PaintText(platform::DrawContext& dc) override;

protected:
    // Draws `text` in `rect` in the owner's look and the item's state.
    void DrawItemText(platform::DrawContext& dc, Rect rect, std::wstring_view text);
};

// An item with a text per column of the header: the texts are separated by "|" in "text", or
// set one by one.
class ListTextElement : public ListLabelElement {
public:
    static constexpr ElementName kElementNames[] = {{L"ListTextElement"}};
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void SetText(std::wstring_view text) override;
    const std::wstring& GetColumnText(int column) const;
    void SetColumnText(int column, std::wstring_view text);
    void PaintText(platform::DrawContext& dc) override;
    // Named by its column texts, in order.
    void GetAccessibleInfo(AccessibleInfo& info) const override;

private:
    std::vector<std::wstring> m_Texts;
};

// An item holding any controls (laid out over the whole item).
class ListContainerElement : public Container, public ListItem {
public:
    static constexpr ElementName kElementNames[] = {{L"ListContainerElement"}};
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoEvent(UiEvent& event) override;
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    bool DoAccessibleAction(int index) override;
    Control* GetAccessibleParent() const override;
    Size EstimateSize(Size available) override;
    void DoPaint(platform::DrawContext& dc, const Rect& paint) override;
    void PaintStateImages(platform::DrawContext& dc) override;
};

// An item whose children take the header's columns in turn.
class ListHBoxElement : public ListContainerElement {
public:
    static constexpr ElementName kElementNames[] = {{L"ListHBoxElement"}};
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;

protected:
    void Arrange() override;
};

// A column of the header: its caption, and a separator at its right edge that can be dragged to
// resize the column when "dragable". A click elsewhere sends "headerclick".
class ListHeaderItem : public Control {
public:
    static constexpr ElementName kElementNames[] = {{L"ListHeaderItem"}};
    ListHeaderItem();
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    unsigned GetBehaviourFlags() const override { return kFlagSetCursor; }
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoEvent(UiEvent& event) override;
    Size EstimateSize(Size available) override;
    void PaintStateImages(platform::DrawContext& dc) override;
    void PaintText(platform::DrawContext& dc) override;

    bool IsDragable() const { return m_Dragable; }
    int GetSepWidth() const { return m_SepWidth; }
    // The separator's band (window coordinates).
    Rect GetThumbRect() const;

private:
    enum Image { kNormal, kHot, kPushed, kFocused, kSep, kImageCount };
    bool m_Dragable = true;
    int m_SepWidth = 4;
    std::uint32_t m_SepColor = 0;
    unsigned m_TextStyle =
        platform::kTextCenter | platform::kTextVCenter | platform::kTextSingleLine;
    std::uint32_t m_TextColor = 0;
    int m_Font = -1;
    Rect m_TextPadding;
    bool m_ShowHtml = false;
    bool m_Hot = false;
    bool m_Pushed = false;
    bool m_Dragging = false;
    int m_DragFrom = 0;
    int m_WidthAtDrag = 0;
    std::array<DrawInfo, kImageCount> m_Images;
};

// The header of a list: its columns side by side.
class ListHeader : public HorizontalLayout {
public:
    static constexpr ElementName kElementNames[] = {{L"ListHeader"}};
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    Size EstimateSize(Size available) override;
};

// The scrolling part of a list: only the items in view are placed and painted, so that a list
// of many thousands of items scrolls as fast as a short one.
class ListBody : public VerticalLayout {
public:
    explicit ListBody(List& owner);
    void SetScrollPos(Size position) override;
    Control* FindControl(const Visitor& visitor, const Point* hit, unsigned flags) override;
    void DoEvent(UiEvent& event) override;
    void DoPaint(platform::DrawContext& dc, const Rect& paint) override;
    // The top of item `index` in the content, and its height (after a layout).
    int ItemTop(int index) const;
    int ItemHeight(int index) const;
    // The visible items placed in view, in order: of a list of any length, a screenful.
    void GetAccessibleChildren(std::vector<Control*>& children) const override;

protected:
    void Arrange() override;

private:
    // Places the items in view for the current scroll position and takes the others out of it.
    void PlaceVisible();

    List& m_Owner;
    std::vector<int> m_Tops; // m_Tops[i]: top of item i in the content; one more at the end
    Rect m_View;
    int m_Width = 0;
    int m_First = 0; // items [m_First, m_Last) are placed
    int m_Last = 0;
};

// A list: an optional header and a scrolling body of items. Up/Down, Page Up/Down and Home/End
// move the selection and keep it in view; the wheel scrolls (or, with "scrollselect", selects).
// Notifications: "itemselect" (wParam the new index, lParam the old one), "itemclick",
// "itemactivate" (double click or Enter), "headerclick", "itemexpand", "itemcollapse".
class List : public VerticalLayout, public ListOwner {
public:
    static constexpr ElementName kElementNames[] = {{L"List"}};
    List();
    ~List() override;
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    unsigned GetBehaviourFlags() const override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoEvent(UiEvent& event) override;

    // The items (the header aside).
    bool Add(std::unique_ptr<Control> control) override;
    bool AddAt(std::unique_ptr<Control> control, int index) override;
    bool Remove(Control* control) override;
    void RemoveAll() override;
    int GetItemCount() const;
    Control* GetListItemAt(int index) const;

    // A list whose children are the items in view (the header and the body are no parts a
    // reader needs): however long the list, a screenful.
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    void GetAccessibleChildren(std::vector<Control*>& children) const override;

    ListHeader* GetHeader() const { return m_Header; }
    ListBody* GetBody() const { return m_Body; }
    bool IsScrollSelect() const { return m_ScrollSelect; }

    ListInfo* GetListInfo() override { return &m_Info; }
    int GetCurSel() const override { return m_CurSel; }
    bool SelectItem(int index, bool takeFocus = false) override;
    void DoItemEvent(UiEvent& event) override;
    PaintManager* GetOwnerManager() const override { return m_Manager; }
    Control* GetOwnerControl() override { return this; }

    // Expands or collapses an expandable item, telling of it; without "multiexpanding" the
    // item expanded before collapses.
    bool ExpandItem(int index, bool expand) override;
    int GetExpandedItem() const { return m_Expanded; }
    // Scrolls so that the item is wholly in view.
    void EnsureVisible(int index);
    // The item height the look gives when the item says nothing itself.
    int DefaultItemHeight() const;

protected:
    // The header (when it has columns and is not hidden) at the top, the body below.
    void Arrange() override;

private:
    void Renumber(int from);
    // Moves the selection by `delta` items (clamped), as a key asked.
    void MoveSelection(int delta);
    void UpdateColumns();

    ListHeader* m_Header = nullptr; // a child of this layout
    ListBody* m_Body = nullptr;     // a child of this layout
    ListInfo m_Info;
    int m_CurSel = -1;
    int m_Expanded = -1;
    int m_PendingVisible = -1; // to bring into view once laid out
    bool m_ScrollSelect = false;
};

} // namespace uikit
