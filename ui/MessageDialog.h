#pragma once

#include "ui/InstallerWnd.h"

#include <optional>
#include <string_view>

namespace ui {

// The installer's one dialog class: an OK button, a cancel button, a text and a caption.
// Its result: 0 after "okBtn", 1 after "cancelBtn" or when closed without a click, 2 after a
// click on any other control.
class MessageDialog : public InstallerWnd {
public:
    explicit MessageDialog(SkinDescriptor descriptor);
    void InitWindow() override;

    int GetResult() const { return m_Result; }
    uikit::Control* GetTextLabel() const { return m_Text; }
    uikit::Control* GetCaptionLabel() const { return m_Caption; }

private:
    int m_Result = 1;
    uikit::Control* m_Text = nullptr;
    uikit::Control* m_Caption = nullptr;
};

// Shows a dialog of that skin modally over `parent` (disabled meanwhile), with the text and
// caption given (nothing keeps the markup's own), and returns its result.
int ShowMessageDialog(platform::WindowHandle parent, const SkinDescriptor& descriptor,
                      std::optional<std::wstring_view> text,
                      std::optional<std::wstring_view> caption);

} // namespace ui
