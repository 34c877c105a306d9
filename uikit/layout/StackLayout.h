#pragma once

#include "uikit/layout/Container.h"

namespace uikit {

// Children one after another along an axis: fixed sizes first, the rest shared by the
// adjustable children (those that estimate 0 along the axis), the last taking the remainder.
// VerticalLayout and HorizontalLayout are this, along y and along x.
class StackLayout : public Container {
public:
    explicit StackLayout(bool vertical);
    void* GetInterface(std::wstring_view name) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;

    int GetSeparatorSize() const { return m_SeparatorSize; }
    bool IsSeparatorImmediate() const { return m_SeparatorImmediate; }

protected:
    void Arrange() override;

private:
    bool m_Vertical;
    // FIXME: the separator band is kept but can't be dragged yet.
    int m_SeparatorSize = 0;
    bool m_SeparatorImmediate = false;
};

class VerticalLayout : public StackLayout {
public:
    static constexpr ElementName kElementNames[] = {{L"VerticalLayout"}, {L"VBox"}};
    VerticalLayout()
        : StackLayout(true)
    {
    }
    std::wstring_view GetClass() const override { return L"VerticalLayout"; }
};

class HorizontalLayout : public StackLayout {
public:
    static constexpr ElementName kElementNames[] = {{L"HorizontalLayout"}, {L"HBox"}};
    HorizontalLayout()
        : StackLayout(false)
    {
    }
    std::wstring_view GetClass() const override { return L"HorizontalLayout"; }
};

} // namespace uikit
