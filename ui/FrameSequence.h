#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace uikit {
class Control;
}

namespace ui {

// The frames of an animated image: a template naming each frame by its number ("%d"), how many
// there are, how fast they go and in which order. One Tick gives the next frame's image
// description. SequenceButton and SequenceLabel drive one each with their timer 2100.
class FrameSequence {
public:
    FrameSequence(int span, bool roundTrip);

    // The six markup attributes; false for any other name.
    bool SetAttribute(std::wstring_view name, std::wstring_view value);

    // The next frame's image description; nothing for no new frame (an empty template, no
    // frames, or a sequence that ended and stopped: then `stop` is set).
    std::optional<std::wstring> Tick(bool& stop);
    // A tick for `control`: the next frame becomes its background image, or its timer stops.
    void Advance(uikit::Control& control);

    // The template with `frame` in place of its first "%d" (a template without one names the
    // same image every time; a second "%d" stays as it is). At most 260 characters.
    static std::wstring Format(std::wstring_view frameTemplate, int frame);

    std::wstring frameTemplate;
    int count = 0;
    int span;
    bool autoStart = false;
    bool loop = true;
    bool roundTrip;
    bool forward = true;
    std::uint32_t index = 0;

    static constexpr std::uintptr_t kTimerId = 2100;
    static constexpr std::size_t kMaxDescription = 260;
};

} // namespace ui
