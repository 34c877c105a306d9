/*
 * Lays out the visible children row by row in equal-width tiles and wraps after a column count
 * that is either set or derived from the tile width and the view. It then reports the extent used
 * to the scroll bars. SetAttribute bounds each setting and requests a new layout; Arrange reads
 * the settings on every pass.
 */
#include "uikit/layout/TileLayout.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/layout/ScrollBar.h"

#include <algorithm>

namespace uikit {

std::wstring_view TileLayout::GetClass() const
{
    return L"TileLayout";
}

void* TileLayout::GetInterface(std::wstring_view name)
{
    return name == L"TileLayout" ? this : Container::GetInterface(name);
}

void TileLayout::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (name == L"itemsize") {
        const Size size = ParseSizeValue(value);
        // Negative sizes become 0. A width of 0 means the tile width comes from the view, and a
        // height of 0 means the row height comes from the tallest tile.
        m_ItemSize = {std::clamp(size.cx, 0, 100000), std::clamp(size.cy, 0, 100000)};
        NeedUpdate();
    } else if (name == L"columns") {
        m_Columns = std::clamp(ParseInt(value), 0, 10000);
        NeedUpdate();
    } else if (name == L"childvpadding") {
        m_ChildVPadding = std::clamp(ParseInt(value), -10000, 10000);
        NeedUpdate();
    } else {
        Container::SetAttribute(name, value);
    }
}

void TileLayout::Arrange()
{
    const Rect rect = ContentRect();
    const int width = std::max(rect.Width(), 0);
    int columns = m_Columns;
    // With no column count, as many itemsize tiles fit as the width allows, and at least one:
    // width 500, tile 100 and padding 10 give (500 + 10) / 110 = 4. With no tile width the layout
    // uses one column.
    if (columns <= 0)
        columns = m_ItemSize.cx > 0
                      ? std::max(1, (width + m_ChildPadding) / (m_ItemSize.cx + m_ChildPadding > 0
                                                                    ? m_ItemSize.cx + m_ChildPadding
                                                                    : 1))
                      : 1;
    // Without a fixed tile width, the view is split between the columns: width 500, 4 columns and
    // padding 10 give (500 - 30) / 4 = 117.
    const int tileWidth = m_ItemSize.cx > 0
                              ? m_ItemSize.cx
                              : std::max(0, (width - (columns - 1) * m_ChildPadding) / columns);
    const Size scroll = GetScrollPos();
    const int contentLeft = rect.left - scroll.cx;
    int top = rect.top - scroll.cy;
    int column = 0;
    int rowHeight = 0;
    int used = 0;
    // How far the tiles reach to the right of the content's left edge: more than the view
    // when fixed "itemsize" tiles in fixed "columns" do not fit, which the horizontal bar shows.
    int usedWidth = 0;
    for (int i = 0; i < GetCount(); ++i) {
        Control* child = GetItemAt(i);
        // Hidden children take no tile, so the next visible child fills the same column.
        if (!child->IsVisible())
            continue;
        if (child->IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        if (column == 0)
            rowHeight = m_ItemSize.cy;
        const Rect& pad = child->GetPadding();
        const int left = contentLeft + column * (tileWidth + m_ChildPadding);
        // The height on offer is left open, so the child's own estimate decides it.
        const Size available{std::max(tileWidth - pad.left - pad.right, 0), 9999};
        Size desired = child->EstimateSize(available);
        if (desired.cx == 0)
            desired.cx = available.cx;
        // Without a fixed tile height, an unsized child is made as tall as its available width,
        // which gives a square.
        if (desired.cy == 0)
            desired.cy = m_ItemSize.cy > 0 ? m_ItemSize.cy - pad.top - pad.bottom : available.cx;
        // The minimum width wins over both the maximum width and the tile width.
        desired.cx = std::clamp(
            desired.cx, child->GetMinWidth(),
            std::max(child->GetMinWidth(), std::min(child->GetMaxWidth(), available.cx)));
        desired.cy = std::clamp(desired.cy, child->GetMinHeight(),
                                std::max(child->GetMinHeight(), child->GetMaxHeight()));
        child->SetPos({left + pad.left, top + pad.top, left + pad.left + desired.cx,
                       top + pad.top + desired.cy},
                      false);
        if (m_ItemSize.cy <= 0)
            rowHeight = std::max(rowHeight, desired.cy + pad.top + pad.bottom);
        usedWidth = std::max(usedWidth, left - contentLeft +
                                            std::max(tileWidth, pad.left + desired.cx + pad.right));
        // After the last column, the next row starts below the tallest tile of this row plus the
        // row spacing.
        if (++column == columns) {
            column = 0;
            top += rowHeight + m_ChildVPadding;
            used += rowHeight + m_ChildVPadding;
        }
    }
    // A partly filled last row still adds its height. After a full last row, the spacing that was
    // added for a following row is taken back; max keeps the total from going negative.
    if (column != 0)
        used += rowHeight;
    else
        used -= m_ChildVPadding;
    ProcessScrollBar(rect, usedWidth, std::max(used, 0));
}

} // namespace uikit
