/*
 * Checks what the controls tell screen readers: role, name, states, actions, value, text,
 * selection and child list. The fixture opens one window with one control of each class, built
 * from the markup below. Each test then reads the controls through two small wrappers, which turn
 * the out-parameter calls into returned values. It drives actions, values and selections and
 * watches the notes the window records. A separate test loads every staged installer skin and
 * requires a name on each control a user acts on. The fixture clears its notes after opening, so
 * counts of notes cover only what a test itself caused.
 */
#include "uikit/window/WindowFixtures.h"

#include "support/TestSupport.h"
#include "uikit/compound/Combo.h"
#include "uikit/compound/DateTime.h"
#include "uikit/compound/List.h"
#include "uikit/compound/RichEdit.h"
#include "uikit/compound/Tree.h"
#include "uikit/controls/Edit.h"
#include "uikit/controls/Option.h"
#include "uikit/controls/Slider.h"
#include "uikit/layout/ScrollBar.h"
#include "uikit/layout/TabLayout.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>

using namespace uikit;
using platform::AccessibleState;
using test::Note;
using test::TestWindow;

namespace {

// One control of each class of the vocabulary, as a skin would write them.
constexpr const wchar_t* kEveryClass =
    L"<Window size=\"420,620\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"13\" default=\"true\"/>"
    L"<VerticalLayout>"
    L"<Label name=\"label\" height=\"20\" text=\"Plain words\"/>"
    L"<Label name=\"tagged\" height=\"20\" showhtml=\"true\" "
    L"text=\"{b}Bold{/b} &lt;c #FF0000FF&gt;blue&lt;/c&gt;\"/>"
    L"<Text name=\"text\" height=\"40\" showhtml=\"true\" "
    L"text=\"Read &lt;a terms&gt;the terms&lt;/a&gt;&lt;n&gt;first\"/>"
    L"<Text name=\"link\" height=\"20\" showhtml=\"true\" "
    L"text=\"&lt;a https://example.invalid/&gt;Open the page&lt;/a&gt;\"/>"
    L"<Button name=\"button\" height=\"20\" text=\"Install\"/>"
    L"<Option name=\"option\" height=\"20\" text=\"Custom\" group=\"mode\"/>"
    L"<CheckBox name=\"check\" height=\"20\" text=\"Shortcut\" selected=\"true\"/>"
    L"<Progress name=\"progress\" height=\"8\" max=\"200\" value=\"50\" "
    L"accname=\"Progress of the install\"/>"
    L"<Slider name=\"slider\" height=\"20\" min=\"10\" max=\"90\" value=\"30\" step=\"5\" "
    L"tooltip=\"Volume\"/>"
    L"<Edit name=\"edit\" height=\"24\" text=\"D:\\Apps\" tipvalue=\"Where to\" "
    L"accname=\"Install folder\" readonly=\"true\"/>"
    L"<Edit name=\"hint\" height=\"24\" tipvalue=\"Your name\"/>"
    L"<Edit name=\"password\" height=\"24\" password=\"true\" text=\"secret\" accname=\"Key\"/>"
    L"<RichEdit name=\"rich\" height=\"40\" text=\"one{n}two\" accname=\"Notes\"/>"
    L"<List name=\"list\" height=\"60\" itemheight=\"20\">"
    L"<ListLabelElement name=\"row0\" text=\"First\"/>"
    L"<ListTextElement name=\"row1\" text=\"Second|2 MB\"/></List>"
    L"<TreeView name=\"tree\" height=\"60\" itemheight=\"20\">"
    L"<TreeNode name=\"node\" text=\"Parent\"><TreeNode name=\"leaf\" text=\"Child\"/></TreeNode>"
    L"</TreeView>"
    L"<Combo name=\"combo\" height=\"24\" itemheight=\"20\">"
    L"<ListLabelElement text=\"Red\"/><ListLabelElement text=\"Green\"/></Combo>"
    L"<DateTime name=\"date\" height=\"24\"/>"
    L"<TabLayout name=\"tabs\" height=\"20\" selectedid=\"1\">"
    L"<Label name=\"page0\" text=\"Zero\"/><Label name=\"page1\" text=\"One\"/></TabLayout>"
    L"<GifAnim name=\"gif\" width=\"16\" height=\"16\" accname=\"Busy\"/>"
    L"<ActiveX name=\"host\" height=\"10\"/>"
    L"<WebBrowser name=\"web\" height=\"20\" homepage=\"https://example.invalid/\"/>"
    L"<VerticalLayout name=\"scroller\" height=\"40\" vscrollbar=\"true\">"
    L"<Label name=\"first\" height=\"30\" text=\"a\"/><Label name=\"second\" height=\"30\" "
    L"text=\"b\"/><Label name=\"hidden\" height=\"30\" visible=\"false\" text=\"c\"/>"
    L"<Label name=\"third\" height=\"30\" text=\"d\"/></VerticalLayout>"
    L"<Control/></VerticalLayout></Window>";

// Fills a fresh AccessibleInfo on each call, so fields the control does not set keep their
// defaults and nothing carries over from an earlier description.
AccessibleInfo Describe(const Control& control)
{
    AccessibleInfo info;
    control.GetAccessibleInfo(info);
    return info;
}

// Starts from an empty vector, so the result holds exactly what the control appended. Tests
// compare it whole, order included.
std::vector<Control*> ChildrenOf(const Control& control)
{
    std::vector<Control*> children;
    control.GetAccessibleChildren(children);
    return children;
}

// gtest builds a new fixture for every test, so each test opens its own copy of the kEveryClass
// window and starts from the markup's states.
class AccessibleTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Called before the window below is opened, so that the window opens offscreen.
        test::UseOffscreenWindows();
        ASSERT_NE(m_Window.Open(), 0u);
        // Notes sent while the window opened are dropped, so later tests that count notes, such as
        // "click" or "valuechanged", see only their own.
        m_Window.notes.clear();
    }

    // T defaults to Control, so Get(name) serves calls on the base class. The cast is static and
    // unchecked, so T must match the markup's class for that name.
    template <class T = Control>
    T& Get(const wchar_t* name)
    {
        Control* control = m_Window.Find(name);
        EXPECT_NE(control, nullptr) << test::Utf8(name);
        return *static_cast<T*>(control);
    }

    TestWindow m_Window{kEveryClass};
};

// The combo's selection is set first because its accessible name is the text of the selected item,
// "Green".
TEST_F(AccessibleTest, EachClassTellsItsRoleNameStatesAndActions)
{
    Get<Combo>(L"combo").SelectItem(1);
    // Bits every enabled, visible control on screen carries; most cases require at least these.
    constexpr std::uint32_t kShown =
        platform::kAccEnabled | platform::kAccVisible | platform::kAccShowing;
    using Actions = std::vector<std::wstring>;
    // states lists bits that must all be set; notStates lists bits that must all be clear.
    // Checking both lets one row say, for example, that a label is shown but not focusable.
    struct Case {
        const wchar_t* control;
        AccessibleRole role;
        std::wstring name;
        std::uint32_t states;    // all of these
        std::uint32_t notStates; // none of these
        Actions actions;
    } cases[] = {
        {L"label", AccessibleRole::Label, L"Plain words", kShown, platform::kAccFocusable, {}},
        {L"tagged", AccessibleRole::Label, L"Bold blue", kShown, 0, {}},
        {L"text",
         AccessibleRole::Label,
         L"Read the terms\nfirst",
         platform::kAccReadOnly | platform::kAccMultiLine,
         platform::kAccEditable,
         {}},
        {L"link", AccessibleRole::Link, L"Open the page", kShown, 0, {L"click"}},
        {L"button",
         AccessibleRole::PushButton,
         L"Install",
         kShown | platform::kAccFocusable,
         0,
         {L"click"}},
        {L"option",
         AccessibleRole::RadioButton,
         L"Custom",
         platform::kAccCheckable,
         platform::kAccChecked,
         {L"click"}},
        {L"check",
         AccessibleRole::CheckBox,
         L"Shortcut",
         platform::kAccCheckable | platform::kAccChecked,
         0,
         {L"click"}},
        {L"progress",
         AccessibleRole::ProgressBar,
         L"Progress of the install",
         kShown,
         platform::kAccFocusable,
         {}},
        {L"slider", AccessibleRole::Slider, L"Volume", platform::kAccFocusable, 0, {}},
        {L"edit",
         AccessibleRole::Entry,
         L"Install folder",
         platform::kAccReadOnly | platform::kAccSingleLine | platform::kAccFocusable,
         platform::kAccEditable,
         {}},
        {L"hint",
         AccessibleRole::Entry,
         L"Your name",
         platform::kAccEditable | platform::kAccSingleLine,
         platform::kAccReadOnly,
         {}},
        {L"password", AccessibleRole::PasswordText, L"Key", platform::kAccEditable, 0, {}},
        {L"rich",
         AccessibleRole::Text,
         L"Notes",
         platform::kAccEditable | platform::kAccMultiLine,
         platform::kAccSingleLine,
         {}},
        {L"list", AccessibleRole::List, L"", platform::kAccFocusable, 0, {}},
        {L"row0",
         AccessibleRole::ListItem,
         L"First",
         platform::kAccSelectable,
         platform::kAccSelected | platform::kAccExpandable,
         {L"click"}},
        {L"row1",
         AccessibleRole::ListItem,
         L"Second, 2 MB",
         platform::kAccSelectable,
         0,
         {L"click"}},
        {L"tree", AccessibleRole::TreeTable, L"", kShown, 0, {}},
        {L"node",
         AccessibleRole::TreeItem,
         L"Parent",
         platform::kAccSelectable | platform::kAccExpandable | platform::kAccExpanded,
         platform::kAccCheckable,
         {L"click", L"expand or collapse"}},
        {L"leaf",
         AccessibleRole::TreeItem,
         L"Child",
         platform::kAccSelectable,
         platform::kAccExpandable,
         {L"click"}},
        {L"combo",
         AccessibleRole::ComboBox,
         L"Green",
         platform::kAccExpandable | platform::kAccFocusable,
         platform::kAccExpanded,
         {L"press"}},
        {L"date",
         AccessibleRole::DateEditor,
         DateTime::Format(Get<DateTime>(L"date").GetDate()),
         platform::kAccExpandable,
         platform::kAccExpanded,
         {L"press"}},
        {L"tabs", AccessibleRole::PageTabList, L"", kShown, 0, {}},
        {L"gif", AccessibleRole::Animation, L"Busy", kShown, 0, {}},
        {L"host", AccessibleRole::Panel, L"", kShown, 0, {}},
        {L"web", AccessibleRole::Link, L"https://example.invalid/", kShown, 0, {L"click"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Utf8(c.control));
        const AccessibleInfo info = Describe(Get(c.control));
        EXPECT_EQ(info.role, c.role);
        EXPECT_EQ(test::Utf8(info.name), test::Utf8(c.name));
        // Masking keeps only the required bits. States of kShown|kAccFocusable masked with kShown
        // give kShown and pass; a missing Showing bit would make the masked value differ.
        EXPECT_EQ(info.states & c.states, c.states);
        EXPECT_EQ(info.states & c.notStates, 0u);
        EXPECT_EQ(info.actions, c.actions);
        // The reader's bounds are the control's own position rectangle, unchanged.
        EXPECT_EQ(info.bounds, Get(c.control).GetPos());
    }

    // Values: the bars as drawn, the slider with its step.
    struct Value {
        // The progress bar reports step 0, since it takes no value; the slider's step 5 comes from
        // its markup.
        const wchar_t* control;
        double minimum, maximum, current, step;
    } values[] = {
        {L"progress", 0, 200, 50, 0},
        {L"slider", 10, 90, 30, 5},
    };
    for (const Value& v : values) {
        SCOPED_TRACE(test::Utf8(v.control));
        const AccessibleInfo info = Describe(Get(v.control));
        ASSERT_TRUE(info.hasValue);
        EXPECT_EQ(info.value.minimum, v.minimum);
        EXPECT_EQ(info.value.maximum, v.maximum);
        EXPECT_EQ(info.value.current, v.current);
        EXPECT_EQ(info.value.step, v.step);
    }
    const ScrollBar& bar = *Get<Container>(L"scroller").GetVerticalScrollBar();
    const AccessibleInfo barInfo = Describe(bar);
    EXPECT_EQ(barInfo.role, AccessibleRole::ScrollBar);
    ASSERT_TRUE(barInfo.hasValue);
    // The visible rows are 30 each. The hidden one is not counted, so the content is 3 × 30 = 90,
    // and 90 minus the view of 40 leaves 50 as the largest scroll.
    EXPECT_EQ(barInfo.value.maximum, 50) << "three rows of 30 in a view of 40";
    EXPECT_EQ(barInfo.value.current, 0);

    // Text: what the boxes hold (the placeholder is none of it), and the read-only text.
    struct Text {
        const wchar_t* control;
        std::wstring text;
    } texts[] = {
        {L"text", L"Read the terms\nfirst"},
        {L"edit", L"D:\\Apps"},
        {L"hint", L""},
        {L"rich", L"one\ntwo"},
    };
    for (const Text& t : texts) {
        SCOPED_TRACE(test::Utf8(t.control));
        const AccessibleInfo info = Describe(Get(t.control));
        ASSERT_TRUE(info.hasText);
        EXPECT_EQ(test::Utf8(info.text.text), test::Utf8(t.text));
    }
    // A label offers no text interface and a button no value, so each flag stays false.
    EXPECT_FALSE(Describe(Get(L"label")).hasText);
    EXPECT_FALSE(Describe(Get(L"button")).hasValue);
}

TEST_F(AccessibleTest, TheNameIsTheShownTextElseTheTooltipElseTheAccnameNeverTheControlsName)
{
    struct Case {
        const wchar_t* attributes;
        const wchar_t* name;
    } cases[] = {
        {L"text=\"Shown\" tooltip=\"Tip\" accname=\"Given\"", L"Shown"},
        {L"tooltip=\"Tip\" accname=\"Given\"", L"Tip"},
        {L"text=\" \" accname=\"Given\"", L"Given"}, // blanks show nothing
        {L"accname=\"Given\" accdesc=\"Longer\"", L"Given"},
        {L"", L""},
        // Tags alone show nothing either.
        {L"showhtml=\"true\" text=\"{b}{/b}\" tooltip=\"Tip\"", L"Tip"},
        {L"showhtml=\"true\" text=\"&lt;a&gt;Go&lt;/a&gt; {i}on{/i}\"", L"Go on"},
    };
    // Every button gets the same name, so the buttons are told apart by their order in the layout:
    // item i is built from case i.
    std::wstring markup = L"<Window size=\"200,300\"><VerticalLayout>";
    for (const Case& c : cases)
        markup +=
            L"<Button name=\"internalName\" height=\"20\" " + std::wstring(c.attributes) + L"/>";
    markup += L"</VerticalLayout></Window>";
    TestWindow window(markup);
    ASSERT_NE(window.Open(), 0u);
    // Find returns one of the same-named buttons; only its parent is used, the layout that holds
    // them all.
    const auto* layout = static_cast<Container*>(window.Find(L"internalName")->GetParent());
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        SCOPED_TRACE(test::Utf8(cases[i].attributes));
        EXPECT_EQ(test::Utf8(Describe(*layout->GetItemAt(i)).name), test::Utf8(cases[i].name));
    }
    // Item 3 is the case with accdesc; its description is kept apart from its name.
    EXPECT_EQ(test::Utf8(Describe(*layout->GetItemAt(3)).description), "Longer");
}

TEST_F(AccessibleTest, TheSkinsRoleTakesThePlaceOfTheClasssOwn)
{
    TestWindow window(L"<Window size=\"200,100\"><VerticalLayout>"
                      L"<Option name=\"asLink\" height=\"20\" text=\"Terms\" accrole=\"link\" "
                      L"selected=\"true\"/>"
                      L"<Option name=\"unknown\" height=\"20\" text=\"Two\" accrole=\"dial\"/>"
                      L"</VerticalLayout></Window>");
    ASSERT_NE(window.Open(), 0u);
    AccessibleInfo link;
    window.Find(L"asLink")->DescribeToReaders(link);
    EXPECT_EQ(link.role, AccessibleRole::Link);
    // Read as a link, the option drops its checkable and checked bits although the markup selects
    // it.
    EXPECT_EQ(link.states & (platform::kAccCheckable | platform::kAccChecked), 0u);
    EXPECT_EQ(link.actions, std::vector<std::wstring>{L"click"});
    AccessibleInfo kept;
    window.Find(L"unknown")->DescribeToReaders(kept);
    // An accrole the vocabulary does not know leaves the class's own role in place.
    EXPECT_EQ(kept.role, AccessibleRole::RadioButton);
}

TEST_F(AccessibleTest, ActionsDoWhatAClickDoes)
{
    auto notes = [this](const wchar_t* type) {
        return m_Window.NotesOf(type);
    };

    Control& button = Get(L"button");
    // Action 0 is the button's only action, "click". The note records the event type and the
    // sender's name.
    EXPECT_TRUE(button.DoAccessibleAction(0));
    EXPECT_EQ(notes(L"click"), (std::vector<Note>{{L"click", L"button", 0, 0}}));
    EXPECT_FALSE(button.DoAccessibleAction(1)) << "it has one action";
    // Once disabled, the action fails and sends nothing, so the count of click notes stays at one.
    button.SetEnabled(false);
    EXPECT_FALSE(button.DoAccessibleAction(0));
    EXPECT_EQ(notes(L"click").size(), 1u) << "a disabled button is not clicked";

    auto& check = Get<CheckBox>(L"check");
    // The markup starts the box selected, so the first action clears it and the second sets it
    // again.
    EXPECT_TRUE(check.DoAccessibleAction(0));
    EXPECT_FALSE(check.IsSelected());
    EXPECT_EQ(Describe(check).states & platform::kAccChecked, 0u);
    EXPECT_EQ(notes(L"selectchanged").size(), 1u);
    check.DoAccessibleAction(0);
    EXPECT_NE(Describe(check).states & platform::kAccChecked, 0u);

    auto& option = Get<Option>(L"option");
    EXPECT_TRUE(option.DoAccessibleAction(0));
    EXPECT_TRUE(option.IsSelected());

    // The one link of a text is link 0, as a click on it sends.
    EXPECT_TRUE(Get(L"link").DoAccessibleAction(0));
    EXPECT_EQ(notes(L"link"), (std::vector<Note>{{L"link", L"link", 0, 0}}));
    EXPECT_FALSE(Get(L"text").DoAccessibleAction(0)) << "a text of words and a link is no link";

    auto& list = Get<List>(L"list");
    EXPECT_TRUE(Get(L"row1").DoAccessibleAction(0));
    EXPECT_EQ(list.GetCurSel(), 1);
    EXPECT_NE(Describe(Get(L"row1")).states & platform::kAccSelected, 0u);
    EXPECT_EQ(notes(L"itemclick"), (std::vector<Note>{{L"itemclick", L"row1", 0, 0}}));

    // Collapsing a node hides its child from the tree's reader too.
    auto& tree = Get<TreeView>(L"tree");
    auto& node = Get<TreeNode>(L"node");
    ASSERT_EQ(ChildrenOf(tree), (std::vector<Control*>{&node, &Get(L"leaf")}));
    // Action 1 of a node is "expand or collapse", as its action list gave. RunUntilIdle lets
    // posted work finish before the states and children are read.
    EXPECT_TRUE(node.DoAccessibleAction(1));
    test::RunUntilIdle();
    EXPECT_EQ(Describe(node).states & platform::kAccExpanded, 0u);
    EXPECT_EQ(ChildrenOf(tree), (std::vector<Control*>{&node}));
    EXPECT_FALSE(Get(L"leaf").DoAccessibleAction(1)) << "a node without children does not expand";

    // "press" opens the drop-down and closes it again.
    auto& combo = Get<Combo>(L"combo");
    // The same action toggles the drop-down, so two presses return the combo to closed.
    EXPECT_TRUE(combo.DoAccessibleAction(0));
    test::RunUntilIdle();
    EXPECT_TRUE(combo.IsDroppedDown());
    EXPECT_NE(Describe(combo).states & platform::kAccExpanded, 0u);
    EXPECT_TRUE(combo.DoAccessibleAction(0));
    test::RunUntilIdle();
    EXPECT_FALSE(combo.IsDroppedDown());
    EXPECT_EQ(Describe(combo).states & platform::kAccExpanded, 0u);

    auto& date = Get<DateTime>(L"date");
    // The date control's press opens a picker, which then exists until a second press closes it.
    EXPECT_TRUE(date.DoAccessibleAction(0));
    test::RunUntilIdle();
    EXPECT_NE(date.GetPicker(), nullptr);
    EXPECT_NE(Describe(date).states & platform::kAccExpanded, 0u);
    date.DoAccessibleAction(0);
    test::RunUntilIdle();
    EXPECT_EQ(date.GetPicker(), nullptr);
}

TEST_F(AccessibleTest, ASliderTakesAValueAsADragEndingThereSetsIt)
{
    auto& slider = Get<Slider>(L"slider");
    // told is whether a "valuechanged" note is expected. For example, 47.6 gives 48, which is not
    // a multiple of the step 5. So the value is rounded to a whole number, not snapped to the
    // step, then clamped into 10..90.
    struct Step {
        double value;
        int expected;
        bool told; // "valuechanged" goes out
    } steps[] = {
        {47.6, 48, true},
        {48.2, 48, false}, // rounded; no change, no word of it
        {1000, 90, true},
        {-1e12, 10, true}, // clamped to the range
        {std::numeric_limits<double>::infinity(), 90, true},
    };
    // Notes are cleared for every step so that each count covers that one value alone.
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        m_Window.notes.clear();
        EXPECT_TRUE(slider.SetAccessibleValue(step.value));
        EXPECT_EQ(slider.GetValue(), step.expected);
        EXPECT_EQ(Describe(slider).value.current, step.expected);
        EXPECT_EQ(m_Window.NotesOf(L"valuechanged").size(), step.told ? 1u : 0u);
    }
    // NaN is refused. Once disabled, the slider refuses values too and keeps the 90 that the
    // infinity step left.
    EXPECT_FALSE(slider.SetAccessibleValue(std::nan("")));
    slider.SetEnabled(false);
    EXPECT_FALSE(slider.SetAccessibleValue(20));
    EXPECT_EQ(slider.GetValue(), 90);
    EXPECT_FALSE(Get(L"progress").SetAccessibleValue(20)) << "a progress bar is only read";

    // A scroll bar scrolls its layout as its thumb would.
    ScrollBar& bar = *Get<Container>(L"scroller").GetVerticalScrollBar();
    // 30 lies within the bar's range of 0..50, so the layout scrolls by exactly 30 pixels.
    EXPECT_TRUE(bar.SetAccessibleValue(30));
    EXPECT_EQ(Get<Container>(L"scroller").GetScrollPos().cy, 30);
    EXPECT_EQ(Describe(bar).value.current, 30);
}

TEST_F(AccessibleTest, TextBoxesTellTheirCaretAndSelectionAndTakeOnesFromAReader)
{
    // Seven characters each.
    auto& edit = Get<Edit>(L"hint");
    edit.SetText(L"安装 here");
    auto& rich = Get<RichEdit>(L"rich");
    ASSERT_EQ(rich.GetText(), L"one\ntwo");
    // start and end go in as given; first, last and caret are what both boxes must then report.
    // Reversed bounds such as 4..2 come out ordered as 2..4, with the caret on 2, the end given
    // second.
    struct Case {
        int start, end;
        std::size_t first, last, caret; // what the box then holds
    } cases[] = {
        {1, 3, 1, 3, 3},   {4, 2, 2, 4, 2}, // the caret at the end given second
        {5, 5, 5, 5, 5},                    // nothing selected
        {0, 100, 0, 7, 7},                  // clamped to the text
        {-3, 2, 0, 2, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << ".." << c.end);
        for (Control* box : {static_cast<Control*>(&edit), static_cast<Control*>(&rich)}) {
            // The same range goes to both boxes in each case, so the single-line and the rich box
            // must agree on the clamping and the ordering.
            ASSERT_TRUE(box->SetAccessibleSelection(c.start, c.end));
            const AccessibleInfo info = Describe(*box);
            EXPECT_EQ(info.text.selectionStart, static_cast<int>(c.first));
            EXPECT_EQ(info.text.selectionEnd, static_cast<int>(c.last));
            EXPECT_EQ(info.text.caret, static_cast<int>(c.caret));
        }
        EXPECT_EQ(edit.GetSelection(), std::make_pair(c.first, c.last));
        EXPECT_EQ(edit.GetCaret(), c.caret);
    }
    // The last case, -3..2, clamps to 0..2 in the rich box as in the edit.
    EXPECT_EQ(rich.GetSelection(), std::make_pair(std::size_t{0}, std::size_t{2}));
}

TEST_F(AccessibleTest, APasswordBoxGivesAReaderItsMaskNeverItsText)
{
    // Password mode is set before the text, so the rich box's new text is masked from the start.
    auto& rich = Get<RichEdit>(L"rich");
    rich.SetPasswordMode(true);
    rich.SetText(L"hunter2");
    // Nothing else names them: still not by their text.
    rich.SetAccessibleName({});
    Get(L"password").SetAccessibleName({});
    struct Case {
        Control* box;
        std::size_t length;
    } cases[] = {{&Get(L"password"), 6}, {&rich, 7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Utf8(c.box->GetName()));
        const AccessibleInfo info = Describe(*c.box);
        EXPECT_EQ(info.role, AccessibleRole::PasswordText);
        EXPECT_EQ(info.text.text, std::wstring(c.length, L'*'));
        EXPECT_EQ(info.name, L"");
    }
    // Out of password mode the text is read again.
    Get<Edit>(L"password").SetPasswordMode(false);
    EXPECT_EQ(Describe(Get(L"password")).text.text, L"secret");
    EXPECT_EQ(Describe(Get(L"password")).role, AccessibleRole::Entry);
}

TEST_F(AccessibleTest, ContainersListOnlyWhatIsInTheirView)
{
    // A tab layout holds its selected page alone.
    auto& tabs = Get<TabLayout>(L"tabs");
    // The markup selects id 1, so only page1 is listed until the tab selection changes.
    EXPECT_EQ(ChildrenOf(tabs), (std::vector<Control*>{&Get(L"page1")}));
    tabs.SelectItem(0);
    EXPECT_EQ(ChildrenOf(tabs), (std::vector<Control*>{&Get(L"page0")}));

    // A layout scrolled by its bar: the rows in its view (a hidden one never), then the bar.
    auto& scroller = Get<Container>(L"scroller");
    ScrollBar* bar = scroller.GetVerticalScrollBar();
    // At scroll 0 the view spans 0..40. first (0..30) and second (30..60) reach into it; the
    // hidden row is skipped, so third sits at 60..90 and stays out. The bar comes last.
    EXPECT_EQ(ChildrenOf(scroller), (std::vector<Control*>{&Get(L"first"), &Get(L"second"), bar}));
    scroller.SetScrollPos({0, 50});
    // At scroll 50 the view spans 50..90, so first drops out while second and third come in.
    EXPECT_EQ(ChildrenOf(scroller), (std::vector<Control*>{&Get(L"second"), &Get(L"third"), bar}));

    // A combo's items are read in its box, not on its face.
    EXPECT_TRUE(ChildrenOf(Get(L"combo")).empty());
}

TEST_F(AccessibleTest, AListOfAHundredThousandItemsListsTheRowsInViewAlone)
{
    TestWindow window(L"<Window size=\"200,124\"><VerticalLayout><List name=\"long\" "
                      L"itemheight=\"20\" header=\"hidden\"/></VerticalLayout></Window>");
    ASSERT_NE(window.Open(), 0u);
    auto& list = *static_cast<List*>(window.Find(L"long"));
    // The items are added one by one and the layout settles at RunUntilIdle, before any child list
    // is read.
    constexpr int kItems = 100000;
    for (int i = 0; i < kItems; ++i) {
        auto item = std::make_unique<ListLabelElement>();
        item->SetText(L"row " + std::to_wstring(i));
        list.Add(std::move(item));
    }
    test::RunUntilIdle();

    // The items' indices, as the list's reader gets them.
    auto rows = [&list] {
        std::vector<int> indices;
        for (Control* child : ChildrenOf(list)) {
            EXPECT_EQ(Describe(*child).role, AccessibleRole::ListItem);
            indices.push_back(ListItem::Of(child)->GetIndex());
        }
        return indices;
    };
    // A view of 124 pixels shows seven rows of 20, the last in part.
    EXPECT_EQ(rows(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(ChildrenOf(*list.GetBody()), ChildrenOf(list));
    // Selecting the last item scrolls it into view. The size is only bounded, but the rows must
    // run up to 99999 with no gaps, so the first index equals the item count minus the number of
    // rows listed.
    list.SelectItem(kItems - 1);
    test::RunUntilIdle();
    const std::vector<int> atTheEnd = rows();
    ASSERT_FALSE(atTheEnd.empty());
    EXPECT_LE(atTheEnd.size(), 7u);
    EXPECT_EQ(atTheEnd.back(), kItems - 1);
    EXPECT_EQ(atTheEnd.front(), kItems - static_cast<int>(atTheEnd.size()));
    EXPECT_NE(Describe(*list.GetListItemAt(kItems - 1)).states & platform::kAccSelected, 0u);
}

// A skin must name every control a user acts on or reads a value of: a picture button with no
// text, say, gets an "accname".
TEST(InstallerSkinTest, EveryControlOfTheInstallersWindowsThatAUserUsesHasAName)
{
    test::UseOffscreenWindows();
    // Roles a user acts on or reads a value of; a control with any of these roles must have a
    // non-empty name.
    const AccessibleRole named[] = {
        AccessibleRole::PushButton,  AccessibleRole::RadioButton,  AccessibleRole::CheckBox,
        AccessibleRole::Entry,       AccessibleRole::PasswordText, AccessibleRole::Text,
        AccessibleRole::ProgressBar, AccessibleRole::Slider,       AccessibleRole::ComboBox,
        AccessibleRole::DateEditor,  AccessibleRole::Link,
    };
    int windows = 0;
    int checked = 0;
    // Only .xml files in the stage directory count as windows; other files are skipped.
    for (const auto& file : std::filesystem::directory_iterator(TOVANEL_SKIN_STAGE_DIR)) {
        if (file.path().extension() != ".xml")
            continue;
        ++windows;
        SCOPED_TRACE(file.path().filename().string());
        TestWindow window(test::Wide(test::ReadFile(file.path().wstring())));
        ASSERT_NE(window.Open(), 0u);
        // Every page, shown or not.
        window.GetPaintManager().GetRoot()->FindControl(
            [&](Control* control) -> Control* {
                const AccessibleInfo info = Describe(*control);
                if (std::find(std::begin(named), std::end(named), info.role) != std::end(named)) {
                    ++checked;
                    EXPECT_FALSE(info.name.empty()) << test::Utf8(control->GetName());
                }
                return nullptr;
            },
            nullptr, kFindAll);
    }
    // The count guards against a stage directory that lost or gained windows.
    EXPECT_EQ(windows, 6) << "the main window and five dialogs";
    // More than 20 named controls must be checked, so the test cannot pass by finding none.
    EXPECT_GT(checked, 20);
}

} // namespace
