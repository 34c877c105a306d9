// A multi-line text box in a real (offscreen) window: typing, lines, selection, clipboard,
// limits, scrolling, Enter and Tab, an input method's composition, and formatted text.
#include "uikit/compound/RichEdit.h"

#include "support/TestSupport.h"
#include "uikit/layout/ScrollBar.h"
#include "uikit/window/WindowFixtures.h"

#include <gtest/gtest.h>

using namespace uikit;

namespace {

using Range = std::pair<std::size_t, std::size_t>;

class RichEditTest : public ::testing::Test {
protected:
    // A box 200 wide (text 192 after its padding) in a monospaced font (font 1: the same, twice
    // as big), and a button after it.
    void Open(const std::wstring& attributes, int height = 120)
    {
        test::UseOffscreenWindows();
        m_Window = std::make_unique<test::TestWindow>(
            L"<Window size=\"200," + std::to_wstring(height + 30) +
            L"\"><Font id=\"0\" name=\"DejaVu Sans Mono\" size=\"14\" default=\"true\"/>"
            L"<Font id=\"1\" name=\"DejaVu Sans Mono\" size=\"28\"/>"
            L"<VerticalLayout><RichEdit name=\"box\" height=\"" +
            std::to_wstring(height) + L"\" textpadding=\"4,4,4,4\" bkcolor=\"#FFFFFFFF\" " +
            attributes +
            L"/><Button name=\"other\" height=\"30\" text=\"other\"/></VerticalLayout></Window>");
        ASSERT_NE(m_Window->Open(), 0u);
        box = static_cast<RichEdit*>(m_Window->Find(L"box"));
        ASSERT_NE(box, nullptr);
        box->SetFocus();
        m_Window->notes.clear();
    }
    platform::WindowHandle Hwnd() const { return m_Window->GetHWND(); }
    void Type(std::wstring_view text)
    {
        platform::SimulateText(Hwnd(), text);
        test::RunUntilIdle();
    }
    void Key(std::uintptr_t key, bool shift = false) { test::PressKey(Hwnd(), key, shift); }
    void Control(std::uintptr_t key, bool shift = false)
    {
        test::PressControlKey(Hwnd(), key, shift);
    }
    void Press(platform::Point at, int clicks = 1, bool shift = false)
    {
        if (shift)
            platform::SimulateKey(Hwnd(), platform::kVkShift, true, true);
        platform::SimulateMouseMove(Hwnd(), at.x, at.y);
        platform::SimulateMouseButton(Hwnd(), at.x, at.y, false, true, clicks);
        platform::SimulateMouseButton(Hwnd(), at.x, at.y, false, false, clicks);
        if (shift)
            platform::SimulateKey(Hwnd(), platform::kVkShift, false);
        test::RunUntilIdle();
    }
    std::size_t Count(std::wstring_view type) const { return m_Window->NotesOf(type).size(); }
    int CharWidth() const
    {
        return m_Window->GetPaintManager().GetFont(0)->Metrics().averageCharWidth;
    }
    int LineHeight() const { return m_Window->GetPaintManager().GetFont(0)->Metrics().height; }
    const platform::Bitmap& Picture()
    {
        const platform::Rect client = platform::GetWindowRect(Hwnd());
        m_Window->GetPaintManager().Render({client.Width(), client.Height()},
                                           {0, 0, client.Width(), client.Height()});
        return *m_Window->GetPaintManager().GetOffscreen();
    }
    // The columns of the box's text area where the painted text has ink, as [first, last].
    std::pair<int, int> InkColumns()
    {
        const platform::Rect area = box->TextArea();
        const platform::Bitmap& picture = Picture();
        int first = -1;
        int last = -1;
        for (int x = area.left; x < area.right; ++x)
            for (int y = area.top; y < area.bottom; ++y)
                if ((picture.PixelAt(x, y) & 0xFF) < 0x80) {
                    if (first < 0)
                        first = x;
                    last = x;
                    break;
                }
        return {first, last};
    }

    UiContext m_Context;
    std::unique_ptr<test::TestWindow> m_Window;
    RichEdit* box = nullptr;
};

TEST_F(RichEditTest, EnterBreaksTheLineUnlessTheBoxLeavesItToTheWindow)
{
    Open(L"");
    Type(L"ab");
    Key(platform::kVkReturn);
    Type(L"cd");
    EXPECT_EQ(box->GetText(), L"ab\ncd");
    EXPECT_EQ(Count(L"return"), 0u);
    EXPECT_EQ(Count(L"textchanged"), 5u); // one per change

    Open(L"wantreturn=\"false\"");
    Type(L"ab");
    Key(platform::kVkReturn);
    EXPECT_EQ(box->GetText(), L"ab");
    EXPECT_EQ(Count(L"return"), 1u);

    Open(L"wantctrlreturn=\"false\"");
    Key(platform::kVkReturn);
    Control(platform::kVkReturn);
    EXPECT_EQ(box->GetText(), L"\n");
    EXPECT_EQ(Count(L"return"), 1u);

    Open(L"multiline=\"false\"");
    Type(L"ab");
    Key(platform::kVkReturn);
    platform::SetClipboardText(L"cd\r\nef");
    Control('V');
    EXPECT_EQ(box->GetText(), L"abcd"); // one line: the rest of a pasted text is not taken
}

TEST_F(RichEditTest, TheCaretMovesByClustersWordsAndLinesKeepingItsColumn)
{
    Open(L"");
    // "e" with a combining accent, and a thumbs-up with a skin tone: one step each.
    Type(L"e\u0301\U0001F44D\U0001F3FDy");
    Key(platform::kVkLeft);
    Key(platform::kVkLeft);
    EXPECT_EQ(box->GetCaret(), 2u);
    Key(platform::kVkBack);
    EXPECT_EQ(box->GetText(), L"\U0001F44D\U0001F3FDy");

    Open(L"");
    box->SetText(L"abcdef\nab\r\nabcdef");
    EXPECT_EQ(box->GetText(), L"abcdef\nab\nabcdef");
    Control(platform::kVkEnd);
    EXPECT_EQ(box->GetCaret(), 16u);
    Key(platform::kVkUp);
    EXPECT_EQ(box->GetCaret(), 9u); // the short line's end
    Key(platform::kVkUp);
    EXPECT_EQ(box->GetCaret(), 6u); // back in the column it started from
    Key(platform::kVkHome);
    EXPECT_EQ(box->GetCaret(), 0u);
    Key(platform::kVkDown, true);
    Key(platform::kVkEnd, true);
    EXPECT_EQ(box->GetSelection(), (Range{0, 9}));
    Key(platform::kVkRight);
    Key(platform::kVkRight);
    EXPECT_EQ(box->GetCaret(), 10u); // over the line break in one step

    Open(L"");
    box->SetText(L"one two  three");
    Control(platform::kVkRight);
    EXPECT_EQ(box->GetCaret(), 3u);
    Control(platform::kVkRight);
    EXPECT_EQ(box->GetCaret(), 7u);
    Control(platform::kVkBack);
    EXPECT_EQ(box->GetText(), L"one   three");
}

TEST_F(RichEditTest, LongLinesWrapAtTheViewOrScrollSideways)
{
    Open(L"");
    const std::wstring words = L"the quick brown fox jumps over the lazy dog again and again";
    box->SetText(words);
    EXPECT_LE(box->GetTextExtent().cx, box->TextArea().Width());
    EXPECT_GE(box->GetTextExtent().cy, 3 * LineHeight()); // wrapped into lines
    Key(platform::kVkDown);
    EXPECT_GT(box->GetCaret(), 0u); // down within the one paragraph
    EXPECT_LT(box->GetCaret(), words.size());
    Key(platform::kVkEnd);
    const std::size_t lineEnd = box->GetCaret();
    EXPECT_EQ(words[lineEnd], L' '); // stays on its line, before the space it wrapped at

    Open(L"autohscroll=\"true\"");
    box->SetText(words);
    EXPECT_EQ(box->GetTextExtent().cy, LineHeight());
    EXPECT_GT(box->GetTextExtent().cx, box->TextArea().Width());
    Control(platform::kVkEnd);
    EXPECT_GT(box->GetTextScroll().cx, 0); // the caret's end of the line is in view
    Key(platform::kVkHome);
    EXPECT_EQ(box->GetTextScroll().cx, 0);
}

// A long paragraph is laid out in pieces and a change lays out only those near it; the lines
// must come out as laying out the whole paragraph at once gives them.
TEST_F(RichEditTest, ALongParagraphWrapsAsOneWhateverIsChangedInIt)
{
    Open(L"");
    std::wstring text;
    std::uint32_t seed = 12345;
    auto next = [&seed](std::uint32_t bound) {
        seed = seed * 1664525u + 1013904223u;
        return (seed >> 8) % bound;
    };
    while (text.size() < 3000)
        text += std::wstring(1 + next(12), static_cast<wchar_t>(L'a' + next(26))) + L" ";
    box->SetText(text);
    platform::TextLayout::Options options;
    options.width = box->TextArea().Width();
    auto wholeLines = [&] {
        const platform::TextLayout whole(*m_Window->GetPaintManager().GetFont(0), box->GetText(),
                                         options);
        std::vector<std::size_t> starts;
        for (int line = 0; line < whole.LineCount(); ++line)
            starts.push_back(whole.LineStart(line));
        return starts;
    };
    ASSERT_GT(wholeLines().size(), 100u);
    ASSERT_EQ(box->GetLineStarts(), wholeLines());
    for (int edit = 0; edit < 150; ++edit) {
        // Half of the changes at the start of a line, where words may move up a line.
        const std::vector<std::size_t> lines = box->GetLineStarts();
        const std::size_t at = next(2) == 0
                                   ? lines[next(static_cast<std::uint32_t>(lines.size()))]
                                   : next(static_cast<std::uint32_t>(box->GetText().size()));
        const std::size_t span = next(3) == 0 ? next(12) : 0;
        box->SetSelection(at, std::min(at + span, box->GetText().size()));
        const std::uint32_t kind = next(3);
        if (kind == 0)
            Type(std::wstring(1 + next(15), L'w')); // a long word: lines move down
        else if (kind == 1)
            Key(platform::kVkDelete); // lines may move up
        else
            Type(L" ");
        ASSERT_EQ(box->GetLineStarts(), wholeLines()) << "after edit " << edit << " at " << at;
    }
    // Moving over the pieces' seams is seamless too.
    box->SetSelection(0, 0);
    std::size_t steps = 0;
    while (box->GetCaret() < box->GetText().size() && steps++ < 5000)
        Key(platform::kVkRight);
    EXPECT_EQ(box->GetCaret(), box->GetText().size());
    EXPECT_EQ(steps, box->GetText().size());
}

TEST_F(RichEditTest, SelectionClipboardAndLimits)
{
    Open(L"");
    Type(L"first line");
    Key(platform::kVkReturn);
    Type(L"second");
    for (int i = 0; i < 8; ++i)
        Key(platform::kVkLeft, true);
    Control('C');
    EXPECT_EQ(platform::GetClipboardText(), L"e\nsecond");
    Control('X');
    EXPECT_EQ(box->GetText(), L"first lin");
    Control(platform::kVkHome);
    // Line breaks of every kind arrive as "\n"; control characters are dropped, tabs kept.
    platform::SetClipboardText(L"a\r\nb\rc\x1b\x7f\td\n");
    Control('V');
    EXPECT_EQ(box->GetText(), L"a\nb\nc\td\nfirst lin");
    // What is not text at all (half a surrogate pair) comes as the replacement character.
    platform::SetClipboardText(std::wstring(L"x") + wchar_t(0xD800) + L"y");
    Control('V');
    EXPECT_EQ(box->GetText(), L"a\nb\nc\td\nx\uFFFDyfirst lin");
    Control('A');
    Key(platform::kVkDelete);
    EXPECT_EQ(box->GetText(), L"");

    // A megabyte pasted stops at the limit: 32767 characters, line breaks counted.
    std::wstring big;
    while (big.size() < (1u << 20))
        big += L"0123456789012345678901234567890123456789012345678901234567890123456789\n";
    platform::SetClipboardText(big);
    Control('V');
    EXPECT_EQ(box->GetText(), big.substr(0, 32767));
    Type(L"x");
    EXPECT_EQ(box->GetText().size(), 32767u);
    box->SetLimitText(10);
    EXPECT_EQ(box->GetText(), big.substr(0, 10));
}

TEST_F(RichEditTest, UndoAndRedoGoByWordsRunsAndReplacements)
{
    Open(L"");
    Type(L"hello world");
    Control('Z');
    EXPECT_EQ(box->GetText(), L"hello "); // a word and the blank after it at a time
    Control('Z');
    EXPECT_EQ(box->GetText(), L"");
    Control('Y');
    EXPECT_EQ(box->GetText(), L"hello ");
    Control('Z', true); // Ctrl+Shift+Z redoes too
    EXPECT_EQ(box->GetText(), L"hello world");
    for (int i = 0; i < 3; ++i)
        Key(platform::kVkBack);
    EXPECT_EQ(box->GetText(), L"hello wo");
    Control('Z'); // the run of Backspaces at once
    EXPECT_EQ(box->GetText(), L"hello world");
    box->SetSelection(6, 11);
    Type(L"X");
    Key(platform::kVkReturn);
    EXPECT_EQ(box->GetText(), L"hello X\n");
    Control('Z');
    Control('Z'); // typing over a selection is one change; the selection comes back
    EXPECT_EQ(box->GetText(), L"hello world");
    EXPECT_EQ(box->GetSelection(), (Range{6, 11}));
    platform::SetClipboardText(L"pasted\r\ntext");
    Control('V');
    Control('Z');
    EXPECT_EQ(box->GetText(), L"hello world");
    box->SetText(L"new"); // a text set anew starts a new history
    Control('Z');
    EXPECT_EQ(box->GetText(), L"new");
}

TEST_F(RichEditTest, TabIsTypedOnlyWhenTheBoxWantsIt)
{
    Open(L"");
    Type(L"a");
    Key(platform::kVkTab);
    EXPECT_EQ(box->GetText(), L"a\t");
    EXPECT_TRUE(box->IsFocused());

    Open(L"wanttab=\"false\"");
    Key(platform::kVkTab);
    EXPECT_EQ(box->GetText(), L"");
    EXPECT_TRUE(m_Window->Find(L"other")->IsFocused());
}

TEST_F(RichEditTest, ReadOnlyAndPasswordBoxes)
{
    Open(L"readonly=\"true\"");
    box->SetText(L"fixed\ntext");
    Type(L"x");
    Key(platform::kVkBack);
    Key(platform::kVkReturn);
    platform::SetClipboardText(L"pasted");
    Control('V');
    EXPECT_EQ(box->GetText(), L"fixed\ntext");
    EXPECT_EQ(Count(L"textchanged"), 0u);
    Control('A');
    Control('C');
    EXPECT_EQ(platform::GetClipboardText(), L"fixed\ntext"); // reading is allowed

    Open(L"password=\"true\"");
    Type(L"secret");
    platform::SetClipboardText(L"before");
    Control('A');
    Control('C');
    Control('X');
    EXPECT_EQ(platform::GetClipboardText(), L"before");
    EXPECT_EQ(box->GetText(), L"secret");
}

TEST_F(RichEditTest, ScrollingFollowsTheCaretTheBarAndTheWheel)
{
    Open(L"vscrollbar=\"true\"", 80);
    std::wstring lines;
    for (int i = 0; i < 100; ++i)
        lines += L"line " + std::to_wstring(i) + L"\n";
    box->SetText(lines);
    ScrollBar* bar = box->GetVerticalScrollBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->IsVisible());
    EXPECT_LT(box->TextArea().right, box->GetPos().right - bar->GetThickness() + 1);
    Control(platform::kVkEnd);
    const int bottom = box->GetTextExtent().cy - box->TextArea().Height();
    EXPECT_EQ(box->GetTextScroll().cy, bottom);
    EXPECT_EQ(bar->GetScrollPos(), bottom);
    Key(platform::kVkPrior); // the view and the caret go up a page
    EXPECT_LT(box->GetTextScroll().cy, bottom - LineHeight());
    EXPECT_LT(box->GetCaret(), lines.size() - 2 * 8);
    Control(platform::kVkEnd);
    platform::SimulateMouseMove(Hwnd(), test::CenterOf(*box).x, test::CenterOf(*box).y);
    platform::SimulateMouseWheel(Hwnd(), 1);
    test::RunUntilIdle();
    EXPECT_EQ(box->GetTextScroll().cy, bottom - 3 * LineHeight());
    Control(platform::kVkHome);
    EXPECT_EQ(box->GetTextScroll().cy, 0);
    EXPECT_EQ(bar->GetScrollPos(), 0);

    box->SetText(L"short");
    EXPECT_FALSE(bar->IsVisible());
}

TEST_F(RichEditTest, TheMousePlacesTheCaretSelectsAndPicksWords)
{
    Open(L"");
    box->SetText(L"alpha beta\ngamma delta");
    const platform::Rect area = box->TextArea();
    const int secondLine = area.top + LineHeight() + LineHeight() / 2;
    Press({area.left + 2 * CharWidth() + 1, secondLine});
    EXPECT_EQ(box->GetCaret(), 13u); // "ga|mma"
    Press({area.left + 8 * CharWidth() + 1, area.top + LineHeight() / 2}, 1, true);
    EXPECT_EQ(box->GetSelection(), (Range{8, 13}));
    Press({area.left + 8 * CharWidth() + 1, secondLine}, 2);
    EXPECT_EQ(box->GetSelection(), (Range{17, 22})); // "delta"

    // Dragging selects as it goes.
    platform::SimulateMouseMove(Hwnd(), area.left + 1, area.top + 2);
    platform::SimulateMouseButton(Hwnd(), area.left + 1, area.top + 2, false, true);
    platform::SimulateMouseMove(Hwnd(), area.left + 3 * CharWidth() + 1, secondLine);
    test::RunUntilIdle();
    EXPECT_EQ(box->GetSelection(), (Range{0, 14}));
    platform::SimulateMouseButton(Hwnd(), area.left + 3 * CharWidth() + 1, secondLine, false,
                                  false);
    test::RunUntilIdle();
}

TEST_F(RichEditTest, TextIsAlignedAsAsked)
{
    for (const auto& [align, where] :
         std::vector<std::pair<std::wstring, int>>{{L"left", 0}, {L"center", 1}, {L"right", 2}}) {
        Open(L"align=\"" + align + L"\"");
        box->SetText(L"abc");
        const auto [first, last] = InkColumns();
        const platform::Rect area = box->TextArea();
        const int middle = (first + last) / 2;
        const int expected = area.left + where * area.Width() / 2;
        EXPECT_NEAR(middle, expected, 2 * CharWidth()) << "align " << test::Utf8(align);
    }
    // A right-to-left paragraph starts at the right, the left alignment mirrored for it.
    Open(L"");
    box->SetText(L"\u05E9\u05DC\u05D5\u05DD");
    const auto [first, last] = InkColumns();
    EXPECT_GT(first, box->TextArea().left + box->TextArea().Width() / 2);
    EXPECT_NEAR(last, box->TextArea().right, 2 * CharWidth());
}

TEST_F(RichEditTest, AnInputMethodComposesInPlaceUntilItCommits)
{
    Open(L"");
    Type(L"ab");
    Key(platform::kVkLeft);
    m_Window->notes.clear();
    const auto before = InkColumns();
    platform::SimulateComposition(Hwnd(), L"zhong", 5);
    test::RunUntilIdle();
    EXPECT_EQ(box->GetComposition(), L"zhong");
    EXPECT_EQ(box->GetText(), L"ab"); // nothing committed yet
    EXPECT_EQ(Count(L"textchanged"), 0u);
    EXPECT_GT(InkColumns().second, before.second + 4 * CharWidth()); // shown in place
    platform::SimulateComposition(Hwnd(), L"中", 1);
    test::RunUntilIdle();
    EXPECT_EQ(box->GetComposition(), L"中");
    Type(L"中文");
    EXPECT_EQ(box->GetComposition(), L"");
    EXPECT_EQ(box->GetText(), L"a中文b");
    EXPECT_EQ(box->GetCaret(), 3u);

    // A read-only box shows no composition; losing the focus ends one.
    Open(L"readonly=\"true\"");
    platform::SimulateComposition(Hwnd(), L"x", 1);
    test::RunUntilIdle();
    EXPECT_EQ(box->GetComposition(), L"");
    Open(L"");
    platform::SimulateComposition(Hwnd(), L"x", 1);
    test::RunUntilIdle();
    m_Window->Find(L"other")->SetFocus();
    EXPECT_EQ(box->GetComposition(), L"");
}

// ---- formatted text ----

std::size_t RunsLength(const RichEdit& box)
{
    std::size_t total = 0;
    for (const TextRun& run : box.GetRuns())
        total += run.length;
    return total;
}

TEST_F(RichEditTest, ARichBoxReadsTagsAndGivesThemBack)
{
    Open(L"text=\"a{b}bold{/b}{c #FF0000}red{/c}\"");
    EXPECT_TRUE(box->IsRich()); // by default
    EXPECT_EQ(box->GetText(), L"aboldred");
    EXPECT_EQ(box->GetRuns().size(), 3u);
    EXPECT_TRUE(box->GetFormatAt(1).bold);
    EXPECT_EQ(box->GetFormatAt(5).color, 0xFFFF0000u);
    EXPECT_EQ(box->GetTaggedText(), L"a{b}bold{/b}{c #FFFF0000}red{/c}");

    // The markup's text is read as the box ends up, whichever attribute comes first.
    Open(L"text=\"a{b}bold{/b}\" rich=\"false\"");
    EXPECT_EQ(box->GetText(), L"a{b}bold{/b}");
    box->SetText(L"{i}x{/i}");
    EXPECT_EQ(box->GetText(), L"{i}x{/i}");
    EXPECT_EQ(box->GetRuns().size(), 1u);
    EXPECT_EQ(ParseTaggedText(box->GetTaggedText()).text, L"{i}x{/i}"); // the tags as text
    box->SetRich(true); // the text shown stays as it is
    EXPECT_EQ(box->GetText(), L"{i}x{/i}");
    box->SetText(L"{b}x{/b}y");
    EXPECT_EQ(box->GetText(), L"xy");
    box->SetRich(false); // the characters stay, their formats go
    EXPECT_EQ(box->GetText(), L"xy");
    EXPECT_FALSE(box->GetFormatAt(0).bold);

    // A megabyte of tags, broken ones among them, stops at the limit with its runs in step,
    // and its tagged text reads back as the same.
    box->SetRich(true);
    std::wstring hostile;
    while (hostile.size() < (1u << 20))
        hostile += L"{b}ab{/b}{c #12}c{c <x {f 1}d{u}<r\r\n{/u}";
    box->SetText(hostile);
    EXPECT_EQ(box->GetText().size(), 32767u);
    EXPECT_EQ(RunsLength(*box), 32767u);
    const std::wstring text = box->GetText();
    const std::vector<TextRun> runs = box->GetRuns();
    box->SetText(box->GetTaggedText());
    EXPECT_EQ(box->GetText(), text);
    EXPECT_EQ(box->GetRuns(), runs);
}

TEST_F(RichEditTest, EditsKeepTheFormatsAroundThem)
{
    Open(L"");
    box->SetText(L"ab{b}cd{/b}ef");
    box->SetSelection(4, 4);
    Type(L"X"); // after a bold character: bold
    box->SetSelection(2, 2);
    Type(L"Y"); // after a plain one: plain
    EXPECT_EQ(box->GetTaggedText(), L"abY{b}cdX{/b}ef");
    box->SetSelection(1, 5);
    Key(platform::kVkDelete); // across three runs: what is left of them stays as it was
    EXPECT_EQ(box->GetTaggedText(), L"a{b}X{/b}ef");
    box->SetSelection(1, 3);
    Type(L"Q"); // over a selection: its first character's format
    EXPECT_EQ(box->GetTaggedText(), L"a{b}Q{/b}f");
    platform::SetClipboardText(L"{i}p{/i}");
    Control('V'); // pasted text is text, as typed
    EXPECT_EQ(box->GetTaggedText(), L"a{b}Q<r>{</r>i}p<r>{</r>/i}{/b}f");
    Control('Z');
    Control('Z');
    EXPECT_EQ(box->GetText(), L"aXef");
    EXPECT_EQ(RunsLength(*box), 4u);
    box->AppendText(L"{u}end{/u}");
    EXPECT_EQ(box->GetText(), L"aXefend");
    EXPECT_TRUE(box->GetFormatAt(5).underline);

    // Typing into a box emptied goes on in the format of what was there.
    box->SetText(L"{c #FF0000}red{/c}");
    Control('A');
    Key(platform::kVkBack);
    Type(L"n");
    EXPECT_EQ(box->GetTaggedText(), L"{c #FFFF0000}n{/c}");

    // The selection's format; nothing without a selection or in a box that is not rich.
    box->SetText(L"one two");
    box->SetSelection(4, 7);
    box->SetSelectionBold(true);
    box->SetSelectionColor(0xFF0000FF);
    EXPECT_EQ(box->GetTaggedText(), L"one {b}{c #FF0000FF}two{/c}{/b}");
    box->SetSelection(0, 7);
    box->SetSelectionBold(false);
    box->SetSelectionItalic(true);
    EXPECT_EQ(box->GetTaggedText(), L"{i}one {/i}{i}{c #FF0000FF}two{/c}{/i}");
    box->SetSelection(2, 2);
    box->SetSelectionUnderline(true);
    EXPECT_FALSE(box->GetFormatAt(2).underline);
    box->SetRich(false);
    box->SetSelection(0, 3);
    box->SetSelectionBold(true);
    EXPECT_EQ(box->GetRuns().size(), 1u);
}

TEST_F(RichEditTest, MixedFontsAreMeasuredAndHitRunByRun)
{
    Open(L"");
    box->SetText(L"ab{f 1}cd{/f}ef");
    const platform::Font& small = *m_Window->GetPaintManager().GetFont(0);
    const platform::Font& big = *m_Window->GetPaintManager().GetFont(1);
    const int bigHeight = big.Metrics().height;
    EXPECT_GE(box->GetTextExtent().cy, bigHeight); // the line is as tall as its tallest run
    EXPECT_LT(box->GetTextExtent().cy, 2 * bigHeight);
    const platform::Rect area = box->TextArea();
    const int y = area.top + box->GetTextExtent().cy / 2;
    const int ab = platform::MeasureTextLine(small, L"ab").width;
    // Inside the big "d", before its middle; inside the small "f" after the big run.
    Press({area.left + ab + platform::MeasureTextLine(big, L"c").width + 2, y});
    EXPECT_EQ(box->GetCaret(), 3u);
    Press({area.left + ab + platform::MeasureTextLine(big, L"cd").width +
               platform::MeasureTextLine(small, L"e").width + 2,
           y});
    EXPECT_EQ(box->GetCaret(), 5u);
    // A long paragraph of mixed runs wraps at the view's width, its lines as tall as their runs.
    std::wstring longText;
    for (int i = 0; i < 60; ++i)
        longText += i % 3 == 0 ? L"{f 1}big{/f} " : L"small words ";
    box->SetText(longText);
    EXPECT_LE(box->GetTextExtent().cx, area.Width());
    EXPECT_GT(box->GetLineStarts().size(), 10u);
    EXPECT_GE(box->GetTextExtent().cy,
              static_cast<int>(box->GetLineStarts().size()) * LineHeight());
}

TEST_F(RichEditTest, RunsPaintInTheirColourAndWeight)
{
    Open(L"");
    box->SetText(L"{c #FF0000}XXXX{/c}{b}XXXX{/b}XXXX");
    const platform::Bitmap& picture = Picture();
    const platform::Rect area = box->TextArea();
    const int column = CharWidth();
    // Where the characters' edges fall: whole columns of a monospaced font where its advance is
    // whole pixels, else fractions of a pixel (the bold face has the same advance).
    const auto edge = [&](int characters) {
        return area.left + platform::CaretX(*m_Window->GetPaintManager().GetFont(0),
                                            L"XXXXXXXXXXXX", static_cast<std::size_t>(characters));
    };
    auto count = [&](int fromChar, int toChar, auto wanted) {
        int found = 0;
        for (int x = edge(fromChar); x < edge(toChar); ++x)
            for (int y = area.top; y < area.top + LineHeight(); ++y)
                found += wanted(picture.PixelAt(x, y)) ? 1 : 0;
        return found;
    };
    auto red = [](std::uint32_t p) {
        return ((p >> 16) & 0xFF) > 0xC0 && ((p >> 8) & 0xFF) < 0x60 && (p & 0xFF) < 0x60;
    };
    auto dark = [](std::uint32_t p) {
        return ((p >> 16) & 0xFF) < 0x80 && ((p >> 8) & 0xFF) < 0x80 && (p & 0xFF) < 0x80;
    };
    EXPECT_GT(count(0, 4, red), 20);
    EXPECT_EQ(count(4, 12, red), 0);
    const int bold = count(4, 8, dark);
    const int plain = count(8, 12, dark);
    EXPECT_GT(plain, 20);
    EXPECT_GT(bold, plain + plain / 5); // the same letters, bolder

    // A disabled box draws every run in the disabled colour.
    box->SetEnabled(false);
    const platform::Bitmap& disabled = Picture();
    int stillRed = 0;
    for (int x = area.left; x < area.left + 4 * column; ++x)
        for (int y = area.top; y < area.top + LineHeight(); ++y)
            stillRed += red(disabled.PixelAt(x, y)) ? 1 : 0;
    EXPECT_EQ(stillRed, 0);
}

// Without "autovscroll" text added below the view leaves the view where it is; with it the
// view goes down with the caret. Moving the caret brings it into view either way.
TEST_F(RichEditTest, OnlyAnAutoScrollingBoxFollowsTextAddedBelowTheView)
{
    for (const bool follows : {false, true}) {
        SCOPED_TRACE(follows ? "autovscroll" : "default");
        Open(follows ? L"autovscroll=\"true\"" : L"", 80);
        EXPECT_EQ(box->IsAutoVerticalScroll(), follows);
        box->SetText(L"first");
        for (int i = 0; i < 20; ++i)
            box->AppendText(L"\nline " + std::to_wstring(i));
        const auto bottom = [&] {
            return box->GetTextExtent().cy - box->TextArea().Height();
        };
        ASSERT_GT(bottom(), 0);
        EXPECT_EQ(box->GetCaret(), box->GetText().size());
        EXPECT_EQ(box->GetTextScroll().cy, follows ? bottom() : 0);

        Control(platform::kVkEnd);
        EXPECT_EQ(box->GetTextScroll().cy, bottom());
        const int before = bottom();
        Key(platform::kVkReturn);
        Type(L"typed");
        Key(platform::kVkReturn);
        Type(L"typed");
        EXPECT_GT(bottom(), before);
        EXPECT_EQ(box->GetTextScroll().cy, follows ? bottom() : before);

        // Set anew, the text shows from its top.
        std::wstring lines;
        for (int i = 0; i < 30; ++i)
            lines += L"line\n";
        box->SetText(lines);
        EXPECT_EQ(box->GetTextScroll().cy, 0);
    }
}

} // namespace
