#pragma once

#include "uikit/resources/ImageDecoder.h"

namespace uikit {

// The picture resampled to `width` x `height` pixels: each target pixel the average of the
// source pixels it covers when shrinking, the nearest source pixel when growing. Premultiplied
// pixels average correctly as they are. Nothing for an empty source or target.
std::optional<DecodedImage> ScaleImage(const DecodedImage& source, int width, int height);

} // namespace uikit
