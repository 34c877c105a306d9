#pragma once

#include "platform/Drawing.h"

#include <memory>
#include <optional>
#include <string>

namespace uikit {

struct FontInfo {
    std::unique_ptr<platform::Font> font;
    std::wstring face;
    int size = 0;
    bool bold = false;
    bool underline = false;
    bool italic = false;

    bool Matches(const std::wstring& otherFace, int otherSize, bool otherBold, bool otherUnderline,
                 bool otherItalic) const
    {
        return face == otherFace && size == otherSize && bold == otherBold &&
               underline == otherUnderline && italic == otherItalic;
    }

    // Measured the first time they are asked for.
    const platform::FontMetrics& Metrics() const { return font->Metrics(); }
};

// A font as the toolkit keeps them: the face keeps at most 31 characters, bold adds 700 to the
// weight. Nothing when the font can't be made.
std::optional<FontInfo> MakeFontInfo(const std::wstring& face, int size, bool bold, bool underline,
                                     bool italic);

} // namespace uikit
