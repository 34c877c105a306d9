// Typing into an edit in a real (offscreen) window: text input, keys, clipboard, limits.
#include "uikit/controls/Edit.h"

#include "support/TestSupport.h"
#include "uikit/window/WindowFixtures.h"

#include <gtest/gtest.h>

using namespace uikit;
using test::Note;

namespace {

// Open makes a new TestWindow each time, with an Edit "box" over a Button "other". The previous
// window is released by the unique_ptr, so one test can try several attribute sets.
class EditTest : public ::testing::Test {
protected:
    void Open(const std::wstring& attributes)
    {
        // Offscreen windows are selected before the window is created.
        test::UseOffscreenWindows();
        m_Window = std::make_unique<test::TestWindow>(
            L"<Window size=\"300,80\"><Font id=\"0\" name=\"DejaVu Sans\" size=\"14\" "
            L"default=\"true\"/>"
            L"<VerticalLayout><Edit name=\"box\" height=\"30\" " +
            attributes +
            L"/><Button name=\"other\" height=\"30\" text=\"other\"/></VerticalLayout></Window>");
        // Open returns 0 on failure; the ASSERT then ends only this helper.
        ASSERT_NE(m_Window->Open(), 0u);
        box = static_cast<Edit*>(m_Window->Find(L"box"));
        ASSERT_NE(box, nullptr);
        // Focus puts the edit into editing; the checks below rely on typing reaching it.
        box->SetFocus();
        ASSERT_TRUE(box->IsEditing());
        // Notes raised while opening and focusing are dropped, so Changes counts only the test's
        // own edits.
        m_Window->notes.clear();
    }
    void Type(std::wstring_view text)
    {
        platform::SimulateText(m_Window->GetHWND(), text);
        // Simulated input is queued. Running until idle lets it be handled before the test reads
        // the text.
        test::RunUntilIdle();
    }
    void Key(std::uintptr_t key, bool shift = false)
    {
        test::PressKey(m_Window->GetHWND(), key, shift);
    }
    void Control(std::uintptr_t key) { test::PressControlKey(m_Window->GetHWND(), key); }
    // The number of "textchanged" notes since Open cleared them.
    std::size_t Changes() const { return m_Window->NotesOf(L"textchanged").size(); }

    UiContext m_Context;
    std::unique_ptr<test::TestWindow> m_Window;
    // Points into m_Window and is replaced by each Open.
    Edit* box = nullptr;
};

TEST_F(EditTest, EveryTypedCharacterChangesTheTextAndSaysSo)
{
    Open(L"");
    // The text is seven wide characters: C, colon, backslash, two CJK characters, space and x.
    Type(L"C:\\安装 x");
    EXPECT_EQ(box->GetText(), L"C:\\安装 x");
    // One "textchanged" for each typed character.
    EXPECT_EQ(Changes(), 7u);
    Key(platform::kVkReturn);
    EXPECT_EQ(m_Window->NotesOf(L"return").size(), 1u);
    EXPECT_EQ(Changes(), 7u); // Enter is no text
}

TEST_F(EditTest, TheCaretStepsOverWholeClustersAndBackspaceDeletesThem)
{
    Open(L"");
    // "e" with a combining accent, a thumbs-up with a skin tone, then "y". Positions count the
    // platform's wide characters: the emoji is two of them, or four where they are 16 bits.
    const std::wstring accented = L"e\u0301";
    // Two code points that form one visible cluster.
    const std::wstring emoji = L"\U0001F44D\U0001F3FD";
    Type(accented + emoji + L"y");
    ASSERT_EQ(box->GetText(), accented + emoji + L"y");
    Key(platform::kVkLeft);
    // The first Left steps back over "y" alone.
    EXPECT_EQ(box->GetCaret(), accented.size() + emoji.size());
    Key(platform::kVkLeft);
    EXPECT_EQ(box->GetCaret(), accented.size()); // over the whole emoji
    // Backspace removes the whole accented "e", both its code points, before the caret.
    Key(platform::kVkBack);
    EXPECT_EQ(box->GetText(), L"\U0001F44D\U0001F3FDy");
    // Delete removes the whole emoji cluster after the caret, leaving "y".
    Key(platform::kVkDelete);
    EXPECT_EQ(box->GetText(), L"y");
}

TEST_F(EditTest, SelectionCopyCutAndPaste)
{
    Open(L"");
    Type(L"hello world");
    // From the caret at 11, five Shift+Left select "world", positions 6 to 11.
    for (int i = 0; i < 5; ++i)
        Key(platform::kVkLeft, true);
    EXPECT_EQ(box->GetSelection(), (std::pair<std::size_t, std::size_t>{6, 11}));
    Control('C');
    EXPECT_EQ(platform::GetClipboardText(), L"world");
    Control('X');
    EXPECT_EQ(box->GetText(), L"hello ");
    Key(platform::kVkHome);
    // Home moves the caret to 0, so the cut word is pasted in front.
    Control('V');
    EXPECT_EQ(box->GetText(), L"worldhello ");
    // With everything selected, typing replaces it all.
    Control('A');
    Type(L"z");
    EXPECT_EQ(box->GetText(), L"z");
}

TEST_F(EditTest, UndoTakesBackTypingAndReplacements)
{
    Open(L"");
    Type(L"C:\\Program Files");
    Key(platform::kVkHome);
    // Home then Shift+End selects the whole text, which the typing below replaces.
    Key(platform::kVkEnd, true);
    Type(L"/opt");
    EXPECT_EQ(box->GetText(), L"/opt");
    // The replacement is undone as one step, bringing the old text back whole.
    Control('Z');
    EXPECT_EQ(box->GetText(), L"C:\\Program Files");
    // Typing is grouped so that "Files" is undone alone and "C:\Program " next. The single redo
    // below brings back only the first group.
    Control('Z');
    Control('Z');
    EXPECT_EQ(box->GetText(), L"");
    Control('Y');
    EXPECT_EQ(box->GetText(), L"C:\\Program ");
    EXPECT_GE(Changes(), 5u); // every undo and redo is a change of the text
}

TEST_F(EditTest, LimitsAndFiltersHoldForTypingAndPasting)
{
    Open(L"maxchar=\"10\"");
    Type(L"0123456789abc");
    EXPECT_EQ(box->GetText(), L"0123456789");
    Control('A');
    // A megabyte with control characters in it: cut at the limit, nothing else kept.
    std::wstring big(1 << 20, L'x');
    big[0] = L'\r';
    big[1] = L'\t';
    big[2] = L'\x1b';
    platform::SetClipboardText(big);
    Control('V');
    // The control characters are dropped and the rest cut at the 10-character limit.
    EXPECT_EQ(box->GetText(), std::wstring(10, L'x'));
}

TEST_F(EditTest, NumberOnlyReadOnlyAndPassword)
{
    Open(L"numberonly=\"true\"");
    // Letters are dropped and only digits kept.
    Type(L"1a2b3");
    EXPECT_EQ(box->GetText(), L"123");

    // A new window; the notes count from zero again.
    Open(L"readonly=\"true\" text=\"fixed\"");
    Type(L"x");
    Key(platform::kVkBack);
    EXPECT_EQ(box->GetText(), L"fixed");
    // Neither typing nor Backspace changed the read-only text, and no change was reported.
    EXPECT_EQ(Changes(), 0u);

    Open(L"password=\"true\"");
    Type(L"secret");
    // A known clipboard value, so a copy that did nothing can be seen.
    platform::SetClipboardText(L"before");
    Control('A');
    Control('C');
    EXPECT_EQ(platform::GetClipboardText(), L"before"); // a password is not copied
    EXPECT_EQ(box->GetText(), L"secret");
}

TEST_F(EditTest, AnInputMethodComposesAtTheCaretUntilItCommits)
{
    Open(L"text=\"ab\"");
    // Selects "b", which the composition replaces when it commits.
    box->SetSelection(1, 2); // the composition stands in place of the selection
    platform::SimulateComposition(m_Window->GetHWND(), L"ni hao", 6);
    test::RunUntilIdle();
    EXPECT_EQ(box->GetComposition(), L"ni hao");
    EXPECT_EQ(box->GetText(), L"ab");
    // The composition is shown but is not yet text, so no change is reported.
    EXPECT_EQ(Changes(), 0u);
    const platform::Rect client = platform::GetWindowRect(m_Window->GetHWND());
    m_Window->GetPaintManager().Render({client.Width(), client.Height()},
                                       {0, 0, client.Width(), client.Height()});
    // Painted: ink reaches past where "ab" alone would end.
    const platform::Bitmap& picture = *m_Window->GetPaintManager().GetOffscreen();
    const platform::Rect r = box->GetPos();
    const int abWidth =
        platform::MeasureTextLine(*m_Window->GetPaintManager().GetFont(0), L"ab").width;
    bool inkBeyond = false;
    // Starts 10 pixels beyond where "ab" would end after the 4-pixel inset. A pixel whose low byte
    // is below 0x80 counts as ink of the composition.
    for (int x = r.left + 4 + abWidth + 10; x < r.right - 4 && !inkBeyond; ++x)
        for (int y = r.top; y < r.bottom; ++y)
            inkBeyond = inkBeyond || (picture.PixelAt(x, y) & 0xFF) < 0x80;
    EXPECT_TRUE(inkBeyond);
    Type(L"你好");
    EXPECT_EQ(box->GetComposition(), L"");
    // The committed text replaced the selected "b", giving two changes, one per character.
    EXPECT_EQ(box->GetText(), L"a你好");
    EXPECT_EQ(Changes(), 2u);
    // Losing the focus ends a composition.
    platform::SimulateComposition(m_Window->GetHWND(), L"x", 1);
    test::RunUntilIdle();
    // Moving focus to the button ends editing, and with it the pending "x".
    m_Window->Find(L"other")->SetFocus();
    EXPECT_EQ(box->GetComposition(), L"");
}

TEST_F(EditTest, ThePlaceholderStandsForAnEmptyText)
{
    Open(L"tipvalue=\"Choose a folder\"");
    // While focused, the text is empty even though the placeholder is set.
    EXPECT_EQ(box->GetText(), L""); // editing starts from nothing
    m_Window->Find(L"other")->SetFocus();
    EXPECT_FALSE(box->IsEditing());
    // Once editing ends with nothing typed, GetText returns the placeholder.
    EXPECT_EQ(box->GetText(), L"Choose a folder"); // shown and returned while empty
    box->SetFocus();
    Type(L"/opt");
    m_Window->Find(L"other")->SetFocus();
    EXPECT_EQ(box->GetText(), L"/opt"); // typed text stays shown after editing ends
}

TEST_F(EditTest, ClickingPlacesTheCaretAndAnotherControlEndsEditing)
{
    Open(L"");
    Type(L"abcdef");
    const platform::Rect r = box->GetPos();
    // One pixel past the 4-pixel inset, at the vertical middle, before the first character.
    const platform::Point left{r.left + 4 + 1, r.top + r.Height() / 2};
    platform::SimulateMouseMove(m_Window->GetHWND(), left.x, left.y);
    // Press, then release, at the same point.
    platform::SimulateMouseButton(m_Window->GetHWND(), left.x, left.y, false, true);
    platform::SimulateMouseButton(m_Window->GetHWND(), left.x, left.y, false, false);
    test::RunUntilIdle();
    // The hit test at that point finds the edit itself.
    EXPECT_EQ(m_Window->GetPaintManager().FindControlAt(left), box);
    EXPECT_EQ(box->GetCaret(), 0u);
    test::Click(m_Window->GetHWND(), *m_Window->Find(L"other"));
    // Clicking the other control ends editing and keeps the typed text.
    EXPECT_FALSE(box->IsEditing());
    EXPECT_EQ(box->GetText(), L"abcdef");
}

TEST_F(EditTest, AlignPlacesTheTextThePlaceholderAndTheCaretAlike)
{
    struct Case {
        const wchar_t* align;
        int share; // of the room the text leaves, in halves
    } cases[] = {{L"left", 0}, {L"center", 1}, {L"right", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Utf8(c.align));
        // The same check for typed text and for the placeholder, which must be placed alike.
        for (const bool tip : {false, true}) {
            Open(std::wstring(L"align=\"") + c.align + L"\" " +
                 (tip ? L"tipvalue=\"abc\"" : L"text=\"abc\""));
            uikit::PaintManager& manager = m_Window->GetPaintManager();
            const platform::Rect r = box->GetPos();
            // The text area is the control less 4 pixels at each side and 3 at the top and bottom.
            const platform::Rect area{r.left + 4, r.top + 3, r.right - 4, r.bottom - 3};
            const platform::Font& font = *manager.GetFont(0);
            const int width = platform::MeasureTextLine(font, L"abc").width;
            // The room is area.Width() − 1 − width. With share 1, an area 292 pixels wide and text
            // 30 wide start the text (292 − 1 − 30) / 2 = 130 pixels in (integer division).
            const int left = area.left + (area.Width() - 1 - width) * c.share / 2;
            if (!tip) {
                // A click just past "ab" puts the caret there, wherever the text stands.
                const int x = left + platform::CaretX(font, L"abc", 2) + 1;
                const int y = r.top + r.Height() / 2;
                platform::SimulateMouseButton(m_Window->GetHWND(), x, y, false, true);
                platform::SimulateMouseButton(m_Window->GetHWND(), x, y, false, false);
                test::RunUntilIdle();
                EXPECT_EQ(box->GetCaret(), 2u);
            }
            // Editing ends, so the picture shows the text or the placeholder, not the editor.
            m_Window->Find(L"other")->SetFocus();
            const platform::Rect client = platform::GetWindowRect(m_Window->GetHWND());
            manager.Render({client.Width(), client.Height()},
                           {0, 0, client.Width(), client.Height()});
            const platform::Bitmap& picture = *manager.GetOffscreen();
            int firstInk = -1;
            int lastInk = -1;
            for (int x = r.left; x < r.right; ++x)
                for (int y = area.top; y < area.bottom; ++y)
                    if ((picture.PixelAt(x, y) & 0xFF) < 0xC0) {
                        firstInk = firstInk < 0 ? x : firstInk;
                        lastInk = x;
                    }
            EXPECT_GE(firstInk, left) << (tip ? "placeholder" : "text");
            // The first ink may start up to 2 pixels to the right of the text's start, its first
            // letter's side bearing.
            EXPECT_LE(firstInk, left + 2);
            EXPECT_LE(lastInk, left + width);
            // The last letter's ink ends short of the text's width by its side bearing, by what
            // rounding a fractional width up to whole pixels adds, and by its faint edge.
            EXPECT_GE(lastInk, left + width - 4);
        }
    }
}

} // namespace
