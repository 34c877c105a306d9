#pragma once

#include "uikit/core/Control.h"

#include <string>

namespace uikit {

// A host for a component object. This platform has none to host, and the toolkit never loads a
// library that markup names ("modulename"): the control keeps its attributes, draws its
// background and border like any control, and never sends "showactivex".
class ActiveX : public Control {
public:
    static constexpr ElementName kElementNames[] = {{L"ActiveX"}};
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void GetAccessibleInfo(AccessibleInfo& info) const override;

    const std::wstring& GetClsid() const { return m_Clsid; }
    const std::wstring& GetModuleName() const { return m_ModuleName; }
    bool IsDelayCreate() const { return m_DelayCreate; }

private:
    std::wstring m_Clsid;
    std::wstring m_ModuleName;
    bool m_DelayCreate = true;
};

// A web page in the window would need a browser engine, which the installer does not carry. The
// control shows its "homepage" as a link instead; a click opens it in the desktop's browser (web
// addresses only). With "autonavi" the page is opened there once, when the window first shows
// the control; a window never on screen (a picture made of it) opens nothing.
class WebBrowser : public ActiveX {
public:
    static constexpr ElementName kElementNames[] = {{L"WebBrowser"}};
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    unsigned GetBehaviourFlags() const override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoEvent(UiEvent& event) override;
    void PaintText(platform::DrawContext& dc) override;
    // With a home page, the link it shows, which "click" opens.
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    bool DoAccessibleAction(int index) override;

    const std::wstring& GetHomePage() const { return m_HomePage; }
    void SetHomePage(std::wstring_view address);
    bool IsAutoNavigate() const { return m_AutoNavigate; }
    // Where the link was drawn last (empty before the first paint or without a home page).
    const Rect& GetLinkRect() const { return m_LinkRect; }
    // Opens the home page in the desktop's browser; false when it is no web address or nothing
    // took it.
    bool OpenHomePage() const;

private:
    std::wstring m_HomePage;
    bool m_AutoNavigate = false;
    bool m_Navigated = false;
    Rect m_LinkRect;
};

} // namespace uikit
