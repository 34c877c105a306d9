#pragma once

#include "uikit/controls/Label.h"

#include <array>
#include <string>

namespace uikit {

// Word-wrapped text; with "showhtml" its links (up to eight) are clickable and send "link"
// with the link's index, and the link under the mouse takes the window's link hover colour.
// A reader reads it as read-only text: a label, or a link when all of it is one link.
class Text : public Label {
public:
    static constexpr ElementName kElementNames[] = {{L"Text"}};
    Text();
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    unsigned GetBehaviourFlags() const override;
    void DoEvent(UiEvent& event) override;
    void PaintText(platform::DrawContext& dc) override;
    void GetAccessibleInfo(AccessibleInfo& info) const override;
    bool DoAccessibleAction(int index) override;

private:
    // All of the text is one link: a reader takes it for a link, which it can click.
    bool IsOneLink() const;

    std::array<std::wstring, kMaxLinks> m_LinkTexts{};
};

} // namespace uikit
