/*
 * Draws a drop shadow for a painted window in a separate window kept just below it. The shadow is
 * either generated from the parent's rounded outline, offset, spread by size and softened by
 * sharpness, or drawn from an image with fixed corner insets. Create registers it as a message
 * filter of the parent's PaintManager. MessageHandler then follows the parent's moves, sizes,
 * focus, paints and show state, tracked in the m_Status bits kEnabled, kParentVisible and
 * kVisible. Update redraws the picture and places the window, and WindowProcedure only presents
 * it.
 */
#include "uikit/window/WindowShadow.h"

#include "platform/DrawContext.h"
#include "uikit/core/PaintManager.h"
#include "uikit/render/Renderer.h"
#include "uikit/resources/ImageLoader.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace uikit {

namespace {

// Upper bound for either side of a shadow bitmap, whatever the parent's size and the settings.
constexpr int kMaxShadowSide = 8192;

// Inclusive at both ends, so InRange(20, -20, 20) is true.
bool InRange(int value, int low, int high)
{
    return value >= low && value <= high;
}

} // namespace

WindowShadow::~WindowShadow()
{
    // m_Manager is set only by a successful Create, so a shadow that was never created skips this.
    if (m_Manager != nullptr)
        m_Manager->RemoveMessageFilter(this);
    if (platform::IsWindow(m_Shadow))
        platform::DestroyWindow(m_Shadow);
}

bool WindowShadow::Initialize()
{
    // Asked once per process; without desktop composition, no shadow is ever created.
    static const bool possible = platform::DesktopComposites();
    return possible;
}

bool WindowShadow::Create(PaintManager& parent)
{
    // Fails without composition, without a parent window, or when this shadow already follows a
    // manager, so each object is created at most once.
    if (!Initialize() || parent.GetPaintWindow() == 0 || m_Manager != nullptr)
        return false;
    m_Manager = &parent;
    m_Parent = parent.GetPaintWindow();
    platform::WindowSpec spec;
    spec.title = L"shadow";
    spec.rect = {0, 0, 1, 1};
    spec.kind = platform::WindowKind::Shadow;
    spec.resizable = false;
    m_Shadow = platform::CreateNativeWindow(spec, *this);
    // A failed creation leaves the object as it was, so Create may be tried again.
    if (m_Shadow == 0) {
        m_Manager = nullptr;
        return false;
    }
    parent.AddMessageFilter(this);
    m_Status = kEnabled;
    // The shadow appears now only for a visible parent that is neither minimised nor maximised;
    // otherwise it waits for the parent's show and size messages.
    if (platform::IsWindowVisible(m_Parent)) {
        m_Status |= kParentVisible;
        if (!platform::IsMinimized(m_Parent) && !platform::IsMaximized(m_Parent)) {
            m_Status |= kVisible;
            Show(true);
            Update();
        }
    }
    return true;
}

bool WindowShadow::SetSize(int size)
{
    // Each setter rejects an out-of-range value, keeping the old one, and redraws at once only
    // while the shadow is shown.
    if (!InRange(size, -20, 20))
        return false;
    m_Settings.size = size;
    if (m_Status & kVisible)
        Update();
    return true;
}

bool WindowShadow::SetSharpness(int sharpness)
{
    if (!InRange(sharpness, 0, 20))
        return false;
    m_Settings.sharpness = sharpness;
    if (m_Status & kVisible)
        Update();
    return true;
}

bool WindowShadow::SetDarkness(int darkness)
{
    if (!InRange(darkness, 0, 255))
        return false;
    m_Settings.darkness = darkness;
    if (m_Status & kVisible)
        Update();
    return true;
}

bool WindowShadow::SetPosition(int x, int y)
{
    if (!InRange(x, -20, 20) || !InRange(y, -20, 20))
        return false;
    m_Settings.x = x;
    m_Settings.y = y;
    if (m_Status & kVisible)
        Update();
    return true;
}

void WindowShadow::SetColor(std::uint32_t color)
{
    // Only the low 24 bits are kept, as red, green and blue; the alpha comes from darkness.
    m_Settings.color = color & 0xFFFFFF;
    if (m_Status & kVisible)
        Update();
}

bool WindowShadow::SetImage(const std::wstring& name, const platform::Rect& corner,
                            const platform::Rect& holeOffset)
{
    // A failed load keeps any earlier image. Once an image is set, Render draws it instead of the
    // generated shadow.
    std::shared_ptr<ImageInfo> image = ImageLoader::Load(name, L"", 0);
    if (!image || !image->bitmap)
        return false;
    m_Image = std::move(image);
    // Each corner inset is clamped to 0..1000.
    auto bound = [](const platform::Rect& r) {
        return platform::Rect{std::clamp(r.left, 0, 1000), std::clamp(r.top, 0, 1000),
                              std::clamp(r.right, 0, 1000), std::clamp(r.bottom, 0, 1000)};
    };
    m_Corner = bound(corner);
    m_HoleOffset = bound(holeOffset);
    if (m_Status & kVisible)
        Update();
    return true;
}

std::vector<WindowShadow::Span> WindowShadow::Outline(int width, int height, int roundWidth,
                                                      int roundHeight)
{
    // One span per row, first and last column inclusive; without rounding, every row spans
    // 0..width-1.
    std::vector<Span> rows(static_cast<std::size_t>(std::max(height, 0)), Span{0, width - 1});
    if (roundWidth <= 0 || roundHeight <= 0)
        return rows;
    // The rounded rectangle over (width + 1) x (height + 1), as the window's shape is cut.
    const double rx = roundWidth / 2.0;
    const double ry = roundHeight / 2.0;
    for (int y = 0; y < height; ++y) {
        // Rows are tested at their centre. Example: width 100, height 50, round 10x10 gives rx =
        // ry = 5. Row 0 has fromEdge 0.5, dy 0.9 and cut ceil(5 - 5 * 0.436) = 3, so its span is
        // 3..96. Row 4 cuts 1 (span 1..98), and rows 5 to 44 are full.
        const double fromEdge = std::min(y + 0.5, height - y - 0.5);
        if (fromEdge >= ry)
            continue;
        const double dy = (ry - fromEdge) / ry;
        const int cut =
            static_cast<int>(std::ceil(rx - rx * std::sqrt(std::max(0.0, 1.0 - dy * dy))));
        // The cut is capped at half the width, so a span never turns inside out.
        rows[static_cast<std::size_t>(y)] = {std::min(cut, width / 2),
                                             width - 1 - std::min(cut, width / 2)};
    }
    return rows;
}

std::unique_ptr<platform::Bitmap> WindowShadow::Generate(const std::vector<Span>& parentRows,
                                                         int width, int height,
                                                         const Settings& settings)
{
    const int s = settings.size;
    const int h = settings.sharpness;
    // The bitmap grows by size on each side, clamped to 1..kMaxShadowSide.
    const int outWidth = std::clamp(width + 2 * s, 1, kMaxShadowSide);
    const int outHeight = std::clamp(height + 2 * s, 1, kMaxShadowSide);
    auto bitmap = platform::Bitmap::Create(outWidth, outHeight);
    if (!bitmap)
        return nullptr;
    std::vector<Span> rows(parentRows);
    // Rows beyond the given height are dropped.
    rows.resize(std::min(rows.size(), static_cast<std::size_t>(std::max(height, 0))));
    // Sharper than the shadow is large: the outline shrinks first.
    for (int step = 0; step < h - s; ++step) {
        std::vector<Span> eroded(rows.size());
        for (std::size_t y = 0; y < rows.size(); ++y) {
            // Each step intersects a row with its neighbours above and below, then trims one pixel
            // from each end, so the shape loses a pixel all round. Rows left with last < first are
            // skipped when drawing.
            Span span = rows[y];
            if (y > 0)
                span = {std::max(span.first, rows[y - 1].first),
                        std::min(span.last, rows[y - 1].last)};
            if (y + 1 < rows.size())
                span = {std::max(span.first, rows[y + 1].first),
                        std::min(span.last, rows[y + 1].last)};
            eroded[y] = {span.first + 1, span.last - 1};
        }
        rows = std::move(eroded);
    }
    const int d = settings.darkness;
    const std::uint32_t r = (settings.color >> 16) & 0xFF;
    const std::uint32_t g = (settings.color >> 8) & 0xFF;
    const std::uint32_t b = settings.color & 0xFF;
    auto* pixels = reinterpret_cast<std::uint32_t*>(bitmap->Pixels());
    // Writes a premultiplied pixel, each colour scaled by alpha / 255 (red 51 at alpha 128 becomes
    // 25), and ignores points outside the bitmap. With keepLarger it keeps whichever alpha is
    // higher, so overlapping stamps never add up.
    auto put = [&](int x, int y, std::uint32_t alpha, bool keepLarger) {
        if (x < 0 || y < 0 || x >= outWidth || y >= outHeight)
            return;
        std::uint32_t& pixel = pixels[static_cast<std::size_t>(y) * outWidth + x];
        if (keepLarger && (pixel >> 24) >= alpha)
            return;
        pixel = (alpha << 24) | ((r * alpha / 255) << 16) | ((g * alpha / 255) << 8) |
                (b * alpha / 255);
    };
    // The kernel: full darkness within Q of the centre, fading to nothing at R.
    const int R = std::max(s, h);
    const int Q = std::max(s - h, 0);
    std::vector<std::uint32_t> kernel(static_cast<std::size_t>(2 * R + 1) * (2 * R + 1));
    for (int ky = -R; ky <= R; ++ky) {
        for (int kx = -R; kx <= R; ++kx) {
            const double distance = std::sqrt(double(kx) * kx + double(ky) * ky);
            double alpha = 0;
            if (distance < Q)
                alpha = d;
            else if (distance <= R)
                alpha = std::max(0.0, 1.0 - (distance - Q) / (h + 1)) * d;
            kernel[static_cast<std::size_t>(ky + R) * (2 * R + 1) + (kx + R)] =
                static_cast<std::uint32_t>(std::lround(alpha));
        }
    }
    // Stamps the kernel centred on one point, skipping its zero entries.
    auto stamp = [&](int cx, int cy) {
        for (int ky = -R; ky <= R; ++ky)
            for (int kx = -R; kx <= R; ++kx) {
                const std::uint32_t alpha =
                    kernel[static_cast<std::size_t>(ky + R) * (2 * R + 1) + (kx + R)];
                if (alpha != 0)
                    put(cx + kx, cy + ky, alpha, true);
            }
    };
    // Only each row's two ends are stamped and the span between is filled at full darkness. The
    // end stamps give the sideways fade, and the stamps on the first and last rows give the fade
    // above and below.
    for (std::size_t y = 0; y < rows.size(); ++y) {
        const Span& span = rows[y];
        if (span.last < span.first)
            continue;
        // Shifted by size, so the outline sits inside the enlarged bitmap.
        const int row = static_cast<int>(y) + s;
        stamp(span.first + s, row);
        stamp(span.last + s, row);
        for (int x = span.first + s; x <= span.last + s; ++x)
            put(x, row, static_cast<std::uint32_t>(d), true);
    }
    // Nothing under the window itself: it sits at (s - x, s - y) in the shadow.
    for (std::size_t y = 0; y < parentRows.size() && static_cast<int>(y) < height; ++y) {
        const Span& span = parentRows[y];
        // Uses the parent's unshrunk rows, moved by the shadow offset, and clears them to fully
        // transparent.
        const int row = static_cast<int>(y) + s - settings.y;
        if (row < 0 || row >= outHeight)
            continue;
        for (int x = std::max(span.first + s - settings.x, 0);
             x <= std::min(span.last + s - settings.x, outWidth - 1); ++x)
            pixels[static_cast<std::size_t>(row) * outWidth + x] = 0;
    }
    // Tells the bitmap that its pixel memory was written directly.
    bitmap->PixelsChanged();
    return bitmap;
}

std::unique_ptr<platform::Bitmap> WindowShadow::Render(const std::vector<Span>& rows, int width,
                                                       int height, platform::Point& offset) const
{
    if (!m_Image) {
        // The shadow window's top-left relative to the parent is the offset minus the size; for
        // example, x 3 with size 5 gives -2.
        offset = {m_Settings.x - m_Settings.size, m_Settings.y - m_Settings.size};
        return Generate(rows, width, height, m_Settings);
    }
    const platform::Rect& c = m_Corner;
    // On the image path the bitmap covers the parent plus the corner insets and sits that far up
    // and to the left.
    offset = {-c.left, -c.top};
    const int outWidth = std::clamp(width + c.left + c.right, 1, kMaxShadowSide);
    const int outHeight = std::clamp(height + c.top + c.bottom, 1, kMaxShadowSide);
    auto bitmap = platform::Bitmap::Create(outWidth, outHeight);
    if (!bitmap)
        return nullptr;
    platform::DrawContext dc(*bitmap);
    const platform::Rect whole{0, 0, outWidth, outHeight};
    // The insets, widened by the hole offset, are the borders passed to DrawImage while the image
    // is stretched over the whole bitmap.
    const platform::Rect corners{c.left + m_HoleOffset.left, c.top + m_HoleOffset.top,
                                 c.right + m_HoleOffset.right, c.bottom + m_HoleOffset.bottom};
    Renderer::DrawImage(dc, *m_Image->bitmap, whole, whole, {0, 0, m_Image->width, m_Image->height},
                        corners, true, 255, true, false, false, m_Image->density);
    return bitmap;
}

void WindowShadow::Update()
{
    if (!platform::IsWindow(m_Shadow) || m_Manager == nullptr)
        return;
    // Cleared before drawing, so later paint messages redraw nothing until another size or show
    // change asks for it.
    m_UpdatePending = false;
    const platform::Rect parent = platform::GetWindowRect(m_Parent);
    const Size round = m_Manager->GetRoundCorner();
    // The outline uses the parent's full window size and the paint manager's round corner, so a
    // change to either needs another Update.
    const std::vector<Span> rows = Outline(parent.Width(), parent.Height(), round.cx, round.cy);
    platform::Point offset;
    std::unique_ptr<platform::Bitmap> picture =
        Render(rows, parent.Width(), parent.Height(), offset);
    if (!picture)
        return;
    m_Offset = offset;
    // The picture is in logical pixels; the window shows device pixels.
    const double scale = platform::GetWindowScale(m_Shadow);
    // Example: a picture 110 pixels wide at scale 1.5 becomes 165 device pixels, and the window is
    // sized 165 / 1.5 = 110 logical pixels. If the device bitmap can't be made, the logical
    // picture is used.
    if (scale != 1.0) {
        auto device =
            platform::Bitmap::Create(static_cast<int>(std::ceil(picture->Width() * scale)),
                                     static_cast<int>(std::ceil(picture->Height() * scale)));
        if (device) {
            platform::DrawContext dc(*device, scale);
            const platform::Rect all{0, 0, picture->Width(), picture->Height()};
            dc.Copy(*picture, all, all);
            picture = std::move(device);
        }
    }
    m_Picture = std::move(picture);
    const int width = static_cast<int>(std::lround(m_Picture->Width() / scale));
    const int height = static_cast<int>(std::lround(m_Picture->Height() / scale));
    platform::ResizeWindow(m_Shadow, width, height);
    platform::MoveWindow(m_Shadow, parent.left + m_Offset.x, parent.top + m_Offset.y);
    // Restacked below the parent on every update, so it never covers the parent.
    platform::StackBelow(m_Shadow, m_Parent);
    platform::InvalidateRect(m_Shadow, nullptr);
}

void WindowShadow::Show(bool show)
{
    if (!platform::IsWindow(m_Shadow))
        return;
    platform::ShowWindow(m_Shadow, show, false);
    // Showing also restacks it beneath the parent.
    if (show)
        platform::StackBelow(m_Shadow, m_Parent);
}

std::intptr_t WindowShadow::MessageHandler(std::uint32_t message, std::uintptr_t wParam,
                                           std::intptr_t lParam, bool& handled)
{
    handled = false; // the parent handles every message itself as well
    switch (message) {
    // When the parent is destroyed, the shadow window goes with it.
    case platform::kMsgDestroy:
        if (platform::IsWindow(m_Shadow))
            platform::DestroyWindow(m_Shadow);
        break;
    case platform::kMsgMove:
        if (m_Status & kVisible) {
            const platform::Rect parent = platform::GetWindowRect(m_Parent);
            platform::MoveWindow(m_Shadow, parent.left + m_Offset.x, parent.top + m_Offset.y);
        }
        break;
    case platform::kMsgSize: {
        if (!(m_Status & kEnabled))
            break;
        // A minimised or maximised parent has no shadow; it returns on the next other size message
        // while the parent is visible.
        if (wParam == platform::kSizeMinimized || wParam == platform::kSizeMaximized) {
            Show(false);
            m_Status &= ~kVisible;
            break;
        }
        if (m_Status & kParentVisible) {
            const platform::Point size = platform::UnpackPoint(lParam);
            // Shrinking is drawn at once; growing waits for the paint that fills the new area.
            if (size.x <= m_LastSize.x && size.y <= m_LastSize.y)
                Update();
            else
                m_UpdatePending = true;
            if (!(m_Status & kVisible)) {
                Show(true);
                m_Status |= kVisible;
            }
            m_LastSize = size;
        }
        break;
    }
    case platform::kMsgSetFocus:
        if (m_Status & kVisible)
            Update();
        break;
    case platform::kMsgPaint:
        // A deferred redraw runs on the parent's paint, once its new area is drawn.
        if (m_UpdatePending)
            Update();
        break;
    case platform::kMsgShowWindow:
        if (!(m_Status & kEnabled))
            break;
        // Hiding clears both visibility bits. Showing a parent that was hidden defers the redraw
        // to its next paint.
        if (wParam == 0) {
            Show(false);
            m_Status &= ~(kVisible | kParentVisible);
        } else if (!(m_Status & kParentVisible)) {
            m_UpdatePending = true;
            Show(true);
            m_Status |= kVisible | kParentVisible;
        }
        break;
    default:
        break;
    }
    return 0;
}

std::intptr_t WindowShadow::WindowProcedure(std::uint32_t message, std::uintptr_t wParam,
                                            std::intptr_t lParam)
{
    // This platform layer passes the new handle in wParam of the create message, before any paint
    // arrives.
    if (message == platform::kMsgCreate)
        m_Shadow = static_cast<platform::WindowHandle>(wParam);
    if (message == platform::kMsgPaint) {
        // Only the area being painted is presented from the stored picture; with no picture yet,
        // nothing is drawn.
        const platform::Rect area = platform::BeginPaint(m_Shadow);
        if (m_Picture)
            platform::Present(m_Shadow, *m_Picture, area);
        return 0;
    }
    return platform::DefWindowProc(m_Shadow, message, wParam, lParam);
}

void WindowShadow::WindowDestroyed(platform::WindowHandle)
{
    // With the status cleared, no bit is set, so setters, moves and focus no longer redraw or move
    // it, and size and show messages are ignored.
    m_Shadow = 0;
    m_Status = 0;
}

} // namespace uikit
