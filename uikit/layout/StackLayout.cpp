/*
 * Lays out visible, non-floating children one after another along a single axis. When a separator
 * is set, it also lets the user drag one edge to resize the layout. Arrange works in two passes:
 * the first adds up what fixed children and gaps take and counts the adjustable ones, and the
 * second places each child and reports the content size to the scroll bars. Adjustable children
 * get an equal share, and the last of them gets the remainder. A drag runs BeginDrag, then DragTo
 * on each move, then EndDrag or CancelDrag. Without "sepimm", a tracker is registered as an
 * overlay for the length of the drag, and the destructor and SetManager cancel any drag so the
 * tracker is removed.
 */
#include "uikit/layout/StackLayout.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"
#include "uikit/layout/ScrollBar.h"

#include <algorithm>
#include <cstdlib>

namespace uikit {

namespace {

// The layout is written once, along the "main" axis (y for vertical layouts) with the
// "cross" axis beside it; this maps both onto x and y.
struct Axis {
    bool vertical;

    int Main(Size s) const { return vertical ? s.cy : s.cx; }
    int Cross(Size s) const { return vertical ? s.cx : s.cy; }
    Size Make(int main, int cross) const
    {
        return vertical ? Size{cross, main} : Size{main, cross};
    }
    int MainLo(const Rect& r) const { return vertical ? r.top : r.left; }
    int MainHi(const Rect& r) const { return vertical ? r.bottom : r.right; }
    int CrossLo(const Rect& r) const { return vertical ? r.left : r.top; }
    int CrossHi(const Rect& r) const { return vertical ? r.right : r.bottom; }
    Rect Make(int mainLo, int crossLo, int mainHi, int crossHi) const
    {
        return vertical ? Rect{crossLo, mainLo, crossHi, mainHi}
                        : Rect{mainLo, crossLo, mainHi, crossHi};
    }
    int FixedMain(const Control& c) const
    {
        return vertical ? c.GetFixedHeight() : c.GetFixedWidth();
    }
    int FixedCross(const Control& c) const
    {
        return vertical ? c.GetFixedWidth() : c.GetFixedHeight();
    }
    int MinMain(const Control& c) const { return vertical ? c.GetMinHeight() : c.GetMinWidth(); }
    int MaxMain(const Control& c) const { return vertical ? c.GetMaxHeight() : c.GetMaxWidth(); }
    int MinCross(const Control& c) const { return vertical ? c.GetMinWidth() : c.GetMinHeight(); }
    int MaxCross(const Control& c) const { return vertical ? c.GetMaxWidth() : c.GetMaxHeight(); }
};

// The low bound wins when the bounds cross, so ClampTo(5, 10, 3) is 10; std::clamp would have no
// defined result here.
int ClampTo(int value, int low, int high)
{
    return std::max(low, std::min(value, std::max(low, high)));
}

enum class Placement { Low, Center, High };

// Half-transparent, so that the tracker shows over any skin and what lies under it stays seen.
constexpr std::uint32_t kTrackerColor = 0x80000000;

} // namespace

StackLayout::StackLayout(bool vertical)
    : m_Vertical(vertical)
{
}

StackLayout::~StackLayout()
{
    CancelDrag();
}

void* StackLayout::GetInterface(std::wstring_view name)
{
    if (name == GetClass())
        return this;
    return Container::GetInterface(name);
}

void StackLayout::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    // The attribute name follows the axis, so a vertical layout takes only "sepheight" and passes
    // "sepwidth" on to Container. The sign picks the edge and the magnitude gives the band's
    // thickness.
    if (name == (m_Vertical ? L"sepheight" : L"sepwidth")) {
        m_SeparatorSize = std::clamp(ParseInt(value), -10000, 10000);
        return;
    }
    if (name == L"sepimm") {
        m_SeparatorImmediate = ParseBool(value);
        return;
    }
    Container::SetAttribute(name, value);
}

void StackLayout::SetManager(PaintManager* manager, Control* parent, bool init)
{
    // A drag does not survive a move to another place or window; its tracker would stay
    // behind with the old one.
    CancelDrag();
    Container::SetManager(manager, parent, init);
}

Rect StackLayout::GetSeparatorRect() const
{
    // For a vertical layout from 0 to 300, N = 6 gives the band 294..300 and N = -6 gives 0..6. A
    // layout thinner than the band is band all over.
    if (m_SeparatorSize == 0)
        return {};
    const Axis axis{m_Vertical};
    const int band = std::abs(m_SeparatorSize);
    const int lo = axis.MainLo(m_Item);
    const int hi = axis.MainHi(m_Item);
    const Rect rect =
        m_SeparatorSize > 0
            ? axis.Make(std::max(lo, hi - band), axis.CrossLo(m_Item), hi, axis.CrossHi(m_Item))
            : axis.Make(lo, axis.CrossLo(m_Item), std::min(hi, lo + band), axis.CrossHi(m_Item));
    return rect.IsEmpty() ? Rect{} : rect;
}

bool StackLayout::IsOverSeparator(Point point) const
{
    return m_SeparatorSize != 0 && platform::Contains(GetSeparatorRect(), point);
}

unsigned StackLayout::GetBehaviourFlags() const
{
    return Container::GetBehaviourFlags() | (m_SeparatorSize != 0 ? unsigned{kFlagSetCursor} : 0u);
}

Control* StackLayout::FindControl(const Visitor& visitor, const Point* hit, unsigned flags)
{
    // The band lies over the children at the edge and answers before them, as long as this
    // layout takes the mouse at all.
    if ((flags & kFindHitTest) != 0 && hit != nullptr && IsOverSeparator(*hit) && IsEnabled() &&
        IsMouseEnabled() && ((flags & kFindVisible) == 0 || IsVisible()))
        return visitor(this);
    return Container::FindControl(visitor, hit, flags);
}

void StackLayout::DoEvent(UiEvent& event)
{
    // Drags are handled only when there is a separator and mouse input is on; otherwise every
    // event goes to Container. During a drag, moves and the release are taken here wherever the
    // mouse is.
    if (m_SeparatorSize != 0 && IsMouseEnabled()) {
        switch (event.type) {
        case kEventSetCursor:
            if (IsEnabled() && IsOverSeparator(event.mouse)) {
                platform::SetCursor(m_Vertical ? platform::Cursor::SizeNS
                                               : platform::Cursor::SizeWE);
                return;
            }
            break;
        case kEventButtonDown:
        case kEventDblClick:
            // Only a press on the band itself: one that a child passed up is the child's.
            if (event.sender == this && IsEnabled() && IsOverSeparator(event.mouse)) {
                BeginDrag(event.mouse);
                return;
            }
            break;
        case kEventMouseMove:
            if (m_Dragging) {
                DragTo(event.mouse);
                return;
            }
            break;
        case kEventButtonUp:
            if (m_Dragging) {
                EndDrag(event.mouse);
                return;
            }
            break;
        default:
            break;
        }
    }
    Container::DoEvent(event);
}

void StackLayout::BeginDrag(Point mouse)
{
    const Axis axis{m_Vertical};
    m_Dragging = true;
    m_DragStart = mouse;
    // The start size is the layout's current length rather than its fixed size. In immediate mode
    // no tracker is drawn, because the size itself follows the mouse.
    m_DragStartSize = axis.Main(Size{m_Item.Width(), m_Item.Height()});
    m_DragSize = m_DragStartSize;
    if (!m_SeparatorImmediate && m_Manager != nullptr) {
        m_Manager->AddOverlayPainter(this);
        m_TrackerShown = true;
        InvalidateTracker();
    }
}

void StackLayout::DragTo(Point mouse)
{
    const Axis axis{m_Vertical};
    // The band at the far edge grows the layout when it moves away from the near one, the
    // band at the near edge when it moves the other way.
    int moved = m_Vertical ? mouse.y - m_DragStart.y : mouse.x - m_DragStart.x;
    if (m_SeparatorSize < 0)
        moved = -moved;
    // Never below the band: a layout that shrank past it could not be grabbed again. Back
    // where it started, the drag leaves the size as it found it (bounds or not).
    const int least = std::max(axis.MinMain(*this), std::abs(m_SeparatorSize));
    // Take a vertical layout 200 high with N = 6. A press at y 100 and a move to y 150 give 250,
    // clamped between the larger of the minimum height and 6 and the maximum height. With N = -6
    // the same move gives 150.
    const int size =
        moved == 0 ? m_DragStartSize : ClampTo(m_DragStartSize + moved, least, axis.MaxMain(*this));
    if (size == m_DragSize)
        return;
    if (m_SeparatorImmediate) {
        m_DragSize = size;
        m_Vertical ? SetFixedHeight(size) : SetFixedWidth(size);
        return;
    }
    // Both the old and the new tracker rectangles are invalidated, so the tracker is erased where
    // it was and drawn where it goes.
    InvalidateTracker();
    m_DragSize = size;
    InvalidateTracker();
}

void StackLayout::EndDrag(Point mouse)
{
    // The release point counts as a last move. The size is read before CancelDrag clears the drag.
    // CancelDrag also erases the tracker before the resize changes m_Item, which TrackerRect is
    // measured from. In immediate mode the size is already applied.
    DragTo(mouse);
    const bool resize = !m_SeparatorImmediate && m_DragSize != m_DragStartSize;
    const int size = m_DragSize;
    CancelDrag();
    if (resize)
        m_Vertical ? SetFixedHeight(size) : SetFixedWidth(size);
}

void StackLayout::CancelDrag()
{
    // The tracker is erased while it is still registered and then unregistered. With no drag on,
    // this only clears the flags.
    if (m_TrackerShown && m_Manager != nullptr) {
        InvalidateTracker();
        m_Manager->RemoveOverlayPainter(this);
    }
    m_TrackerShown = false;
    m_Dragging = false;
}

Rect StackLayout::TrackerRect() const
{
    // The opposite edge stays where it is; the band goes with the dragged one.
    const Axis axis{m_Vertical};
    const int band = std::abs(m_SeparatorSize);
    const int lo = axis.MainLo(m_Item);
    const int hi = axis.MainHi(m_Item);
    // The band is measured from the edge that stays put. With top 0, N = 6 and a drag size of 250,
    // it covers 244..250; with N < 0 it is measured back from the bottom.
    if (m_SeparatorSize > 0)
        return axis.Make(lo + m_DragSize - band, axis.CrossLo(m_Item), lo + m_DragSize,
                         axis.CrossHi(m_Item));
    return axis.Make(hi - m_DragSize, axis.CrossLo(m_Item), hi - m_DragSize + band,
                     axis.CrossHi(m_Item));
}

void StackLayout::InvalidateTracker()
{
    if (m_Manager != nullptr)
        m_Manager->Invalidate(TrackerRect());
}

void StackLayout::PaintOverlay(platform::DrawContext& dc, const Rect& paint)
{
    const Rect tracker = platform::Intersect(TrackerRect(), paint);
    if (m_Dragging && !tracker.IsEmpty())
        dc.Fill(tracker, kTrackerColor);
}

void StackLayout::Arrange()
{
    const Axis axis{m_Vertical};
    const Rect rect = ContentRect();
    // With no children there is no content, and the scroll bars are told so.
    if (m_Items.empty()) {
        ProcessScrollBar(rect, 0, 0);
        return;
    }
    const ScrollBar* mainBar = m_Vertical ? m_VerticalScrollBar.get() : m_HorizontalScrollBar.get();
    const ScrollBar* crossBar =
        m_Vertical ? m_HorizontalScrollBar.get() : m_VerticalScrollBar.get();
    // A visible scroll bar makes the space as large as the view plus its range. Its position
    // shifts every child back by that amount, so the children spread over the whole scrollable
    // area.
    const int mainRange = IsVisibleScrollBar(mainBar) ? mainBar->GetScrollRange() : 0;
    const int mainPos = IsVisibleScrollBar(mainBar) ? mainBar->GetScrollPos() : 0;
    const int crossRange = IsVisibleScrollBar(crossBar) ? crossBar->GetScrollRange() : 0;
    const int crossPos = IsVisibleScrollBar(crossBar) ? crossBar->GetScrollPos() : 0;

    const Size view{rect.Width(), rect.Height()};
    const int availableMain = axis.Main(view) + mainRange;
    const int availableCross = axis.Cross(view) + crossRange;

    // This is what a child is measured against: the cross space less its padding. Along both axes
    // it is capped at the child's fixed size, or at its maximum when it has no fixed size.
    auto availableFor = [&](const Control& child) {
        const Rect& pad = child.GetPadding();
        int cross = availableCross - axis.CrossLo(pad) - axis.CrossHi(pad);
        cross = std::min(cross, axis.FixedCross(child) > 0 ? axis.FixedCross(child)
                                                           : axis.MaxCross(child));
        int main = availableMain;
        main =
            std::min(main, axis.FixedMain(child) > 0 ? axis.FixedMain(child) : axis.MaxMain(child));
        return axis.Make(std::max(main, 0), std::max(cross, 0));
    };

    // First pass: what the fixed children take, and how many share the rest.
    int adjustables = 0;
    int fixedTotal = 0;
    int shown = 0;
    for (auto& item : m_Items) {
        Control& child = *item;
        if (!child.IsVisible() || child.IsFloat())
            continue;
        const Size desired = child.EstimateSize(availableFor(child));
        const Rect& pad = child.GetPadding();
        // A child that estimates 0 along the axis is adjustable. Other children count at their
        // estimate, clamped to their own min and max. Padding counts for every child.
        if (axis.Main(desired) == 0)
            ++adjustables;
        else
            fixedTotal += ClampTo(axis.Main(desired), axis.MinMain(child), axis.MaxMain(child));
        fixedTotal += axis.MainLo(pad) + axis.MainHi(pad);
        ++shown;
    }
    fixedTotal += (shown - 1) * m_ChildPadding;
    // Adjustable children split what is left evenly, rounding down, and never below 0.
    const int share = adjustables > 0 ? std::max(0, (availableMain - fixedTotal) / adjustables) : 0;

    // Second pass: place them.
    Placement placement = Placement::Low;
    // Placement across the axis uses the other alignment: horizontal alignment for a vertical
    // layout and vertical alignment for a horizontal one.
    if (m_Vertical)
        placement = m_ChildAlign == ChildAlign::Center  ? Placement::Center
                    : m_ChildAlign == ChildAlign::Right ? Placement::High
                                                        : Placement::Low;
    else
        placement = m_ChildVAlign == ChildVAlign::Center   ? Placement::Center
                    : m_ChildVAlign == ChildVAlign::Bottom ? Placement::High
                                                           : Placement::Low;
    int position = axis.MainLo(rect) - mainPos;
    int remaining = availableMain;
    // This holds what the remaining fixed children, paddings and gaps still need, so the last
    // adjustable child leaves room for them.
    int fixedRemaining = fixedTotal;
    int adjustable = 0;
    int widest = 0;
    int needed = 0;
    for (int i = 0; i < GetCount(); ++i) {
        Control& child = *GetItemAt(i);
        if (!child.IsVisible())
            continue;
        if (child.IsFloat()) {
            SetFloatPos(i);
            continue;
        }
        const Rect& pad = child.GetPadding();
        const Size available = availableFor(child);
        const Size desired = child.EstimateSize(available);
        const int padding = axis.MainLo(pad) + axis.MainHi(pad);
        fixedRemaining -= padding;
        int main = axis.Main(desired);
        if (main == 0) {
            ++adjustable;
            // The last adjustable child takes what the others left.
            main = adjustable == adjustables ? std::max(0, remaining - padding - fixedRemaining)
                                             : share;
            main = ClampTo(main, axis.MinMain(child), axis.MaxMain(child));
        } else {
            main = ClampTo(main, axis.MinMain(child), axis.MaxMain(child));
            fixedRemaining -= main;
        }

        const int crossSpace = availableCross - axis.CrossLo(pad) - axis.CrossHi(pad);
        // An estimate of 0 across fills the space less padding. The result is held within the
        // available cross space and then within the child's min and max, with the min winning.
        int cross = axis.Cross(desired) == 0 ? crossSpace : axis.Cross(desired);
        cross = std::max(std::min(cross, availableCross), axis.MinCross(child));
        cross = ClampTo(cross, axis.MinCross(child), axis.MaxCross(child));
        widest = std::max(widest, cross + axis.CrossLo(pad) + axis.CrossHi(pad));

        int crossLo = 0;
        switch (placement) {
        case Placement::Low:
            crossLo = axis.CrossLo(rect) - crossPos + axis.CrossLo(pad);
            break;
        case Placement::Center: {
            // Center uses the whole scrollable cross extent (the view plus the range), centred and
            // then shifted by the scroll position. Padding is not counted here.
            const int middle =
                (axis.CrossLo(rect) + axis.CrossHi(rect)) / 2 + crossRange / 2 - crossPos;
            crossLo = middle - cross / 2;
            break;
        }
        case Placement::High:
            crossLo = axis.CrossHi(rect) + crossRange - crossPos - axis.CrossHi(pad) - cross;
            break;
        }
        const int mainLo = position + axis.MainLo(pad);
        child.SetPos(axis.Make(mainLo, crossLo, mainLo + main, crossLo + cross), false);

        const int step = main + axis.MainLo(pad) + axis.MainHi(pad);
        position += step + m_ChildPadding;
        needed += step + m_ChildPadding;
        remaining -= step + m_ChildPadding;
        fixedRemaining -= m_ChildPadding;
    }
    // Each step added a gap after its child, so the last gap is taken off. Together with the
    // widest cross extent, this gives the content size for the scroll bars.
    needed = std::max(needed - m_ChildPadding, 0);
    const Size content = axis.Make(needed, widest);
    ProcessScrollBar(rect, content.cx, content.cy);
}

} // namespace uikit
