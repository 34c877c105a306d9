#pragma once

#include "uikit/builder/WindowBuilder.h"
#include "uikit/core/NativeWnd.h"
#include "uikit/core/PaintManager.h"
#include "uikit/window/NotifyMap.h"

#include <string>

namespace uikit {

// Where a window's skin comes from.
enum class UiResourceType {
    File = 1,        // files in the resource folder
    Zip = 2,         // an archive file in the resource folder
    Resource = 3,    // "xml" resources built into the executable
    ZipResource = 4, // an archive built into the executable as a "ZIPRES" resource
};

// The base of the installer's windows: builds its control tree from its markup when created,
// drags by its caption band, resizes by its borders, runs the close/minimise/maximise/restore
// buttons and Escape, and hands notifications to handlers by (type, control name).
class SkinWnd : public NativeWnd,
                public NotifyListener,
                public MessageFilter,
                public BuilderCallback {
public:
    SkinWnd();
    ~SkinWnd() override;

    PaintManager& GetPaintManager() { return m_PaintManager; }

    virtual void InitWindow() {}
    virtual void OnClick(Notification& notification);
    virtual std::wstring GetSkinFolder() = 0;
    virtual std::wstring GetSkinFile() = 0;
    // True when the key was handled (Escape closes with result 1).
    virtual bool OnDefaultKey(std::uintptr_t virtualKey);
    virtual UiResourceType GetResourceType() const { return UiResourceType::File; }
    virtual std::wstring GetZipFileName() const { return {}; }
    virtual std::wstring GetResourceId() const { return {}; }

    void Notify(Notification& notification) override;
    std::unique_ptr<Control> CreateControl(std::wstring_view /*className*/) override
    {
        return nullptr;
    }

    using Handler = std::intptr_t (SkinWnd::*)(std::uint32_t, std::uintptr_t, std::intptr_t, bool&);
    virtual std::intptr_t OnClose(std::uint32_t message, std::uintptr_t wParam,
                                  std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnDestroy(std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnNcHitTest(std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnGetMinMaxInfo(std::uint32_t message, std::uintptr_t wParam,
                                          std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnMouseWheel(std::uint32_t message, std::uintptr_t wParam,
                                       std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnMouseHover(std::uint32_t message, std::uintptr_t wParam,
                                       std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnSize(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                 bool& handled);
    virtual std::intptr_t OnChar(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                 bool& handled);
    virtual std::intptr_t OnSysCommand(std::uint32_t message, std::uintptr_t wParam,
                                       std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnCreate(std::uint32_t message, std::uintptr_t wParam,
                                   std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnKeyDown(std::uint32_t message, std::uintptr_t wParam,
                                    std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnKillFocus(std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnSetFocus(std::uint32_t message, std::uintptr_t wParam,
                                     std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnLButtonDown(std::uint32_t message, std::uintptr_t wParam,
                                        std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnLButtonUp(std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnMouseMove(std::uint32_t message, std::uintptr_t wParam,
                                      std::intptr_t lParam, bool& handled);
    virtual std::intptr_t OnOtherMessage(std::uint32_t message, std::uintptr_t wParam,
                                         std::intptr_t lParam, bool& handled);

protected:
    std::intptr_t HandleMessage(std::uint32_t message, std::uintptr_t wParam,
                                std::intptr_t lParam) override;
    void OnWindowDestroyed(platform::WindowHandle window) override;
    // Pre-message filter: Enter and Escape go to OnDefaultKey.
    std::intptr_t MessageHandler(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam,
                                 bool& handled) override;
    // What the window does when its markup can't be built: tells the user and ends the process
    // with exit code 1.
    virtual void OnBuildFailed(const std::wstring& reason);
    // Shows "maxbtn" exactly when the window is not maximised, "restorebtn" otherwise.
    void UpdateMaximizeButtons();

    PaintManager m_PaintManager;
    NotifyMap m_NotifyMap;
};

} // namespace uikit
