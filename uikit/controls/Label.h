#pragma once

#include "uikit/core/Control.h"
#include "uikit/render/HtmlText.h"

#include <array>

namespace uikit {

// Text in one font and colour, single line and vertically centred unless told otherwise,
// optionally with tags (showhtml) or with drawn effects (glow, outline, shadow, gradient).
class Label : public Control {
public:
    static constexpr ElementName kElementNames[] = {{L"Label"}};
    Label();
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;

    void SetText(std::wstring_view text) override;
    void SetFixedWidth(int width) override;
    void SetFixedHeight(int height) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    Size EstimateSize(Size available) override;
    void DoEvent(UiEvent& event) override;
    void PaintText(platform::DrawContext& dc) override;
    void GetAccessibleInfo(AccessibleInfo& info) const override;

    unsigned GetTextStyle() const { return m_TextStyle; }
    void SetTextStyle(unsigned style);
    std::uint32_t GetTextColor() const { return m_TextColor; }
    void SetTextColor(std::uint32_t color);
    void SetDisabledTextColor(std::uint32_t color);
    int GetFont() const { return m_Font; }
    void SetFont(int font);
    const Rect& GetTextPadding() const { return m_TextPadding; }
    void SetTextPadding(const Rect& padding);
    bool IsShowHtml() const { return m_ShowHtml; }
    void SetShowHtml(bool on);

    struct Effects {
        bool enabled = false;
        bool luminous = false;
        double luminousFuzzy = 3.0;
        int gradientAngle = 0;
        int gradientLength = 0;
        bool stroke = false;
        std::uint32_t strokeColor = 0;
        bool shadow = false;
        int shadowOffset = 0;
        int shadowAngle = 0;
        std::uint32_t shadowColorA = 0xFF000000;
        std::uint32_t shadowColorB = 0xFFFFFFFF;
        std::uint32_t secondColor = 0xFFFFFFFF;
    };
    Effects& GetEffects() { return m_Effects; }

    // Links of tagged text, as last painted: a rectangle for each line a link covers, up to
    // eight.
    static constexpr int kMaxLinks = 8;
    int GetLinkCount() const { return m_LinkCount; }
    const Rect& GetLinkRect(int index) const
    {
        return m_LinkRects[static_cast<std::size_t>(index)];
    }

protected:
    // The text rectangle (item less padding), moved down for multi-line text that is centred
    // or bottom-aligned.
    Rect TextRect(const std::wstring& shown, unsigned style);
    // Draws `text` in the label's font and style in a colour, with the effects when enabled.
    void DrawLabelText(platform::DrawContext& dc, std::uint32_t color);
    void EstimateChanged() { m_EstimateStale = true; }
    // Markup text is literal: "&" is shown, not taken as a mnemonic.
    unsigned DrawingStyle() const { return m_TextStyle | platform::kTextNoPrefix; }
    // What the label shows as a reader reads it: language tokens resolved and, with "showhtml",
    // the tags taken out.
    HtmlPlainText ShownPlainText() const;
    // The link rectangle under `point`, or -1.
    int LinkAt(Point point) const;
    // Follows the mouse over the links (enter, move and leave), repainting when the link under
    // it changes: that one is drawn in the hover colour.
    void FollowLinkHover(const UiEvent& event);

    std::uint32_t m_TextColor = 0;
    std::uint32_t m_DisabledTextColor = 0;
    int m_Font = -1;
    unsigned m_TextStyle;
    Rect m_TextPadding;
    bool m_ShowHtml = false;
    Effects m_Effects;
    std::array<Rect, kMaxLinks> m_LinkRects{};
    int m_LinkCount = 0;
    int m_HoverLink = -1;

private:
    bool m_EstimateStale = true;
    int m_EstimateWidth = -1;
    Size m_Estimate;
};

} // namespace uikit
