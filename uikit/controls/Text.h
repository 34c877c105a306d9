#pragma once

#include "uikit/controls/Label.h"

#include <array>

namespace uikit {

// Word-wrapped text; with "showhtml" its links (up to eight) are clickable and send "link"
// with the link's index.
class Text : public Label {
public:
    static constexpr ElementName kElementNames[] = {{L"Text"}};
    Text();
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    unsigned GetBehaviourFlags() const override;
    void DoEvent(UiEvent& event) override;
    void PaintText(platform::DrawContext& dc) override;

    static constexpr int kMaxLinks = 8;
    int GetLinkCount() const { return m_LinkCount; }
    const Rect& GetLinkRect(int index) const
    {
        return m_LinkRects[static_cast<std::size_t>(index)];
    }

private:
    int LinkAt(Point point) const;

    std::array<Rect, kMaxLinks> m_LinkRects{};
    std::array<std::wstring, kMaxLinks> m_LinkTexts{};
    int m_LinkCount = 0;
};

} // namespace uikit
