/*
 * Tests for a tree view, built from markup straight into a paint manager that renders offscreen at
 * 200 by 200. The fixture builds and paints, then each test drives controls by handing synthetic
 * events straight to them and repainting. A recorder keeps the notifications of every type but the
 * focus, selection and click ones, in the order they come. The tests check that nested nodes
 * become list items in depth-first order, along with indentation, item look and colour, expanding
 * and collapsing, check boxes, removal, and a chain a thousand nodes deep.
 */
#include "uikit/compound/Tree.h"
#include "support/RenderCheck.h"
#include "support/TestSupport.h"
#include "uikit/controls/Option.h"
#include "uikit/core/PaintManager.h"
#include "uikit/core/UiContext.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

class Recorder : public NotifyListener {
public:
    void Notify(Notification& n) override
    {
        // These types are dropped, so the lists the tests compare hold only the rest, such as
        // "itemcollapse:A" or "selectchanged:".
        if (n.type == L"setfocus" || n.type == L"killfocus" || n.type == L"itemselect" ||
            n.type == L"itemclick" || n.type == L"itemactivate" || n.type == L"click")
            return;
        // Each entry is the type, a colon and the sender's name; with no sender the name part is
        // empty, as in "selectchanged:".
        seen.push_back(n.type + L":" + (n.sender != nullptr ? n.sender->GetName() : L""));
    }
    std::vector<std::wstring> seen;
};

// Depth-first this gives the items A, A1, A1a, A2, B at indices 0 to 4; the label sits inside A
// but is not a node.
constexpr const wchar_t* kTree =
    L"<Window><VerticalLayout><TreeView name=\"tree\" itemheight=\"20\" "
    L"selitemtextcolor=\"#FFFF0000\">"
    L"<TreeNode name=\"A\" text=\"A\"><TreeNode name=\"A1\" text=\"A1\">"
    L"<TreeNode name=\"A1a\" text=\"A1a\"/></TreeNode>"
    L"<TreeNode name=\"A2\" text=\"A2\"/><Label name=\"extra\" text=\"in the row\"/></TreeNode>"
    L"<TreeNode name=\"B\" text=\"B\" itemattr=\"textcolor=&quot;#FF0000FF&quot;\"/>"
    L"</TreeView></VerticalLayout></Window>";

class TreeTest : public ::testing::Test {
protected:
    void Build(const std::wstring& markup)
    {
        // The recorder is added only after the markup is attached, and cleared after the first
        // paint, so each test starts from an empty list.
        ASSERT_TRUE(test::AttachMarkup(m_Manager, markup));
        m_Manager.AddNotifier(&m_Recorder);
        // Painting once lays the items out, which Send and the pixel checks need.
        Paint();
        m_Recorder.seen.clear();
    }
    // Both the size and the update rectangle cover the whole 200 by 200 surface.
    void Paint() { m_Manager.Render({200, 200}, {0, 0, 200, 200}); }
    TreeView& Tree() { return *static_cast<TreeView*>(m_Manager.FindControl(L"tree")); }
    TreeNode& Node(const wchar_t* name)
    {
        return *static_cast<TreeNode*>(m_Manager.FindControl(name));
    }
    void Send(Control& control, int type, wchar_t key = 0)
    {
        // The event goes to Event directly, 2 pixels inside the control's top-left corner, and a
        // repaint follows so positions and colours show its effect.
        UiEvent event;
        event.type = type;
        event.sender = &control;
        event.key = key;
        event.mouse = platform::Point{control.GetPos().left + 2, control.GetPos().top + 2};
        control.Event(event);
        Paint();
    }
    std::vector<std::wstring> Shown()
    {
        // Collapsed nodes stay items of the list and are only hidden, so this walks every index
        // and keeps the visible ones.
        std::vector<std::wstring> names;
        for (int i = 0; i < Tree().GetItemCount(); ++i)
            if (Tree().GetListItemAt(i)->IsVisible())
                names.push_back(Tree().GetListItemAt(i)->GetName());
        return names;
    }

    // Declared before the manager, so it is constructed before it and destroyed after it.
    UiContext m_Context;
    PaintManager m_Manager;
    Recorder m_Recorder;
};

TEST_F(TreeTest, NodesAreItemsInDepthFirstOrderIndentedByLevel)
{
    Build(kTree);
    EXPECT_EQ(Shown(), (std::vector<std::wstring>{L"A", L"A1", L"A1a", L"A2", L"B"}));
    EXPECT_EQ(Node(L"A1a").GetLevel(), 2);
    // The dot line's width is the level times the indent: A1a, at level 2, gets twice
    // kIndentPerLevel.
    EXPECT_EQ(Node(L"A1a").GetDotLine()->GetPos().Width(), 2 * TreeNode::kIndentPerLevel);
    EXPECT_FALSE(Node(L"A").GetDotLine()->IsVisible());
    EXPECT_TRUE(Node(L"A").GetFolderButton()->IsVisible()) << "it has children";
    EXPECT_FALSE(Node(L"A2").GetFolderButton()->IsVisible());
    EXPECT_EQ(Node(L"A1a").GetParentNode(), &Node(L"A1"));
    EXPECT_EQ(m_Manager.FindControl(L"extra")->GetParent(), Node(L"A").GetRow())
        << "other controls go into the row";
    EXPECT_EQ(Node(L"A1").GetItemButton()->GetText(), L"A1");
    // A click on the row selects the node, whose item takes the selected colour.
    Send(Node(L"B"), kEventButtonDown);
    // B is fifth in depth-first order, so its index is 4.
    EXPECT_EQ(Tree().GetCurSel(), 4);
    EXPECT_EQ(Node(L"B").GetItemButton()->GetTextColor(), 0xFFFF0000u);
    EXPECT_EQ(Node(L"A").GetItemButton()->GetTextColor(), 0u) << "unchanged until selected";
    // A minimum width wider than the view: the nodes take it.
    Tree().SetAttribute(L"itemminwidth", L"500");
    Paint();
    EXPECT_EQ(Node(L"B").GetPos().Width(), 500);
}

TEST_F(TreeTest, NodeItemsTakeTheListsItemLookAndTheirColourFollowsTheState)
{
    Build(L"<Window><Font id=\"0\" name=\"DejaVu Sans\" size=\"12\" default=\"true\"/>"
          L"<Font id=\"1\" name=\"DejaVu Sans\" size=\"20\"/>"
          L"<VerticalLayout bkcolor=\"#FFFFFFFF\"><TreeView name=\"tree\" itemheight=\"30\" "
          L"itemfont=\"1\" itemalign=\"right\" itemtextpadding=\"0,0,6,0\" "
          L"itemhottextcolor=\"#FF00C000\" itemselectedtextcolor=\"#FF0000FF\" "
          L"itemdisabledtextcolor=\"#FF808080\">"
          L"<TreeNode name=\"A\" text=\"A\" itemattr=\"width=&quot;150&quot;\"/>"
          L"<TreeNode name=\"B\" text=\"B\" itemattr=\"align=&quot;left&quot;\"/>"
          L"</TreeView></VerticalLayout></Window>");
    Option& a = *Node(L"A").GetItemButton();
    Option& b = *Node(L"B").GetItemButton();
    EXPECT_EQ(a.GetFont(), 1);
    EXPECT_EQ(a.GetTextPadding().right, 6);
    EXPECT_NE(a.GetTextStyle() & platform::kTextRight, 0u);
    EXPECT_EQ(b.GetFont(), 1);
    EXPECT_EQ(b.GetTextStyle() & platform::kTextRight, 0u) << "the node's own itemattr wins";
    // Where the ink of a row is, and whether any of it is of a colour.
    const auto ink = [&](TreeNode& node, std::uint32_t color = 0) {
        const Rect row = node.GetPos();
        // The rectangle starts inverted, left at the row's right and right at its left, so it
        // stays that way when no pixel matches.
        Rect found{row.right, row.top, row.left, row.bottom};
        for (int y = row.top; y < row.bottom; ++y)
            for (int x = row.left; x < row.right; ++x) {
                const std::uint32_t pixel = test::StraightPixel(*m_Manager.GetOffscreen(), x, y);
                if (color != 0 ? test::ColorsNear(pixel, color, 0x40) : (pixel & 0xFF) < 0x80) {
                    found.left = std::min(found.left, x);
                    found.right = std::max(found.right, x + 1);
                }
            }
        return found;
    };
    // The item is as wide as its text unless given a width, as A's is.
    EXPECT_GE(ink(Node(L"A")).left, 100);
    EXPECT_LE(ink(Node(L"A")).right, 150 - 6);
    // B is aligned left by its own itemattr and is as wide as its text, so its ink ends within 40
    // pixels.
    EXPECT_LE(ink(Node(L"B")).right, 40);

    // The hot colour goes with the mouse, though the view gives no normal one.
    Send(Node(L"A"), kEventMouseEnter);
    EXPECT_EQ(a.GetTextColor(), 0xFF00C000u);
    EXPECT_FALSE(ink(Node(L"A"), 0xFF00C000).IsEmpty());
    Send(Node(L"A"), kEventMouseLeave);
    EXPECT_EQ(a.GetTextColor(), 0u);
    EXPECT_TRUE(ink(Node(L"A"), 0xFF00C000).IsEmpty());
    // The list's selected and disabled colours stand where the view has none.
    Tree().SelectItem(0);
    // B is disabled before the paint so that both items' colours are checked after one repaint.
    Node(L"B").SetEnabled(false);
    Paint();
    EXPECT_EQ(a.GetTextColor(), 0xFF0000FFu);
    EXPECT_EQ(b.GetTextColor(), 0xFF808080u);
    Tree().SetAttribute(L"selitemtextcolor", L"#FFFF0000");
    Paint();
    EXPECT_EQ(a.GetTextColor(), 0xFFFF0000u) << "the view's own colour first";
    test::DumpIfFailed(*m_Manager.GetOffscreen(), "item-look");
}

TEST_F(TreeTest, FolderButtonsAndArrowKeysExpandAndCollapse)
{
    Build(kTree);
    // The folder button collapses A and everything below it.
    Send(*Node(L"A").GetFolderButton(), kEventButtonDown);
    Send(*Node(L"A").GetFolderButton(), kEventButtonUp);
    EXPECT_EQ(Shown(), (std::vector<std::wstring>{L"A", L"B"}));
    // The node hears its folder button first, the window then.
    EXPECT_EQ(m_Recorder.seen, (std::vector<std::wstring>{L"itemcollapse:A", L"selectchanged:"}));
    // Collapsing A1 while A is closed keeps A1a hidden when A opens again.
    Node(L"A1").Expand(false);
    Node(L"A").Expand(true);
    EXPECT_EQ(Shown(), (std::vector<std::wstring>{L"A", L"A1", L"A2", L"B"}));

    // One key press: the node selected before it, the key, the node selected after it, and the
    // names shown after it.
    struct Step {
        const wchar_t* selected; // before the key
        wchar_t key;
        const wchar_t* after;
        std::vector<std::wstring> shown;
    };
    // Traced in order: Left collapses an open node and then does nothing at the top; Right opens a
    // closed node and then moves into its first child; Left on a closed child moves to its parent;
    // Down goes to the next shown item.
    const Step steps[] = {
        {L"A", platform::kVkLeft, L"A", {L"A", L"B"}},
        {L"A", platform::kVkLeft, L"A", {L"A", L"B"}}, // nothing above the top
        {L"A", platform::kVkRight, L"A", {L"A", L"A1", L"A2", L"B"}},
        {L"A", platform::kVkRight, L"A1", {L"A", L"A1", L"A2", L"B"}},
        {L"A1", platform::kVkRight, L"A1", {L"A", L"A1", L"A1a", L"A2", L"B"}},
        {L"A1", platform::kVkLeft, L"A1", {L"A", L"A1", L"A2", L"B"}},
        {L"A1", platform::kVkLeft, L"A", {L"A", L"A1", L"A2", L"B"}},
        {L"A", platform::kVkDown, L"A1", {L"A", L"A1", L"A2", L"B"}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(test::Utf8(step.selected) + " " + std::to_string(step.key));
        // The selection is set again at each step, but what is open or closed carries over from
        // the step before.
        Tree().SelectItem(Node(step.selected).GetIndex());
        Send(Tree(), kEventKeyDown, step.key);
        EXPECT_EQ(Tree().GetCurSel(), Node(step.after).GetIndex());
        EXPECT_EQ(Shown(), step.shown);
    }
}

TEST_F(TreeTest, DoubleClicksCheckBoxesAndRemoval)
{
    Build(kTree);
    // The attribute is set after building, and the paint that follows lays the check boxes out.
    Tree().SetAttribute(L"visiblecheckbtn", L"true");
    Paint();
    EXPECT_TRUE(Node(L"A2").GetCheckBox()->IsVisible());
    Send(Node(L"B"), kEventDblClick);
    Send(*Node(L"A2").GetCheckBox(), kEventButtonDown);
    Send(*Node(L"A2").GetCheckBox(), kEventButtonUp);
    EXPECT_TRUE(Node(L"A2").IsChecked());
    EXPECT_EQ(m_Recorder.seen, (std::vector<std::wstring>{L"itemdbclick:B", L"selectchanged:"}));

    // A node goes with everything below it; its parent keeps the others.
    ASSERT_TRUE(Tree().Remove(&Node(L"A1")));
    EXPECT_EQ(Shown(), (std::vector<std::wstring>{L"A", L"A2", L"B"}));
    EXPECT_EQ(Node(L"A").GetChildNodes().size(), 1u);
    ASSERT_TRUE(Tree().Remove(&Node(L"A")));
    EXPECT_EQ(Shown(), (std::vector<std::wstring>{L"B"}));
    // The indices are counted again after a removal, so B moves from 4 to 0.
    EXPECT_EQ(Node(L"B").GetIndex(), 0);
}

TEST_F(TreeTest, ATreeAThousandLevelsDeepStaysUsable)
{
    Build(L"<Window><VerticalLayout><TreeView name=\"tree\" itemheight=\"20\"/></VerticalLayout>"
          L"</Window>");
    // The chain is built outside the tree, and each child's ownership moves into its parent, while
    // raw pointers are kept to the top and the deepest node.
    auto root = std::make_unique<TreeNode>();
    TreeNode* deepest = root.get();
    TreeNode* top = root.get();
    for (int level = 1; level < 1000; ++level) {
        auto child = std::make_unique<TreeNode>();
        TreeNode* next = child.get();
        deepest->Add(std::move(child));
        deepest = next;
    }
    // The top is now owned by the tree, but top still points at it.
    ASSERT_TRUE(Tree().Add(std::move(root)));
    Paint();
    EXPECT_EQ(Tree().GetItemCount(), 1000);
    // Level and index agree along a chain: the last of 1000 nodes is at level 999 and at index
    // 999.
    EXPECT_EQ(deepest->GetLevel(), 999);
    EXPECT_EQ(deepest->GetIndex(), 999);
    // Collapsing the top hides all 999 nodes below it.
    top->Expand(false);
    Paint();
    EXPECT_EQ(Shown().size(), 1u);
    top->Expand(true);
    // After the top is opened again, End selects the last item, index 999.
    Send(Tree(), kEventKeyDown, platform::kVkEnd);
    EXPECT_EQ(Tree().GetCurSel(), 999);
}

} // namespace
