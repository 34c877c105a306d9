#include "uikit/layout/StackLayout.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/layout/ScrollBar.h"

#include <algorithm>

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

int ClampTo(int value, int low, int high)
{
    return std::max(low, std::min(value, std::max(low, high)));
}

enum class Placement { Low, Center, High };

} // namespace

StackLayout::StackLayout(bool vertical)
    : m_Vertical(vertical)
{
}

void* StackLayout::GetInterface(std::wstring_view name)
{
    if (name == GetClass())
        return this;
    return Container::GetInterface(name);
}

void StackLayout::SetAttribute(std::wstring_view name, std::wstring_view value)
{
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

void StackLayout::Arrange()
{
    const Axis axis{m_Vertical};
    const Rect rect = ContentRect();
    if (m_Items.empty()) {
        ProcessScrollBar(rect, 0, 0);
        return;
    }
    const ScrollBar* mainBar = m_Vertical ? m_VerticalScrollBar.get() : m_HorizontalScrollBar.get();
    const ScrollBar* crossBar =
        m_Vertical ? m_HorizontalScrollBar.get() : m_VerticalScrollBar.get();
    const int mainRange = IsVisibleScrollBar(mainBar) ? mainBar->GetScrollRange() : 0;
    const int mainPos = IsVisibleScrollBar(mainBar) ? mainBar->GetScrollPos() : 0;
    const int crossRange = IsVisibleScrollBar(crossBar) ? crossBar->GetScrollRange() : 0;
    const int crossPos = IsVisibleScrollBar(crossBar) ? crossBar->GetScrollPos() : 0;

    const Size view{rect.Width(), rect.Height()};
    const int availableMain = axis.Main(view) + mainRange;
    const int availableCross = axis.Cross(view) + crossRange;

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
        if (axis.Main(desired) == 0)
            ++adjustables;
        else
            fixedTotal += ClampTo(axis.Main(desired), axis.MinMain(child), axis.MaxMain(child));
        fixedTotal += axis.MainLo(pad) + axis.MainHi(pad);
        ++shown;
    }
    fixedTotal += (shown - 1) * m_ChildPadding;
    const int share = adjustables > 0 ? std::max(0, (availableMain - fixedTotal) / adjustables) : 0;

    // Second pass: place them.
    Placement placement = Placement::Low;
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
    needed = std::max(needed - m_ChildPadding, 0);
    const Size content = axis.Make(needed, widest);
    ProcessScrollBar(rect, content.cx, content.cy);
}

} // namespace uikit
