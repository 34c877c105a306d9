#pragma once

#include "platform/Geometry.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// 32-bit bitmaps: BGRA, colour premultiplied by alpha, rows top-down and packed.
namespace platform {

class Bitmap {
public:
    // A bitmap of transparent black pixels; null for sizes of 0 or above kMaxBitmapSide.
    static std::unique_ptr<Bitmap> Create(int width, int height);
    ~Bitmap();
    Bitmap(const Bitmap&) = delete;
    Bitmap& operator=(const Bitmap&) = delete;

    int Width() const { return m_Width; }
    int Height() const { return m_Height; }
    std::uint8_t* Pixels() { return m_Pixels; }
    const std::uint8_t* Pixels() const { return m_Pixels; }
    // Premultiplied 0xAARRGGBB of one pixel.
    std::uint32_t PixelAt(int x, int y) const;

    // MUST be called after the pixels were written directly and before the bitmap is drawn
    // again (the drawing library caches what it last saw).
    void PixelsChanged();

    // Writes a PNG (straight alpha); for diagnostics and reference images.
    bool SavePng(const std::wstring& path) const;

    struct Surface;
    Surface* GetSurface() const { return m_Surface; }

    static constexpr int kMaxBitmapSide = 16384;

private:
    Bitmap(Surface* surface, int width, int height);
    Surface* m_Surface;
    std::uint8_t* m_Pixels;
    int m_Width;
    int m_Height;
};

} // namespace platform
