/*
 * Runs the installer's message dialog: the constructor binds click handlers by control name,
 * InitWindow finds the two labels once the markup is built, and ShowMessageDialog creates the
 * window, fills the labels, centres it, runs it modally and returns the result the handlers left.
 */
#include "ui/MessageDialog.h"

namespace ui {

MessageDialog::MessageDialog(SkinDescriptor descriptor)
    : InstallerWnd(std::move(descriptor))
{
    // The close is posted: the result is set before the window goes.
    m_NotifyMap.PushLayer();
    m_NotifyMap.Add(L"click", L"okBtn", [this](uikit::Notification&) {
        Close(1);
        m_Result = 0;
    });
    m_NotifyMap.Add(L"click", L"cancelBtn", [this](uikit::Notification&) {
        Close(1);
        m_Result = 1;
    });
    // The handler with an empty control name takes the remaining clicks; the base class's click
    // handling still runs before the result becomes 2.
    m_NotifyMap.Add(L"click", L"", [this](uikit::Notification& notification) {
        InstallerWnd::OnClick(notification);
        m_Result = 2;
    });
}

void MessageDialog::InitWindow()
{
    // The base builds the markup first, so the labels can be found only after it; either may be
    // null when the skin has no such control.
    InstallerWnd::InitWindow();
    m_Text = m_PaintManager.FindControl(L"textLbl");
    m_Caption = m_PaintManager.FindControl(L"captionLbl");
}

int ShowMessageDialog(platform::WindowHandle parent, const SkinDescriptor& descriptor,
                      std::optional<std::wstring_view> text,
                      std::optional<std::wstring_view> caption)
{
    MessageDialog dialog(descriptor);
    // A zero from Create means there is no window, so the default result, 1, is returned without
    // showing anything.
    if (dialog.Create(parent, L"消息框", 0, 0, 400, 200) == 0)
        return dialog.GetResult();
    if (text && dialog.GetTextLabel() != nullptr)
        dialog.GetTextLabel()->SetText(*text);
    if (caption && dialog.GetCaptionLabel() != nullptr)
        dialog.GetCaptionLabel()->SetText(*caption);
    dialog.CenterWindow();
    dialog.ShowModal();
    return dialog.GetResult();
}

} // namespace ui
