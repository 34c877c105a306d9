#pragma once

#include "platform/DrawContext.h"
#include "platform/Font.h"

#include <cairo.h>
#include <pango/pangocairo.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// Text as a layout takes it: UTF-8, and where each character of the wide text begins in it.
//
// This is where the work of one layout is bounded, so that hostile text costs what ordinary
// text does. Shaping time grows with the square of a grapheme cluster's length (a letter with
// 200 000 accents took minutes), and with the whole length of the text. So a cluster keeps its
// first kMaxClusterCharacters characters (more than any script or emoji sequence uses) and a
// layout its first kMaxLayoutCharacters; the characters past them are neither shaped nor drawn.
// A dropped character takes up no bytes: it begins where the next character kept does, so
// every position of the wide text still maps to a byte (CharacterAt maps back to the one kept).
// A NUL, which would end the text for Pango, is given as U+FFFD.
struct PangoText {
    static constexpr std::size_t kMaxClusterCharacters = 32;
    static constexpr std::size_t kMaxLayoutCharacters = 4096;
    // Wrapping at words costs, line after line, the length of the word being broken: a word
    // longer than this (a run with no line break opportunity) makes the lines wrap at any
    // character instead.
    static constexpr std::size_t kMaxWordCharacters = 256;

    std::string utf8;
    std::vector<int> byteOffsets; // one per character of the text, and one after the last
    bool hasOverlongWord = false;

    // Whether character `at` of the text is in the layout (not dropped).
    bool IsShaped(std::size_t at) const { return byteOffsets[at + 1] > byteOffsets[at]; }
    // The character whose bytes begin at `byte` (the length of the text at its end).
    std::size_t CharacterAt(int byte) const;
};

// `prefix` (a direction mark) comes before the text, unbounded and without offsets of its own.
PangoText ToPangoText(std::wstring_view text, std::wstring_view prefix = {});

// A layout of the text in `font` (underlined when the font is), without width or alignment.
// Every layout is made here, from text bounded as above.
LayoutPtr MakeLayout(const Font& font, const PangoText& text);
LayoutPtr MakeLayout(const Font& font, std::wstring_view text);

// Wraps the layout's lines at `width` pixels: at word boundaries, or inside a word too long for
// a line; at any character in text with an overlong word (see above).
void SetWrapWidth(PangoLayout* layout, const PangoText& text, int width);

// Sets the source colour (0xAARRGGBB); its alpha only when `withAlpha`.
void SetSourceColor(cairo_t* cr, std::uint32_t color, bool withAlpha);

} // namespace linux_backend
} // namespace platform
