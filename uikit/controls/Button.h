#pragma once

#include "uikit/controls/Label.h"

#include <algorithm>
#include <array>

namespace uikit {

// UI state bits of buttons and their subclasses.
enum ButtonState : unsigned {
    kStateFocused = 0x01,
    kStateSelected = 0x02,
    kStateDisabled = 0x04,
    kStateHot = 0x08,
    kStatePushed = 0x10,
    kStateCaptured = 0x40,
};

// A label that can be pressed: state images and colours, "click" when activated, hot-state
// notifications, and an optional cross-fade between its normal and hot images (timer 11).
class Button : public Label {
public:
    static constexpr ElementName kElementNames[] = {{L"Button"}};
    Button();
    std::wstring_view GetClass() const override;
    void* GetInterface(std::wstring_view name) override;
    unsigned GetBehaviourFlags() const override;
    bool Activate() override;
    void SetEnabled(bool enabled = true) override;
    void SetAttribute(std::wstring_view name, std::wstring_view value) override;
    void DoEvent(UiEvent& event) override;
    void PaintStateImages(platform::DrawContext& dc) override;
    void PaintText(platform::DrawContext& dc) override;
    // A push button whose one action, "click", activates it as a click does.
    void GetAccessibleInfo(AccessibleInfo& info) const override;

    unsigned GetState() const { return m_ButtonState; }

    enum ImageSlot { kNormal, kHot, kHotFore, kPushed, kFocused, kDisabled, kFore, kSlotCount };
    void SetStateImage(ImageSlot slot, std::wstring_view description);
    const std::wstring& GetStateImage(ImageSlot slot) const;
    void SetFiveStatusImage(std::wstring_view description);
    void SetFadeDelta(int delta)
    {
        m_FadeDelta = static_cast<std::uint8_t>(std::clamp(delta, 0, 255));
    }
    int GetFadeDelta() const { return m_FadeDelta; }

    enum ColorSlot {
        kHotBk,
        kPushedBk,
        kDisabledBk,
        kHotText,
        kPushedText,
        kFocusedText,
        kColorCount
    };
    void SetStateColor(ColorSlot slot, std::uint32_t color);

    static constexpr std::uintptr_t kFadeTimer = 11;

protected:
    // Draws one of the state images; false when it has none.
    bool DrawState(platform::DrawContext& dc, ImageSlot slot, std::uint8_t fade = 255);
    void FillState(platform::DrawContext& dc, ColorSlot slot);
    void StartFade(bool entering);
    std::uint32_t TextColorForState() const;
    Size FloatImageSize() override;

    unsigned m_ButtonState = 0;
    std::array<DrawInfo, kSlotCount> m_Images;
    std::array<std::uint32_t, kColorCount> m_Colors{};
    std::uint8_t m_FadeDelta = 0;
    std::uint8_t m_FadeAlpha = 255;
    bool m_FadeIn = false;
    Size m_FiveStatusSize; // one state's fifth of "fivestatusimage"
};

} // namespace uikit
