#pragma once

#include "uikit/resources/ImageDecoder.h"
#include "util/Thread.h"

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace ui {

// The theme's pictures as slides. Each is read and decoded when it is about to show, on a
// worker, and scaled to the size it is shown at; at most the one shown and the next one are
// kept. A picture that does not decode (not a picture, damaged, too large, too slow) is passed
// over for the one after it.
//
// Threads: the owner (the UI thread) calls everything; the worker only fills the result, under
// the lock.
class ThemeSlides {
public:
    // A picture larger than this on a side, or in all, is refused before it is decoded.
    static constexpr int kMaxSide = 4096;
    // One picture may take this long to decode.
    static constexpr int kDecodeMs = 2000;

    struct Slide {
        std::size_t index = 0; // of the picture in the list
        uikit::DecodedImage image;
    };

    explicit ThemeSlides(std::vector<std::wstring> files);
    ~ThemeSlides(); // waits for a decode under way, which its time bound ends
    ThemeSlides(const ThemeSlides&) = delete;
    ThemeSlides& operator=(const ThemeSlides&) = delete;

    std::size_t Count() const { return m_Files.size(); }

    // Starts getting picture `index` (or, when it does not decode, the next one that does)
    // ready at `width` x `height` pixels; nothing when a picture is still being made ready.
    void Prepare(std::size_t index, int width, int height);
    // The picture made ready, handed over; nothing while it is being made or when none was.
    std::optional<Slide> TakeReady();
    // Every picture was tried and none decodes: there will be no slides.
    bool NoneDecodes();

private:
    // One picture file made ready at `width` x `height`; nothing when it does not decode.
    static std::optional<uikit::DecodedImage> Load(const std::wstring& file, int width, int height);

    const std::vector<std::wstring> m_Files;
    std::unique_ptr<Utils::Thread> m_Worker;

    std::mutex m_Lock; // guards what follows, which the worker fills
    bool m_Preparing = false;
    bool m_NoneDecodes = false;
    std::optional<Slide> m_Ready;
};

} // namespace ui
