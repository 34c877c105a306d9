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

    // Measured the first time they are asked for.
    const platform::FontMetrics& Metrics() const { return font->Metrics(); }
};
