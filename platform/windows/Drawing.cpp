#include "platform/Drawing.h"

#include "platform/FileSystem.h"
#include "platform/windows/DirectWriteText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <numbers>
#include <png.h>

// Shapes and pictures drawn by our own code over the bitmap's premultiplied BGRA pixels: the
// system's drawing libraries either need a display (and GL under Wine) or draw differently from
// one system to the next, while this draws the same everywhere.
namespace platform {

using namespace windows_backend;

struct Bitmap::Surface {
    std::vector<std::uint32_t> pixels;
};

// ---- Bitmap ----

std::unique_ptr<Bitmap> Bitmap::Create(int width, int height)
{
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return nullptr;
    auto surface = std::make_unique<Surface>();
    try {
        surface->pixels.assign(static_cast<std::size_t>(width) * height, 0);
    } catch (const std::bad_alloc&) {
        return nullptr; // too large for this process: no bitmap, as for any other size refused
    }
    return std::unique_ptr<Bitmap>(new Bitmap(surface.release(), width, height));
}

Bitmap::Bitmap(Surface* surface, int width, int height)
    : m_Surface(surface)
    , m_Pixels(reinterpret_cast<std::uint8_t*>(surface->pixels.data()))
    , m_Width(width)
    , m_Height(height)
{
}

Bitmap::~Bitmap()
{
    delete m_Surface;
}

std::uint32_t Bitmap::PixelAt(int x, int y) const
{
    return m_Surface->pixels[static_cast<std::size_t>(y) * m_Width + x];
}

void Bitmap::PixelsChanged()
{
    // Every drawing operation reads the pixels as they are: nothing is cached to refresh.
}

namespace {

void WritePngBytes(png_structp png, png_bytep data, png_size_t length)
{
    auto* file = static_cast<std::FILE*>(png_get_io_ptr(png));
    if (std::fwrite(data, 1, length, file) != length)
        png_error(png, "write failed");
}

void FlushPng(png_structp png)
{
    std::fflush(static_cast<std::FILE*>(png_get_io_ptr(png)));
}

// libpng reports errors by jumping back to the setjmp; nothing with a destructor lives here.
bool WritePng(std::FILE* file, int width, int height, const std::uint8_t* rgba)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (info == nullptr) {
        png_destroy_write_struct(&png, nullptr);
        return false;
    }
    if (setjmp(png_jmpbuf(png)) != 0) { // NOLINT(cert-err52-cpp)
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_set_write_fn(png, file, &WritePngBytes, &FlushPng);
    png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < height; ++y)
        png_write_row(png, rgba + static_cast<std::size_t>(y) * width * 4);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

} // namespace

bool Bitmap::SavePng(const std::wstring& path) const
{
    std::FILE* file = OpenFile(path, "wb");
    if (file == nullptr)
        return false;
    // Straight alpha, as PNG stores it.
    std::vector<std::uint8_t> rows(static_cast<std::size_t>(m_Width) * m_Height * 4);
    for (std::size_t i = 0; i < static_cast<std::size_t>(m_Width) * m_Height; ++i) {
        const std::uint32_t pixel = m_Surface->pixels[i];
        const std::uint32_t alpha = pixel >> 24;
        const auto straight = [&](int shift) {
            const std::uint32_t channel = (pixel >> shift) & 0xFF;
            return static_cast<std::uint8_t>(
                alpha == 0 ? 0 : std::min<std::uint32_t>(255, (channel * 255 + alpha / 2) / alpha));
        };
        rows[i * 4] = straight(16);
        rows[i * 4 + 1] = straight(8);
        rows[i * 4 + 2] = straight(0);
        rows[i * 4 + 3] = static_cast<std::uint8_t>(alpha);
    }
    const bool written = WritePng(file, m_Width, m_Height, rows.data());
    return std::fclose(file) == 0 && written;
}

// ---- DrawContext ----

DrawContext::DrawContext(Bitmap& target, double scale)
    : m_Target(target)
    , m_Context(new Context{Canvas(target, scale)})
{
}

DrawContext::~DrawContext()
{
    delete m_Context;
}

void DrawContext::PushClip(const Rect& rect)
{
    Canvas& canvas = m_Context->canvas;
    canvas.PushClip(canvas.Device(rect));
    ++m_ClipDepth;
}

void DrawContext::PushRoundClip(const Rect& rect, int ellipseWidth, int ellipseHeight)
{
    Canvas& canvas = m_Context->canvas;
    const double scale = canvas.Scale();
    const double rx = std::clamp(ellipseWidth / 2.0, 0.0, std::max(0.0, rect.Width() / 2.0));
    const double ry = std::clamp(ellipseHeight / 2.0, 0.0, std::max(0.0, rect.Height() / 2.0));
    if (rect.IsEmpty())
        canvas.PushClip({});
    else
        canvas.PushRoundClip(rect.left * scale, rect.top * scale, rect.right * scale,
                             rect.bottom * scale, rx * scale, ry * scale);
    ++m_ClipDepth;
}

void DrawContext::PopClip()
{
    if (m_ClipDepth == 0)
        return;
    m_Context->canvas.PopClip();
    --m_ClipDepth;
}

Rect DrawContext::ClipBox() const
{
    const Canvas& canvas = m_Context->canvas;
    const Rect& box = canvas.Clip().box;
    if (box.IsEmpty())
        return {};
    const double scale = canvas.Scale();
    return {static_cast<int>(std::floor(box.left / scale)),
            static_cast<int>(std::floor(box.top / scale)),
            static_cast<int>(std::ceil(box.right / scale)),
            static_cast<int>(std::ceil(box.bottom / scale))};
}

void DrawContext::Fill(const Rect& rect, std::uint32_t color)
{
    if (rect.IsEmpty())
        return;
    Canvas& canvas = m_Context->canvas;
    canvas.FillRect(canvas.Device(rect), Premultiply(color), Operator::Over);
}

void DrawContext::Clear(const Rect& rect, std::uint32_t color)
{
    if (rect.IsEmpty())
        return;
    Canvas& canvas = m_Context->canvas;
    canvas.FillRect(canvas.Device(rect), Premultiply(color), Operator::Source);
}

// ---- pictures ----

namespace {

// The source pixels (and their weights) each pixel of one axis of the target takes.
//
// Target pixel k is centred on source coordinate u = (k + 0.5 - origin) * ratio, where `origin`
// is the target coordinate of the source's edge and `ratio` source pixels make one target
// pixel. Enlarged or kept, the two nearest source pixels are mixed (bilinear); reduced, the
// source pixels under the target pixel's footprint are averaged by how much of each it covers.
// Past the source's ends the edge pixel repeats (`wrap`: the source repeats, for tiles).
struct AxisTaps {
    static constexpr int kOne = 1 << 14; // the weights of a target pixel add up to this
    int maxTaps = 0;
    std::vector<int> count; // per target pixel
    std::vector<int> index; // maxTaps per target pixel
    std::vector<int> weight;
};

AxisTaps MakeTaps(int first, int targetCount, double origin, double ratio, int sourceSize,
                  bool wrap)
{
    AxisTaps taps;
    const auto place = [&](long long i) {
        if (wrap)
            return static_cast<int>(((i % sourceSize) + sourceSize) % sourceSize);
        return static_cast<int>(std::clamp<long long>(i, 0, sourceSize - 1));
    };
    const bool reduces = ratio > 1.0 + 1e-9;
    taps.maxTaps = reduces ? static_cast<int>(std::ceil(ratio)) + 2 : 2;
    taps.count.resize(static_cast<std::size_t>(targetCount));
    taps.index.resize(static_cast<std::size_t>(targetCount) * taps.maxTaps);
    taps.weight.resize(taps.index.size());
    for (int k = 0; k < targetCount; ++k) {
        const double u = (first + k + 0.5 - origin) * ratio;
        int* index = &taps.index[static_cast<std::size_t>(k) * taps.maxTaps];
        int* weight = &taps.weight[static_cast<std::size_t>(k) * taps.maxTaps];
        int n = 0;
        if (!reduces) {
            const double centre = u - 0.5;
            const double below = std::floor(centre);
            const int upper = static_cast<int>(std::lround((centre - below) * AxisTaps::kOne));
            index[n] = place(static_cast<long long>(below));
            weight[n++] = AxisTaps::kOne - upper;
            if (upper > 0) {
                index[n] = place(static_cast<long long>(below) + 1);
                weight[n++] = upper;
            }
        } else {
            const double low = u - ratio / 2;
            const double high = u + ratio / 2;
            int total = 0;
            int largest = 0;
            for (auto i = static_cast<long long>(std::floor(low));
                 i < static_cast<long long>(std::ceil(high)) && n < taps.maxTaps; ++i) {
                const double overlap = std::min(high, static_cast<double>(i + 1)) -
                                       std::max(low, static_cast<double>(i));
                const int w = static_cast<int>(std::lround(overlap / ratio * AxisTaps::kOne));
                if (w <= 0)
                    continue;
                index[n] = place(i);
                weight[n] = w;
                total += w;
                if (w > weight[largest])
                    largest = n;
                ++n;
            }
            if (n == 0) {
                index[n] = place(static_cast<long long>(std::floor(u)));
                weight[n++] = AxisTaps::kOne;
            } else {
                weight[largest] += AxisTaps::kOne - total;
            }
        }
        taps.count[static_cast<std::size_t>(k)] = n;
    }
    return taps;
}

// Mixes two premultiplied pixels, `weight` (0..256) of the second: both pairs of channels at
// once, each in a 16-bit lane that cannot overflow.
std::uint32_t Mix(std::uint32_t first, std::uint32_t second, std::uint32_t weight)
{
    const std::uint32_t keep = 256 - weight;
    const std::uint32_t redBlue =
        (((first & 0xFF00FF) * keep + (second & 0xFF00FF) * weight) >> 8) & 0xFF00FF;
    const std::uint32_t alphaGreen =
        (((first >> 8) & 0xFF00FF) * keep + ((second >> 8) & 0xFF00FF) * weight) & 0xFF00FF00;
    return redBlue | alphaGreen;
}

// The enlarging (or keeping) case of the filter, where every target pixel mixes at most two by
// two source pixels: the common one (pictures stretched wider than they are), and worth a
// loop of its own.
template <typename SourceRow, typename Put>
void PaintBilinear(Canvas& canvas, const Rect& area, const AxisTaps& columns, const AxisTaps& rows,
                   SourceRow sourceRow, Put put)
{
    const auto second = [](const AxisTaps& taps, std::size_t k, int& index, std::uint32_t& weight) {
        const int* indices = &taps.index[k * 2];
        const int* weights = &taps.weight[k * 2];
        index = taps.count[k] > 1 ? indices[1] : indices[0];
        weight = taps.count[k] > 1 ? static_cast<std::uint32_t>(weights[1] + 32) >> 6 : 0;
    };
    std::vector<int> firstColumn(static_cast<std::size_t>(area.Width()));
    std::vector<int> secondColumn(firstColumn.size());
    std::vector<std::uint32_t> columnWeight(firstColumn.size());
    for (std::size_t c = 0; c < firstColumn.size(); ++c) {
        firstColumn[c] = columns.index[c * 2];
        second(columns, c, secondColumn[c], columnWeight[c]);
    }
    canvas.ForEachRow(area, [&](int y, int x0, int x1, const std::uint8_t* clip) {
        const auto k = static_cast<std::size_t>(y - area.top);
        int lowerIndex = 0;
        std::uint32_t rowWeight = 0;
        second(rows, k, lowerIndex, rowWeight);
        const auto* upper = sourceRow(rows.index[k * 2]);
        const auto* lower = sourceRow(lowerIndex);
        std::uint32_t* target = canvas.Pixels(y);
        for (int x = x0; x < x1; ++x) {
            const auto c = static_cast<std::size_t>(x - area.left);
            const std::uint32_t top =
                Mix(upper[firstColumn[c]], upper[secondColumn[c]], columnWeight[c]);
            const std::uint32_t bottom =
                rowWeight == 0
                    ? top
                    : Mix(lower[firstColumn[c]], lower[secondColumn[c]], columnWeight[c]);
            put(target, x, rowWeight == 0 ? top : Mix(top, bottom, rowWeight), clip);
        }
    });
}

// Whether `from` lies within the bitmap.
bool InsideBitmap(const Bitmap& bitmap, const Rect& from)
{
    return !from.IsEmpty() && from.left >= 0 && from.top >= 0 && from.right <= bitmap.Width() &&
           from.bottom <= bitmap.Height();
}

std::uint32_t Faded(std::uint32_t pixel, std::uint32_t opacity)
{
    return opacity == 255 ? pixel : ScalePixel(pixel, opacity);
}

// Paints `from` of `source` over `to` (logical): stretched to fit it (the edges padded, so that
// smoothing never pulls in pixels from outside `from`, such as the neighbouring slice of a
// nine-slice image), or repeated unscaled from its top-left corner.
void PaintPart(Canvas& canvas, const Bitmap& source, const Rect& from, const Rect& to,
               std::uint8_t opacity, Operator op, bool repeat)
{
    if (!InsideBitmap(source, from) || to.IsEmpty() || opacity == 0)
        return;
    const Rect device = canvas.Device(to);
    const Rect area = Intersect(device, canvas.Clip().box);
    if (area.IsEmpty())
        return;
    const double scale = canvas.Scale();
    const int sourceWidth = from.Width();
    const int sourceHeight = from.Height();
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(source.Pixels());
    const auto sourceRow = [&](int y) {
        return pixels + static_cast<std::size_t>(from.top + y) * source.Width() + from.left;
    };
    const int clipLeft = canvas.Clip().box.left;
    const auto put = [&](std::uint32_t* target, int x, std::uint32_t pixel,
                         const std::uint8_t* clip) {
        const std::uint32_t coverage = clip ? clip[x - clipLeft] : 255;
        pixel = Faded(pixel, opacity);
        target[x] = op == Operator::Over ? Over(target[x], pixel, coverage)
                                         : Replace(target[x], pixel, coverage);
    };

    // Pixel for pixel: nothing scales (a picture of twice the density at scale 2 included).
    const bool sameSize = sourceWidth == device.Width() && sourceHeight == device.Height();
    if (repeat ? scale == 1.0 : sameSize) {
        canvas.ForEachRow(area, [&](int y, int x0, int x1, const std::uint8_t* clip) {
            std::uint32_t* target = canvas.Pixels(y);
            const int sy = ((y - device.top) % sourceHeight + sourceHeight) % sourceHeight;
            const std::uint32_t* row = sourceRow(sy);
            int sx = ((x0 - device.left) % sourceWidth + sourceWidth) % sourceWidth;
            for (int x = x0; x < x1; ++x) {
                put(target, x, row[sx], clip);
                if (++sx == sourceWidth)
                    sx = 0;
            }
        });
        return;
    }

    // Smoothed: columns and rows are filtered one after the other.
    const double originX = repeat ? to.left * scale : device.left;
    const double originY = repeat ? to.top * scale : device.top;
    const double ratioX = repeat ? 1 / scale : static_cast<double>(sourceWidth) / device.Width();
    const double ratioY = repeat ? 1 / scale : static_cast<double>(sourceHeight) / device.Height();
    const AxisTaps columns =
        MakeTaps(area.left, area.Width(), originX, ratioX, sourceWidth, repeat);
    const AxisTaps rows = MakeTaps(area.top, area.Height(), originY, ratioY, sourceHeight, repeat);
    if (columns.maxTaps == 2 && rows.maxTaps == 2) {
        PaintBilinear(canvas, area, columns, rows, sourceRow, put);
        return;
    }
    // Only the source columns some target pixel takes are filtered down.
    int firstColumn = sourceWidth;
    int lastColumn = 0;
    for (std::size_t c = 0; c < columns.count.size(); ++c)
        for (int t = 0; t < columns.count[c]; ++t) {
            firstColumn = std::min(firstColumn, columns.index[c * columns.maxTaps + t]);
            lastColumn = std::max(lastColumn, columns.index[c * columns.maxTaps + t] + 1);
        }
    // One row of the source filtered down the column taps: four channels, 6 bits of fraction.
    std::vector<std::uint32_t> filtered(static_cast<std::size_t>(sourceWidth) * 4);
    canvas.ForEachRow(area, [&](int y, int x0, int x1, const std::uint8_t* clip) {
        const auto k = static_cast<std::size_t>(y - area.top);
        const int* rowIndex = &rows.index[k * rows.maxTaps];
        const int* rowWeight = &rows.weight[k * rows.maxTaps];
        std::fill(filtered.begin() + static_cast<std::ptrdiff_t>(firstColumn) * 4,
                  filtered.begin() + static_cast<std::ptrdiff_t>(lastColumn) * 4, 0u);
        for (int t = 0; t < rows.count[k]; ++t) {
            const std::uint32_t* row = sourceRow(rowIndex[t]);
            const auto w = static_cast<std::uint32_t>(rowWeight[t]);
            for (int x = firstColumn; x < lastColumn; ++x) {
                const std::uint32_t pixel = row[x];
                std::uint32_t* sum = &filtered[static_cast<std::size_t>(x) * 4];
                sum[0] += (pixel & 0xFF) * w;
                sum[1] += ((pixel >> 8) & 0xFF) * w;
                sum[2] += ((pixel >> 16) & 0xFF) * w;
                sum[3] += (pixel >> 24) * w;
            }
        }
        for (auto sum = filtered.begin() + static_cast<std::ptrdiff_t>(firstColumn) * 4;
             sum != filtered.begin() + static_cast<std::ptrdiff_t>(lastColumn) * 4; ++sum)
            *sum = (*sum + 128) >> 8;
        std::uint32_t* target = canvas.Pixels(y);
        for (int x = x0; x < x1; ++x) {
            const auto c = static_cast<std::size_t>(x - area.left);
            std::uint32_t channels[4] = {};
            for (int t = 0; t < columns.count[c]; ++t) {
                const std::uint32_t* sum =
                    &filtered[static_cast<std::size_t>(columns.index[c * columns.maxTaps + t]) * 4];
                const auto w = static_cast<std::uint32_t>(columns.weight[c * columns.maxTaps + t]);
                for (int ch = 0; ch < 4; ++ch)
                    channels[ch] += sum[ch] * w;
            }
            const std::uint32_t alpha = std::min(255u, (channels[3] + (1u << 19)) >> 20);
            std::uint32_t pixel = alpha << 24;
            for (int ch = 0; ch < 3; ++ch)
                pixel |= std::min(alpha, (channels[ch] + (1u << 19)) >> 20) << (8 * ch);
            put(target, x, pixel, clip);
        }
    });
}

} // namespace

void DrawContext::Blend(const Bitmap& source, const Rect& from, const Rect& to,
                        std::uint8_t opacity)
{
    PaintPart(m_Context->canvas, source, from, to, opacity, Operator::Over, false);
}

void DrawContext::Copy(const Bitmap& source, const Rect& from, const Rect& to)
{
    PaintPart(m_Context->canvas, source, from, to, 255, Operator::Source, false);
}

void DrawContext::Tile(const Bitmap& source, const Rect& from, const Rect& to, bool blend,
                       std::uint8_t opacity)
{
    if (blend)
        PaintPart(m_Context->canvas, source, from, to, opacity, Operator::Over, true);
    else
        PaintPart(m_Context->canvas, source, from, to, 255, Operator::Source, true);
}

void DrawContext::Gradient(const Rect& rect, std::uint32_t first, std::uint32_t second,
                           bool vertical)
{
    if (rect.IsEmpty())
        return;
    Canvas& canvas = m_Context->canvas;
    const double scale = canvas.Scale();
    const double start = (vertical ? rect.top : rect.left) * scale;
    const double length = (vertical ? rect.Height() : rect.Width()) * scale;
    // The colour at a pixel's centre, between the two at the rectangle's ends.
    const auto colorAt = [&](int position) {
        const double t = std::clamp((position + 0.5 - start) / length, 0.0, 1.0);
        std::uint32_t color = 0xFF000000;
        for (int shift = 0; shift < 24; shift += 8) {
            const double a = (first >> shift) & 0xFF;
            const double b = (second >> shift) & 0xFF;
            color |= static_cast<std::uint32_t>(std::lround(a + (b - a) * t)) << shift;
        }
        return color;
    };
    const Rect device = canvas.Device(rect);
    const Rect area = Intersect(device, canvas.Clip().box);
    if (area.IsEmpty())
        return;
    std::vector<std::uint32_t> across;
    if (!vertical)
        for (int x = area.left; x < area.right; ++x)
            across.push_back(colorAt(x));
    const int clipLeft = canvas.Clip().box.left;
    canvas.ForEachRow(area, [&](int y, int x0, int x1, const std::uint8_t* clip) {
        std::uint32_t* target = canvas.Pixels(y);
        const std::uint32_t down = vertical ? colorAt(y) : 0;
        for (int x = x0; x < x1; ++x) {
            const std::uint32_t color =
                vertical ? down : across[static_cast<std::size_t>(x - area.left)];
            target[x] = clip ? Over(target[x], color, clip[x - clipLeft]) : color;
        }
    });
}

// ---- lines and outlines ----

namespace {

// The dash pattern of a pen, in device pixels: on, off, on, off...; empty for a solid pen.
std::vector<double> DashesOf(const Pen& pen, double scale)
{
    // Dash patterns of the styles 1 to 4, in multiples of the pen width.
    static const std::vector<double> kStyles[] = {
        {18, 6}, {3, 3}, {9, 6, 3, 6}, {9, 3, 3, 3, 3, 3}};
    const int style = static_cast<int>(pen.style);
    if (style < 1 || style > 4)
        return {};
    std::vector<double> dashes = kStyles[style - 1];
    for (double& dash : dashes)
        dash *= std::max(1, pen.width) * scale;
    return dashes;
}

bool DashIsOn(const std::vector<double>& dashes, double position)
{
    if (dashes.empty())
        return true;
    double period = 0;
    for (const double dash : dashes)
        period += dash;
    position = std::fmod(position, period);
    if (position < 0)
        position += period;
    for (std::size_t i = 0; i < dashes.size(); ++i) {
        if (position < dashes[i])
            return i % 2 == 0;
        position -= dashes[i];
    }
    return false;
}

// A coverage map over a box of the target, filled by the shape drawn and then put down once,
// so that where parts of a stroke overlap nothing is blended twice.
class CoverageMap {
public:
    explicit CoverageMap(const Rect& box)
        : m_Box(box)
        , m_Alpha(box.IsEmpty() ? 0 : static_cast<std::size_t>(box.Width()) * box.Height(), 0)
    {
    }
    const Rect& Box() const { return m_Box; }
    std::uint8_t& At(int x, int y)
    {
        return m_Alpha[static_cast<std::size_t>(y - m_Box.top) * m_Box.Width() + (x - m_Box.left)];
    }
    void Cover(int x, int y, std::uint8_t coverage)
    {
        std::uint8_t& cell = At(x, y);
        cell = std::max(cell, coverage);
    }
    void Paint(Canvas& canvas, std::uint32_t color) const
    {
        if (m_Box.IsEmpty())
            return;
        canvas.FillCoverage(m_Box.left, m_Box.top, m_Box.Width(), m_Box.Height(), m_Alpha.data(),
                            m_Box.Width(), Premultiply(color));
    }

private:
    Rect m_Box;
    std::vector<std::uint8_t> m_Alpha;
};

struct PointD {
    double x;
    double y;
};

// A straight stroke of half-width `half` from a to b without antialiasing (pixel centres inside
// it are covered); `extend` lengthens it at both ends (square ends), `dashOffset` is where the
// dash pattern stands at a.
void StrokeSegment(CoverageMap& map, PointD a, PointD b, double half, double extend,
                   const std::vector<double>& dashes, double dashOffset)
{
    const double dx = b.x - a.x;
    const double dy = b.y - a.y;
    const double length = std::hypot(dx, dy);
    if (length <= 0)
        return;
    const double ux = dx / length;
    const double uy = dy / length;
    const double reach = half + extend;
    const Rect bounds{static_cast<int>(std::floor(std::min(a.x, b.x) - reach)),
                      static_cast<int>(std::floor(std::min(a.y, b.y) - reach)),
                      static_cast<int>(std::ceil(std::max(a.x, b.x) + reach)) + 1,
                      static_cast<int>(std::ceil(std::max(a.y, b.y) + reach)) + 1};
    const Rect area = Intersect(bounds, map.Box());
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            const double px = x + 0.5 - a.x;
            const double py = y + 0.5 - a.y;
            const double along = px * ux + py * uy;
            const double across = px * -uy + py * ux;
            if (along < -extend || along >= length + extend || across < -half || across >= half)
                continue;
            if (DashIsOn(dashes, dashOffset + along))
                map.Cover(x, y, 255);
        }
    }
}

// The round rectangle a path of corner radii (rx, ry) runs along: the distance of a point from
// it (approximate near the ellipses, exact along the sides) and how far along the path the
// nearest point lies, the path starting at the top side's right end and running clockwise.
struct RoundPath {
    double left, top, right, bottom, rx, ry;

    double Arc() const
    {
        // A quarter of the ellipse's perimeter (the root-mean-square approximation).
        return std::numbers::pi / 2 * std::sqrt((rx * rx + ry * ry) / 2);
    }

    void Measure(double px, double py, double& distance, double& along) const
    {
        const double width = right - left - 2 * rx;
        const double height = bottom - top - 2 * ry;
        const double arc = Arc();
        const bool leftSide = px < left + rx;
        const bool rightSide = px > right - rx;
        const bool topSide = py < top + ry;
        const bool bottomSide = py > bottom - ry;
        if (rx > 0 && ry > 0 && (leftSide || rightSide) && (topSide || bottomSide)) {
            const double cx = leftSide ? left + rx : right - rx;
            const double cy = topSide ? top + ry : bottom - ry;
            const double nx = (px - cx) / rx;
            const double ny = (py - cy) / ry;
            const double q = std::sqrt(nx * nx + ny * ny);
            const double gx = nx / rx;
            const double gy = ny / ry;
            const double gradient = std::sqrt(gx * gx + gy * gy);
            distance = q > 0 && gradient > 0 ? std::abs(q - 1) * q / gradient : std::min(rx, ry);
            // Which quarter, and how far through it clockwise.
            const double angle = std::atan2(std::abs(ny), std::abs(nx)) / (std::numbers::pi / 2);
            if (rightSide && topSide)
                along = (1 - angle) * arc;
            else if (rightSide)
                along = arc + height + angle * arc;
            else if (bottomSide)
                along = 2 * arc + height + width + (1 - angle) * arc;
            else
                along = 3 * arc + 2 * height + width + angle * arc;
            return;
        }
        // Along the sides: the nearest of those whose span holds the point.
        const bool acrossSpan = !leftSide && !rightSide;
        const bool downSpan = !topSide && !bottomSide;
        distance = std::numeric_limits<double>::max();
        const auto consider = [&](double d, double a) {
            if (d < distance) {
                distance = d;
                along = a;
            }
        };
        if (acrossSpan || !downSpan) {
            const double x = std::clamp(px, left + rx, right - rx);
            consider(std::abs(py - top), 4 * arc + 2 * height + width + (right - rx - x));
            consider(std::abs(py - bottom), 2 * arc + height + (right - rx - x));
        }
        if (downSpan || !acrossSpan) {
            const double y = std::clamp(py, top + ry, bottom - ry);
            consider(std::abs(px - right), arc + (y - top - ry));
            consider(std::abs(px - left), 3 * arc + height + width + (bottom - ry - y));
        }
    }
};

} // namespace

void DrawContext::Line(int x0, int y0, int x1, int y1, const Pen& pen)
{
    if (pen.style == PenStyle::Null)
        return;
    Canvas& canvas = m_Context->canvas;
    const double scale = canvas.Scale();
    const int width = std::max(1, pen.width);
    // An odd width centred on a pixel's middle covers whole pixels.
    const double offset = width % 2 ? 0.5 : 0.0;
    const PointD a{(x0 + offset) * scale, (y0 + offset) * scale};
    const PointD b{(x1 + offset) * scale, (y1 + offset) * scale};
    const double half = width * scale / 2;
    const Rect bounds{static_cast<int>(std::floor(std::min(a.x, b.x) - half)) - 1,
                      static_cast<int>(std::floor(std::min(a.y, b.y) - half)) - 1,
                      static_cast<int>(std::ceil(std::max(a.x, b.x) + half)) + 1,
                      static_cast<int>(std::ceil(std::max(a.y, b.y) + half)) + 1};
    CoverageMap map(Intersect(bounds, canvas.Clip().box));
    if (map.Box().IsEmpty())
        return;
    StrokeSegment(map, a, b, half, 0, DashesOf(pen, scale), 0);
    map.Paint(canvas, pen.color);
}

void DrawContext::Outline(const Rect& rect, const Pen& pen)
{
    if (pen.style == PenStyle::Null || rect.IsEmpty())
        return;
    Canvas& canvas = m_Context->canvas;
    const double scale = canvas.Scale();
    const double width = std::max(1, pen.width);
    // The path runs inside the edges by half the pen, clockwise from the top-left corner.
    const double left = (rect.left + width / 2) * scale;
    const double top = (rect.top + width / 2) * scale;
    const double right = (rect.right - width / 2) * scale;
    const double bottom = (rect.bottom - width / 2) * scale;
    const double half = width * scale / 2;
    const Rect bounds{static_cast<int>(std::floor(left - half)) - 1,
                      static_cast<int>(std::floor(top - half)) - 1,
                      static_cast<int>(std::ceil(right + half)) + 1,
                      static_cast<int>(std::ceil(bottom + half)) + 1};
    CoverageMap map(Intersect(bounds, canvas.Clip().box));
    if (map.Box().IsEmpty())
        return;
    const std::vector<double> dashes = DashesOf(pen, scale);
    const PointD corners[] = {{left, top}, {right, top}, {right, bottom}, {left, bottom}};
    double travelled = 0;
    for (int i = 0; i < 4; ++i) {
        const PointD a = corners[i];
        const PointD b = corners[(i + 1) % 4];
        // Square ends fill the corners as a mitred join would.
        StrokeSegment(map, a, b, half, half, dashes, travelled);
        travelled += std::hypot(b.x - a.x, b.y - a.y);
    }
    map.Paint(canvas, pen.color);
}

void DrawContext::RoundOutline(const Rect& rect, int ellipseWidth, int ellipseHeight,
                               const Pen& pen)
{
    if (pen.style == PenStyle::Null || rect.IsEmpty())
        return;
    Canvas& canvas = m_Context->canvas;
    const double scale = canvas.Scale();
    const double width = std::max(1, pen.width);
    RoundPath path{(rect.left + width / 2) * scale,
                   (rect.top + width / 2) * scale,
                   (rect.right - width / 2) * scale,
                   (rect.bottom - width / 2) * scale,
                   0,
                   0};
    path.rx =
        std::clamp(ellipseWidth / 2.0 * scale, 0.0, std::max(0.0, (path.right - path.left) / 2));
    path.ry =
        std::clamp(ellipseHeight / 2.0 * scale, 0.0, std::max(0.0, (path.bottom - path.top) / 2));
    if (path.rx <= 0 || path.ry <= 0)
        path.rx = path.ry = 0;
    const double half = width * scale / 2;
    const Rect bounds{static_cast<int>(std::floor(path.left - half)) - 1,
                      static_cast<int>(std::floor(path.top - half)) - 1,
                      static_cast<int>(std::ceil(path.right + half)) + 1,
                      static_cast<int>(std::ceil(path.bottom + half)) + 1};
    CoverageMap map(Intersect(bounds, canvas.Clip().box));
    const Rect& box = map.Box();
    if (box.IsEmpty())
        return;
    const std::vector<double> dashes = DashesOf(pen, scale);
    // The stroke is antialiased: 4 x 4 samples a pixel where the edge passes through it.
    constexpr int kSamples = 4;
    const double band = half + 1.5;
    for (int y = box.top; y < box.bottom; ++y) {
        // Between the corners only the two sides are near the path.
        const bool nearTopOrBottom =
            y + 1 < path.top + path.ry + band || y > path.bottom - path.ry - band;
        const int spans[2][2] = {
            {box.left, nearTopOrBottom
                           ? box.right
                           : std::min(box.right, static_cast<int>(path.left + path.rx + band) + 1)},
            {nearTopOrBottom
                 ? box.right
                 : std::max(box.left, static_cast<int>(path.right - path.rx - band) - 1),
             box.right}};
        for (const auto& span : spans) {
            for (int x = span[0]; x < span[1]; ++x) {
                double distance = 0;
                double along = 0;
                path.Measure(x + 0.5, y + 0.5, distance, along);
                if (distance > half + 1)
                    continue;
                int inside = 0;
                if (distance < half - 1 && dashes.empty()) {
                    inside = kSamples * kSamples;
                } else {
                    for (int sy = 0; sy < kSamples; ++sy)
                        for (int sx = 0; sx < kSamples; ++sx) {
                            path.Measure(x + (sx + 0.5) / kSamples, y + (sy + 0.5) / kSamples,
                                         distance, along);
                            inside += distance <= half && DashIsOn(dashes, along) ? 1 : 0;
                        }
                }
                if (inside > 0)
                    map.Cover(x, y,
                              static_cast<std::uint8_t>((inside * 255 + kSamples * kSamples / 2) /
                                                        (kSamples * kSamples)));
            }
        }
    }
    map.Paint(canvas, pen.color);
}

} // namespace platform
