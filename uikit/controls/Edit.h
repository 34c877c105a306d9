#pragma once

#include "uikit/controls/EditHistory.h"
#include "uikit/controls/EditingKeys.h"
#include "uikit/controls/Label.h"

#include <array>

namespace uikit {

// A one-line text box: shows its text like a label, and while it has the focus edits it in
// place: caret and selection moving by grapheme clusters, undo and redo, typing (input methods
// commit their text as text input), deleting, the clipboard, password masking, digits only, a
// character limit and a read-only mode. Sends "textchanged" after every change it makes and
// "return" on Enter. An empty edit shows its placeholder ("tipvalue").
class Edit : public Label, private EditingKeys {
public:
    static constexpr ElementName kElementNames[] = {{L"Edit"}};
    Edit();
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    unsigned GetBehaviourFlags() const override;
    void SetText(std::wstring_view text) override;
    void SetEnabled(bool enabled = true) override;
    Size EstimateSize(Size available) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoEvent(UiEvent& event) override;
    void PaintStateImages(platform::DrawContext& dc) override;
    void PaintText(platform::DrawContext& dc) override;
    // An entry (a password box in password mode, whose text a reader gets only as its mask):
    // named by its tooltip or "accname", else its placeholder, since its text is the user's.
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    bool SetAccessibleSelection(int start, int end) override;

    void SetMaxChar(int count);
    int GetMaxChar() const { return m_MaxChar; }
    void SetReadOnly(bool on) { m_ReadOnly = on; }
    bool IsReadOnly() const { return m_ReadOnly; }
    void SetPasswordMode(bool on);
    void SetPasswordChar(wchar_t c) { m_PasswordChar = c; }
    void SetNumberOnly(bool on) { m_NumberOnly = on; }
    void SetSelectAllOnFocus(bool on);
    void SetNativeEditBkColor(std::uint32_t color) { m_NativeBkColor = color; }
    void SetNativeEditTextColor(std::uint32_t color) { m_NativeTextColor = color; }
    void SetTipValue(std::wstring_view tip);
    const std::wstring& GetTipValue() const { return m_TipValue; }
    // The placeholder stands in the text: what the user typed is nothing.
    bool ShowsTip() const;
    void SetTipValueColor(std::uint32_t color) { m_TipValueColor = color; }

    enum ImageSlot { kNormal, kHot, kFocused, kDisabled, kSlotCount };
    void SetStateImage(ImageSlot slot, std::wstring_view description);

    // Text an input method is composing here, shown underlined at the caret until committed.
    const std::wstring& GetComposition() const { return m_Composition; }

    // The editing state: present while the edit has the focus.
    bool IsEditing() const { return m_Editing; }
    std::size_t GetCaret() const { return m_Caret; }
    // Selected characters [first, second).
    std::pair<std::size_t, std::size_t> GetSelection() const;
    void SetSelection(std::size_t anchor, std::size_t caret);

    static constexpr std::uint32_t kDefaultTipColor = 0xFFA0A0A0;

private:
    void BeginEditing();
    void EndEditing();
    // Replaces the selection with `text` as typed or pasted: control characters dropped, digits
    // only where asked, cut at the character limit. True when the text changed.
    bool Insert(std::wstring_view text);
    bool DeleteSelection();
    void Changed();
    void OnKey(UiEvent& event);
    void SelectAll() override;
    std::optional<std::wstring> CopyableSelection() const override;
    void CutSelection() override;
    void Paste(std::wstring_view text) override;
    void UndoOrRedo(bool redo) override;
    std::size_t StepFrom(std::size_t at, bool forward) const;
    std::wstring Shown() const; // the text as drawn (masked in password mode)
    // While editing: the text as drawn with what an input method composes in place of the
    // selection, and where the caret and the selection stand in it.
    struct View {
        std::wstring text;
        std::size_t caret = 0;
        std::size_t selectFrom = 0;
        std::size_t selectTo = 0;
        std::size_t composeFrom = 0;
        std::size_t composeTo = 0;
    };
    View EditingView() const;
    void OnComposition();
    Rect TextArea() const;
    // How far "align" moves a text of that width right of the text area's left edge: 0 when
    // left-aligned or when it does not fit.
    int AlignOffset(std::wstring_view shown) const;
    // Where `shown` starts, aligned and scrolled.
    int TextLeft(std::wstring_view shown) const;
    std::size_t CaretAtPoint(Point point) const;
    void KeepCaretVisible();

    int m_MaxChar = 255;
    bool m_ReadOnly = false;
    bool m_Password = false;
    wchar_t m_PasswordChar = L'*';
    bool m_NumberOnly = false;
    bool m_SelectAllOnFocus = false;
    std::uint32_t m_NativeBkColor = 0xFFFFFFFF;
    std::uint32_t m_NativeTextColor = 0;
    std::wstring m_TipValue;
    std::wstring m_TipMarker; // "__IsTipValue__" + the placeholder while it stands for the text
    std::uint32_t m_TipValueColor = 0;
    std::array<DrawInfo, kSlotCount> m_Images;
    bool m_Hot = false;

    bool m_Editing = false;
    std::wstring m_Composition;
    std::size_t m_CompositionCursor = 0;
    Rect m_InputRect; // the caret as the input method was told last
    bool m_Dragging = false;
    std::size_t m_Caret = 0;
    std::size_t m_Anchor = 0;
    int m_ScrollX = 0;
    EditHistory m_History;
};

} // namespace uikit
