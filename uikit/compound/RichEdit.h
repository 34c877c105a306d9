#pragma once

#include "uikit/compound/TextRuns.h"
#include "uikit/controls/EditHistory.h"
#include "uikit/controls/EditingKeys.h"
#include "uikit/layout/Container.h"
#include "uikit/render/FontInfo.h"

#include "platform/TextLayout.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace uikit {

// A multi-line text box drawn by the toolkit: the text is laid out in blocks, a paragraph
// each or, for a long paragraph, pieces of it that each begin a wrapped line, so that a
// keystroke lays out again only the little around it and painting draws only the lines in
// view. Lines wrap at the view's width unless horizontal scrolling is asked for. The
// caret and the selection move by grapheme clusters, words and lines, with the mouse and the
// keyboard; undo and redo; the clipboard, a text limit, read-only and password modes, alignment,
// scrolling (with or without scroll bars) and an input method's composition shown in place. Line
// breaks are "\n" in GetText; "\r\n" and "\r" given to SetText or pasted become "\n". Sends
// "textchanged" after every change it makes, and "return" for an Enter it does not take.
//
// A rich box (the default) holds formatted text: runs of colour, bold, italic, underline and
// font, read from and written as tagged text (TextRuns.h), so that SetText("{b}Hi{/b}") shows
// a bold "Hi" and GetText() gives "Hi". Typed text takes the format of the text before the
// caret (of the first character selected, typing over a selection). A box that is not rich
// shows tags as they are. Without "autovscroll" (the default) a change of the text never
// scrolls the view down to the caret: text added below the view stays out of it.
class RichEdit : public Container, private EditingKeys {
public:
    static constexpr ElementName kElementNames[] = {{L"RichEdit"}};
    RichEdit();
    ~RichEdit() override;
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    unsigned GetBehaviourFlags() const override;
    bool IsWantTab() const override { return m_WantTab; }

    void SetText(std::wstring_view text) override;
    void SetEnabled(bool enabled = true) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void SetScrollPos(Size position) override;
    void DoEvent(UiEvent& event) override;
    void PaintText(platform::DrawContext& dc) override;
    // A text box (a password box in password mode, whose text a reader gets only as its mask),
    // named by its tooltip or "accname" since its text is the user's.
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    bool SetAccessibleSelection(int start, int end) override;

    void SetLimitText(int count);
    int GetLimitText() const { return m_LimitText; }
    void SetReadOnly(bool on) { m_ReadOnly = on; }
    bool IsReadOnly() const { return m_ReadOnly; }
    void SetFont(int index);
    int GetFont() const { return m_Font; }
    void SetTextColor(std::uint32_t color);
    // Turning it off keeps the characters and drops their formats. Before the box is initialised
    // the text of the markup is read anew, so the markup's attributes may come in any order.
    void SetRich(bool on);
    bool IsRich() const { return m_Rich; }
    void SetTransparent(bool on);
    void SetWantTab(bool on) { m_WantTab = on; }
    bool IsWantReturn() const { return m_WantReturn; }
    void SetWantReturn(bool on) { m_WantReturn = on; }
    bool IsWantCtrlReturn() const { return m_WantCtrlReturn; }
    void SetWantCtrlReturn(bool on) { m_WantCtrlReturn = on; }
    void SetPasswordMode(bool on);
    void SetMultiLine(bool on);
    bool IsMultiLine() const { return m_MultiLine; }
    void SetAlign(platform::TextAlign align);
    void SetTextPadding(const Rect& padding);
    // Scrolling sideways instead of wrapping at the view's width.
    void SetAutoHorizontalScroll(bool on);
    // Whether changes of the text scroll the view down to the caret.
    void SetAutoVerticalScroll(bool on) { m_AutoVScroll = on; }
    bool IsAutoVerticalScroll() const { return m_AutoVScroll; }

    // The text with its formats as tagged text (a box that is not rich: its text, with what
    // would read as a tag written raw). SetText of it in a rich box gives the same text back.
    std::wstring GetTaggedText() const;
    // Adds text (tagged, in a rich box) at the end, even to a read-only box; the caret goes to
    // the end with it. One change to undo.
    void AppendText(std::wstring_view text);
    // The formats of the text, run by run, and of one character.
    const std::vector<TextRun>& GetRuns() const { return m_Runs.Runs(); }
    const RunFormat& GetFormatAt(std::size_t at) const { return m_Runs.FormatOf(at); }
    // Format the selected text of a rich box (nothing without a selection): a colour (0: the
    // box's), bold, italic, underline, a font of the window (-1: the box's).
    void SetSelectionColor(std::uint32_t color);
    void SetSelectionBold(bool on);
    void SetSelectionItalic(bool on);
    void SetSelectionUnderline(bool on);
    void SetSelectionFont(int font);

    // The caret and the selection, as character indices into GetText().
    std::size_t GetCaret() const { return m_Caret; }
    std::pair<std::size_t, std::size_t> GetSelection() const;
    void SetSelection(std::size_t anchor, std::size_t caret);
    // Replaces the selection as pasting would (control characters dropped, line breaks kept in
    // a multi-line box, cut at the text limit). True when the text changed.
    bool ReplaceSelection(std::wstring_view text);
    // Text an input method is composing here, shown underlined at the caret until committed.
    const std::wstring& GetComposition() const { return m_Composition; }
    // Where each line on screen begins (wrapped lines too), in order.
    std::vector<std::size_t> GetLineStarts() const;
    // The rectangle the text is laid out in and drawn into.
    Rect TextArea() const;
    // How far the text is scrolled, and the size of all of it.
    Size GetTextScroll() const { return m_Scroll; }
    Size GetTextExtent() const;

protected:
    void Arrange() override;
    void DoInit() override;

private:
    // A paragraph, or a piece of one that starts a wrapped line.
    struct Block {
        std::size_t start = 0;  // in m_Text
        std::size_t length = 0; // without the line break after a paragraph
        bool continues = false; // the next block goes on with this paragraph
        int top = 0;            // from the top of the text
        std::unique_ptr<platform::TextLayout> layout;
    };

    // Drops what can't be typed, normalises line breaks, and cuts what is left where the text
    // would pass its limit with `kept` characters besides.
    // `sources` gets the index in `text` of every character taken.
    std::wstring Accept(std::wstring_view text, std::size_t kept,
                        std::vector<std::size_t>* sources = nullptr) const;
    // The text and its runs anew (runs for `text` as given; none: all in the default format).
    void SetContent(std::wstring_view text, const std::vector<TextRun>& runs);
    // Replaces [from, to) by `text` in the formats `runs` gives; without them, in the format
    // typing there takes.
    void Replace(std::size_t from, std::size_t to, std::wstring_view text,
                 const std::vector<TextRun>* runs = nullptr);
    const RunFormat& TypingFormat(std::size_t from, std::size_t to) const;
    void FormatSelection(const std::function<void(RunFormat&)>& change);
    void Changed();
    // Lays out anew the blocks [first, last) of a text changed in them, which now ends at
    // `end`, and as many after them as their lines moved.
    void Reflow(std::size_t first, std::size_t last, std::size_t end);
    // Adds the blocks of the paragraph piece [from, to) to `made`; true when its lines meet
    // the old ones again at the start of m_Blocks[tail], so that the rest can stay.
    bool FlowParagraph(std::size_t from, std::size_t to, std::size_t end, std::size_t& tail,
                       std::vector<Block>& made) const;
    void LayOutAll();
    void PlaceBlocks();
    // A layout of the characters [start, start + length) as shown.
    std::unique_ptr<platform::TextLayout> LayOut(std::size_t start, std::size_t length,
                                                 platform::TextDirection direction) const;
    std::unique_ptr<platform::TextLayout> MakeLayout(std::wstring_view text,
                                                     platform::TextDirection direction,
                                                     const std::vector<TextRun>& runs,
                                                     std::size_t underlineFrom = 0,
                                                     std::size_t underlineTo = 0) const;
    std::vector<TextRun> RunsOf(std::size_t start, std::size_t length) const;
    const platform::Font* FontFor(const RunFormat& format) const;
    bool Wraps() const;
    std::wstring Shown(std::size_t start, std::size_t length) const;
    std::size_t BlockOf(std::size_t at) const;
    int Top(std::size_t block) const; // where it starts, the composition counted in
    // The caret's rectangle relative to the text's top-left corner.
    Rect CaretBox(std::size_t at) const;
    std::size_t IndexAtPoint(Point point) const; // a point of the window
    std::size_t Step(std::size_t at, bool forward, bool byWord) const;
    std::size_t MoveVertically(std::size_t at, int lines) const;
    void MoveCaret(std::size_t at, bool extend);
    // `down`: the view may scroll down to it.
    void KeepCaretVisible(bool down = true);
    void UpdateView();
    // After a setting that changes how the text is laid out.
    void LayOutAnew();
    void ClampScroll();
    void OnKey(UiEvent& event);
    void SelectAll() override;
    std::optional<std::wstring> CopyableSelection() const override;
    void CutSelection() override;
    void Paste(std::wstring_view text) override;
    void UndoOrRedo(bool redo) override;
    void OnComposition();
    void SelectWordAt(std::size_t at);
    const platform::Font& TextFont() const;
    int LineHeight() const;

    std::vector<Block> m_Blocks;
    int m_LimitText = 32767;
    bool m_WantTab = true;
    bool m_WantReturn = true;
    bool m_WantCtrlReturn = true;
    bool m_Transparent = true;
    bool m_Rich = true;
    bool m_ReadOnly = false;
    bool m_Password = false;
    bool m_MultiLine = true;
    bool m_AutoHScroll = false;
    bool m_AutoVScroll = false;
    platform::TextAlign m_Align = platform::TextAlign::Left;
    int m_Font = -1;
    std::uint32_t m_TextColor = 0;
    Rect m_TextPadding;
    bool m_DrawCaret = true;

    std::size_t m_Caret = 0;
    std::size_t m_Anchor = 0;
    int m_GoalX = -1; // the x vertical moves keep to, -1 when the next one sets it
    bool m_Dragging = false;
    Size m_Scroll;
    int m_LaidOutWidth = -1;
    std::wstring m_Composition;
    std::size_t m_CompositionCursor = 0;
    std::unique_ptr<platform::TextLayout> m_ComposedLayout; // the caret's block, composing
    Rect m_InputRect;
    EditHistory m_History;
    bool m_Replaying = false; // an undo or redo changes the text: not a change to record
    TextRuns m_Runs;
    // The markup's "text" until the box is initialised or its text changes.
    std::optional<std::wstring> m_MarkupText;
    mutable std::vector<FontInfo> m_OwnedFonts; // formats' fonts the window does not have
};

} // namespace uikit
