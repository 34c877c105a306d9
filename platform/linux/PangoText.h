#pragma once

#include "platform/DrawContext.h"
#include "platform/Font.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstdint>
#include <memory>
#include <string>

// Internal to the Linux backend: what the drawing context and the text layouts share.
namespace platform {

struct Font::Description {
    PangoFontDescription* description;
};

struct DrawContext::Context {
    cairo_t* cr;
};

namespace linux_backend {

// The Pango context of this thread: every text is measured and laid out in it, so that what
// was measured is what gets drawn.
PangoContext* ThreadTextContext();

struct LayoutDeleter {
    void operator()(PangoLayout* layout) const { g_object_unref(layout); }
};
using LayoutPtr = std::unique_ptr<PangoLayout, LayoutDeleter>;

// A layout of `utf8` in `font` (underlined when the font is), without width or alignment.
LayoutPtr MakeLayout(const Font& font, const std::string& utf8);

// Sets the source colour (0xAARRGGBB); its alpha only when `withAlpha`.
void SetSourceColor(cairo_t* cr, std::uint32_t color, bool withAlpha);

} // namespace linux_backend
} // namespace platform
