/*
 * Draws into in-memory images with cairo, and lays out and measures text with Pango. Bitmap owns a
 * 32-bit ARGB image surface whose pixels can be read and written directly. DrawContext wraps a
 * cairo context on one Bitmap and keeps a stack of clips; it fills areas, paints parts of other
 * bitmaps, strokes lines and shapes, and draws formatted text. Font holds a Pango font description
 * and measures its metrics on first use. The free text functions build a one-line layout per call
 * and map character indexes to the layout's UTF-8 byte indexes through PangoText. Colors are
 * 0xAARRGGBB, and each call either uses or ignores the alpha.
 */
#include "platform/Drawing.h"

#include "platform/common/Mnemonics.h"
#include "platform/linux/NativeText.h"
#include "platform/linux/PangoText.h"
#include "platform/Utf8.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fontconfig/fontconfig.h>
#include <vector>

namespace platform {

// Keeps the cairo type out of the header; owned by the Bitmap, which destroys both.
struct Bitmap::Surface {
    cairo_surface_t* surface;
};

namespace linux_backend {

// Splits 0xAARRGGBB into cairo's 0–1 channels, e.g. 0x80FF0000 gives red 1.0 and alpha 128/255 ≈
// 0.50; without withAlpha the top byte is ignored and the color is opaque.
void SetSourceColor(cairo_t* cr, std::uint32_t color, bool withAlpha)
{
    const double r = ((color >> 16) & 0xFF) / 255.0;
    const double g = ((color >> 8) & 0xFF) / 255.0;
    const double b = (color & 0xFF) / 255.0;
    if (withAlpha)
        cairo_set_source_rgba(cr, r, g, b, ((color >> 24) & 0xFF) / 255.0);
    else
        cairo_set_source_rgb(cr, r, g, b);
}

} // namespace linux_backend

using namespace linux_backend;

namespace {

void SetPen(cairo_t* cr, const Pen& pen)
{
    // Dash patterns of the styles 1 to 4, in multiples of the pen width.
    struct Dashes {
        double lengths[6];
        int count;
    };
    static const Dashes kStyles[] = {
        {{18, 6}, 2}, {{3, 3}, 2}, {{9, 6, 3, 6}, 4}, {{9, 3, 3, 3, 3, 3}, 6}};
    // A width below 1 is drawn as 1, and dash lengths scale with it: style 1 at width 2 gives 36
    // on, 12 off.
    const double width = std::max(1, pen.width);
    cairo_set_line_width(cr, width);
    SetSourceColor(cr, pen.color, true);
    const int style = static_cast<int>(pen.style);
    // Any other style draws a solid line; the dash is cleared so none set earlier on this context
    // applies.
    if (style < 1 || style > 4) {
        cairo_set_dash(cr, nullptr, 0, 0);
        return;
    }
    const Dashes& dashes = kStyles[style - 1];
    double scaled[6];
    for (int i = 0; i < dashes.count; ++i)
        scaled[i] = dashes.lengths[i] * width;
    cairo_set_dash(cr, scaled, dashes.count, 0);
}

// Offset that puts a line of this width on whole pixels.
double PixelOffset(const Pen& pen)
{
    // A stroke is centred on its path, so an odd width on a whole coordinate covers half pixels:
    // width 1 at x 3 covers 2.5–3.5, half of two columns, while shifted by 0.5 it fills column 3
    // exactly. Even widths need no shift.
    return (std::max(1, pen.width) % 2) ? 0.5 : 0.0;
}

// The path of a rectangle whose corners are quarters of an ellipse of the given size, which is
// kept within the rectangle; a plain rectangle when either side of the ellipse is 0.
void RoundRectPath(cairo_t* cr, double left, double top, double right, double bottom,
                   int ellipseWidth, int ellipseHeight)
{
    // The radii are clamped to half the rectangle's sides: a 10-wide rectangle with ellipseWidth
    // 30 gets rx 5.
    const double rx = std::clamp(ellipseWidth / 2.0, 0.0, std::max(0.0, (right - left) / 2));
    const double ry = std::clamp(ellipseHeight / 2.0, 0.0, std::max(0.0, (bottom - top) / 2));
    if (rx <= 0 || ry <= 0) {
        cairo_rectangle(cr, left, top, right - left, bottom - top);
        return;
    }
    // Each corner is a quarter of a unit circle drawn under a scale of rx by ry, which makes it
    // elliptical; the restore undoes the scale while the arc stays in the path.
    auto corner = [&](double cx, double cy, double from) {
        cairo_save(cr);
        cairo_translate(cr, cx, cy);
        cairo_scale(cr, rx, ry);
        cairo_arc(cr, 0, 0, 1, from, from + M_PI / 2);
        cairo_restore(cr);
    };
    // A new sub-path keeps the first arc from being joined to the current point. The arcs then run
    // clockwise from the top-right corner, cairo_arc adds the straight sides between them, and
    // close_path adds the last side.
    cairo_new_sub_path(cr);
    corner(right - rx, top + ry, -M_PI / 2);
    corner(right - rx, bottom - ry, 0);
    corner(left + rx, bottom - ry, M_PI / 2);
    corner(left + rx, top + ry, M_PI);
    cairo_close_path(cr);
}

} // namespace

// ---- Bitmap ----

std::unique_ptr<Bitmap> Bitmap::Create(int width, int height)
{
    // Sides must be 1 to kMaxBitmapSide. The stride must be exactly width * 4, so that pixel (x,
    // y) sits at byte (y * width + x) * 4 as PixelAt assumes; any other surface is destroyed and
    // nothing returned.
    if (width <= 0 || height <= 0 || width > kMaxBitmapSide || height > kMaxBitmapSide)
        return nullptr;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    if (cairo_surface_status(surface) != CAIRO_STATUS_SUCCESS ||
        cairo_image_surface_get_stride(surface) != width * 4) {
        cairo_surface_destroy(surface);
        return nullptr;
    }
    return std::unique_ptr<Bitmap>(new Bitmap(new Surface{surface}, width, height));
}

Bitmap::Bitmap(Surface* surface, int width, int height)
    : m_Surface(surface)
    , m_Pixels(cairo_image_surface_get_data(surface->surface))
    , m_Width(width)
    , m_Height(height)
{
}

Bitmap::~Bitmap()
{
    cairo_surface_destroy(m_Surface->surface);
    delete m_Surface;
}

std::uint32_t Bitmap::PixelAt(int x, int y) const
{
    std::uint32_t pixel;
    // memcpy reads the 4 bytes as one native-endian 32-bit value, which is cairo's ARGB32 layout
    // with premultiplied alpha.
    std::memcpy(&pixel, m_Pixels + (static_cast<std::size_t>(y) * m_Width + x) * 4, 4);
    return pixel;
}

void Bitmap::PixelsChanged()
{
    // To be called after writing to the pixels directly, so cairo drops anything it cached of the
    // old contents before the surface is used again.
    cairo_surface_mark_dirty(m_Surface->surface);
}

bool Bitmap::SavePng(const std::wstring& path) const
{
    // Pending drawing is flushed into the pixels before they are written out.
    cairo_surface_flush(m_Surface->surface);
    const std::string native = linux_backend::ToNative(path);
    return cairo_surface_write_to_png(m_Surface->surface, native.c_str()) == CAIRO_STATUS_SUCCESS;
}

// ---- Font ----

std::unique_ptr<Font> Font::Create(std::wstring_view face, int pixelSize, int weight, bool italic,
                                   bool underline)
{
    // Sizes outside 1–2048 pixels give no font; the weight is clamped to 100–1000 before it is
    // cast to PangoWeight.
    if (pixelSize <= 0 || pixelSize > 2048)
        return nullptr;
    weight = std::clamp(weight, 100, 1000);
    PangoFontDescription* description = pango_font_description_new();
    // An empty face uses the "Sans" family, while the Font keeps the empty face it was given.
    const std::string family = EncodeUtf8(face.empty() ? std::wstring_view(L"Sans") : face);
    pango_font_description_set_family(description, family.c_str());
    // An absolute size is in device units scaled by PANGO_SCALE, so the font is pixelSize pixels
    // high, not points.
    pango_font_description_set_absolute_size(description, pixelSize * double(PANGO_SCALE));
    pango_font_description_set_weight(description, static_cast<PangoWeight>(weight));
    pango_font_description_set_style(description, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
    return std::unique_ptr<Font>(new Font(new Description{description}, std::wstring(face),
                                          pixelSize, weight, italic, underline));
}

void PrepareFonts()
{
    // Pango keeps a font map per thread; what threads share, and what its first use waits for,
    // is the font configuration with its cache of the system's fonts.
    FcInit();
}

std::unique_ptr<Font> Font::CreateDefault()
{
    return Create(L"Sans", 12, 400, false, false);
}

Font::Font(Description* description, std::wstring face, int pixelSize, int weight, bool italic,
           bool underline)
    : m_Description(description)
    , m_Face(std::move(face))
    , m_PixelSize(pixelSize)
    , m_Weight(weight)
    , m_Italic(italic)
    , m_Underline(underline)
{
}

Font::~Font()
{
    pango_font_description_free(m_Description->description);
    delete m_Description;
}

// Measured on first use and cached in m_Metrics; later calls return the same object.
const FontMetrics& Font::Metrics() const
{
    if (m_Metrics)
        return *m_Metrics;
    auto metrics = std::make_unique<FontMetrics>();
    PangoFontMetrics* measured =
        pango_context_get_metrics(ThreadTextContext(), m_Description->description, nullptr);
    // When Pango gives no metrics, ascent, descent, height and average width keep FontMetrics's
    // defaults.
    if (measured) {
        // Ascent and descent round up, so the line height covers partial pixels.
        metrics->ascent = PANGO_PIXELS_CEIL(pango_font_metrics_get_ascent(measured));
        metrics->descent = PANGO_PIXELS_CEIL(pango_font_metrics_get_descent(measured));
        metrics->averageCharWidth =
            PANGO_PIXELS(pango_font_metrics_get_approximate_char_width(measured));
        metrics->height = metrics->ascent + metrics->descent;
        pango_font_metrics_unref(measured);
    }
    // The widest glyph is not something the layout library reports; "W" stands in for it.
    metrics->maxCharWidth = std::max(metrics->averageCharWidth, MeasureTextLine(*this, L"W").width);
    m_Metrics = std::move(metrics);
    return *m_Metrics;
}

TextSize MeasureTextLine(const Font& font, std::wstring_view text)
{
    const LayoutPtr layout = MakeLayout(font, text);
    // Single-paragraph mode keeps everything on one line, with newlines shown as glyphs instead of
    // breaking it.
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    int width = 0;
    int height = 0;
    pango_layout_get_pixel_size(layout.get(), &width, &height);
    // The baseline comes in Pango units and is converted to pixels.
    return {width, height, PANGO_PIXELS(pango_layout_get_baseline(layout.get()))};
}

namespace {

// A one-line layout of wide text, with the text as it was given to the layout.
struct LineLayout {
    // The UTF-8 text and its offsets are kept with the layout, because byte indexes from the
    // layout only mean something against them.
    PangoText text;
    LayoutPtr layout;
};

LineLayout MakeLineLayout(const Font& font, std::wstring_view text)
{
    LineLayout line{ToPangoText(text), nullptr};
    line.layout = MakeLayout(font, line.text);
    pango_layout_set_single_paragraph_mode(line.layout.get(), TRUE);
    return line;
}

} // namespace

std::vector<std::size_t> CursorPositions(const Font& font, std::wstring_view text)
{
    const LineLayout line = MakeLineLayout(font, text);
    int count = 0;
    const PangoLogAttr* attributes = pango_layout_get_log_attrs_readonly(line.layout.get(), &count);
    std::vector<std::size_t> positions;
    // The attributes have one entry per character laid out and one after the last; a dropped
    // character is no position of its own.
    int shaped = 0;
    // For "ab" with both characters laid out, the attributes have 3 entries: i 0 and 2 are always
    // positions, and i 1 is one when attributes[1] says so. A character left out of the layout is
    // skipped and `shaped` falls behind i, so later characters still meet their own entries. Empty
    // text gives just {0}.
    for (std::size_t i = 0; i <= text.size(); ++i) {
        const bool inLayout = i < text.size() && line.text.IsShaped(i);
        if (i == 0 || i == text.size() ||
            (inLayout && shaped < count && attributes[shaped].is_cursor_position))
            positions.push_back(i);
        shaped += inLayout ? 1 : 0;
    }
    return positions;
}

int CaretX(const Font& font, std::wstring_view text, std::size_t at)
{
    const LineLayout line = MakeLineLayout(font, text);
    PangoRectangle strong{};
    // byteOffsets maps a character index, up to the text's size, to its UTF-8 byte index; the
    // strong cursor's x is returned in pixels.
    const int index = line.text.byteOffsets[std::min(at, text.size())];
    pango_layout_get_cursor_pos(line.layout.get(), index, &strong, nullptr);
    return PANGO_PIXELS(strong.x);
}

std::size_t CaretAt(const Font& font, std::wstring_view text, int x)
{
    const LineLayout line = MakeLineLayout(font, text);
    int index = 0;
    int trailing = 0;
    // Hit-tested at y 0, on the first line; trailing > 0 means x lies in the back half of the
    // cluster at `index`.
    pango_layout_xy_to_index(line.layout.get(), x * PANGO_SCALE, 0, &index, &trailing);
    std::size_t at = line.text.CharacterAt(index);
    if (trailing > 0) {
        // Past the middle of a cluster: the caret goes after it.
        const std::vector<std::size_t> positions = CursorPositions(font, text);
        // Moves to the first cursor position after the cluster's start, or to the end when there
        // is none; e.g. positions {0, 1, 3} with at 1 give 3.
        const auto next = std::upper_bound(positions.begin(), positions.end(), at);
        at = next == positions.end() ? text.size() : *next;
    }
    return std::min(at, text.size());
}

std::size_t FitTextLine(const Font& font, std::wstring_view text, int maxWidth)
{
    // Nothing fits when the text is empty or there is no room.
    if (text.empty() || maxWidth <= 0)
        return 0;
    const PangoText shaped = ToPangoText(text);
    const std::string& utf8 = shaped.utf8;
    const LayoutPtr layout = MakeLayout(font, shaped);
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    int width = 0;
    pango_layout_get_pixel_size(layout.get(), &width, nullptr);
    // The whole text fits, so all its characters are returned.
    if (width <= maxWidth)
        return text.size();
    PangoLayoutLine* line = pango_layout_get_line_readonly(layout.get(), 0);
    int index = 0;
    int trailing = 0;
    // Finds the character at maxWidth, in Pango units.
    pango_layout_line_x_to_index(line, maxWidth * PANGO_SCALE, &index, &trailing);
    // The character under maxWidth fits only when it ends there.
    PangoRectangle position;
    pango_layout_index_to_pos(layout.get(), index, &position);
    // A right-to-left character has a negative width, so the larger edge is its far end. E.g. with
    // maxWidth 50, a character spanning 44–50 ends at the limit and counts, so the index moves
    // past it, while one spanning 47–53 doesn't count.
    const int end = std::max(position.x, position.x + position.width);
    if (end <= maxWidth * PANGO_SCALE)
        index = static_cast<int>(g_utf8_next_char(utf8.data() + index) - utf8.data());
    // The byte index becomes the number of characters that fit.
    return shaped.CharacterAt(index);
}

// ---- DrawContext ----

DrawContext::DrawContext(Bitmap& target, double scale)
    : m_Target(target)
    , m_Context(new Context{cairo_create(target.GetSurface()->surface)})
{
    // Coordinates given to this context are then multiplied by `scale` into bitmap pixels.
    if (scale != 1.0)
        cairo_scale(m_Context->cr, scale, scale);
}

DrawContext::~DrawContext()
{
    // Pending drawing is flushed into the pixels, so readers of the Bitmap see it once the context
    // is gone.
    cairo_surface_flush(m_Target.GetSurface()->surface);
    cairo_destroy(m_Context->cr);
    delete m_Context;
}

void DrawContext::PushClip(const Rect& rect)
{
    cairo_t* cr = m_Context->cr;
    // Each push saves the whole cairo state and each PopClip restores one save; the other methods
    // pair their own saves and restores, so each pop undoes the latest push. Negative sizes clip
    // to nothing.
    cairo_save(cr);
    cairo_rectangle(cr, rect.left, rect.top, std::max(0, rect.Width()), std::max(0, rect.Height()));
    cairo_clip(cr);
    ++m_ClipDepth;
}

void DrawContext::PushRoundClip(const Rect& rect, int ellipseWidth, int ellipseHeight)
{
    cairo_t* cr = m_Context->cr;
    cairo_save(cr);
    // An empty rectangle clips everything away, while still pushing a state for the pop to undo.
    if (rect.IsEmpty())
        cairo_rectangle(cr, rect.left, rect.top, 0, 0);
    else
        RoundRectPath(cr, rect.left, rect.top, rect.right, rect.bottom, ellipseWidth,
                      ellipseHeight);
    cairo_clip(cr);
    ++m_ClipDepth;
}

void DrawContext::PopClip()
{
    // A pop with nothing pushed is ignored, so the context's base state is never restored past.
    if (m_ClipDepth == 0)
        return;
    cairo_restore(m_Context->cr);
    --m_ClipDepth;
}

Rect DrawContext::ClipBox() const
{
    double x0, y0, x1, y1;
    // The extents are in the context's scaled units; rounding outwards gives a box covering every
    // partly visible pixel.
    cairo_clip_extents(m_Context->cr, &x0, &y0, &x1, &y1);
    return Rect{static_cast<int>(std::floor(x0)), static_cast<int>(std::floor(y0)),
                static_cast<int>(std::ceil(x1)), static_cast<int>(std::ceil(y1))};
}

void DrawContext::Fill(const Rect& rect, std::uint32_t color)
{
    // Empty rectangles draw nothing; the color's alpha blends over what is there.
    if (rect.IsEmpty())
        return;
    cairo_t* cr = m_Context->cr;
    SetSourceColor(cr, color, true);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(cr);
}

void DrawContext::Clear(const Rect& rect, std::uint32_t color)
{
    if (rect.IsEmpty())
        return;
    cairo_t* cr = m_Context->cr;
    cairo_save(cr);
    // SOURCE replaces the pixels, alpha included, so a transparent color clears the area instead
    // of leaving it unchanged.
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    SetSourceColor(cr, color, true);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(cr);
    cairo_restore(cr);
}

namespace {

// Whether `from` lies within the bitmap: a sub-surface reaching outside it would make the
// drawing library read outside the pixels.
bool InsideBitmap(const Bitmap& bitmap, const Rect& from)
{
    return !from.IsEmpty() && from.left >= 0 && from.top >= 0 && from.right <= bitmap.Width() &&
           from.bottom <= bitmap.Height();
}

// Paints `from` of `source` over `to`: stretched to fit it (the edges padded, so that smoothing
// never pulls in pixels from outside `from`, such as the neighbouring slice of a nine-slice
// image), or repeated unscaled from its top-left corner.
void PaintPart(cairo_t* cr, const Bitmap& source, const Rect& from, const Rect& to,
               std::uint8_t opacity, cairo_operator_t op, bool repeat)
{
    if (!InsideBitmap(source, from) || to.IsEmpty() || opacity == 0)
        return;
    // A sub-surface views `from` within the source's pixels, with its own origin at from's corner.
    cairo_surface_t* part = cairo_surface_create_for_rectangle(
        source.GetSurface()->surface, from.left, from.top, from.Width(), from.Height());
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(part);
    const bool sameSize = from.Width() == to.Width() && from.Height() == to.Height();
    // Pixel for pixel only when nothing scales: a context drawing at a scale factor stretches
    // even same-sized parts, and those are smoothed.
    cairo_matrix_t device;
    cairo_get_matrix(cr, &device);
    const bool unscaled = device.xx == 1.0 && device.yy == 1.0;
    // REPEAT tiles the part across `to`; a filter other than NEAREST smooths, which is why PAD
    // matters for stretched parts.
    cairo_pattern_set_extend(pattern, repeat ? CAIRO_EXTEND_REPEAT : CAIRO_EXTEND_PAD);
    cairo_pattern_set_filter(pattern, (repeat || sameSize) && unscaled ? CAIRO_FILTER_NEAREST
                                                                       : CAIRO_FILTER_GOOD);
    cairo_matrix_t matrix;
    // The pattern matrix maps user space to the part: a point is moved by -to's corner, then
    // scaled by from/to. E.g. from 10×10 and to 20×20 at (100, 50): point (110, 60) becomes (10,
    // 10), then (5, 5), the part's middle. Tiles are not scaled, and the part's corner sits at
    // to's corner.
    if (repeat)
        cairo_matrix_init_identity(&matrix);
    else
        cairo_matrix_init_scale(&matrix, double(from.Width()) / to.Width(),
                                double(from.Height()) / to.Height());
    cairo_matrix_translate(&matrix, -to.left, -to.top);
    cairo_pattern_set_matrix(pattern, &matrix);

    cairo_save(cr);
    // Paint covers the whole clip and the padded or repeated pattern is unbounded, so the clip to
    // `to` is what limits the drawing.
    cairo_rectangle(cr, to.left, to.top, to.Width(), to.Height());
    cairo_clip(cr);
    cairo_set_operator(cr, op);
    cairo_set_source(cr, pattern);
    // Any opacity other than 255 scales the source's alpha by opacity/255.
    if (opacity == 255)
        cairo_paint(cr);
    else
        cairo_paint_with_alpha(cr, opacity / 255.0);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
    cairo_surface_destroy(part);
}

} // namespace

void DrawContext::Blend(const Bitmap& source, const Rect& from, const Rect& to,
                        std::uint8_t opacity)
{
    PaintPart(m_Context->cr, source, from, to, opacity, CAIRO_OPERATOR_OVER, false);
}

void DrawContext::Copy(const Bitmap& source, const Rect& from, const Rect& to)
{
    // The stretched part replaces the destination pixels, alpha included.
    PaintPart(m_Context->cr, source, from, to, 255, CAIRO_OPERATOR_SOURCE, false);
}

void DrawContext::Tile(const Bitmap& source, const Rect& from, const Rect& to, bool blend,
                       std::uint8_t opacity)
{
    // Without blending, opacity is not used and the tiles replace the destination.
    if (blend)
        PaintPart(m_Context->cr, source, from, to, opacity, CAIRO_OPERATOR_OVER, true);
    else
        PaintPart(m_Context->cr, source, from, to, 255, CAIRO_OPERATOR_SOURCE, true);
}

void DrawContext::Gradient(const Rect& rect, std::uint32_t first, std::uint32_t second,
                           bool vertical)
{
    if (rect.IsEmpty())
        return;
    cairo_t* cr = m_Context->cr;
    cairo_pattern_t* pattern = vertical ? cairo_pattern_create_linear(0, rect.top, 0, rect.bottom)
                                        : cairo_pattern_create_linear(rect.left, 0, rect.right, 0);
    // Both stops are opaque, with the colors' alpha bytes ignored; the gradient runs from the
    // rectangle's top to its bottom, or from its left to its right.
    for (const auto& [offset, color] : {std::pair{0.0, first}, std::pair{1.0, second}})
        cairo_pattern_add_color_stop_rgb(pattern, offset, ((color >> 16) & 0xFF) / 255.0,
                                         ((color >> 8) & 0xFF) / 255.0, (color & 0xFF) / 255.0);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, rect.left, rect.top, rect.Width(), rect.Height());
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
}

void DrawContext::Line(int x0, int y0, int x1, int y1, const Pen& pen)
{
    if (pen.style == PenStyle::Null)
        return;
    cairo_t* cr = m_Context->cr;
    cairo_save(cr);
    // Antialiasing is off, so straight lines stay crisp on whole pixels; the save and restore keep
    // these settings from reaching later calls.
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetPen(cr, pen);
    const double offset = PixelOffset(pen);
    cairo_move_to(cr, x0 + offset, y0 + offset);
    cairo_line_to(cr, x1 + offset, y1 + offset);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void DrawContext::Outline(const Rect& rect, const Pen& pen)
{
    if (pen.style == PenStyle::Null || rect.IsEmpty())
        return;
    cairo_t* cr = m_Context->cr;
    cairo_save(cr);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
    SetPen(cr, pen);
    const double width = std::max(1, pen.width);
    // The path is inset by half the width so the whole stroke stays inside `rect`: rect 0–10 with
    // width 1 gives a path at 0.5–9.5, covering pixels 0 to 9.
    cairo_rectangle(cr, rect.left + width / 2, rect.top + width / 2, rect.Width() - width,
                    rect.Height() - width);
    cairo_stroke(cr);
    cairo_restore(cr);
}

void DrawContext::RoundOutline(const Rect& rect, int ellipseWidth, int ellipseHeight,
                               const Pen& pen)
{
    if (pen.style == PenStyle::Null || rect.IsEmpty())
        return;
    cairo_t* cr = m_Context->cr;
    cairo_save(cr);
    // Unlike Outline, antialiasing stays on here for the curved corners; the path is inset in the
    // same way.
    SetPen(cr, pen);
    const double width = std::max(1, pen.width);
    RoundRectPath(cr, rect.left + width / 2, rect.top + width / 2, rect.right - width / 2,
                  rect.bottom - width / 2, ellipseWidth, ellipseHeight);
    cairo_stroke(cr);
    cairo_restore(cr);
}

namespace {

// Text laid out for a rectangle with the TextFormat flags.
struct FormattedText {
    LayoutPtr layout;
    PangoRectangle logical; // in pixels
    bool bounded;           // the layout has the rectangle's width (wrapping or ellipsis)
    PangoAlignment alignment;
};

FormattedText FormatText(const Font& font, std::wstring_view text, const Rect& rect,
                         unsigned format)
{
    // Single-line text shows CR and LF as spaces.
    std::wstring shown(text);
    const bool singleLine = format & kTextSingleLine;
    if (singleLine)
        std::replace_if(
            shown.begin(), shown.end(), [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
    std::size_t mnemonic = std::wstring::npos;
    // Unless kTextNoPrefix is set, StripPrefixes edits `shown` and gives the index of the
    // character to underline, or npos.
    if (!(format & kTextNoPrefix))
        mnemonic = StripPrefixes(shown);

    const PangoText shaped = ToPangoText(shown);
    FormattedText formatted{MakeLayout(font, shaped), {}, false, PANGO_ALIGN_LEFT};
    PangoLayout* lay = formatted.layout.get();
    // Only a character that is in the layout can be underlined, over the bytes byteOffsets[i] to
    // byteOffsets[i + 1]. The layout's existing attributes are copied, extended and set back, so
    // anything MakeLayout put there is kept.
    if (mnemonic != std::wstring::npos && shaped.IsShaped(mnemonic)) {
        PangoAttrList* attributes = pango_layout_get_attributes(lay);
        attributes = attributes ? pango_attr_list_copy(attributes) : pango_attr_list_new();
        PangoAttribute* underline = pango_attr_underline_new(PANGO_UNDERLINE_SINGLE);
        underline->start_index = static_cast<guint>(shaped.byteOffsets[mnemonic]);
        underline->end_index = static_cast<guint>(shaped.byteOffsets[mnemonic + 1]);
        pango_attr_list_insert(attributes, underline);
        pango_layout_set_attributes(lay, attributes);
        pango_attr_list_unref(attributes);
    }
    pango_layout_set_single_paragraph_mode(lay, singleLine);
    const bool wraps = (format & kTextWordBreak) && !singleLine;
    const bool ellipsis = format & kTextEndEllipsis;
    formatted.bounded = wraps || ellipsis;
    if (formatted.bounded) {
        // Wrapping and ellipsis both need the rectangle's width.
        SetWrapWidth(lay, shaped, rect.Width());
    }
    if (ellipsis) {
        // When the text also wraps, the layout is limited to the rectangle's height, so the last
        // line that fits ends with the ellipsis.
        pango_layout_set_ellipsize(lay, PANGO_ELLIPSIZE_END);
        if (wraps)
            pango_layout_set_height(lay, std::max(0, rect.Height()) * PANGO_SCALE);
    }
    // Right wins over centre when both flags are set.
    formatted.alignment = (format & kTextRight)    ? PANGO_ALIGN_RIGHT
                          : (format & kTextCenter) ? PANGO_ALIGN_CENTER
                                                   : PANGO_ALIGN_LEFT;
    pango_layout_set_alignment(lay, formatted.alignment);
    pango_layout_get_pixel_extents(lay, nullptr, &formatted.logical);
    return formatted;
}

} // namespace

Rect MeasureText(const Font& font, std::wstring_view text, const Rect& rect, unsigned format)
{
    const FormattedText formatted = FormatText(font, text, rect, format);
    // Bounded text never reports a width over the rectangle's; the height is the layout's own and
    // may exceed the rectangle's.
    const int width = formatted.bounded
                          ? std::min(formatted.logical.width, std::max(0, rect.Width()))
                          : formatted.logical.width;
    return {rect.left, rect.top, rect.left + width, rect.top + formatted.logical.height};
}

void DrawContext::Text(const Font& font, std::wstring_view text, Rect& rect, std::uint32_t color,
                       unsigned format)
{
    // With kTextCalcRect nothing is drawn, and `rect` becomes the measured rectangle.
    if (format & kTextCalcRect) {
        rect = MeasureText(font, text, rect, format);
        return;
    }
    const FormattedText formatted = FormatText(font, text, rect, format);
    const PangoRectangle& logical = formatted.logical;
    const int boxWidth = std::max(0, rect.Width());

    // A layout without a width aligns its lines to its widest one; the block itself is placed
    // in the rectangle here.
    int x = rect.left;
    // E.g. with a box 100 wide and text 40 wide, centring adds 30 and right alignment adds 60;
    // bounded layouts already align within their width.
    if (!formatted.bounded) {
        if (formatted.alignment == PANGO_ALIGN_CENTER)
            x += (boxWidth - logical.width) / 2;
        else if (formatted.alignment == PANGO_ALIGN_RIGHT)
            x += boxWidth - logical.width;
    }
    const bool singleLine = format & kTextSingleLine;
    int y = rect.top;
    // Vertical placement applies only to single-line text; e.g. 16-high text centred in a 30-high
    // rectangle moves down 7.
    if (singleLine && (format & kTextVCenter))
        y += (rect.Height() - logical.height) / 2;
    else if (singleLine && (format & kTextBottom))
        y += rect.Height() - logical.height;

    cairo_t* cr = m_Context->cr;
    cairo_save(cr);
    // Drawing is clipped to the rectangle unless kTextNoClip is set.
    if (!(format & kTextNoClip)) {
        cairo_rectangle(cr, rect.left, rect.top, boxWidth, std::max(0, rect.Height()));
        cairo_clip(cr);
    }
    SetSourceColor(cr, color, false);
    // logical.x and logical.y are subtracted so the text's logical box, not the layout's origin,
    // lands at (x, y); the color's alpha is ignored.
    cairo_move_to(cr, x - logical.x, y - logical.y);
    pango_cairo_show_layout(cr, formatted.layout.get());
    cairo_restore(cr);
}

void DrawContext::TextLine(const Font& font, std::wstring_view text, int x, int y,
                           std::uint32_t color)
{
    // The layout's top-left is drawn at (x, y), unclipped and without formatting or mnemonics.
    const LayoutPtr layout = MakeLayout(font, text);
    pango_layout_set_single_paragraph_mode(layout.get(), TRUE);
    cairo_t* cr = m_Context->cr;
    cairo_save(cr);
    SetSourceColor(cr, color, false);
    cairo_move_to(cr, x, y);
    pango_cairo_show_layout(cr, layout.get());
    cairo_restore(cr);
}

} // namespace platform
