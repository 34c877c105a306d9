#pragma once

// 2-D drawing: 32-bit bitmaps (BGRA, colour premultiplied by alpha, rows top-down and packed),
// drawing contexts on them, fonts and text. Colours are 0xAARRGGBB, not premultiplied.
#include "platform/Bitmap.h"
#include "platform/DrawContext.h"
#include "platform/Font.h"
#include "platform/Geometry.h"
