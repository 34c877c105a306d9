#include "ui/MessageDialog.h"

namespace ui {

MessageDialog::MessageDialog(SkinDescriptor descriptor)
    : InstallerWnd(std::move(descriptor))
{
}

void MessageDialog::InitWindow()
{
    InstallerWnd::InitWindow();
    m_Ok = m_PaintManager.FindControl(L"okBtn");
    m_Cancel = m_PaintManager.FindControl(L"cancelBtn");
    m_Text = m_PaintManager.FindControl(L"textLbl");
    m_Caption = m_PaintManager.FindControl(L"captionLbl");
}

void MessageDialog::OnClick(uikit::Notification& notification)
{
    // The close is posted: the result is set before the window goes.
    if (notification.sender != nullptr && notification.sender == m_Ok) {
        Close(1);
        m_Result = 0;
    } else if (notification.sender != nullptr && notification.sender == m_Cancel) {
        Close(1);
        m_Result = 1;
    } else {
        InstallerWnd::OnClick(notification);
        m_Result = 2;
    }
}

int ShowMessageDialog(platform::WindowHandle parent, const SkinDescriptor& descriptor,
                      std::optional<std::wstring_view> text,
                      std::optional<std::wstring_view> caption)
{
    MessageDialog dialog(descriptor);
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
