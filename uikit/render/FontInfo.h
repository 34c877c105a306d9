#pragma once

#include "platform/Drawing.h"

#include <memory>
#include <string>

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
