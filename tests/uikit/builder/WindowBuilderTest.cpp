/*
 * Tests how WindowBuilder turns markup into a control tree. The fixture's Build loads the text and
 * creates the root against a PaintManager with no window, then attaches the root to it. When
 * loading fails, Build returns null and keeps the parser's message in m_Error. Root and
 * ChildClasses read back the top container. Factory and ProbeFactory act as BuilderCallback, so a
 * test can see which element names reach the callback and what it makes of them. The tests cover
 * the name vocabulary, declarations and default lists, the attribute cap, includes, nesting and
 * size limits, tree nodes, the control cap and loading from resources.
 */
#include "uikit/builder/WindowBuilder.h"

#include "support/TestSupport.h"
#include "uikit/compound/Tree.h"
#include "uikit/controls/Button.h"
#include "uikit/controls/Label.h"
#include "uikit/controls/Option.h"
#include "uikit/core/PaintManager.h"
#include "uikit/core/UiContext.h"
#include "uikit/layout/Container.h"
#include "uikit/layout/TabLayout.h"
#include "uikit/resources/ResourceLocation.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

class WindowBuilderTest : public ::testing::Test {
protected:
    // Builds markup text into a window-less manager; the root, or null.
    Control* Build(const std::wstring& markup, BuilderCallback* callback = nullptr)
    {
        // Re-initialized on every Build. A test that builds twice attaches the second root to the
        // same manager.
        m_Manager.Init(0);
        WindowBuilder builder;
        if (!builder.Load(markup)) {
            // Only a failed Load sets m_Error. A null root from CreateRoot also makes Build return
            // null, but leaves the last message in place.
            m_Error = builder.GetMarkup().GetLastErrorMessage();
            return nullptr;
        }
        std::unique_ptr<Control> root = builder.CreateRoot(callback, &m_Manager);
        Control* built = root.get();
        m_Manager.AttachRoot(std::move(root));
        return built;
    }
    // Null when the root is not a Container. Callers use it without checking.
    Container* Root() { return uikit::As<Container>(m_Manager.GetRoot()); }
    std::vector<std::wstring> ChildClasses()
    {
        std::vector<std::wstring> classes;
        for (int i = 0; i < Root()->GetCount(); ++i)
            classes.emplace_back(Root()->GetItemAt(i)->GetClass());
        return classes;
    }

    // Declared first, so the context outlives the manager.
    UiContext m_Context;
    PaintManager m_Manager;
    std::wstring m_Error;
};

class Factory : public BuilderCallback {
public:
    // Records every name it is asked about, in order. It makes a Button only for these two exact
    // names, so any other name it gets is dropped.
    std::unique_ptr<Control> CreateControl(std::wstring_view name) override
    {
        asked.emplace_back(name);
        if (name == L"SequenceButton" || name == L"GifAnim")
            return std::make_unique<Button>();
        return nullptr;
    }
    std::vector<std::wstring> asked;
};

TEST_F(WindowBuilderTest, CommentsAndEntitiesLeaveOneLabelWithAPlainAmpersand)
{
    ASSERT_NE(Build(L"<?xml version=\"1.0\"?><Window><!-- a note --><VerticalLayout>"
                    L"<Label name=\"l\" text=\"install &amp; update\"/></VerticalLayout></Window>"),
              nullptr);
    ASSERT_EQ(Root()->GetCount(), 1);
    // The comment builds nothing, and "&amp;" is decoded once to "&".
    EXPECT_EQ(Root()->GetItemAt(0)->GetText(), L"install & update");
}

TEST_F(WindowBuilderTest, ElementNamesPickClassesWithoutCaseExceptGifAnim)
{
    Factory factory;
    ASSERT_NE(Build(L"<Window><HBox><checkbox/><VBOX/><gifanim/><GifAnim/><SequenceButton/>"
                    L"<Nonsense><Button/></Nonsense><Option/></HBox></Window>",
                    &factory),
              nullptr);
    // Traced: "checkbox" gives CheckBox and "VBOX" gives VerticalLayout. "gifanim" reaches the
    // factory, whose exact match fails, so it is dropped. "GifAnim" is built in. SequenceButton
    // comes back from the factory as a Button. "Nonsense" is dropped together with its Button.
    // Option is built in. That leaves five children.
    EXPECT_EQ(ChildClasses(), (std::vector<std::wstring>{L"CheckBox", L"VerticalLayout", L"GifAnim",
                                                         L"Button", L"Option"}));
    // Unknown names go to the callback; "gifanim" in the wrong case is one of them.
    EXPECT_EQ(factory.asked,
              (std::vector<std::wstring>{L"gifanim", L"SequenceButton", L"Nonsense"}));
}

TEST_F(WindowBuilderTest, TheVocabularysOtherNamesBuildTheirClassesAndUnknownOnesAreToldOnce)
{
    test::DebugCapture log;
    ASSERT_NE(Build(L"<Window>\n<HBox>\n<ComboBox/><TREE/><combo/><TreeView/>\n\n"
                    L"<Frobnicated><Button/></Frobnicated>\n<Frobnicated/></HBox></Window>"),
              nullptr);
    EXPECT_EQ(ChildClasses(),
              (std::vector<std::wstring>{L"Combo", L"TreeView", L"Combo", L"TreeView"}));
    // Left out with what it holds, and said once, with the line of its first use.
    std::size_t told = 0;
    for (const std::string& entry : log.Entries()) {
        // Only the entries that name the unknown element are counted.
        if (entry.find("<Frobnicated>") == std::string::npos)
            continue;
        ++told;
        EXPECT_NE(entry.find("(line 5)"), std::string::npos) << entry;
    }
    EXPECT_EQ(told, 1u);
}

TEST_F(WindowBuilderTest, DeclarationsComeBeforeAnyControl)
{
    // The declarations come after the layout in the markup, yet they take effect: %{3} finds its
    // text and font 5 is registered. %{4} stays because no id 4 is declared.
    ASSERT_NE(
        Build(L"<Window><VerticalLayout><Label name=\"l\" text=\"%{3} and %{4}\"/></VerticalLayout>"
              L"<MultiLanguage id=\"3\" value=\"three\"/>"
              L"<Font id=\"5\" name=\"DejaVu Sans\" size=\"20\" bold=\"true\"/>"
              L"<Default name=\"Button\" value=\"textcolor=&quot;#FF112233&quot; "
              L"font=&quot;5&quot;\"/>"
              L"</Window>"),
        nullptr);
    // The label keeps its raw text, and LanguageText does the substitution when it is read.
    EXPECT_EQ(m_Manager.LanguageText(Root()->GetItemAt(0)->GetText()), L"three and %{4}");
    EXPECT_EQ(m_Manager.GetFontInfo(5).size, 20);
    EXPECT_NE(m_Manager.GetDefaultAttributeList(L"Button"), nullptr);
}

TEST_F(WindowBuilderTest, DefaultListsApplyUnlessTheElementSaysOtherwise)
{
    // The Button defaults set a text color and font 2, which is stored as given with no font 2
    // declared. The second Button overrides only the color and keeps the default font.
    ASSERT_NE(Build(L"<Window><Default name=\"Button\" value=\"textcolor=&quot;#FF112233&quot; "
                    L"font=&quot;2&quot;\"/>"
                    L"<Default name=\"Label\" value=\"textcolor =&quot;#FF445566&quot;\"/>"
                    L"<VerticalLayout><Button/><Button "
                    L"textcolor=\"#FFABCDEF\"/><Label/></VerticalLayout></Window>"),
              nullptr);
    auto* plain = static_cast<Button*>(Root()->GetItemAt(0));
    auto* own = static_cast<Button*>(Root()->GetItemAt(1));
    auto* label = static_cast<Label*>(Root()->GetItemAt(2));
    EXPECT_EQ(plain->GetTextColor(), 0xFF112233u);
    EXPECT_EQ(plain->GetFont(), 2);
    EXPECT_EQ(own->GetTextColor(), 0xFFABCDEFu);
    EXPECT_EQ(own->GetFont(), 2);
    EXPECT_EQ(label->GetTextColor(), 0u); // a blank before "=" breaks the list: nothing applies
}

TEST_F(WindowBuilderTest, OnlyTheFirst64AttributesAreSeen)
{
    // Adds 65 attributes, a1 to a65, that no control knows, so they land as custom attributes.
    std::wstring markup = L"<Window><VerticalLayout><Control";
    for (int i = 1; i <= 65; ++i)
        markup += L" a" + std::to_wstring(i) + L"=\"v\"";
    markup += L"/></VerticalLayout></Window>";
    ASSERT_NE(Build(markup), nullptr);
    Control* control = Root()->GetItemAt(0);
    // The 64th attribute is kept and the 65th is ignored.
    EXPECT_NE(control->GetCustomAttribute(L"a64"), nullptr);
    EXPECT_EQ(control->GetCustomAttribute(L"a65"), nullptr);
}

TEST_F(WindowBuilderTest, IncludesRepeatAndCannotIncludeThemselvesForever)
{
    test::TempDir dir;
    // Row.xml holds one label. Loop.xml holds a label and then includes itself.
    test::WriteFile(dir / L"Row.xml", "<Window><Label text=\"row\"/></Window>");
    test::WriteFile(dir / L"Loop.xml",
                    "<Window><Label text=\"again\"/><Include source=\"Loop.xml\"/></Window>");
    // Includes are resolved against the global resource path.
    ResourceLocation::SetResourcePath(dir.Path());
    ASSERT_NE(Build(L"<Window><VerticalLayout><Include source=\"Row.xml\" "
                    L"count=\"3\"/></VerticalLayout></Window>"),
              nullptr);
    // count="3" includes Row.xml three times. The included labels become direct children of the
    // layout.
    EXPECT_EQ(Root()->GetCount(), 3);

    ASSERT_NE(
        Build(L"<Window><VerticalLayout><Include source=\"Loop.xml\"/></VerticalLayout></Window>"),
        nullptr);
    // Each level of the self-include adds one "again" label until the depth limit, so the label
    // count equals kMaxIncludeDepth.
    EXPECT_EQ(Root()->GetCount(), WindowBuilder::kMaxIncludeDepth);
}

TEST_F(WindowBuilderTest, ChildrenOfAControlThatHoldsNoneAreDroppedAndCoversAttach)
{
    ASSERT_NE(
        Build(L"<Window><VerticalLayout><Label name=\"l\"><Button name=\"lost\"/><Label/></Label>"
              L"<Button name=\"b\"><Control name=\"shade\" "
              L"cover=\"true\"/></Button></VerticalLayout></Window>"),
        nullptr);
    // The Label takes no children, so "lost" and the inner Label are dropped. The layout keeps l
    // and b.
    EXPECT_EQ(Root()->GetCount(), 2);
    EXPECT_EQ(m_Manager.FindControl(L"lost"), nullptr);
    Control* button = m_Manager.FindControl(L"b");
    ASSERT_NE(button->GetCover(), nullptr);
    // The cover="true" control becomes the button's cover and is not added as an ordinary child.
    EXPECT_EQ(button->GetCover()->GetName(), L"shade");
}

TEST_F(WindowBuilderTest, OptionGroupsAndSelectionsFromMarkup)
{
    ASSERT_NE(Build(L"<Window><TabLayout name=\"t\" selectedid=\"1\"><HBox><Option name=\"a\" "
                    L"group=\"g\" selected=\"true\"/>"
                    L"<Option name=\"b\" group=\"g\" "
                    L"selected=\"true\"/></HBox><Control/><Control/></TabLayout></Window>"),
              nullptr);
    // Both options in group "g" say selected. The later one wins and deselects the first.
    EXPECT_FALSE(static_cast<Option*>(m_Manager.FindControl(L"a"))->IsSelected());
    EXPECT_TRUE(static_cast<Option*>(m_Manager.FindControl(L"b"))->IsSelected());
    // selectedid="1" picks the first bare Control; the HBox is index 0.
    EXPECT_EQ(static_cast<TabLayout*>(m_Manager.FindControl(L"t"))->GetCurSel(), 1);
}

TEST_F(WindowBuilderTest, BadInputGivesTheParsersMessageOrWhatCouldBeBuilt)
{
    // An unclosed Button fails the whole load.
    EXPECT_EQ(Build(L"<Window><Button></Window>"), nullptr);
    EXPECT_EQ(m_Error, L"Unmatched closing tag");
    // Single-quoted attribute values are rejected.
    EXPECT_EQ(Build(L"<Window><Button text='x'/></Window>"), nullptr);
    EXPECT_EQ(m_Error, L"Expected attribute value");

    // Deep nesting stops at the parser's bound rather than the stack's.
    std::wstring deep;
    // 10000 levels exceed the parser's nesting bound, so Build returns null.
    for (int i = 0; i < 10000; ++i)
        deep += L"<VBox>";
    for (int i = 0; i < 10000; ++i)
        deep += L"</VBox>";
    EXPECT_EQ(Build(L"<Window>" + deep + L"</Window>"), nullptr);
    // Just within it, the tree builds, lays out, paints and hit-tests.
    std::wstring nested;
    // With 990 levels of zero inset, the button covers the whole 40x40 area, so the point (5,5)
    // hits it.
    for (int i = 0; i < 990; ++i)
        nested += L"<VBox inset=\"0,0,0,0\">";
    nested += L"<Button name=\"deepest\" text=\"x\"/>";
    for (int i = 0; i < 990; ++i)
        nested += L"</VBox>";
    ASSERT_NE(Build(L"<Window>" + nested + L"</Window>"), nullptr);
    m_Manager.Render({40, 40}, {0, 0, 40, 40});
    EXPECT_EQ(m_Manager.FindControlAt({5, 5}), m_Manager.FindControl(L"deepest"));

    // Many siblings build, lay out and paint.
    std::wstring wide = L"<Window><VerticalLayout>";
    // A hundred thousand siblings, each one pixel high.
    for (int i = 0; i < 100000; ++i)
        wide += L"<Control height=\"1\"/>";
    wide += L"</VerticalLayout></Window>";
    ASSERT_NE(Build(wide), nullptr);
    EXPECT_EQ(Root()->GetCount(), 100000);
    m_Manager.Render({50, 50}, {0, 0, 50, 50});

    // Values out of range are kept within bounds.
    ASSERT_NE(Build(L"<Window><VerticalLayout inset=\"900,900,900,900\"><Control name=\"c\" "
                    L"pos=\"1,2\" width=\"-5\" "
                    L"height=\"99999999\" bordersize=\"x,y\" bkcolor=\"#GG\" "
                    L"padding=\"-9999999999\"/></VerticalLayout></Window>"),
              nullptr);
    m_Manager.Render({100, 100}, {0, 0, 100, 100});
    EXPECT_EQ(m_Manager.FindControl(L"c")->GetFixedHeight(), 100000);
}

// Records, as its attributes are applied, the text of the tree node it joins.
class NodeTextProbe : public Control {
public:
    void SetAttribute(std::wstring_view name, std::wstring_view value) override
    {
        if (name == L"probe") {
            seenNodeText = L"(no node)";
            for (Control* above = GetParent(); above != nullptr; above = above->GetParent()) {
                if (As<TreeNode>(above) != nullptr) {
                    seenNodeText = above->GetText();
                    break;
                }
            }
            return;
        }
        Control::SetAttribute(name, value);
    }
    std::wstring seenNodeText;
};

// Makes a NodeTextProbe only for "Probe" and keeps a plain pointer to each. The built tree owns
// them once they are returned.
class ProbeFactory : public BuilderCallback {
public:
    std::unique_ptr<Control> CreateControl(std::wstring_view name) override
    {
        if (name != L"Probe")
            return nullptr;
        auto probe = std::make_unique<NodeTextProbe>();
        probes.push_back(probe.get());
        return probe;
    }
    std::vector<NodeTextProbe*> probes;
};

// A tree node's own attributes come before its children; nodes go into nodes and trees only:
// one with no parent is skipped, one in a layout ends that layout's level.
TEST_F(WindowBuilderTest, TreeNodesTakeTheirAttributesFirstAndLiveOnlyInTrees)
{
    ProbeFactory factory;
    ASSERT_NE(
        Build(L"<Window><VerticalLayout><TreeView name=\"tree\">"
              L"<TreeNode name=\"top\" text=\"top\"><Probe probe=\"1\"/><TreeNode text=\"inner\"/>"
              L"</TreeNode></TreeView>"
              L"<HorizontalLayout name=\"row\"><Label name=\"before\"/>"
              L"<TreeNode text=\"astray\"/><Label name=\"after\"/></HorizontalLayout>"
              L"<Label name=\"next\"/></VerticalLayout></Window>",
              &factory),
        nullptr);
    auto* tree = As<TreeView>(m_Manager.FindControl(L"tree"));
    ASSERT_NE(tree, nullptr);
    // The inner node is also counted as an item of the view.
    ASSERT_EQ(tree->GetCount(), 2); // both nodes are items of the view, depth first
    auto* top = As<TreeNode>(m_Manager.FindControl(L"top"));
    ASSERT_NE(top, nullptr);
    ASSERT_EQ(top->GetChildNodes().size(), 1u);
    EXPECT_EQ(top->GetChildNodes()[0]->GetText(), L"inner");
    ASSERT_EQ(factory.probes.size(), 1u);
    // The probe's parent is the node's row, not the node itself.
    EXPECT_EQ(factory.probes[0]->GetParent(), top->GetRow()) << "other controls join the row";
    EXPECT_EQ(factory.probes[0]->seenNodeText, L"top") << "the node's text was set first";

    // The stray node ends its level: "before" stays, "after" is never built; the level above
    // goes on.
    auto* row = As<Container>(m_Manager.FindControl(L"row"));
    ASSERT_NE(row, nullptr);
    // Only "before" is in the row. The stray node ended the row's level, so "after" was never
    // built.
    EXPECT_EQ(row->GetCount(), 1);
    EXPECT_NE(m_Manager.FindControl(L"before"), nullptr);
    EXPECT_EQ(m_Manager.FindControl(L"after"), nullptr);
    EXPECT_NE(m_Manager.FindControl(L"next"), nullptr);

    // At the top of a window a node has nowhere to go: skipped, with what is inside it.
    EXPECT_EQ(Build(L"<Window><TreeNode text=\"alone\"><Label/></TreeNode></Window>"), nullptr);
}

// The cap on controls counts what each one costs: a tree node makes five parts of its own
// (row, indent, folder button, check box, item), so a markup of many nodes stops at the cap
// with the memory of that many controls, not six times as many.
TEST_F(WindowBuilderTest, TheControlCapCountsThePartsAControlMakesForItself)
{
    // The markup has 300 groups of three nodes, 900 in all. Each node costs six controls: itself
    // and its five parts. A cap of 600 allows about 100 nodes.
    constexpr std::size_t kCap = 600;
    std::wstring markup = L"<Window><TreeView>";
    for (int i = 0; i < 300; ++i)
        markup += L"<TreeNode text=\"a\"><TreeNode text=\"b\"/><TreeNode text=\"c\"/></TreeNode>";
    markup += L"</TreeView></Window>";
    m_Manager.Init(0);
    WindowBuilder builder(kCap);
    ASSERT_TRUE(builder.Load(markup));
    std::unique_ptr<Control> root = builder.CreateRoot(nullptr, &m_Manager);
    ASSERT_NE(root, nullptr);
    m_Manager.AttachRoot(std::move(root));

    std::size_t controls = 0;
    std::size_t nodes = 0;
    // kFindAll visits every control. The callback always returns null, so the walk never stops
    // early and only counts.
    m_Manager.GetRoot()->FindControl(
        [&](Control* control) -> Control* {
            ++controls;
            nodes += uikit::As<uikit::TreeNode>(control) != nullptr ? 1 : 0;
            return nullptr;
        },
        nullptr, kFindAll);
    EXPECT_LT(nodes, 900u) << "cut at the cap";
    EXPECT_GE(controls, kCap) << "as many as the cap allows";
    EXPECT_LE(controls, kCap + 5) << "the node that reaches the cap is the last one made";
    // For example, 100 nodes give 600 controls. The slack of six allows the root and any parts
    // that are not nodes.
    EXPECT_GE(nodes * 6, controls - 6) << "the nodes are nearly all of it";
}

TEST_F(WindowBuilderTest, ARootFromTheExecutablesResources)
{
    m_Manager.Init(0);
    WindowBuilder builder;
    // Loads the markup stored as resource 101 of type "xml" in the running executable. Id 4242 is
    // absent, so its Load returns false.
    ASSERT_TRUE(builder.Load(101, L"xml"));
    std::unique_ptr<Control> root = builder.CreateRoot(nullptr, &m_Manager);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetClass(), L"VerticalLayout");
    WindowBuilder missing;
    EXPECT_FALSE(missing.Load(4242, L"xml"));
}

} // namespace
