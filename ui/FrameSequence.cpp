/*
 * Keeps the state of an image animation set from markup and steps through it one frame per call.
 * SetAttribute fills the template, count, span and the loop, autostart and round-trip switches.
 * Tick moves `index` forward, turns it back at the ends for a round trip, and reports the end.
 * Advance makes Tick's frame a control's background image and kills that control's kTimerId timer
 * once the sequence stops; Format builds each frame's description.
 */
#include "ui/FrameSequence.h"

#include "platform/common/NameCompare.h"
#include "uikit/attributes/AttributeParsers.h"
#include "uikit/core/PaintManager.h"

#include <algorithm>

namespace ui {

namespace {

// These three are on for every value but exactly "false".
bool OnUnlessFalse(std::wstring_view value)
{
    return value != L"false";
}

} // namespace

FrameSequence::FrameSequence(int span, bool roundTrip)
    : span(span)
    , roundTrip(roundTrip)
{
}

bool FrameSequence::SetAttribute(std::wstring_view name, std::wstring_view value)
{
    // Counts below zero become 0, and spans are held from 1 to 3600000. Only the template's name
    // is compared with its case.
    if (name == L"sequencebkimage")
        frameTemplate = value;
    else if (platform::EqualNamesIgnoringCase(name, L"sequencecount"))
        count = std::max(uikit::ParseInt(value), 0);
    else if (platform::EqualNamesIgnoringCase(name, L"sequencespan"))
        span = std::clamp(uikit::ParseInt(value), 1, 3600000);
    else if (platform::EqualNamesIgnoringCase(name, L"sequenceloop"))
        loop = OnUnlessFalse(value);
    else if (platform::EqualNamesIgnoringCase(name, L"autostart"))
        autoStart = OnUnlessFalse(value);
    else if (platform::EqualNamesIgnoringCase(name, L"sequenceround"))
        roundTrip = OnUnlessFalse(value);
    else
        return false;
    return true;
}

std::optional<std::wstring> FrameSequence::Tick(bool& stop)
{
    stop = false;
    if (frameTemplate.empty() || count <= 0)
        return std::nullopt;
    const auto n = static_cast<std::uint32_t>(count);
    // A round trip needs two frames to turn between; with one it runs forward.
    const bool turns = roundTrip && n >= 2;
    // With count 3 and a round trip, a looping sequence gives 0, 1, 2, 1, 0, 1, ...; without loop
    // it gives 0, 1, 2, 1 and the next tick stops. Without a round trip it gives 0, 1, 2, then
    // either stops or starts again at 0.
    if (forward && index > n - 1) {
        if (turns) {
            forward = false;
            index = n - 2;
        } else {
            index = 0;
            if (!loop) {
                stop = true;
                return std::nullopt;
            }
        }
    }
    if (!forward && index == 0) {
        forward = true;
        if (!loop) {
            stop = true;
            return std::nullopt;
        }
    }
    const std::uint32_t frame = index;
    index = forward ? index + 1 : index - 1;
    return Format(frameTemplate, static_cast<int>(frame));
}

void FrameSequence::Advance(uikit::Control& control)
{
    bool stop = false;
    const std::optional<std::wstring> frame = Tick(stop);
    // An empty template or a zero count gives neither a frame nor a stop, so the timer keeps
    // running.
    if (stop && control.GetManager() != nullptr)
        control.GetManager()->KillTimer(&control, kTimerId);
    if (frame) {
        control.SetBkImage(*frame);
        control.Invalidate();
    }
}

std::wstring FrameSequence::Format(std::wstring_view frameTemplate, int frame)
{
    std::wstring formatted(frameTemplate);
    const std::size_t at = formatted.find(L"%d");
    if (at != std::wstring::npos)
        formatted.replace(at, 2, std::to_wstring(frame));
    // "img%d.png" with frame 12 gives "img12.png"; anything longer is cut to 259 characters.
    if (formatted.size() > kMaxDescription - 1)
        formatted.resize(kMaxDescription - 1);
    return formatted;
}

} // namespace ui
