/*
 * Builds tree nodes as list items whose row holds an indent, a folder button, a check box and the
 * item that draws the text, and a tree view that keeps every node, at any depth, as one flat list
 * item in depth-first order. A node added to a parent before it has a view keeps its children
 * pending; once the node enters a view, AdoptChildren inserts them below it, recursively.
 * Expanding or collapsing sets the visibility of all descendants while respecting collapsed
 * ancestors. The item's look comes from the view's list attributes, then the node's own
 * "itemattr", and UpdateColors picks the text colour for the state on each paint.
 */
#include "uikit/compound/Tree.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/controls/Option.h"
#include "uikit/core/PaintManager.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace uikit {

namespace {

// Fixed width of the folder button and the check box.
constexpr int kPartSize = 16;

TreeNode* AsNode(Control* control)
{
    // A null control stays null without being passed to As.
    return control == nullptr ? nullptr : As<TreeNode>(control);
}

// The item-text attributes of a list, and the names a node's item (a label) knows them by.
constexpr std::pair<std::wstring_view, std::wstring_view> kItemLook[] = {
    {L"itemfont", L"font"},
    {L"itemalign", L"align"},
    {L"itemvalign", L"valign"},
    {L"itemtextpadding", L"textpadding"},
    {L"itemendellipsis", L"endellipsis"},
    {L"itemmultiline", L"multiline"},
    {L"itemshowhtml", L"showhtml"},
};

// Returns the first non-zero colour, with 0 meaning "not set": {0, 0xFF112233, 0xFF445566} gives
// 0xFF112233, and all zeros give 0.
std::uint32_t FirstSet(std::initializer_list<std::uint32_t> colors)
{
    for (const std::uint32_t color : colors)
        if (color != 0)
            return color;
    return 0;
}

} // namespace

// ---- node ----

TreeNode::TreeNode()
{
    m_Expanded = true; // a tree shows its nodes until one is collapsed
    // Qualified: this class's own AddAt puts controls into the row.
    auto row = std::make_unique<HorizontalLayout>();
    // Raw pointers to the parts are kept because the unique_ptrs are moved into the row below.
    m_Row = row.get();
    m_Row->SetMouseEnabled(false); // a click on the row (not its buttons) is the node's
    auto dotLine = std::make_unique<Control>();
    m_DotLine = dotLine.get();
    m_DotLine->SetMouseEnabled(false);
    m_DotLine->SetVisible(false); // no indent at the top level
    auto folder = std::make_unique<CheckBox>();
    m_FolderButton = folder.get();
    m_FolderButton->SetFixedWidth(kPartSize);
    m_FolderButton->SetVisible(false); // until the node has children
    auto check = std::make_unique<CheckBox>();
    m_CheckBox = check.get();
    m_CheckBox->SetFixedWidth(kPartSize);
    m_CheckBox->SetVisible(false);
    auto item = std::make_unique<Option>();
    m_ItemButton = item.get();
    m_ItemButton->SetMouseEnabled(false);
    m_ItemButton->SetAttribute(L"align", L"left");
    m_Row->HorizontalLayout::AddAt(std::move(dotLine), 0);
    m_Row->HorizontalLayout::AddAt(std::move(folder), 1);
    m_Row->HorizontalLayout::AddAt(std::move(check), 2);
    m_Row->HorizontalLayout::AddAt(std::move(item), 3);
    // Qualified because TreeNode::AddAt would put the row into itself.
    ListContainerElement::AddAt(std::move(row), 0);
    // Comparing with m_Expanded makes a "selectchanged" that only mirrors the current state do
    // nothing.
    m_FolderButton->OnNotify.push_back([this](Notification& notification) {
        if (notification.type == L"selectchanged" && m_FolderButton->IsSelected() != m_Expanded)
            Expand(m_FolderButton->IsSelected());
    });
    m_CheckBox->OnNotify.push_back([this](Notification& notification) {
        if (notification.type == L"selectchanged")
            NotifyAccessible(AccessibleChange::States); // the node reads as checked or not
    });
}

TreeNode::~TreeNode() = default;

std::wstring_view TreeNode::GetClass() const
{
    return L"TreeNode";
}

void* TreeNode::GetInterface(std::wstring_view name)
{
    return name == L"TreeNode" ? this : ListContainerElement::GetInterface(name);
}

void TreeNode::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    // Every attribute, including those passed to the base, ends in an Invalidate.
    if (name == L"text")
        SetText(value);
    else if (name == L"horizattr")
        m_Row->ApplyAttributeList(value);
    else if (name == L"dotlineattr")
        m_DotLine->ApplyAttributeList(value);
    else if (name == L"folderattr")
        m_FolderButton->ApplyAttributeList(value);
    else if (name == L"checkboxattr")
        m_CheckBox->ApplyAttributeList(value);
    else if (name == L"itemattr")
        ApplyItemAttributes(value);
    else if (name == L"itemtextcolor")
        m_TextColor = ParseColor(value);
    else if (name == L"itemhottextcolor")
        m_HotTextColor = ParseColor(value);
    else if (name == L"selitemtextcolor")
        m_SelectedTextColor = ParseColor(value);
    else if (name == L"selitemhottextcolor")
        m_SelectedHotTextColor = ParseColor(value);
    else
        ListContainerElement::SetAttribute(name, value);
    Invalidate();
}

void TreeNode::SetText(std::wstring_view text)
{
    // The text is kept on the element as well as on the item button, which draws it.
    ListContainerElement::SetText(text);
    m_ItemButton->SetText(text);
}

Size TreeNode::EstimateSize(Size available)
{
    const Size size = ListContainerElement::EstimateSize(available);
    // Narrow rows are widened to the view's "itemminwidth": an estimate of 80 with a minimum of
    // 120 gives 120.
    const int minimum = m_Tree != nullptr ? m_Tree->GetItemMinWidth() : 0;
    return {std::max(size.cx, minimum), size.cy};
}

void TreeNode::DoEvent(UiEvent& event)
{
    // A double click selects the node, toggles it if it has children and notifies, but it is not
    // passed to the base.
    if (event.type == kEventDblClick && IsEnabled() && m_Tree != nullptr) {
        m_Tree->SelectItem(GetIndex(), true);
        if (!m_ChildNodes.empty())
            Expand(!m_Expanded);
        if (m_Manager != nullptr)
            m_Manager->SendNotify(this, L"itemdbclick");
        return;
    }
    ListContainerElement::DoEvent(event);
}

void TreeNode::DoPaint(platform::DrawContext& dc, const Rect& paint)
{
    UpdateColors(); // the item's text follows the node's state
    ListContainerElement::DoPaint(dc, paint);
}

void TreeNode::GetAccessibleInfo(AccessibleInfo& info) const
{
    ListContainerElement::GetAccessibleInfo(info);
    info.role = AccessibleRole::TreeItem;
    // The child nodes decide, not the list items' "expandable".
    info.states &= ~(platform::kAccExpandable | platform::kAccExpanded);
    // Action 0 is the click. Action 1 (only with children) matches index 1 in DoAccessibleAction.
    info.actions = {L"click"};
    if (!m_ChildNodes.empty()) {
        info.states |= platform::kAccExpandable;
        if (m_Expanded)
            info.states |= platform::kAccExpanded;
        info.actions.emplace_back(L"expand or collapse");
    }
    if (m_Tree != nullptr && m_Tree->IsCheckBoxVisible()) {
        info.states |= platform::kAccCheckable;
        if (IsChecked())
            info.states |= platform::kAccChecked;
    }
}

// Left empty: the row's parts are reported as the node's states.
void TreeNode::GetAccessibleChildren(std::vector<Control*>& /*children*/) const {}

bool TreeNode::DoAccessibleAction(int index)
{
    // Only index 1, "expand or collapse", is handled here. It fails on a node without children, or
    // on one that is hidden or disabled.
    if (index != 1)
        return ListContainerElement::DoAccessibleAction(index);
    if (m_ChildNodes.empty() || !IsVisible() || !IsEnabled())
        return false;
    Expand(!m_Expanded);
    return true;
}

// The colour is reset first, so that a colour UpdateColors set for a state is not read back as the
// item's own.
void TreeNode::ApplyItemAttributes(std::wstring_view list)
{
    // What the node's state gave the item is not the item's own colour.
    m_ItemButton->SetTextColor(m_ItemOwnTextColor);
    m_ItemButton->ApplyAttributeList(list);
    // Stores whatever colour the list left on the item, so that UpdateColors can fall back to it.
    m_ItemOwnTextColor = m_ItemButton->GetTextColor();
    if (!m_ItemAttributes.empty())
        m_ItemAttributes += L' ';
    // Lists are joined with spaces so that ApplyTreeLook can replay all of them in order.
    m_ItemAttributes += list;
    UpdateColors();
}

void TreeNode::ApplyTreeLook()
{
    if (m_Tree == nullptr)
        return;
    // Each name in m_ItemLook is already in the item's terms, for example "font" rather than
    // "itemfont".
    for (const auto& [name, value] : m_Tree->m_ItemLook)
        m_ItemButton->SetAttribute(name, value);
    // The node's own "itemattr" wins over the view's look: it is said again after it.
    m_ItemButton->SetTextColor(m_ItemOwnTextColor);
    m_ItemButton->ApplyAttributeList(m_ItemAttributes);
    UpdateColors();
}

void TreeNode::UpdateColors()
{
    // Example: a selected, hot node with no selected-hot colour of its own or on the view gets
    // `selected`, which is the node's, then the view's, then the list's "itemselectedtextcolor". A
    // disabled node uses only the list's disabled colour.
    std::uint32_t color = 0;
    if (m_Tree != nullptr) {
        // Each state falls back on the plainer one: selected and hot on selected, hot on normal.
        const std::uint32_t normal = FirstSet({m_TextColor, m_Tree->ItemTextColor()});
        const std::uint32_t selected =
            FirstSet({m_SelectedTextColor, m_Tree->SelectedItemTextColor(),
                      m_Tree->m_ListSelectedTextColor});
        if (!IsEnabled())
            color = m_Tree->m_ListDisabledTextColor;
        else if (IsSelected())
            color = IsHot() ? FirstSet({m_SelectedHotTextColor, m_Tree->SelectedItemHotTextColor(),
                                        selected})
                            : selected;
        else
            color =
                IsHot() ? FirstSet({m_HotTextColor, m_Tree->ItemHotTextColor(), normal}) : normal;
    }
    // No colour for the state: the item's own (from "itemattr"), else the window's.
    if (color == 0)
        color = m_ItemOwnTextColor;
    // Only set on change, since this runs on every paint.
    if (m_ItemButton->GetTextColor() != color)
        m_ItemButton->SetTextColor(color);
}

bool TreeNode::Add(std::unique_ptr<Control> control)
{
    // The index only matters for non-node controls; nodes are placed by parentage.
    return AddAt(std::move(control), m_Row->GetCount());
}

bool TreeNode::AddAt(std::unique_ptr<Control> control, int index)
{
    if (!control)
        return false;
    // A child node takes this node as its parent and goes one level deeper. Within a view,
    // AddChildNode also records it in m_ChildNodes.
    if (TreeNode* child = AsNode(control.get())) {
        child->m_ParentNode = this;
        child->SetLevel(m_Level + 1);
        if (m_Tree != nullptr)
            return m_Tree->AddChildNode(*this, std::move(control));
        m_ChildNodes.push_back(child);
        // Without a view the node owns the child until TreeView::AdoptChildren takes it.
        m_PendingChildren.push_back(std::move(control));
        // Shown regardless of "visiblefolderbtn" while there is no view; the view sets it again
        // when the node is added.
        m_FolderButton->SetVisible(true);
        return true;
    }
    // Anything else goes into the row, after the node's own parts.
    return m_Row->AddAt(std::move(control), std::clamp(index, 0, m_Row->GetCount()));
}

void TreeNode::SetLevel(int level)
{
    m_Level = level;
    // The indent grows with depth: level 2 gives 2 × 16 = 32.
    m_DotLine->SetFixedWidth(level * kIndentPerLevel);
    m_DotLine->SetVisible(level > 0);
    // Keeps every descendant exactly one level below its parent.
    for (TreeNode* child : m_ChildNodes)
        child->SetLevel(level + 1);
}

void TreeNode::CollectDescendants(std::vector<TreeNode*>& out) const
{
    // Pre-order, which is the view's item order because AddChildNode inserts after a parent's last
    // descendant.
    for (TreeNode* child : m_ChildNodes) {
        out.push_back(child);
        child->CollectDescendants(out);
    }
}

bool TreeNode::IsShownByAncestors() const
{
    // Walks up the parent chain; this node's own m_Expanded is not considered.
    for (const TreeNode* node = m_ParentNode; node != nullptr; node = node->m_ParentNode)
        if (!node->m_Expanded)
            return false;
    return true;
}

void TreeNode::Expand(bool expand)
{
    // With no children or no change, only the folder button is resynced to m_Expanded.
    if (m_ChildNodes.empty() || m_Expanded == expand) {
        m_FolderButton->Selected(m_Expanded, false);
        return;
    }
    m_Expanded = expand;
    m_FolderButton->Selected(expand, false);
    std::vector<TreeNode*> below;
    CollectDescendants(below);
    const bool shown = IsShownByAncestors();
    for (TreeNode* node : below)
        node->SetVisible(shown && expand && node->IsShownByAncestors());
    NotifyAccessible(AccessibleChange::States);
    if (m_Tree != nullptr)
        m_Tree->NotifyAccessible(AccessibleChange::Children); // the nodes in view are others
    if (m_Tree != nullptr && m_Manager != nullptr)
        m_Manager->SendNotify(this, expand ? L"itemexpand" : L"itemcollapse",
                              static_cast<std::uintptr_t>(GetIndex()));
    // The visibility of the rows changed, so the layout above must be redone.
    NeedParentUpdate();
}

bool TreeNode::IsChecked() const
{
    return m_CheckBox->IsSelected();
}

void TreeNode::SetChecked(bool checked)
{
    m_CheckBox->Selected(checked);
}

// ---- view ----

TreeView::TreeView() = default;

std::wstring_view TreeView::GetClass() const
{
    return L"TreeView";
}

void* TreeView::GetInterface(std::wstring_view name)
{
    return name == L"TreeView" ? this : List::GetInterface(name);
}

void TreeView::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    // The visibility flags are pushed to every node at once.
    if (name == L"visiblefolderbtn") {
        m_FolderVisible = ParseBool(value);
        ApplyToNodes();
    } else if (name == L"visiblecheckbtn") {
        m_CheckVisible = ParseBool(value);
        ApplyToNodes();
    } else if (name == L"itemminwidth") {
        // A negative minimum width is clamped to 0.
        m_ItemMinWidth = std::max(0, ParseInt(value));
        NeedUpdate();
    } else if (name == L"itemtextcolor") {
        // The view's colours are not pushed out; each node reads them in UpdateColors when it
        // paints.
        m_ItemTextColor = ParseColor(value);
    } else if (name == L"itemhottextcolor") {
        m_ItemHotTextColor = ParseColor(value);
    } else if (name == L"selitemtextcolor") {
        m_SelItemTextColor = ParseColor(value);
    } else if (name == L"selitemhottextcolor") {
        m_SelItemHotTextColor = ParseColor(value);
    } else {
        // The list handles every other name first. Names that matter to nodes are then mirrored to
        // them.
        List::SetAttribute(name, value);
        // Nodes draw their text with their item, which takes the list's item-text look.
        const auto look = std::find_if(std::begin(kItemLook), std::end(kItemLook),
                                       [&](const auto& entry) { return entry.first == name; });
        if (look != std::end(kItemLook)) {
            const auto same =
                std::find_if(m_ItemLook.begin(), m_ItemLook.end(),
                             [&](const auto& set) { return set.first == look->second; });
            // Replacing an earlier value keeps the replay in ApplyTreeLook from applying stale
            // values.
            if (same != m_ItemLook.end())
                same->second = value;
            else
                m_ItemLook.emplace_back(look->second, value);
        } else if (name == L"itemselectedtextcolor") {
            m_ListSelectedTextColor = ParseColor(value);
        } else if (name == L"itemdisabledtextcolor") {
            m_ListDisabledTextColor = ParseColor(value);
        } else {
            // Names that do not affect nodes skip ApplyToNodes.
            return;
        }
        ApplyToNodes();
    }
}

void TreeView::GetAccessibleInfo(AccessibleInfo& info) const
{
    List::GetAccessibleInfo(info);
    info.role = AccessibleRole::TreeTable;
}

void TreeView::ApplyToNodes()
{
    // Non-node items of the list are skipped.
    for (int i = 0; i < GetItemCount(); ++i) {
        if (TreeNode* node = AsNode(GetListItemAt(i))) {
            node->m_FolderButton->SetVisible(m_FolderVisible && !node->m_ChildNodes.empty());
            node->m_CheckBox->SetVisible(m_CheckVisible);
            node->ApplyTreeLook();
        }
    }
}

bool TreeView::Add(std::unique_ptr<Control> control)
{
    return AddAt(std::move(control), GetItemCount());
}

bool TreeView::AddAt(std::unique_ptr<Control> control, int index)
{
    TreeNode* node = AsNode(control.get());
    if (node == nullptr)
        return List::AddAt(std::move(control), index);
    // The node pointer stays usable after `control` is moved into the list.
    node->m_Tree = this;
    if (!List::AddAt(std::move(control), index))
        return false;
    node->m_FolderButton->SetVisible(m_FolderVisible && !node->m_ChildNodes.empty());
    node->m_CheckBox->SetVisible(m_CheckVisible);
    node->ApplyTreeLook();
    // Children go below the node, so the node has to be in the list already for its index.
    AdoptChildren(*node);
    return true;
}

void TreeView::AdoptChildren(TreeNode& node)
{
    // Both lists are emptied because AddChildNode appends each child to m_ChildNodes again;
    // otherwise the children would be listed twice.
    std::vector<std::unique_ptr<Control>> pending = std::move(node.m_PendingChildren);
    node.m_PendingChildren.clear();
    node.m_ChildNodes.clear();
    for (auto& child : pending)
        AddChildNode(node, std::move(child));
}

bool TreeView::AddChildNode(TreeNode& parent, std::unique_ptr<Control> child)
{
    TreeNode* node = AsNode(child.get());
    if (node == nullptr)
        return false;
    std::vector<TreeNode*> below;
    parent.CollectDescendants(below);
    const int parentIndex = parent.GetIndex();
    // After the parent's last descendant, or right after the parent: a parent at 3 with
    // descendants at 4 and 5 puts the new child at 6.
    const int at = (below.empty() ? parentIndex : below.back()->GetIndex()) + 1;
    node->m_Tree = this;
    node->m_ParentNode = &parent;
    node->SetLevel(parent.m_Level + 1);
    // Hidden if the parent is collapsed or is itself under a collapsed node.
    node->SetVisible(parent.m_Expanded && parent.IsShownByAncestors());
    if (!List::AddAt(std::move(child), at))
        return false;
    parent.m_ChildNodes.push_back(node);
    // The parent now has a child, so its folder button follows the view's flag.
    parent.m_FolderButton->SetVisible(m_FolderVisible);
    parent.m_FolderButton->Selected(parent.m_Expanded, false);
    node->m_CheckBox->SetVisible(m_CheckVisible);
    node->ApplyTreeLook();
    // The child's own pending children land directly below it, before any later sibling.
    AdoptChildren(*node);
    return true;
}

bool TreeView::Remove(Control* control)
{
    TreeNode* node = AsNode(control);
    // Non-nodes and nodes of another view are handled by the list alone.
    if (node == nullptr || node->m_Tree != this)
        return List::Remove(control);
    // The node goes with everything below it, the deepest first.
    std::vector<TreeNode*> below;
    node->CollectDescendants(below);
    if (TreeNode* parent = node->m_ParentNode) {
        std::erase(parent->m_ChildNodes, node);
        parent->m_FolderButton->SetVisible(m_FolderVisible && !parent->m_ChildNodes.empty());
    }
    for (auto it = below.rbegin(); it != below.rend(); ++it)
        List::Remove(*it);
    return List::Remove(node);
}

void TreeView::DoEvent(UiEvent& event)
{
    if (event.type == kEventKeyDown && IsEnabled() &&
        (event.key == platform::kVkLeft || event.key == platform::kVkRight)) {
        // Left and Right never reach the list; with no node selected, the key is dropped.
        TreeNode* node = AsNode(GetListItemAt(GetCurSel()));
        if (node == nullptr)
            return;
        if (event.key == platform::kVkRight) {
            // Right expands a collapsed parent, moves into the first child of an expanded one, and
            // does nothing on a leaf.
            if (!node->m_ChildNodes.empty() && !node->m_Expanded)
                node->Expand(true);
            else if (!node->m_ChildNodes.empty())
                SelectItem(node->m_ChildNodes.front()->GetIndex(), true);
        } else {
            // Left collapses an expanded parent; otherwise it selects the parent node, if there is
            // one.
            if (!node->m_ChildNodes.empty() && node->m_Expanded)
                node->Expand(false);
            else if (node->m_ParentNode != nullptr)
                SelectItem(node->m_ParentNode->GetIndex(), true);
        }
        return;
    }
    List::DoEvent(event);
}

} // namespace uikit
