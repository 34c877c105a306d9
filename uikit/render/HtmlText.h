#pragma once

#include "platform/Drawing.h"
#include "uikit/render/DrawInfo.h"
#include "uikit/render/FontInfo.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace uikit {

class RenderResources;

// Tagged text as a screen reader reads it: the text without its tags (line breaks and paragraphs
// as line feeds, raw runs as written, pictures left out), and what of it is links.
struct HtmlPlainText {
    std::wstring text;
    int links = 0;          // how many links the text has
    bool onlyLinks = false; // every character but blanks is in a link
};
HtmlPlainText ReadHtmlPlainText(std::wstring_view tagged);

// Text with light markup, laid out in runs. A tag is "<x ...>" or "{x ...}": one lower-case
// letter, then a space and its argument, or the closing bracket at once; "</x>" or "{/x}" ends
// it. Anything else is text; a line feed breaks the line.
//
//   <a [target]>   link; records its rectangles (one per line it covers) and its target, or
//                  its shown text when there is no target; drawn in the link colour (the
//                  hover colour while the mouse is over it)
//   <b>            bold                      <u>  underline
//   <i>            italic                    <i file='x.png'> / <i res='7' restype='PNG'>
//                                            an image description, drawn at its own size
//   <f 3>          font of id 3              <f Face 14 bold underline italic>  a font
//   <c #AARRGGBB>  colour (#RRGGBB is opaque)
//   <s [#colour]>  selected background (the manager's selection colour by default)
//   <n>            line break (no end tag)   <p [indent]>  new line after a half-line gap;
//                                            lines until </p> start at `indent`
//   <r>            raw: text up to </r> is shown as it stands, tags and all
//   <v>            runs sit centred on their line instead of on the baseline
//   <x 10>         moves 10 pixels to the right (no end tag)
//   <y 4>          runs sit 4 pixels lower until </y>
//
// Bold, italic, underline and font share one stack that their end tags pop; colours, links,
// paragraphs and selections have their own.
class HtmlText {
public:
    using Rect = platform::Rect;

    HtmlText(RenderResources& resources, int fontId, std::uint32_t color, unsigned style);
    ~HtmlText();

    // Lays the text out in `rect` (wrapping at its right edge unless single-line).
    void Layout(std::wstring_view text, const Rect& rect);
    // The rectangle the laid-out text covers, from the layout rectangle's left-top corner.
    Rect Extent() const;
    // `hoverLink`, the index of a link rectangle as CopyLinks gives them (-1 for none): that
    // link, on every line it covers, takes the hover colour.
    void Paint(platform::DrawContext& dc, const Rect& rect, int hoverLink = -1);
    // Copies up to `capacity` link rectangles and texts; returns how many were copied.
    int CopyLinks(Rect* rects, std::wstring* texts, int capacity) const;

private:
    struct RunFont {
        std::wstring face;
        int size = 0;
        bool bold = false;
        bool underline = false;
        bool italic = false;
    };
    struct Item;
    struct Line;

    const platform::Font* FontFor(const RunFont& wanted);
    void AddText(std::wstring_view text);
    void AddImage(const std::wstring& description);
    void Place(std::unique_ptr<Item> item);
    void BreakLine();
    void FinishLine();
    bool HandleTag(wchar_t letter, bool closing, std::wstring_view argument);

    RenderResources& m_Resources;
    unsigned m_Style;
    Rect m_Rect;

    std::vector<RunFont> m_Fonts;
    std::vector<std::uint32_t> m_Colors;
    std::vector<std::wstring> m_Links; // targets of the open links
    std::vector<int> m_LinkIndexes;
    std::vector<int> m_Indents;
    std::vector<std::uint32_t> m_Selections;
    std::vector<int> m_YOffsets;
    int m_VCenter = 0;

    std::vector<FontInfo> m_OwnedFonts; // fonts the manager does not have
    std::vector<std::unique_ptr<Item>> m_Items;
    std::size_t m_LineStart = 0; // first item of the line being filled
    int m_X = 0;
    int m_Y = 0;
    int m_Right = 0;
    int m_LastLineHeight = 0;
    std::vector<std::pair<int, std::wstring>> m_LinkTargets; // link index → target
    std::vector<std::pair<int, Rect>> m_LinkRects;
};

} // namespace uikit
