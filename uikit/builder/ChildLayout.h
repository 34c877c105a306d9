#pragma once

#include "uikit/layout/Container.h"

#include <string>

namespace uikit {

// A container whose content is another markup file ("xmlfile"), built when it joins a window.
class ChildLayout : public Container {
public:
    static constexpr ElementName kElementNames[] = {{L"ChildLayout"}};
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    void DoInit() override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;

    const std::wstring& GetChildLayoutXML() const { return m_XmlFile; }
    void SetChildLayoutXML(std::wstring_view file) { m_XmlFile = file; }

private:
    std::wstring m_XmlFile;
};

} // namespace uikit
