#include "uikit/resources/GifComposer.h"

#include <algorithm>
#include <cstring>
#include <gif_lib.h>

namespace uikit {

namespace {

// The Graphics Control Extension's disposal methods.
constexpr int kDisposeToBackground = 2; // clear the frame's area (to transparent, here)
constexpr int kDisposeToPrevious = 3;   // restore the area as it was before the frame

// An interlaced image stores rows 0, 8, 16, ... then 4, 12, ... then 2, 6, ... then 1, 3, ...
constexpr int kPassFirstRow[] = {0, 4, 2, 1};
constexpr int kPassRowStep[] = {8, 8, 4, 2};

} // namespace

GifComposer::GifComposer(const std::uint8_t* data, std::size_t size, const DecodeBudget& budget)
    : m_Data(data)
    , m_Size(size)
    , m_Budget(budget)
{
}

GifComposer::~GifComposer()
{
    if (m_File) {
        int error = 0;
        DGifCloseFile(m_File, &error); // frees the file whatever it reports
    }
}

int GifComposer::ReadBytes(GifFileType* file, std::uint8_t* out, int length)
{
    auto* self = static_cast<GifComposer*>(file->UserData);
    // Every byte giflib reads comes through here, so running out of time ends the decode
    // wherever giflib is (it sees a file cut short).
    if (length <= 0 || self->m_Budget.OutOfTime())
        return 0;
    const std::size_t count = std::min(static_cast<std::size_t>(length), self->m_Size - self->m_At);
    std::memcpy(out, self->m_Data + self->m_At, count);
    self->m_At += count;
    return static_cast<int>(count);
}

bool GifComposer::Open()
{
    if (m_File)
        return false;
    int error = 0;
    m_File = DGifOpen(this, &GifComposer::ReadBytes, &error);
    if (!m_File || !m_Budget.Allows(m_File->SWidth, m_File->SHeight))
        return false;
    m_Width = m_File->SWidth;
    m_Height = m_File->SHeight;
    m_Canvas.assign(static_cast<std::size_t>(m_Width) * static_cast<std::size_t>(m_Height) * 4, 0);
    return true;
}

bool GifComposer::NextFrame()
{
    if (!m_File || m_Canvas.empty())
        return false;
    Dispose();
    for (;;) {
        GifRecordType type = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(m_File, &type) == GIF_ERROR)
            return false;
        switch (type) {
        case EXTENSION_RECORD_TYPE:
            if (!ReadExtension())
                return false;
            break;
        case IMAGE_DESC_RECORD_TYPE:
            return ReadImage();
        default:
            return false; // the trailer, or a record that is none
        }
    }
}

bool GifComposer::ReadExtension()
{
    int code = 0;
    GifByteType* block = nullptr;
    if (DGifGetExtension(m_File, &code, &block) == GIF_ERROR)
        return false;
    // block[0] is the sub-block's length: packed fields, delay (centiseconds), transparent index.
    if (code == GRAPHICS_EXT_FUNC_CODE && block && block[0] >= 4) {
        m_Next.disposal = (block[1] >> 2) & 0x07;
        m_Next.transparentIndex = (block[1] & 0x01) ? block[4] : -1;
        m_Next.delayMs = (block[2] | (block[3] << 8)) * 10;
    }
    while (block)
        if (DGifGetExtensionNext(m_File, &block) == GIF_ERROR)
            return false;
    return true;
}

bool GifComposer::ReadImage()
{
    if (DGifGetImageDesc(m_File) == GIF_ERROR)
        return false;
    // The control extension speaks for the one image after it.
    const Control control = m_Next;
    m_Next = {};
    const GifImageDesc& image = m_File->Image;
    if (!image.ColorMap && !m_File->SColorMap)
        return false;
    if (image.Width <= 0 || image.Height <= 0) {
        // An image of no pixels still carries its (empty) data.
        int codeSize = 0;
        GifByteType* block = nullptr;
        if (DGifGetCode(m_File, &codeSize, &block) == GIF_ERROR)
            return false;
        while (block)
            if (DGifGetCodeNext(m_File, &block) == GIF_ERROR)
                return false;
        m_Shown = control;
        m_ShownArea = {};
        m_DelayMs = control.delayMs;
        return true;
    }
    // The image itself may stick out of the screen; only what is on it is drawn, but every row
    // is decoded, so its size counts against the budget too.
    if (!m_Budget.Allows(image.Width, image.Height))
        return false;
    const Rect area{std::clamp(image.Left, 0, m_Width), std::clamp(image.Top, 0, m_Height),
                    std::clamp(image.Left + image.Width, 0, m_Width),
                    std::clamp(image.Top + image.Height, 0, m_Height)};
    if (control.disposal == kDisposeToPrevious)
        m_BeforeFrame = m_Canvas; // the same size: the copy's rows are the canvas's
    m_Row.resize(static_cast<std::size_t>(image.Width));

    const int passes = image.Interlace ? 4 : 1;
    for (int pass = 0; pass < passes; ++pass) {
        const int first = image.Interlace ? kPassFirstRow[pass] : 0;
        const int step = image.Interlace ? kPassRowStep[pass] : 1;
        for (int y = first; y < image.Height; y += step) {
            if (m_Budget.OutOfTime() || DGifGetLine(m_File, m_Row.data(), image.Width) == GIF_ERROR)
                return false;
            DrawRow(y, control);
        }
    }
    m_Shown = control;
    m_ShownArea = area;
    m_DelayMs = control.delayMs;
    return true;
}

void GifComposer::DrawRow(int y, const Control& control)
{
    const GifImageDesc& image = m_File->Image;
    const int screenY = image.Top + y;
    if (screenY < 0 || screenY >= m_Height)
        return;
    const ColorMapObject& colors = image.ColorMap ? *image.ColorMap : *m_File->SColorMap;
    const int from = std::max(0, -image.Left);
    const int to = std::min(image.Width, m_Width - image.Left);
    std::uint8_t* out = m_Canvas.data() + (static_cast<std::size_t>(screenY) * m_Width) * 4;
    for (int x = from; x < to; ++x) {
        const int index = m_Row[static_cast<std::size_t>(x)];
        // The transparent colour leaves what is below; so does an index past the colour table.
        if (index == control.transparentIndex || index >= colors.ColorCount)
            continue;
        const GifColorType& color = colors.Colors[index];
        std::uint8_t* pixel = out + static_cast<std::size_t>(image.Left + x) * 4;
        pixel[0] = color.Red;
        pixel[1] = color.Green;
        pixel[2] = color.Blue;
        pixel[3] = 255;
    }
}

void GifComposer::Dispose()
{
    // Only the frame's area changed since it was drawn, so only that area is undone.
    const std::size_t stride = static_cast<std::size_t>(m_Width) * 4;
    const auto offset = static_cast<std::size_t>(m_ShownArea.left) * 4;
    const auto length = static_cast<std::size_t>(m_ShownArea.right - m_ShownArea.left) * 4;
    for (int y = m_ShownArea.top; y < m_ShownArea.bottom; ++y) {
        std::uint8_t* row = m_Canvas.data() + static_cast<std::size_t>(y) * stride + offset;
        if (m_Shown.disposal == kDisposeToBackground)
            std::fill_n(row, length, 0);
        else if (m_Shown.disposal == kDisposeToPrevious)
            std::memcpy(row, m_BeforeFrame.data() + (row - m_Canvas.data()), length);
    }
    m_Shown = {};
    m_ShownArea = {};
}

} // namespace uikit
