#pragma once

#include "platform/DrawContext.h"
#include "uikit/controls/Label.h"
#include "uikit/render/RenderResources.h"

#include <string_view>

namespace uikit {

// Text with a label's effects, in this order: glow (the text shrunk by the blur factor and
// stretched back), outline (the stroke colour one pixel off in four directions), shadow (a
// vertical gradient of the two shadow colours, moved by the offset along the angle), and the
// text filled with a gradient from `color` to the second colour along the gradient angle.
void DrawTextWithEffects(platform::DrawContext& dc, RenderResources& resources, const Rect& rect,
                         std::wstring_view text, std::uint32_t color, int font, unsigned style,
                         const Label::Effects& effects);

} // namespace uikit
