#pragma once

#include "uikit/compound/List.h"

#include <string>
#include <utility>
#include <vector>

namespace uikit {

class CheckBox;
class Option;
class TreeView;

// A row of a tree: an indent (the dotted line), a folder button that expands and collapses the
// node, a check box and the item with the node's text, side by side in a horizontal row; the
// parts take the attribute lists "dotlineattr", "folderattr", "checkboxattr", "itemattr" and
// "horizattr". Child nodes are nodes of their own that the tree view shows below their parent
// while it is expanded; other controls added to a node go into its row.
class TreeNode : public ListContainerElement {
public:
    static constexpr ElementName kElementNames[] = {{L"TreeNode"}};
    static constexpr int kIndentPerLevel = 16;

    TreeNode();
    ~TreeNode() override;
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void SetText(std::wstring_view text) override;
    void DoEvent(UiEvent& event) override;
    Size EstimateSize(Size available) override;
    void DoPaint(platform::DrawContext& dc, const Rect& paint) override;
    // A tree item, expandable when it has child nodes and checkable when the view shows check
    // boxes. The parts of its row are its states, not children of their own.
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    void GetAccessibleChildren(std::vector<Control*>& children) const override;
    bool DoAccessibleAction(int index) override;

    bool Add(std::unique_ptr<Control> control) override;
    bool AddAt(std::unique_ptr<Control> control, int index) override;

    TreeNode* GetParentNode() const { return m_ParentNode; }
    const std::vector<TreeNode*>& GetChildNodes() const { return m_ChildNodes; }
    int GetLevel() const { return m_Level; }
    // Shows or hides the child nodes (only a node with children has a folder to open).
    void Expand(bool expand);
    bool IsChecked() const;
    void SetChecked(bool checked);
    // Whether every node above is expanded, so that this one shows.
    bool IsShownByAncestors() const;

    HorizontalLayout* GetRow() const { return m_Row; }
    Control* GetDotLine() const { return m_DotLine; }
    CheckBox* GetFolderButton() const { return m_FolderButton; }
    CheckBox* GetCheckBox() const { return m_CheckBox; }
    Option* GetItemButton() const { return m_ItemButton; }

private:
    friend class TreeView;
    void SetLevel(int level);
    // "itemattr": applied to the item now, and again whenever the view's look is.
    void ApplyItemAttributes(std::wstring_view list);
    // The view's item-text look on the item, then the node's own "itemattr" over it.
    void ApplyTreeLook();
    // The item's text colour for the node's state.
    void UpdateColors();
    // The nodes below this one, depth first (the order they have in the view).
    void CollectDescendants(std::vector<TreeNode*>& out) const;

    TreeView* m_Tree = nullptr;
    TreeNode* m_ParentNode = nullptr;
    std::vector<TreeNode*> m_ChildNodes;
    // Child nodes added before the node was in a view: the view takes them with the node.
    std::vector<std::unique_ptr<Control>> m_PendingChildren;
    int m_Level = 0;
    HorizontalLayout* m_Row = nullptr;
    Control* m_DotLine = nullptr;
    CheckBox* m_FolderButton = nullptr;
    CheckBox* m_CheckBox = nullptr;
    Option* m_ItemButton = nullptr;
    std::wstring m_ItemAttributes;        // every "itemattr" list, in order
    std::uint32_t m_ItemOwnTextColor = 0; // what "itemattr" gave the item, else 0
    std::uint32_t m_TextColor = 0;
    std::uint32_t m_HotTextColor = 0;
    std::uint32_t m_SelectedTextColor = 0;
    std::uint32_t m_SelectedHotTextColor = 0;
};

// A list of tree nodes, flattened: a node and everything below it are items in depth-first
// order, and a collapsed node hides its descendants. Left collapses (or goes to the parent),
// Right expands (or goes to the first child); a double click sends "itemdbclick" and the check
// boxes their "selectchanged".
class TreeView : public List {
public:
    static constexpr ElementName kElementNames[] = {{L"TreeView"}, {L"Tree"}};
    TreeView();
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoEvent(UiEvent& event) override;
    void GetAccessibleInfo(AccessibleInfo& info) const override;

    bool Add(std::unique_ptr<Control> control) override;
    bool AddAt(std::unique_ptr<Control> control, int index) override;
    bool Remove(Control* control) override;

    bool IsFolderButtonVisible() const { return m_FolderVisible; }
    bool IsCheckBoxVisible() const { return m_CheckVisible; }
    int GetItemMinWidth() const { return m_ItemMinWidth; }
    // The colours the view gives its nodes' items unless a node says otherwise.
    std::uint32_t ItemTextColor() const { return m_ItemTextColor; }
    std::uint32_t ItemHotTextColor() const { return m_ItemHotTextColor; }
    std::uint32_t SelectedItemTextColor() const { return m_SelItemTextColor; }
    std::uint32_t SelectedItemHotTextColor() const { return m_SelItemHotTextColor; }

private:
    friend class TreeNode;
    // Puts `node` (already an item of the view) and its pending children in, below it.
    void AdoptChildren(TreeNode& node);
    // Inserts a new child node of `parent` after its last descendant.
    bool AddChildNode(TreeNode& parent, std::unique_ptr<Control> child);
    void ApplyToNodes();

    bool m_FolderVisible = true;
    bool m_CheckVisible = false;
    int m_ItemMinWidth = 0;
    std::uint32_t m_ItemTextColor = 0;
    std::uint32_t m_ItemHotTextColor = 0;
    std::uint32_t m_SelItemTextColor = 0;
    std::uint32_t m_SelItemHotTextColor = 0;
    // The list's item-text attributes given to the view, by the names the nodes' items take
    // them by; a later value of one replaces the earlier.
    std::vector<std::pair<std::wstring, std::wstring>> m_ItemLook;
    // "itemselectedtextcolor" and "itemdisabledtextcolor" as given (0: not given): below the
    // view's own colours.
    std::uint32_t m_ListSelectedTextColor = 0;
    std::uint32_t m_ListDisabledTextColor = 0;
};

} // namespace uikit
