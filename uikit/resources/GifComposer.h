#pragma once

#include "uikit/resources/DecodeBudget.h"

#include <cstddef>
#include <cstdint>
#include <vector>

struct GifFileType;

namespace uikit {

// Reads a GIF with giflib record by record and composes its frames, one at a time, on a canvas
// of the logical screen's size: each frame's image drawn where its descriptor places it (cut at
// the screen's edges), through its transparent colour, after the previous frame's disposal
// (keep, clear to transparent, or restore what was there before it). The canvas starts
// transparent. Only the canvas, the screen before the current frame when that frame asks to be
// restored, and one row of the frame are kept, however many frames the file holds.
class GifComposer {
public:
    // `data` and `budget` must outlive the composer.
    GifComposer(const std::uint8_t* data, std::size_t size, const DecodeBudget& budget);
    ~GifComposer();
    GifComposer(const GifComposer&) = delete;
    GifComposer& operator=(const GifComposer&) = delete;

    // Reads the header and makes the canvas. False for a file giflib does not open, a screen of
    // no size, or one beyond the budget.
    bool Open();
    int Width() const { return m_Width; }
    int Height() const { return m_Height; }

    // Composes the next frame. False at the end of the file, at a frame that does not decode
    // whole (the canvas is then undefined), an image larger than the budget allows, or when the
    // budget's time runs out.
    bool NextFrame();
    // The composed screen: top-down 8-bit RGBA, alpha 0 or 255.
    const std::vector<std::uint8_t>& Canvas() const { return m_Canvas; }
    std::vector<std::uint8_t> TakeCanvas() { return std::move(m_Canvas); }
    // How long the frame shows, in milliseconds; 0 when the file does not say.
    int DelayMs() const { return m_DelayMs; }

private:
    struct Control {
        int disposal = 0;
        int transparentIndex = -1;
        int delayMs = 0;
    };
    struct Rect {
        int left = 0, top = 0, right = 0, bottom = 0;
    };

    static int ReadBytes(GifFileType* file, std::uint8_t* out, int length);
    bool ReadExtension();
    bool ReadImage();
    void Dispose();
    void DrawRow(int y, const Control& control);

    const std::uint8_t* m_Data;
    std::size_t m_Size;
    std::size_t m_At = 0;
    const DecodeBudget& m_Budget;
    GifFileType* m_File = nullptr;
    int m_Width = 0;
    int m_Height = 0;
    std::vector<std::uint8_t> m_Canvas;
    std::vector<std::uint8_t> m_BeforeFrame; // for a frame to be restored once shown
    std::vector<std::uint8_t> m_Row;         // one row of the frame's colour indices
    Control m_Next;                          // from the control extension before the next image
    Control m_Shown;                         // of the frame last composed
    Rect m_ShownArea;                        // where it was drawn, cut to the screen
    int m_DelayMs = 0;
};

} // namespace uikit
