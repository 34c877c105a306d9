/*
 * Implements a pressable label whose look follows a set of state bits in m_ButtonState. A shared
 * attribute table maps markup names to setters for state images, colours and the fade step, and
 * unknown names go to Label. DoEvent turns mouse, focus, key and timer events into those bits,
 * into "click", "menu", "mouseenter" and "mouseleave" notifications, and into fade steps.
 * PaintStateImages picks images by the bits (disabled, then pushed, hot, focused, normal) and
 * PaintText picks a state text colour. When fading is on, a timer moves m_FadeAlpha between 255
 * and 0 while the normal and hot images are blended.
 */
#include "uikit/controls/Button.h"

#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"

#include <unordered_map>

namespace uikit {

namespace {

// Built once on the first call as a function-local static and shared by every Button; SetFromTable
// reports false for names it lacks.
const AttributeTable<Button>& ButtonAttributes()
{
    static const AttributeTable<Button> table = {
        {L"normalimage",
         [](Button& b, std::wstring_view v) {
             b.SetStateImage(Button::kNormal, v);
         }},
        {L"hotimage",
         [](Button& b, std::wstring_view v) {
             b.SetStateImage(Button::kHot, v);
         }},
        {L"pushedimage",
         [](Button& b, std::wstring_view v) {
             b.SetStateImage(Button::kPushed, v);
         }},
        {L"focusedimage",
         [](Button& b, std::wstring_view v) {
             b.SetStateImage(Button::kFocused, v);
         }},
        {L"disabledimage",
         [](Button& b, std::wstring_view v) {
             b.SetStateImage(Button::kDisabled, v);
         }},
        {L"foreimage",
         [](Button& b, std::wstring_view v) {
             b.SetStateImage(Button::kFore, v);
         }},
        {L"hotforeimage",
         [](Button& b, std::wstring_view v) {
             b.SetStateImage(Button::kHotFore, v);
         }},
        {L"fivestatusimage",
         [](Button& b, std::wstring_view v) {
             b.SetFiveStatusImage(v);
         }},
        {L"fadedelta",
         [](Button& b, std::wstring_view v) {
             // SetFadeDelta clamps the parsed value to 0..255, and a delta of 0 turns fading off.
             b.SetFadeDelta(ParseInt(v));
         }},
        {L"hotbkcolor",
         [](Button& b, std::wstring_view v) {
             // A stored colour of 0 counts as unset in both FillState and TextColorForState.
             b.SetStateColor(Button::kHotBk, ParseColorValue(v));
         }},
        {L"pushedbkcolor",
         [](Button& b, std::wstring_view v) {
             b.SetStateColor(Button::kPushedBk, ParseColorValue(v));
         }},
        {L"disabledbkcolor",
         [](Button& b, std::wstring_view v) {
             b.SetStateColor(Button::kDisabledBk, ParseColorValue(v));
         }},
        {L"hottextcolor",
         [](Button& b, std::wstring_view v) {
             b.SetStateColor(Button::kHotText, ParseColorValue(v));
         }},
        {L"pushedtextcolor",
         [](Button& b, std::wstring_view v) {
             b.SetStateColor(Button::kPushedText, ParseColorValue(v));
         }},
        {L"focusedtextcolor",
         [](Button& b, std::wstring_view v) {
             b.SetStateColor(Button::kFocusedText, ParseColorValue(v));
         }},
    };
    return table;
}

} // namespace

Button::Button()
{
    // Text defaults to a single line centred both ways.
    m_TextStyle = platform::kTextSingleLine | platform::kTextVCenter | platform::kTextCenter;
}

std::wstring_view Button::GetClass() const
{
    return L"Button";
}

void* Button::GetInterface(std::wstring_view name)
{
    return name == L"Button" ? this : Label::GetInterface(name);
}

unsigned Button::GetBehaviourFlags() const
{
    // The tab stop depends on keyboard use, while the set-cursor flag is always on so the hand
    // cursor is shown.
    return (IsKeyboardEnabled() ? unsigned{kFlagTabStop} : 0u) | kFlagSetCursor;
}

bool Button::Activate()
{
    // The base decides whether activation is allowed. "click" is sent only after it succeeds, and
    // without a manager the call still returns true.
    if (!Control::Activate())
        return false;
    if (m_Manager != nullptr)
        m_Manager->SendNotify(this, L"click");
    return true;
}

void Button::GetAccessibleInfo(AccessibleInfo& info) const
{
    Label::GetAccessibleInfo(info);
    info.role = AccessibleRole::PushButton;
    info.actions = {L"click"};
}

void Button::SetEnabled(bool enabled)
{
    Control::SetEnabled(enabled);
    // Tests the effective state after the base call. Disabling clears every bit, so no press,
    // capture or hover outlives it.
    if (!IsEnabled())
        m_ButtonState = 0;
}

void Button::SetStateImage(ImageSlot slot, std::wstring_view description)
{
    DrawInfo& image = m_Images[slot];
    // An unchanged description returns early, avoiding a needless repaint.
    if (image.GetDescription() == description)
        return;
    image.SetDescription(std::wstring(description));
    Invalidate();
}

const std::wstring& Button::GetStateImage(ImageSlot slot) const
{
    return m_Images[slot].GetDescription();
}

void Button::SetFiveStatusImage(std::wstring_view description)
{
    // Normal, pushed, hot, focused, disabled, side by side; each state takes its fifth.
    DrawInfo probe{std::wstring(description)};
    const ImageInfo* image =
        m_Manager != nullptr ? Renderer::ResolveImage(*m_Manager, probe) : nullptr;
    // The sheet must resolve through the manager to a bitmap; otherwise no slot changes and
    // m_FiveStatusSize keeps its old value.
    if (image == nullptr || !image->bitmap)
        return;
    const Rect whole = Renderer::ImageSource(probe);
    // A sheet 500 wide gives fifths of 100. Anything under 5 wide gives 0 and returns without
    // changing a slot.
    const int fifth = whole.Width() / 5;
    if (fifth <= 0)
        return;
    const ImageSlot order[] = {kNormal, kPushed, kHot, kFocused, kDisabled};
    for (int i = 0; i < 5; ++i) {
        const int left = whole.left + i * fifth;
        std::wstring slot;
        // A bare file name is wrapped as file='…', while a description that already holds
        // key=value pairs is used as it stands. For i = 2 (the hot slot) with whole =
        // {0,0,500,40}, the slot gains " source='200,0,300,40'".
        if (description.find(L'=') == std::wstring_view::npos)
            slot.append(L"file='").append(description).append(L"'");
        else
            slot.append(description);
        slot.append(L" source='").append(std::to_wstring(left)).append(L",");
        slot.append(std::to_wstring(whole.top)).append(L",").append(std::to_wstring(left + fifth));
        slot.append(L",").append(std::to_wstring(whole.bottom)).append(L"'");
        SetStateImage(order[i], slot);
    }
    // Recorded so that FloatImageSize reports the size of one state rather than the whole strip.
    m_FiveStatusSize = {fifth, whole.Height()};
    FitFloatToImage();
}

Size Button::FloatImageSize()
{
    // cx > 0 only after a successful five-state split.
    if (m_FiveStatusSize.cx > 0)
        return m_FiveStatusSize;
    return Label::FloatImageSize();
}

void Button::SetStateColor(ColorSlot slot, std::uint32_t color)
{
    m_Colors[slot] = color;
    Invalidate();
}

void Button::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    if (!SetFromTable(ButtonAttributes(), *this, name, value))
        Label::SetAttribute(name, value);
}

void Button::StartFade(bool entering)
{
    // Needs a non-zero delta and a manager; otherwise no timer starts and m_FadeAlpha stays where
    // it is.
    if (m_FadeDelta == 0 || m_Manager == nullptr)
        return;
    m_FadeIn = entering;
    // The timer's period is 30. Each tick is handled in the kEventTimer case below, which kills
    // the timer when alpha reaches its end.
    m_Manager->SetTimer(this, kFadeTimer, 30);
}

void Button::DoEvent(UiEvent& event)
{
    // When ForwardDisabledMouse takes the event, the button does nothing more with it.
    if (ForwardDisabledMouse(event))
        return;
    switch (event.type) {
    case kEventSetFocus:
    case kEventKillFocus:
        m_Focused = event.type == kEventSetFocus;
        Invalidate();
        return;
    case kEventKeyDown:
        if (IsKeyboardEnabled() && IsEnabled() &&
            (event.key == platform::kVkSpace || event.key == platform::kVkReturn)) {
            Activate();
            return;
        }
        break;
    case kEventButtonDown:
    case kEventDblClick:
        // kStateCaptured lets later moves and the release keep following this press even when the
        // pointer leaves m_Item.
        if (platform::Contains(m_Item, event.mouse) && IsEnabled()) {
            m_ButtonState |= kStatePushed | kStateCaptured;
            Invalidate();
        }
        return;
    case kEventMouseMove:
        // While captured, the pushed bit follows the pointer in and out, so dragging off the
        // button shows it released.
        if ((m_ButtonState & kStateCaptured) != 0) {
            if (platform::Contains(m_Item, event.mouse))
                m_ButtonState |= kStatePushed;
            else
                m_ButtonState &= ~kStatePushed;
            Invalidate();
        }
        return;
    case kEventButtonUp:
        if ((m_ButtonState & kStateCaptured) != 0) {
            const bool inside = platform::Contains(m_Item, event.mouse);
            // Both bits are cleared before Activate, so the repaint shows the button released;
            // "click" comes only from a release inside.
            m_ButtonState &= ~(kStatePushed | kStateCaptured);
            Invalidate();
            if (inside)
                Activate();
        }
        return;
    case kEventContextMenu:
        if (IsMenuEnabled() && IsEnabled() && m_Manager != nullptr)
            m_Manager->SendNotify(this, L"menu", event.wParam, event.lParam);
        return;
    case kEventMouseEnter:
        // The hot-bit test keeps a repeated enter from restarting the fade or sending a second
        // "mouseenter".
        if (IsEnabled() && platform::Contains(m_Item, event.mouse) &&
            (m_ButtonState & kStateHot) == 0) {
            m_ButtonState |= kStateHot;
            StartFade(true);
            Invalidate();
            if (m_Manager != nullptr)
                m_Manager->SendNotify(this, L"mouseenter", event.wParam, event.lParam);
        }
        return;
    case kEventMouseLeave:
        if (platform::Contains(m_Item, event.mouse) && IsEnabled()) {
            // Over a child of ours: keep hot, but hear about the next change of hover.
            if (m_Manager != nullptr)
                m_Manager->AddHoverWatcher(this);
            return;
        }
        if (m_Manager != nullptr)
            m_Manager->RemoveHoverWatcher(this);
        if ((m_ButtonState & kStateHot) != 0) {
            m_ButtonState &= ~kStateHot;
            StartFade(false);
            Invalidate();
            if (m_Manager != nullptr)
                m_Manager->SendNotify(this, L"mouseleave", event.wParam, event.lParam);
        }
        return;
    case kEventSetCursor:
        platform::SetCursor(platform::Cursor::Hand);
        return;
    case kEventTimer:
        if (event.wParam == kFadeTimer) {
            // Entering lowers alpha toward 0, the hot image fully shown, and leaving raises it
            // toward 255. With a delta of 40 from 255, seven ticks give 215, 175, … 15, then 0 by
            // the clamp, and the timer stops.
            const int step = m_FadeDelta;
            if (m_FadeIn) {
                m_FadeAlpha = static_cast<std::uint8_t>(std::max(0, m_FadeAlpha - step));
                if (m_FadeAlpha == 0 && m_Manager != nullptr)
                    m_Manager->KillTimer(this, kFadeTimer);
            } else {
                m_FadeAlpha = static_cast<std::uint8_t>(std::min(255, m_FadeAlpha + step));
                if (m_FadeAlpha == 255 && m_Manager != nullptr)
                    m_Manager->KillTimer(this, kFadeTimer);
            }
            Invalidate();
            return;
        }
        break;
    default:
        break;
    }
    Label::DoEvent(event);
}

bool Button::DrawState(platform::DrawContext& dc, ImageSlot slot, std::uint8_t fade)
{
    // Returns false when the slot has no description or there is no manager; otherwise returns the
    // renderer's result. A fade of 255 draws the image fully.
    DrawInfo& image = m_Images[slot];
    if (image.GetDescription().empty() || m_Manager == nullptr)
        return false;
    return Renderer::DrawImageString(dc, *m_Manager, m_Item, m_Paint, image, fade);
}

void Button::FillState(platform::DrawContext& dc, ColorSlot slot)
{
    // A colour of 0 draws nothing. Any other colour goes through the HSL adjustment before
    // filling.
    if (m_Colors[slot] != 0)
        Renderer::DrawColor(dc, m_Paint, ApplyHslAdjustment(m_Colors[slot]));
}

void Button::PaintStateImages(platform::DrawContext& dc)
{
    // The focus and disabled bits are refreshed from the control on every paint, so GetState
    // reflects them only as of the last paint.
    if (IsFocused())
        m_ButtonState |= kStateFocused;
    else
        m_ButtonState &= ~kStateFocused;
    if (!IsEnabled())
        m_ButtonState |= kStateDisabled;
    else
        m_ButtonState &= ~kStateDisabled;

    const bool fading = m_FadeDelta > 0;
    // The branches run in order: disabled, pushed, hot, focused. A disabled or focused state whose
    // image is missing falls through to the normal drawing at the end.
    if ((m_ButtonState & kStateDisabled) != 0) {
        FillState(dc, kDisabledBk);
        if (DrawState(dc, kDisabled)) {
            DrawState(dc, kFore);
            return;
        }
    } else if ((m_ButtonState & kStatePushed) != 0) {
        FillState(dc, kPushedBk);
        if (!DrawState(dc, kPushed))
            DrawState(dc, kNormal);
        DrawState(dc, kFore);
        return;
    } else if ((m_ButtonState & kStateHot) != 0) {
        FillState(dc, kHotBk);
        // Cross-fade: the normal image is drawn at alpha and the hot image at 255 − alpha. Without
        // fading, a missing hot image falls back to normal.
        if (fading) {
            DrawState(dc, kNormal, m_FadeAlpha);
            DrawState(dc, kHot, static_cast<std::uint8_t>(255 - m_FadeAlpha));
        } else if (!DrawState(dc, kHot)) {
            DrawState(dc, kNormal);
        }
        // When a hot fore image is drawn, it takes the place of the ordinary fore image.
        if (DrawState(dc, kHotFore))
            return;
        DrawState(dc, kFore);
        return;
    } else if ((m_ButtonState & kStateFocused) != 0 && DrawState(dc, kFocused)) {
        DrawState(dc, kFore);
        return;
    }
    // Right after leaving hot, while alpha is still climbing, the hot image is drawn first at 255
    // − alpha. The normal and fore images are then drawn over it at full strength.
    if (fading && m_FadeAlpha < 255)
        DrawState(dc, kHot, static_cast<std::uint8_t>(255 - m_FadeAlpha));
    DrawState(dc, kNormal);
    DrawState(dc, kFore);
}

std::uint32_t Button::TextColorForState() const
{
    // Precedence is pushed, then hot, then focused. A return of 0 means no state colour applies.
    if ((m_ButtonState & kStatePushed) != 0 && m_Colors[kPushedText] != 0)
        return m_Colors[kPushedText];
    if ((m_ButtonState & kStateHot) != 0 && m_Colors[kHotText] != 0)
        return m_Colors[kHotText];
    if ((m_ButtonState & kStateFocused) != 0 && m_Colors[kFocusedText] != 0)
        return m_Colors[kFocusedText];
    return 0;
}

void Button::PaintText(platform::DrawContext& dc)
{
    if (m_Manager == nullptr)
        return;
    // A disabled button, or one with no state colour, is painted by Label.
    if (IsEnabled()) {
        const std::uint32_t state = TextColorForState();
        if (state != 0) {
            DrawLabelText(dc, state);
            return;
        }
    }
    Label::PaintText(dc);
}

} // namespace uikit
