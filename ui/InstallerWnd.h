#pragma once

#include "uikit/window/SkinWnd.h"
#include "uikit/window/WindowShadow.h"

#include <string>

namespace ui {

// Where an installer window's markup comes from, and the name it registers.
struct SkinDescriptor {
    uikit::UiResourceType resourceType = uikit::UiResourceType::ZipResource;
    int resourceId = 147;
    std::wstring skinFolder;
    std::wstring skinFile;        // "MessageBox2Wnd.xml"
    std::wstring windowClassName; // the skin file up to its last "."

    // The installer's own: the packed skin resource, the file and its class name.
    static SkinDescriptor ForSkinFile(const std::wstring& skinFile);
};

// The installer's own controls that its markup names ("SequenceButton", "SequenceLabel"); null
// for any other class name.
std::unique_ptr<uikit::Control> CreateInstallerControl(std::wstring_view className);

// The base of the installer's windows: a skinned window of its descriptor, with the drop
// shadow its markup asks for ("showshadow" and the other shadow attributes of "Window").
// Escape does nothing in an installer window; Enter goes to the default key.
class InstallerWnd : public uikit::SkinWnd {
public:
    explicit InstallerWnd(SkinDescriptor descriptor);
    ~InstallerWnd() override;

    std::wstring_view GetWindowClassName() const override { return m_Descriptor.windowClassName; }
    void InitWindow() override;
    std::wstring GetSkinFolder() override { return m_Descriptor.skinFolder; }
    std::wstring GetSkinFile() override { return m_Descriptor.skinFile; }
    uikit::UiResourceType GetResourceType() const override { return m_Descriptor.resourceType; }
    std::unique_ptr<uikit::Control> CreateControl(std::wstring_view className) override
    {
        return CreateInstallerControl(className);
    }
    std::wstring GetResourceId() const override { return std::to_wstring(m_Descriptor.resourceId); }

    const uikit::WindowShadow& GetShadow() const { return m_Shadow; }

protected:
    std::intptr_t MessageHandler(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                 bool& handled) override;

    SkinDescriptor m_Descriptor;
    uikit::WindowShadow m_Shadow;
};

} // namespace ui
